# Shared helpers for subsystem libraries, their tests and benchmarks.
include(Fonts)

# ravolin_subsystem(<name> [DEPS libs...] [PRIVATE libs...])
# Builds every .cpp below the calling folder into the static library rv_<name>.
function(ravolin_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/Main\\.cpp$")
  string(REPLACE "/" "_" target "rv_${name}")
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/Source)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE})
  set_property(GLOBAL APPEND PROPERTY RAVOLIN_LIBRARIES ${target})
endfunction()

# ravolin_tests(<label> LIBS libs...)
# One GoogleTest program per subsystem from every .cpp in the calling folder;
# each test is registered in CTest under the subsystem's label.
function(ravolin_tests label)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  string(REPLACE "/" "_" target "test_${label}")
  string(REPLACE "/" "_" flat "${label}")
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/Source ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE
    RAVOLIN_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    RAVOLIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  ravolin_ship_fonts(${target})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${flat} TIMEOUT 10
    TEST_PREFIX "${flat}.")
endfunction()

# ravolin_bench(<name> SOURCES files... LIBS libs...)
function(ravolin_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/bench/BenchMain.cpp)
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/Source ${PROJECT_SOURCE_DIR}/bench)
  # All benchmark programs in one folder, where bench.sh looks for them.
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()
