target_link_libraries(${area}_tests PRIVATE tb_xboard)

# The module's test build in the real X server beside Debian's dummy driver:
# the same client's images on both (composites in software), and the server
# surviving the client with composites on the board. Compared are the parts
# drawn by the board (fills under raster operations and plane masks,
# overlapping copies, CopyPlane: scene mask 0x29); the parts drawn in
# software into the screen pixmap (PutImage, tiles, lines, composites) and
# glyph runs do not yet come out as on the dummy driver in the test build
# (`xorg-exa-test.sh <module dir> <client> compare` shows where).
if(TARGET r7v_drv_testbed)
  add_executable(exa-xclient ${CMAKE_CURRENT_SOURCE_DIR}/exa/exa-xclient.c)
  target_link_libraries(exa-xclient PRIVATE X11 Xrender)
  add_test(NAME XorgServer.ExaImagesBesideTheDummyDriver
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/exa/xorg-exa-test.sh ${R7V_XORG_MODULE_DIR} $<TARGET_FILE:exa-xclient> compare 0x29)
  set_tests_properties(XorgServer.ExaImagesBesideTheDummyDriver PROPERTIES RESOURCE_LOCK xorg TIMEOUT 180)
endif()
