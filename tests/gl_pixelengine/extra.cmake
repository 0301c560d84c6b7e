# The simulated board's services under the GL side's link.
target_link_libraries(${area}_tests PRIVATE tb_kdevice)
