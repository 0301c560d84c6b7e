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

# lld links the test programs, each of which holds the whole static driver,
# in a fraction of the time of the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld R7V_HAVE_LLD)
if(R7V_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The sanitized twins of the plain build: the driver's own code (the X-side
# library and the kernel-side core, everything behind a trust boundary) built
# a second time under AddressSanitizer and UBSan in the same tree, and the
# test programs of R7V_SANITIZE_AREAS linked again from their plain objects
# against it. The test code and the stand-ins are compiled once and run
# uninstrumented; the sanitizers' runtimes come in at the link.
set(R7V_TWIN_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined -fno-sanitize=vptr)
# -O1 keeps the reports' stack traces readable and runs several times faster
# than unoptimised code; -g1 gives the reports their lines; assertions on.
set(R7V_TWIN_COMPILE_FLAGS ${R7V_TWIN_SANITIZE_FLAGS} -O1 -g1 -UNDEBUG)
set(R7V_TWIN_UNOPTIMISED "/Common/ICD/GL/Pixel/(Plain|Packed)Builders[^/]*\\.cpp$")
if(R7V_SANITIZE_TWINS)
  add_custom_target(r7v_sanitized)
endif()

# The sanitized twin of an object library of the driver, with the same
# sources, include folders, definitions, options and usage requirements.
function(r7v_sanitized_twin lib)
  get_target_property(srcs ${lib} SOURCES)
  get_target_property(dir ${lib} SOURCE_DIR)
  set(abs "")
  foreach(s IN LISTS srcs)
    if(IS_ABSOLUTE "${s}" OR s MATCHES "^\\$<")
      list(APPEND abs "${s}")
    else()
      list(APPEND abs "${dir}/${s}")
    endif()
  endforeach()
  # The pixel builders (a template instance per type, format and group of
  # texels) take several times longer to compile under the sanitizers at -O1
  # than plain; they are compiled unoptimised, still instrumented.
  set(light ${abs})
  list(FILTER light INCLUDE REGEX "${R7V_TWIN_UNOPTIMISED}")
  list(FILTER abs EXCLUDE REGEX "${R7V_TWIN_UNOPTIMISED}")
  set(twins ${lib}_san)
  add_library(${lib}_san OBJECT EXCLUDE_FROM_ALL ${abs})
  if(light)
    add_library(${lib}_san_O0 OBJECT EXCLUDE_FROM_ALL ${light})
    list(APPEND twins ${lib}_san_O0)
  endif()
  foreach(t IN LISTS twins)
    foreach(p INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_LIBRARIES PRECOMPILE_HEADERS)
      get_target_property(v ${lib} ${p})
      if(v)
        set_property(TARGET ${t} PROPERTY ${p} "${v}")
      endif()
    endforeach()
    target_compile_options(${t} PRIVATE ${R7V_TWIN_COMPILE_FLAGS} -Wno-error)
    # Generated sources (the grammars) come from the plain library's rules.
    add_dependencies(${t} ${lib})
  endforeach()
  if(light)
    target_compile_options(${lib}_san_O0 PRIVATE -O0)
  endif()
  # Properties that the library's folder gave single files (the two scanners
  # of one flex source differ only by a definition).
  foreach(f IN LISTS abs light)
    foreach(p COMPILE_DEFINITIONS COMPILE_OPTIONS OBJECT_DEPENDS INCLUDE_DIRECTORIES SKIP_PRECOMPILE_HEADERS)
      get_source_file_property(v ${f} DIRECTORY ${dir} ${p})
      if(v)
        set_source_files_properties(${f} TARGET_DIRECTORY ${twins} PROPERTIES ${p} "${v}")
      endif()
    endforeach()
  endforeach()
  set(R7V_TWIN_OBJECTS ${R7V_TWIN_OBJECTS} $<TARGET_OBJECTS:${lib}_san>)
  if(light)
    list(APPEND R7V_TWIN_OBJECTS $<TARGET_OBJECTS:${lib}_san_O0>)
  endif()
  set(R7V_TWIN_OBJECTS ${R7V_TWIN_OBJECTS} PARENT_SCOPE)
endfunction()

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

# The driver's own code (the module's areas and the kernel-side core) builds
# without warnings, and a new warning fails its build. The stand-ins, tests,
# benchmarks and fuzzers keep warnings as warnings, and so do the sanitized
# twins (the sanitizers make the compiler see paths it reports on its own).
# On by default with gcc, whose build the tree is kept free of warnings in;
# -DR7V_WERROR=ON asks for it with clang too.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(R7V_WERROR_DEFAULT ON)
else()
  set(R7V_WERROR_DEFAULT OFF)
endif()
option(R7V_WERROR "Make warnings in the driver's own code errors" ${R7V_WERROR_DEFAULT})
set(R7V_OWN_ERROR_FLAGS "")
if(R7V_WERROR)
  set(R7V_OWN_ERROR_FLAGS -Werror)
endif()

# The standard library headers make up most of what a file of the GL core
# parses (two thirds of its lines). The GL core and the GLSL compiler, the
# stand-ins and the runner beside them each precompile them once with their
# own flags, and every C++ file of the library reuses them. The other areas'
# files are small: loading the precompiled headers costs them more than it
# saves.
set(R7V_STD_PCH_HEADERS
    <algorithm> <array> <atomic> <bit> <cmath> <compare> <concepts> <cstddef> <cstdint> <cstdio>
    <cstdlib> <cstring> <limits> <map> <new> <numbers> <optional> <span> <string> <string_view>
    <tuple> <type_traits> <utility> <vector>)
function(r7v_std_pch target)
  set(hdrs "")
  foreach(h IN LISTS R7V_STD_PCH_HEADERS)
    list(APPEND hdrs "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()
  target_precompile_headers(${target} PRIVATE ${hdrs})
endfunction()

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
  target_compile_options(r7v_${name} PRIVATE ${R7V_OWN_ERROR_FLAGS})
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
  # r7v_drv_lib stands for it, or for its sanitized twin in the programs
  # whose property R7V_SANITIZED is set.
  add_library(r7v_drv_lib_plain STATIC ${objs})
  set_target_properties(r7v_drv_lib_plain PROPERTIES OUTPUT_NAME r7v_drv_lib)
  target_link_libraries(r7v_drv_lib_plain PUBLIC r7v_driver_flags PkgConfig::PCIACCESS m)
  add_library(r7v_drv_lib INTERFACE)
  if(R7V_SANITIZE_TWINS)
    set(R7V_TWIN_OBJECTS "")
    foreach(l IN LISTS libs)
      r7v_sanitized_twin(${l})
    endforeach()
    add_library(r7v_drv_lib_san STATIC EXCLUDE_FROM_ALL ${R7V_TWIN_OBJECTS})
    target_link_libraries(r7v_drv_lib_san PUBLIC r7v_driver_flags PkgConfig::PCIACCESS m)
    target_link_libraries(r7v_drv_lib INTERFACE
      $<IF:$<BOOL:$<TARGET_PROPERTY:R7V_SANITIZED>>,r7v_drv_lib_san,r7v_drv_lib_plain>)
  else()
    target_link_libraries(r7v_drv_lib INTERFACE r7v_drv_lib_plain)
  endif()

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
  target_compile_options(r7v_kobj PRIVATE ${R7V_KERNEL_FLAGS} -ffp-contract=off -Wall -Wextra -fvisibility=hidden
                         ${R7V_OWN_ERROR_FLAGS})
  target_include_directories(r7v_kobj PRIVATE ${PROJECT_SOURCE_DIR})
  set(R7V_KERNEL_OBJECT ${CMAKE_BINARY_DIR}/r7v.o CACHE INTERNAL "")
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/r7v.o
    COMMAND ${CMAKE_LINKER} -r -o ${CMAKE_BINARY_DIR}/r7v.o $<TARGET_OBJECTS:r7v_kobj>
    DEPENDS r7v_kobj $<TARGET_OBJECTS:r7v_kobj>
    COMMAND_EXPAND_LISTS
    COMMENT "Linking the kernel-side core r7v.o")
  add_custom_target(r7v_kernel_object ALL DEPENDS ${CMAKE_BINARY_DIR}/r7v.o)
  set(R7V_KERNEL_OBJECT_SAN ${CMAKE_BINARY_DIR}/r7v_san.o CACHE INTERNAL "")
  if(R7V_SANITIZE_TWINS)
    add_library(r7v_kobj_san OBJECT EXCLUDE_FROM_ALL ${ksrcs})
    target_compile_options(r7v_kobj_san PRIVATE ${R7V_KERNEL_FLAGS} -ffp-contract=off -Wall -Wextra -fvisibility=hidden
                           ${R7V_TWIN_COMPILE_FLAGS})
    target_include_directories(r7v_kobj_san PRIVATE ${PROJECT_SOURCE_DIR})
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/r7v_san.o
      COMMAND ${CMAKE_LINKER} -r -o ${CMAKE_BINARY_DIR}/r7v_san.o $<TARGET_OBJECTS:r7v_kobj_san>
      DEPENDS r7v_kobj_san $<TARGET_OBJECTS:r7v_kobj_san>
      COMMAND_EXPAND_LISTS
      COMMENT "Linking the sanitized kernel-side core r7v_san.o")
    add_custom_target(r7v_kernel_object_san DEPENDS ${CMAKE_BINARY_DIR}/r7v_san.o)
  endif()
endfunction()
