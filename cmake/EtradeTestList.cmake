# cmake -D TEST_EXECUTABLE=<exe> -D TEST_LIST=<file> -P EtradeTestList.cmake
#
# Run after a test executable is linked: asks it for its cases and writes the CTest entries
# it gets, one line each ("<name>\t<gtest filter>\t<case|suite>"), read by the loader that
# etrade_tests writes. A plain suite is one entry that runs all its cases in one process:
# most of a sanitized case's run is starting the process and the leak check at its end,
# so a process per case cost the suite two thirds of its time. Parameterised and typed
# suites (a "/" in the name) stay one entry per case: their cases are the long fault and
# time-out runs, which would otherwise add up into one entry near the time limit.
if(NOT EXISTS "${TEST_EXECUTABLE}")
  message(FATAL_ERROR "no test executable ${TEST_EXECUTABLE}")
endif()
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${status}):\n${listing}\n${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(out "")
set(suite "")
set(suite_listed FALSE)
foreach(line IN LISTS lines)
  # Comments after two spaces carry a parameter's or type's value.
  string(REGEX REPLACE "  #.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    set(suite_listed FALSE)
  elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
    set(name "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_" OR name MATCHES "^DISABLED_")
      continue()
    endif()
    if(suite MATCHES "/")
      string(APPEND out "${suite}.${name}\t${suite}.${name}\tcase\n")
    elseif(NOT suite_listed)
      string(APPEND out "${suite}\t${suite}.*\tsuite\n")
      set(suite_listed TRUE)
    endif()
  endif()
endforeach()
if(out STREQUAL "")
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test")
endif()
file(WRITE "${TEST_LIST}" "${out}")
