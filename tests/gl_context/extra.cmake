# OSMesa as the peer implementation of the context-state comparisons.
r7v_use_osmesa(${area}_tests)
target_sources(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/testbed/glboard/BoardGL.cpp)
target_link_libraries(${area}_tests PRIVATE tb_kdevice)
