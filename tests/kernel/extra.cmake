# The kernel-side core calls nothing but the shim and the memory primitives a
# kernel provides. (Not checked under the sanitizers, which add their own.)
if(NOT R7V_SANITIZE)
  add_test(NAME KernelObject.UndefinedSymbolsAreShimOnly
           COMMAND ${CMAKE_COMMAND} -DOBJ=${CMAKE_BINARY_DIR}/r7v.o -DNM=${CMAKE_NM}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/kernel/check_undefined.cmake)
endif()
