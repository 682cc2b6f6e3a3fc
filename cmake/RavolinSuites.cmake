# Run by ctest (through a test include file): lists a GoogleTest program's
# tests and registers one ctest test per suite. A sanitized program costs
# about half a CPU-second to start, so a process per suite instead of per
# test saves most of the suite's time on a small machine.
#
# Inputs: PROGRAM, WORKDIR, PREFIX, LABELS, DEFAULT_TIMEOUT, SCALE (the time-out
# factor), SERIAL, TABLE (tests/timeouts.txt), COSTS (tests/costs.txt), OUT
# (the ctest file written).

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}"
  TIMEOUT 60
  RESULT_VARIABLE status
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors)

set(script "# Made by ctest from ${PROGRAM} --gtest_list_tests.\n")
if(NOT status EQUAL 0)
  # Shown as a failing test rather than a missing one.
  string(REPLACE "\n" " " errors "${errors}")
  string(APPEND script "add_test([=[${PREFIX}LISTING]=] \"${CMAKE_COMMAND}\" -E echo [=[listing failed (${status}): ${errors}]=])\n")
  string(APPEND script "set_tests_properties([=[${PREFIX}LISTING]=] PROPERTIES WILL_FAIL FALSE FAIL_REGULAR_EXPRESSION \"listing failed\")\n")
  file(WRITE "${OUT}" "${script}")
  return()
endif()

# Each "<test> <seconds>" line of a table becomes <prefix>_<test> (a C name).
macro(read_seconds_table table prefix)
  if(EXISTS "${table}")
    file(STRINGS "${table}" lines REGEX "^[^#]")
    foreach(line IN LISTS lines)
      if(line MATCHES "^([^ ]+) +([0-9]+) *$")
        string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" key)
        set(${prefix}_${key} ${CMAKE_MATCH_2})
      endif()
    endforeach()
  endif()
endmacro()

# Time-outs named for single tests (prefix.Suite.Test) add up to their
# suite's; a line naming the suite itself (prefix.Suite) sets it outright.
set(named)
read_seconds_table("${TABLE}" limit)
# A suite's seconds in a full run, which ctest starts the costliest first by.
read_seconds_table("${COSTS}" cost)

string(REPLACE "\n" ";" rows "${listing}")
set(suites)
set(suite "")
foreach(row IN LISTS rows)
  if(row MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    string(MAKE_C_IDENTIFIER "${suite}" sid)
    set(sum_${sid} 0)
  elseif(row MATCHES "^  ([^ ]+)" AND NOT suite STREQUAL "")
    string(MAKE_C_IDENTIFIER "${PREFIX}${suite}.${CMAKE_MATCH_1}" key)
    if(DEFINED limit_${key})
      math(EXPR sum_${sid} "${sum_${sid}} + ${limit_${key}}")
    else()
      math(EXPR sum_${sid} "${sum_${sid}} + ${DEFAULT_TIMEOUT}")
    endif()
  endif()
endforeach()

foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" sid)
  string(MAKE_C_IDENTIFIER "${PREFIX}${suite}" key)
  set(limit ${sum_${sid}})
  if(DEFINED limit_${key})
    set(limit ${limit_${key}})
  endif()
  if(DEFINED SCALE)
    math(EXPR limit "${limit} * ${SCALE}")
  endif()
  set(name "${PREFIX}${suite}")
  string(APPEND script "add_test([=[${name}]=] \"${PROGRAM}\" [=[--gtest_filter=${suite}.*]=])\n")
  string(APPEND script "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY \"${WORKDIR}\" LABELS \"${LABELS}\" TIMEOUT ${limit}")
  if(SERIAL)
    string(APPEND script " RESOURCE_LOCK ravolin_window")
  endif()
  if(DEFINED cost_${key})
    string(APPEND script " COST ${cost_${key}}")
  endif()
  string(APPEND script ")\n")
endforeach()
file(WRITE "${OUT}" "${script}")
