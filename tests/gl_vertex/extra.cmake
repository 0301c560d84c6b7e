# The kernel requester's device connection (buffer objects on the simulated
# board through either requester).
target_link_libraries(${area}_tests PRIVATE tb_kdevice)
