# The kernel requester's device connection (list buffers on the simulated
# board through the GL link).
target_link_libraries(${area}_tests PRIVATE tb_kdevice)
