# OSMesa as the reference implementation of the current attributes.
r7v_use_osmesa(${area}_tests)
