# The stand-in GLX module and the simulated board; the program exports its
# symbols so that the driver finds `zorglx_intf` by name.
target_link_libraries(${area}_tests PRIVATE tb_glx tb_xboard)
set_target_properties(${area}_tests PROPERTIES ENABLE_EXPORTS ON)
