# The simulated board (registers, memory, CPU window, clock and command
# engine) built into this kernel test program.
target_sources(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/testbed/board/RegisterFile.cpp
                                     ${PROJECT_SOURCE_DIR}/testbed/board/SimMmBoard.cpp
                                     ${PROJECT_SOURCE_DIR}/testbed/board/SimClock.cpp
                                     ${PROJECT_SOURCE_DIR}/testbed/board/SimEngine.cpp
                                     ${PROJECT_SOURCE_DIR}/testbed/board/SimCpuWindow.cpp)
