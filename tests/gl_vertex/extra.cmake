# The kernel requester's device connection (buffer objects on the simulated
# board through either requester).
target_link_libraries(${area}_tests PRIVATE tb_kdevice)
# OSMesa as the peer of the software path's feedback comparison.
target_link_libraries(${area}_tests PRIVATE OSMesa)
# The leak checker finds the suppressions of OSMesa's own allocations in the program.
target_link_options(${area}_tests PRIVATE -Wl,--export-dynamic-symbol=__lsan_default_suppressions)
