# OSMesa as the peer implementation of the assembly-program comparison.
r7v_use_osmesa(${area}_tests)
