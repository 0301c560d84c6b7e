target_link_libraries(${area}_tests PRIVATE tb_xboard)

# The adaptor in the real X server with the test build of the module.
if(TARGET r7v_drv_testbed)
  foreach(board kernel direct)
    add_test(NAME XorgServer.Xv.${board}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/xv/xorg-xv-test.sh ${R7V_XORG_MODULE_DIR} ${board})
    set_tests_properties(XorgServer.Xv.${board} PROPERTIES RESOURCE_LOCK xorg TIMEOUT 120)
  endforeach()
endif()
