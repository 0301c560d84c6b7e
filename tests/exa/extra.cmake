target_link_libraries(${area}_tests PRIVATE tb_xboard)

# The module's test build in the real X server beside Debian's dummy driver:
# the same client's images on both, with composites in software and on the
# board. Every part of the scene is compared (mask 0xFF) and the toolkit's
# panel, with and without the kernel module. A board that reports the
# composites it cannot draw skips the comparison with them on (exit 77).
if(TARGET r7v_drv_testbed)
  add_executable(exa-xclient ${CMAKE_CURRENT_SOURCE_DIR}/exa/exa-xclient.c)
  target_link_libraries(exa-xclient PRIVATE X11 Xrender)
  foreach(run "direct 0xFF" "kernel 0xFF")
    separate_arguments(run)
    list(GET run 0 board)
    list(GET run 1 parts)
    add_test(NAME XorgServer.ExaImagesBesideTheDummyDriver.${board}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/exa/xorg-exa-test.sh ${R7V_XORG_MODULE_DIR}
                     $<TARGET_FILE:exa-xclient> compare ${parts} ${board})
    set_tests_properties(XorgServer.ExaImagesBesideTheDummyDriver.${board} PROPERTIES RESOURCE_LOCK xorg TIMEOUT 240 SKIP_RETURN_CODE 77)
  endforeach()
  # Two X screens of one board (two device sections, "Independent").
  add_test(NAME XorgServer.TwoScreensOnOneBoard
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/exa/xorg-exa-test.sh ${R7V_XORG_MODULE_DIR}
                   $<TARGET_FILE:exa-xclient> screens 0xFF kernel)
  set_tests_properties(XorgServer.TwoScreensOnOneBoard PROPERTIES RESOURCE_LOCK xorg TIMEOUT 180)
endif()
