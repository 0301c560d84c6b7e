# OSMesa as the peer implementation of the context-state comparisons.
r7v_use_osmesa(${area}_tests)
