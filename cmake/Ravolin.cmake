# Shared helpers for subsystem libraries, their tests and benchmarks.
include(Fonts)

# Unity builds: the libraries and the test programs compile a few sources per
# unit, so the standard and GoogleTest headers are parsed once per unit, not
# once per file. CI builds this way (test.sh and fuzz.sh with CI=true); a plain
# build keeps one unit per file, which also catches a missing include that a
# unit would hide.
option(RAVOLIN_UNITY "Compile libraries and tests as unity builds" OFF)
set(RAVOLIN_UNITY_BATCH 8 CACHE STRING "Sources per unity unit")

# Sources compiled alone: a file-local name of theirs (a constant, a helper, a
# fixture) clashes with one of a neighbour in the same unit.
set(RAVOLIN_UNITY_ALONE
  Source/editing/InfoExport.cpp
  Source/tables/SelectionPanel.cpp
  Source/tables/RasterSelectionPanel.cpp
  tests/tables/RasterSelectionTest.cpp
  tests/editing/InfoExportTest.cpp
  tests/formats/vector/UpdateKillTest.cpp
  tests/tables/SelectByLayerTest.cpp
  Source/app/AppGnss.cpp
  Source/coords/Grid.cpp
  Source/coords/NadCon.cpp
  Source/coords/NationalProjections.cpp
  Source/features/Expression.cpp
  Source/features/GeometryBuilders.cpp
  Source/features/GeometryRelations.cpp
  Source/features/TableQuery.cpp
  Source/formats/interchange/Sld.cpp
  Source/formats/vector/VectorDxf.cpp
  Source/formats/vector/VectorGeoJson.cpp
  Source/formats/vector/VectorMifMid.cpp
  Source/formats/vector/VectorPrj.cpp
  Source/formats/vector/VectorSave.cpp
  Source/formats/vector/VectorShpDbf.cpp
  Source/foundation/TextMask.cpp
  Source/gnss/GnssToMap.cpp
  Source/gnss/Ntrip.cpp
  Source/gnss/Survey.cpp
  Source/layers/LayerDraw.cpp
  Source/mapview/MapView.cpp
  Source/mapview/MapViewClick.cpp
  Source/mapview/MapViewOverlays.cpp
  Source/mapview/MapViewPointer.cpp
  Source/mapview/MapViewRender.cpp
  Source/raster/JpegWriter.cpp
  Source/raster/RasterBlock.cpp
  Source/raster/RasterDisplay.cpp
  Source/raster/RasterDraw.cpp
  Source/raster/RasterRaw.cpp
  Source/raster/RasterTif.cpp
  Source/gfx/canvas/CanvasPath.cpp
  Source/gfx/canvas/CanvasStroke.cpp
  Source/gfx/canvas/CanvasTextBox.cpp
  Source/ui/surface/LogContents.cpp
  Source/ui/widgets/MenuButtons.cpp
  Source/ui/widgets/SectionWidgets.cpp
  Source/ui/widgets/Steppers.cpp
  tests/coords/NadConTest.cpp
  tests/formats/vector/ProjectFormatsTest.cpp
  tests/formats/vector/ShpUpdateTest.cpp
  tests/mapview/LayerPickersTest.cpp
  tests/ui/SettingInputsTest.cpp
  tests/coords/PolynomialTableTest.cpp
  tests/coords/ProjectionFormulaTest.cpp
  tests/coords/ProjectionRecordTest.cpp
  tests/coords/ProjectionReferenceTest.cpp
  tests/coords/TransformTest.cpp
  tests/features/GeometryTest.cpp
  tests/formats/interchange/SldTest.cpp
  tests/formats/vector/VectorBnaTest.cpp
  tests/formats/vector/VectorCrdTest.cpp
  tests/formats/vector/VectorDxfTest.cpp
  tests/formats/vector/VectorGeoJsonTest.cpp
  tests/formats/vector/VectorMapTabTest.cpp
  tests/formats/vector/VectorMifMidTest.cpp
  tests/formats/vector/VectorSaveTest.cpp
  tests/formats/vector/VectorShpDbfTest.cpp
  tests/formats/vector/VectorTextTest.cpp
  tests/foundation/DateTimeTest.cpp
  tests/foundation/FileOpsTest.cpp
  tests/foundation/HttpClientTest.cpp
  tests/foundation/ZipFileHelperTest.cpp
  tests/gnss/GnssGpsdAgreementTest.cpp
  tests/gnss/GnssInputTest.cpp
  tests/gnss/GnssTest.cpp
  tests/layers/LayerDefaultsTest.cpp
  tests/layers/LayerTransferTest.cpp
  tests/mapview/CoordinatePanelTest.cpp
  tests/mapview/SnapProfileTest.cpp
  tests/raster/PngDecodeTest.cpp
  tests/raster/RasterEcwTest.cpp
  tests/raster/RasterPngTest.cpp
  tests/raster/RasterTifTest.cpp
  tests/services/WfsRequestTest.cpp
  tests/ui/ControlGoldenTest.cpp
  tests/ui/LayerSelectorTest.cpp
  tests/ui/PanelDispatchTest.cpp
  tests/ui/PanelTest.cpp
  tests/ui/SmallWidgetsTest.cpp
  tests/ui/StrokeTest.cpp
  tests/ui/TextDisplaysTest.cpp
  tests/ui/TextTest.cpp
  tests/ui/ThemeTest.cpp
)

