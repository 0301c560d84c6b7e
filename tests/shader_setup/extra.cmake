# OSMesa as the peer of the split draws' feedback comparison.
r7v_use_osmesa(${area}_tests)
