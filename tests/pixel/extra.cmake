# OSMesa as the peer implementation of the upload and readback comparisons.
r7v_use_osmesa(${area}_tests)
