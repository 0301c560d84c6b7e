# Outside references of the GL dispatch tests: Mesa's GL headers, its glapi
# dispatch offsets (loaded at run time) and OSMesa as a peer implementation.
r7v_use_osmesa(${area}_tests)
target_link_libraries(${area}_tests PRIVATE ${CMAKE_DL_LIBS})
# The module exports each of the 673 entry points and both lookups.
add_test(NAME GLDispatch.ModuleExportsEveryEntryPoint
         COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMODULE=$<TARGET_FILE:r7v_drv>
                 -P ${CMAKE_CURRENT_LIST_DIR}/count_gl_exports.cmake)
