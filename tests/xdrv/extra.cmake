target_link_libraries(${area}_tests PRIVATE tb_xboard)
# The manual page the build writes beside the module.
add_dependencies(${area}_tests r7v_man)
target_compile_definitions(${area}_tests PRIVATE R7V_MAN_PAGE="${CMAKE_BINARY_DIR}/r7v.4")

# The production module's imports against the X server's process (a
# sanitizer build imports its runtime as well, so it is not checked).
if(NOT R7V_SANITIZE)
set(R7V_XORG_BINARY /usr/lib/xorg/Xorg)
set(R7V_MODULE_PROVIDERS ${R7V_XORG_BINARY} /usr/lib/xorg/modules/libint10.so)
foreach(lib libpciaccess.so.0 libpixman-1.so.0 libc.so.6 libm.so.6 libstdc++.so.6 libgcc_s.so.1 ld-linux-x86-64.so.2)
  execute_process(COMMAND sh -c "ldconfig -p | awk '$1 == \"${lib}\" && /x86-64/ {print $NF; exit}'"
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(path)
    list(APPEND R7V_MODULE_PROVIDERS ${path})
  endif()
endforeach()
add_test(NAME Module.ImportsOnlyWhatTheServerProcessExports
         COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMODULE=$<TARGET_FILE:r7v_drv> -DXORG=${R7V_XORG_BINARY}
                 "-DPROVIDERS=${R7V_MODULE_PROVIDERS}"
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/xdrv/check_module_imports.cmake)
endif()

# The test build of the module in the real X server, headless on the
# simulated board: with and without the kernel module, at depths 24 and 16.
if(TARGET r7v_drv_testbed)
  foreach(board kernel direct)
    foreach(depth 24 16)
      add_test(NAME XorgServer.${board}Depth${depth}
               COMMAND bash ${PROJECT_SOURCE_DIR}/testbed/xorg/xorg-test.sh ${R7V_XORG_MODULE_DIR} ${board} ${depth})
      set_tests_properties(XorgServer.${board}Depth${depth} PROPERTIES RESOURCE_LOCK xorg TIMEOUT 120)
    endforeach()
  endforeach()
endif()

# The allocation-failure sweep runs ScreenInit once per allocation point, each
# with a full bus scan and the bring-up of the board's render-core device
# (about 1050 points in eight shards, each a few minutes on a loaded machine).
set(test_timeout 3600)
