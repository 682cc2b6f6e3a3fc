# Shared helpers for subsystem libraries, their tests and benchmarks.
include(Fonts)

# ravolin_subsystem(<name> [DEPS libs...] [PRIVATE libs...])
# Builds every .cpp below the calling folder into the static library rv_<name>.
# The library exports only its own headers: its include root holds one link,
# <name> -> Source/<name>, so "<name>/X.h" resolves only for targets that
# link it (DEPS are public, so they pass on).
function(ravolin_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/Main\\.cpp$")
  string(REPLACE "/" "_" target "rv_${name}")
  add_library(${target} STATIC ${srcs})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE})
  set_target_properties(${target} PROPERTIES RAVOLIN_SUBSYSTEM ${name})
  set_property(GLOBAL APPEND PROPERTY RAVOLIN_LIBRARIES ${target})
endfunction()

# The subsystems a library may include: itself and every rv_ library it
# links, directly or through another.
function(ravolin_reachable target out)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(links ${t} LINK_LIBRARIES)
    foreach(l IN LISTS links)
      if(TARGET ${l} AND l MATCHES "^rv_")
        list(APPEND todo ${l})
      endif()
    endforeach()
  endwhile()
  set(names)
  foreach(t IN LISTS seen)
    get_target_property(n ${t} RAVOLIN_SUBSYSTEM)
    list(APPEND names ${n})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Writes the table the include check reads: which subsystems each
# subsystem's sources may include, as the CMake targets declare it, and the
# layer order of RAVOLIN_SUBSYSTEMS.
function(ravolin_write_layer_table file)
  get_property(libs GLOBAL PROPERTY RAVOLIN_LIBRARIES)
  set(text "# Made by CMake from the subsystems' DEPS; read by CheckIncludes.cmake.\n")
  string(APPEND text "set(LAYER_ORDER \"${RAVOLIN_SUBSYSTEMS}\")\n")
  set(all)
  foreach(t IN LISTS libs)
    get_target_property(n ${t} RAVOLIN_SUBSYSTEM)
    list(APPEND all ${n})
    ravolin_reachable(${t} allowed)
    string(APPEND text "set(\"LAYER_${n}\" \"${allowed}\")\n")
  endforeach()
  string(APPEND text "set(LAYER_SUBSYSTEMS \"${all}\")\n")
  file(WRITE ${file} "${text}")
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
