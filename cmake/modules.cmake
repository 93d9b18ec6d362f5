# One static library per source folder under src/, named vrr_<folder>; its sources are
# every .cpp file found there, so adding a file needs no build edit.
function(vrr_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/src/main/main\\.cpp$")
  if(sources)
    add_library(vrr_${name} STATIC ${sources})
    target_include_directories(vrr_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(vrr_${name} PUBLIC ${M_DEPS})
  else()
    add_library(vrr_${name} INTERFACE)
    target_include_directories(vrr_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(vrr_${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# Test code is compiled lightly optimised with line tables only: what it checks is the
# program's code, which keeps the build type's (or the sanitizers') options. (Precompiled
# headers were tried and left out: they saved under a second on the heaviest units, cost as
# much on the light ones, and GCC's are never the same twice, so ccache could no longer reuse
# objects between clones.)
function(vrr_test_code target)
  target_compile_options(${target} PRIVATE -Og -g1)
  target_compile_definitions(${target} PRIVATE
    VRR_TEST_FAKES_DIR="${PROJECT_SOURCE_DIR}/tests/fakes"
    VRR_TEST_BIN_DIR="${PROJECT_BINARY_DIR}/tests"
    VRR_BINARY_PATH="$<TARGET_FILE:vontari-ro-rirado>")
endfunction()

# One test program per folder under tests/ (except fakes/), linked with the module of the
# same name (or DEPS), the test doubles and GoogleTest. WITH_BINARY makes the program's
# executable a dependency, for tests that run it.
function(vrr_test_dir name)
  cmake_parse_arguments(T "WITH_BINARY" "" "DEPS" ${ARGN})
  if(NOT T_DEPS)
    set(T_DEPS vrr_${name})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} vrr_test_fakes GTest::gmock_main)
  vrr_test_code(test_${name})
  if(T_WITH_BINARY)
    add_dependencies(test_${name} vontari-ro-rirado)
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VRR_TEST=1")
endfunction()
