# The stand-in GLX module, the simulated board and the kernel requester's
# device connection to the kernel process; the program exports its symbols so
# that the driver finds `zorglx_intf` by name.
target_link_libraries(${area}_tests PRIVATE tb_glx tb_xboard tb_kdevice)
set_target_properties(${area}_tests PROPERTIES ENABLE_EXPORTS ON)
# The render contexts of the device record, read back for the auxiliary context.
target_sources(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/gl_hwbackend/CoreContextView.cpp)
