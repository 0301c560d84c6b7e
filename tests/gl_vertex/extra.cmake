# The kernel requester's device connection (buffer objects on the simulated
# board through either requester).
target_link_libraries(${area}_tests PRIVATE tb_kdevice)
# OSMesa as the peer of the software path's feedback comparison.
r7v_use_osmesa(${area}_tests)
