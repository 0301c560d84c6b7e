# OSMesa as the reference implementation of the matrix commands.
r7v_use_osmesa(${area}_tests)
