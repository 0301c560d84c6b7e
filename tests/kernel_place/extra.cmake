# The memory-manager board model (driver-independent parts of the simulated
# board) and the CPU window in front of its memory, built into this kernel
# test program.
target_sources(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/testbed/board/RegisterFile.cpp
                                     ${PROJECT_SOURCE_DIR}/testbed/board/SimMmBoard.cpp
                                     ${PROJECT_SOURCE_DIR}/testbed/board/SimCpuWindow.cpp)
