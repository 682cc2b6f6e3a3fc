# cmake -DTABLE=<layer table> -DSOURCE=<Source folder> -P CheckIncludes.cmake
# Fails when a subsystem's source includes a header of a subsystem its CMake
# target does not link (directly or through another), so a wrong arrow
# between the layers fails the test.
cmake_minimum_required(VERSION 3.25)
include(${TABLE})

# Longest subsystem folder first, so "formats/vector/X.h" is not taken for
# a subsystem "formats".
set(ordered)
foreach(sub IN LISTS LAYER_SUBSYSTEMS)
  string(LENGTH "${sub}" n)
  math(EXPR key "1000 - ${n}")
  list(APPEND ordered "${key}|${sub}")
endforeach()
list(SORT ordered)
list(TRANSFORM ordered REPLACE "^[0-9]+\\|" "")

set(faults 0)
foreach(sub IN LISTS LAYER_SUBSYSTEMS)
  set(allowed ${LAYER_${sub}})
  file(GLOB_RECURSE files ${SOURCE}/${sub}/*.h ${SOURCE}/${sub}/*.cpp)
  foreach(file IN LISTS files)
    # A folder nested inside this one that is a subsystem of its own is
    # checked on its own account.
    file(RELATIVE_PATH rel ${SOURCE} ${file})
    set(owner "")
    foreach(s IN LISTS ordered)
      if(rel MATCHES "^${s}/")
        set(owner ${s})
        break()
      endif()
    endforeach()
    if(NOT owner STREQUAL sub)
      continue()
    endif()
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
      foreach(s IN LISTS ordered)
        if(header MATCHES "^${s}/")
          if(NOT s IN_LIST allowed)
            message(SEND_ERROR "${rel} includes \"${header}\", but ${sub} does not link ${s}")
            math(EXPR faults "${faults} + 1")
          endif()
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "${faults} include(s) cross the layers the CMake targets declare")
endif()
list(LENGTH LAYER_SUBSYSTEMS count)
message(STATUS "Includes of ${count} subsystems follow their targets")
