# The kernel requester's device connection to the kernel process.
target_link_libraries(${area}_tests PRIVATE tb_kdevice)