function(ravolin_unity target)
  if(NOT RAVOLIN_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${RAVOLIN_UNITY_BATCH})
  # A fixture in an anonymous namespace is fine in a .cpp of its own; gcc
  # warns only because the unit includes it.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  get_target_property(srcs ${target} SOURCES)
  foreach(src IN LISTS srcs)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    if(rel IN_LIST RAVOLIN_UNITY_ALONE)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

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
  ravolin_unity(${target})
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
# The optimisation of the test programs' own code (empty: the build's). The
# libraries they test keep the build's level.
set(RAVOLIN_TEST_CODE_LEVEL "" CACHE STRING "Optimisation flag for the tests' own sources")

function(ravolin_tests label)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  string(REPLACE "/" "_" target "test_${label}")
  string(REPLACE "/" "_" flat "${label}")
  add_executable(${target} ${srcs})
  ravolin_unity(${target})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/Source ${PROJECT_SOURCE_DIR}/tests)
  # g++ 12 at -O1 with the sanitizers warns inside libstdc++'s own <regex>
  # (std::function moved out of an NFA state); the tests' patterns are fine.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
  if(RAVOLIN_TEST_CODE_LEVEL)
    target_compile_options(${target} PRIVATE ${RAVOLIN_TEST_CODE_LEVEL})
  endif()
  target_compile_definitions(${target} PRIVATE
    RAVOLIN_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    RAVOLIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  ravolin_ship_fonts(${target})
  ravolin_test_suites(${target} PREFIX "${flat}." LABELS ${flat} TIMEOUT 10)
  ravolin_test_timeouts()
endfunction()

# Every time-out (the defaults, tests/timeouts.txt and the script tests' own)
# is multiplied by this: the suite must pass beside a CPU hog that leaves a
# test a ninth of a core, while a hang still ends the run.
set(RAVOLIN_TIMEOUT_SCALE 5 CACHE STRING "Factor applied to every test time-out")

# ravolin_test_suites(<target> PREFIX p LABELS l TIMEOUT seconds [SERIAL])
# Registers a GoogleTest program's suites as ctest tests named <p><Suite>,
# each one process running --gtest_filter=<Suite>.*. The program is listed
# when ctest runs and it is newer than the last listing. A suite's time-out
# is the sum of its tests' (TIMEOUT each, or their line in tests/timeouts.txt).
function(ravolin_test_suites target)
  cmake_parse_arguments(ARG "SERIAL" "PREFIX;LABELS;TIMEOUT" "" ${ARGN})
  set(table ${PROJECT_SOURCE_DIR}/tests/timeouts.txt)
  set(costs ${PROJECT_SOURCE_DIR}/tests/costs.txt)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  file(GENERATE OUTPUT ${include} CONTENT
"set(PROGRAM [==[$<TARGET_FILE:${target}>]==])
if(NOT EXISTS [==[${out}]==] OR PROGRAM IS_NEWER_THAN [==[${out}]==]
   OR [==[${table}]==] IS_NEWER_THAN [==[${out}]==]
   OR [==[${costs}]==] IS_NEWER_THAN [==[${out}]==]
   OR [==[${include}]==] IS_NEWER_THAN [==[${out}]==])
  set(WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
  set(PREFIX [==[${ARG_PREFIX}]==])
  set(LABELS [==[${ARG_LABELS}]==])
  set(DEFAULT_TIMEOUT ${ARG_TIMEOUT})
  set(SCALE ${RAVOLIN_TIMEOUT_SCALE})
  set(SERIAL ${serial})
  set(TABLE [==[${table}]==])
  set(COSTS [==[${costs}]==])
  set(OUT [==[${out}]==])
  include([==[${PROJECT_SOURCE_DIR}/cmake/RavolinSuites.cmake]==])
endif()
include([==[${out}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# ravolin_test_timeouts()
# Gives the script tests of the calling folder their time-outs of
# tests/timeouts.txt, once the folder has added all of them. The lines that
# name GoogleTest tests are read when ctest lists the suites.
function(ravolin_test_timeouts)
  get_directory_property(pending RAVOLIN_TIMEOUTS_PENDING)
  if(NOT pending)
    set_property(DIRECTORY PROPERTY RAVOLIN_TIMEOUTS_PENDING ON)
    cmake_language(DEFER CALL ravolin_apply_test_timeouts)
  endif()
endfunction()

# Each "<test> <seconds>" line of a table under tests/ sets that test's property.
function(ravolin_apply_seconds_table name property)
  set(table ${PROJECT_SOURCE_DIR}/tests/${name})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  file(STRINGS ${table} lines REGEX "^[^#]")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([^ ]+) +([0-9]+) *$")
      message(FATAL_ERROR "tests/${name}: \"${line}\" is not \"<test> <seconds>\"")
    endif()
    if(TEST ${CMAKE_MATCH_1})
      set_tests_properties(${CMAKE_MATCH_1} PROPERTIES ${property} ${CMAKE_MATCH_2})
    endif()
  endforeach()
endfunction()

function(ravolin_apply_test_timeouts)
  ravolin_apply_seconds_table(timeouts.txt TIMEOUT)
  ravolin_apply_seconds_table(costs.txt COST)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} TIMEOUT limit)
    if(limit)
      math(EXPR limit "${limit} * ${RAVOLIN_TIMEOUT_SCALE}")
      set_tests_properties(${test} PROPERTIES TIMEOUT ${limit})
    endif()
    # Window tests run three at a time (each in an X server and a scratch
    # folder of its own), beside the other tests: they wait on what the
    # window shows, never on time, so a busy machine only slows them (and
    # their time-outs carry the same factor). Each takes the lock with the
    # fewest seconds so far (5 for a test tests/costs.txt leaves out): alone
    # in one turn, the longest tests would end the run on one lock. The
    # GoogleTest window suites take the first lock (RavolinSuites.cmake).
    get_test_property(${test} RUN_SERIAL serial)
    if(serial)
      get_test_property(${test} COST cost)
      if(NOT cost)
        set(cost 5)
      endif()
      set(lock "")
      foreach(name IN ITEMS ravolin_window ravolin_window_b ravolin_window_c)
        get_property(load GLOBAL PROPERTY ${name}_seconds)
        if(NOT load)
          set(load 0)
        endif()
        if(NOT lock OR load LESS least)
          set(lock ${name})
          set(least ${load})
        endif()
      endforeach()
      math(EXPR least "${least} + ${cost}")
      set_property(GLOBAL PROPERTY ${lock}_seconds ${least})
      set_tests_properties(${test} PROPERTIES RUN_SERIAL FALSE RESOURCE_LOCK ${lock})
    endif()
  endforeach()
endfunction()

# ravolin_bench(<name> SOURCES files... LIBS libs...)
function(ravolin_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  # The shared main is compiled once, into a library every program links.
  if(NOT TARGET ravolin_bench_main)
    add_library(ravolin_bench_main STATIC ${PROJECT_SOURCE_DIR}/bench/BenchMain.cpp)
    target_link_libraries(ravolin_bench_main PUBLIC benchmark::benchmark)
  endif()
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} ravolin_bench_main)
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/Source ${PROJECT_SOURCE_DIR}/bench)
  # All benchmark programs in one folder, where bench.sh looks for them.
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()
