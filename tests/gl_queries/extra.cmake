# OSMesa as the peer implementation of the state-query comparisons.
r7v_use_osmesa(${area}_tests)
