target_link_libraries(${area}_tests PRIVATE tb_xboard)
