# The driver's manual page, r7v(4): written beside the module in the build
# tree and installed with it (the module into the X server's module
# directory, the page into section 4 of the manual).
include(GNUInstallDirs)
set(R7V_MAN_SOURCE ${PROJECT_SOURCE_DIR}/Linux/xdrv/r7v.man)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/r7v.4
                   COMMAND ${CMAKE_COMMAND} -E copy ${R7V_MAN_SOURCE} ${CMAKE_BINARY_DIR}/r7v.4
                   DEPENDS ${R7V_MAN_SOURCE}
                   COMMENT "The manual page r7v.4 beside the module")
add_custom_target(r7v_man ALL DEPENDS ${CMAKE_BINARY_DIR}/r7v.4)
# The server's module directory below its prefix (lib/xorg/modules on
# Debian), taken below the install prefix.
pkg_get_variable(R7V_XORG_MODULEDIR xorg-server moduledir)
pkg_get_variable(R7V_XORG_PREFIX xorg-server prefix)
if(R7V_XORG_MODULEDIR AND R7V_XORG_PREFIX)
  file(RELATIVE_PATH R7V_XORG_MODULEDIR ${R7V_XORG_PREFIX} ${R7V_XORG_MODULEDIR})
else()
  set(R7V_XORG_MODULEDIR lib/xorg/modules)
endif()
install(TARGETS r7v_drv LIBRARY DESTINATION ${R7V_XORG_MODULEDIR}/drivers)
install(FILES ${CMAKE_BINARY_DIR}/r7v.4 DESTINATION ${CMAKE_INSTALL_MANDIR}/man4)
