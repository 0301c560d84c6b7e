# Build rules shared by every area of the tree.

find_package(PkgConfig REQUIRED)
pkg_check_modules(XORG REQUIRED IMPORTED_TARGET xorg-server)
pkg_check_modules(PCIACCESS REQUIRED IMPORTED_TARGET pciaccess)

if(R7V_SANITIZE)
  set(R7V_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -fno-sanitize=vptr)
  add_compile_options(${R7V_SANITIZE_FLAGS})
  # -O1 keeps the sanitizer run's stack traces readable while running several
  # times faster than unoptimised code; assertions stay on. -g1 keeps the line
  # tables the reports need and leaves out the type information, which would
  # make the build several times larger on disk.
  add_compile_options(-O1 -g1)
  add_link_options(${R7V_SANITIZE_FLAGS})
endif()

# Flags of the driver's own code (both deliverables). Floating-point steps are
# rounded one by one, so no fused multiply-add.
add_library(r7v_driver_flags INTERFACE)
target_compile_options(r7v_driver_flags INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-operator-names>
  -ffp-contract=off -Wall -Wextra -fvisibility=hidden
  $<$<COMPILE_LANGUAGE:CXX>:-fvisibility-inlines-hidden>
  # clang stops constant evaluation far sooner than gcc; the GL name table
  # is sorted and checked at compile time.
  $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:Clang>>:-fconstexpr-steps=33554432>)
target_include_directories(r7v_driver_flags INTERFACE ${PROJECT_SOURCE_DIR})
target_include_directories(r7v_driver_flags SYSTEM INTERFACE ${XORG_INCLUDE_DIRS} ${PCIACCESS_INCLUDE_DIRS})

# Extra flags of the kernel-side core: no C++ runtime, no libc, nothing that
# a kernel does not provide.
set(R7V_KERNEL_FLAGS
  -DR7V_KERNEL=1 -ffreestanding -fno-builtin -fno-exceptions -fno-rtti
  -fno-threadsafe-statics -fno-use-cxa-atexit -fno-asynchronous-unwind-tables
  -fno-unwind-tables -fno-stack-protector -mno-red-zone -fno-common
  -include ${PROJECT_SOURCE_DIR}/kernel/KmVisibility.h)

set_property(GLOBAL PROPERTY R7V_DRV_OBJECT_LIBS "")
set_property(GLOBAL PROPERTY R7V_KERNEL_SOURCES "")

# r7v_area(<name> [DIRS dir...] [EXCLUDE regex] [SOURCES file...])
# One object library of the module, from the .cpp files of the given folders
# (searched recursively) plus explicit sources.
function(r7v_area name)
  cmake_parse_arguments(A "" "EXCLUDE" "DIRS;SOURCES;LIBS" ${ARGN})
  set(srcs ${A_SOURCES})
  foreach(d IN LISTS A_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    list(APPEND srcs ${found})
  endforeach()
  if(A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${A_EXCLUDE}")
  endif()
  add_library(r7v_${name} OBJECT ${srcs})
  target_link_libraries(r7v_${name} PUBLIC r7v_driver_flags ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY R7V_DRV_OBJECT_LIBS r7v_${name})
endfunction()

# r7v_kernel_sources(file...): files (relative to the calling folder) that
# also go into the kernel-side core, built with the kernel flags.
function(r7v_kernel_sources)
  foreach(f IN LISTS ARGN)
    get_filename_component(abs ${f} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY R7V_KERNEL_SOURCES ${abs})
  endforeach()
endfunction()

function(r7v_assemble_deliverables)
  get_property(libs GLOBAL PROPERTY R7V_DRV_OBJECT_LIBS)
  set(objs "")
  foreach(l IN LISTS libs)
    list(APPEND objs $<TARGET_OBJECTS:${l}>)
  endforeach()

  # The whole driver as a static library, for the tests and the runner.
  add_library(r7v_drv_lib STATIC ${objs})
  target_link_libraries(r7v_drv_lib PUBLIC r7v_driver_flags PkgConfig::PCIACCESS m)

  # The X video-driver module. X server symbols stay undefined until the
  # server loads it.
  add_library(r7v_drv SHARED ${objs})
  set_target_properties(r7v_drv PROPERTIES PREFIX "" OUTPUT_NAME r7v_drv)
  target_link_libraries(r7v_drv PRIVATE PkgConfig::PCIACCESS m)
  set(map ${PROJECT_SOURCE_DIR}/Linux/xdrv/r7v_drv.map)
  target_link_options(r7v_drv PRIVATE -Wl,--version-script=${map})
  set_property(TARGET r7v_drv APPEND PROPERTY LINK_DEPENDS ${map})

  # The kernel-side core: one relocatable object.
  get_property(ksrcs GLOBAL PROPERTY R7V_KERNEL_SOURCES)
  add_library(r7v_kobj OBJECT ${ksrcs})
  target_compile_options(r7v_kobj PRIVATE ${R7V_KERNEL_FLAGS} -ffp-contract=off -Wall -Wextra -fvisibility=hidden)
  target_include_directories(r7v_kobj PRIVATE ${PROJECT_SOURCE_DIR})
  set(R7V_KERNEL_OBJECT ${CMAKE_BINARY_DIR}/r7v.o CACHE INTERNAL "")
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/r7v.o
    COMMAND ${CMAKE_LINKER} -r -o ${CMAKE_BINARY_DIR}/r7v.o $<TARGET_OBJECTS:r7v_kobj>
    DEPENDS r7v_kobj $<TARGET_OBJECTS:r7v_kobj>
    COMMAND_EXPAND_LISTS
    COMMENT "Linking the kernel-side core r7v.o")
  add_custom_target(r7v_kernel_object ALL DEPENDS ${CMAKE_BINARY_DIR}/r7v.o)
endfunction()
