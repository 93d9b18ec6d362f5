# The program's code gets a section per function and object, so that the program's link can
# drop what nothing calls (--gc-sections); tests link the same objects.
set(VRR_SECTION_PER_FUNCTION -ffunction-sections -fdata-sections)
# Unity builds: a target's files are compiled a few at a time as one unit, so that they share
# the heavy headers (Asio, Beast, GoogleTest, the fixtures), which are then parsed and
# instantiated once a unit instead of once a file. Off by default, so that an edit compiles its
# file alone and every file is its own unit for the editor and the linters; the test and
# package scripts turn it on. Names private to a file (anonymous namespaces) must then differ
# from those of the other files of its folder.
option(VRR_UNITY "Compile most modules and test folders a few files at a time as one unit" OFF)
set(VRR_SRC_BATCH 12 CACHE STRING "At most this many source files of a module compiled as one unit (VRR_UNITY)")
set(VRR_TEST_BATCH 20 CACHE STRING "At most this many test files of a folder compiled as one unit (VRR_UNITY)")

# Compiles `target` in units of at most `size` of its files (with VRR_UNITY), as few units as
# that allows and of even sizes: 21 files at 20 are two units of 11 and 10, not 20 and 1.
# Sources marked SKIP_UNITY_BUILD_INCLUSION stay units of their own. The units name their files
# by absolute path, so ccache finds a unit compiled in a clone in another folder by its
# preprocessed text (where CCACHE_BASEDIR makes the paths relative), not by the unit's own.
#
# The unit files CMake generates are what the compile commands then name; tools that look a
# file up there (clangd, clang-tidy) need the file itself. So a copy of the target that is never
# built (`<target>_files`, outside the default build) lists each file with the target's own
# flags, read from it when the build is generated: options added to the target later count.
function(vrr_unity target size)
  if(NOT VRR_UNITY OR size LESS 2)
    return()
  endif()
  get_target_property(all_sources ${target} SOURCES)
  set(sources "")
  foreach(src ${all_sources})
    get_source_file_property(skip ${src} SKIP_UNITY_BUILD_INCLUSION)
    if(src MATCHES "\\.cpp$" AND NOT skip)
      list(APPEND sources ${src})
    endif()
  endforeach()
  list(LENGTH sources total)
  if(total LESS 2)
    return()
  endif()
  math(EXPR count "(${total} + ${size} - 1) / ${size}")
  math(EXPR per_unit "(${total} + ${count} - 1) / ${count}")
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
    UNITY_BUILD_BATCH_SIZE ${per_unit})
  # Within a unit GCC takes the included files' private types for a header's and warns where a
  # coroutine frame holds one (-Wsubobject-linkage); that is only so in a header included by
  # several units, which these files never are. Said in the unit, not as an option, so that
  # each file's own compile command is the same in both kinds of build.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_target_properties(${target} PROPERTIES UNITY_BUILD_CODE_BEFORE_INCLUDE
      "#pragma GCC diagnostic ignored \"-Wsubobject-linkage\"")
  endif()

  add_library(${target}_files OBJECT EXCLUDE_FROM_ALL ${sources})
  set_target_properties(${target}_files PROPERTIES
    COMPILE_OPTIONS "$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>"
    COMPILE_DEFINITIONS "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>"
    INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>"
    LINK_LIBRARIES "$<TARGET_PROPERTY:${target},LINK_LIBRARIES>")
endfunction()

# One static library per source folder under src/, named vrr_<folder>; its sources are
# every .cpp file found there, so adding a file needs no build edit. With VRR_UNITY they are
# compiled VRR_SRC_BATCH at a time (see vrr_unity), unless NO_UNITY: a module whose units are
# each heavy, so that a change to one of its files rebuilds that file alone.
function(vrr_module name)
  cmake_parse_arguments(M "NO_UNITY" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/src/main/main\\.cpp$")
  list(SORT sources)
  if(sources)
    add_library(vrr_${name} STATIC ${sources})
    target_compile_options(vrr_${name} PRIVATE ${VRR_SECTION_PER_FUNCTION})
    target_include_directories(vrr_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(vrr_${name} PUBLIC ${M_DEPS})
    if(NOT M_NO_UNITY)
      vrr_unity(vrr_${name} ${VRR_SRC_BATCH})
    endif()
  else()
    add_library(vrr_${name} INTERFACE)
    target_include_directories(vrr_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(vrr_${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# Test code is compiled as VRR_TEST_OPTIMIZE says, with line tables only. (Precompiled
# headers were tried and left out: they saved under a second on the heaviest units, cost as
# much on the light ones, and GCC's are never the same twice, so ccache could no longer reuse
# objects between clones.)
function(vrr_test_code target)
  target_compile_options(${target} PRIVATE ${VRR_TEST_OPTIMIZE})
  target_compile_definitions(${target} PRIVATE
    VRR_TEST_FAKES_DIR="${PROJECT_SOURCE_DIR}/tests/fakes"
    VRR_TEST_BIN_DIR="${PROJECT_BINARY_DIR}/tests"
    VRR_BINARY_PATH="$<TARGET_FILE:vontari-ro-rirado>")
endfunction()

# One test program per folder under tests/ (except fakes/), linked with the module of the
# same name (or DEPS), the test doubles and GoogleTest. WITH_BINARY makes the program's
# executable a dependency, for tests that run it. With VRR_UNITY the files are compiled
# VRR_TEST_BATCH at a time, unless NO_UNITY.
function(vrr_test_dir name)
  cmake_parse_arguments(T "WITH_BINARY;NO_UNITY" "" "DEPS" ${ARGN})
  if(NOT T_DEPS)
    set(T_DEPS vrr_${name})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  list(SORT sources)
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} vrr_test_fakes GTest::gmock_main)
  vrr_test_code(test_${name})
  if(NOT T_NO_UNITY)
    vrr_unity(test_${name} ${VRR_TEST_BATCH})
  endif()
  if(T_WITH_BINARY)
    add_dependencies(test_${name} vontari-ro-rirado)
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VRR_TEST=1")
endfunction()
