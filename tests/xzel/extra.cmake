target_link_libraries(${area}_tests PRIVATE tb_xboard Xpm)

# The extensions in the real X server with the test build of the module.
if(TARGET r7v_drv_testbed)
  foreach(board kernel direct)
    add_test(NAME XorgServer.ZelAndXinerama.${board}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/xzel/xorg-zel-test.sh ${R7V_XORG_MODULE_DIR} ${board})
    set_tests_properties(XorgServer.ZelAndXinerama.${board} PROPERTIES RESOURCE_LOCK xorg TIMEOUT 120)
  endforeach()
endif()
