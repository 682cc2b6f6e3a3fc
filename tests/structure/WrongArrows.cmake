# cmake -DROOT=<repository> -DWORK=<scratch folder> -DGENERATOR=<generator> -P WrongArrows.cmake
# Builds the layer table of two scratch subsystems, "low" below "high", with
# the project's own CMake functions, and runs the structure check over them:
# it must pass for the right arrows and fail for an include or a link that
# points from low up to high.
cmake_minimum_required(VERSION 3.25)

function(scratch_project dir low_deps)
  file(REMOVE_RECURSE ${dir})
  file(WRITE ${dir}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(Scratch LANGUAGES CXX)
list(APPEND CMAKE_MODULE_PATH ${ROOT}/cmake)
include(Ravolin)
set(RAVOLIN_SUBSYSTEMS low high)
add_subdirectory(Source/low)
add_subdirectory(Source/high)
ravolin_write_layer_table(\${PROJECT_BINARY_DIR}/LayerTable.cmake)
")
  file(WRITE ${dir}/Source/low/CMakeLists.txt "ravolin_subsystem(low DEPS ${low_deps})\n")
  file(WRITE ${dir}/Source/low/Low.h "#pragma once\nint Low();\n")
  file(WRITE ${dir}/Source/low/Low.cpp "#include \"low/Low.h\"\nint Low() { return 1; }\n")
  file(WRITE ${dir}/Source/high/CMakeLists.txt "ravolin_subsystem(high DEPS rv_low)\n")
  file(WRITE ${dir}/Source/high/High.h "#pragma once\nint High();\n")
  file(WRITE ${dir}/Source/high/High.cpp "#include \"high/High.h\"\n#include \"low/Low.h\"\nint High() { return Low(); }\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${dir} -B ${dir}/build -G ${GENERATOR}
    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE error)
  if(failed)
    message(FATAL_ERROR "The scratch project did not configure:\n${error}")
  endif()
endfunction()

# expect: "pass", or a text the check's failure must show.
function(expect_check dir expect)
  execute_process(COMMAND ${CMAKE_COMMAND} -DTABLE=${dir}/build/LayerTable.cmake -DSOURCE=${dir}/Source
      -P ${ROOT}/cmake/CheckIncludes.cmake
    RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expect STREQUAL "pass")
    if(failed)
      message(FATAL_ERROR "The right arrows failed the check:\n${out}")
    endif()
  elseif(NOT failed)
    message(FATAL_ERROR "The check passed a wrong arrow (${expect})")
  elseif(NOT out MATCHES "${expect}")
    message(FATAL_ERROR "The check failed without saying \"${expect}\":\n${out}")
  endif()
endfunction()

set(dir ${WORK}/arrows)
scratch_project(${dir} "")
expect_check(${dir} pass)
# An include of the layer above, without a link.
file(APPEND ${dir}/Source/low/Low.cpp "#include \"high/High.h\"\n")
expect_check(${dir} "Low.cpp includes \"high/High.h\", but high is a later entry")

# A link to the layer above (a cycle CMake accepts for static libraries).
set(dir ${WORK}/links)
scratch_project(${dir} rv_high)
expect_check(${dir} "low links high, a later entry")
message(STATUS "Wrong arrows fail the structure check")
