# etrade_library(<target> [INCLUDE_ROOT <dir>] [DEPS <libs...>] [PRIVATE_DEPS <libs...>])
#
# Builds the calling folder as one static library from every .cpp/.c under it, leaving out
# tests/ and any subfolder with a CMakeLists.txt of its own (a library of its own). The
# folder's parent is the include root, so headers are included as "<folder>/<Header>.h" (for
# example "foundation/MainLoop.h", "clib/TClibStr.h"); a library nested in another's folder
# names the outer folder's parent as INCLUDE_ROOT, so that its headers read
# "<folder>/<subfolder>/<Header>.h". Sources are globbed so that adding a file never means
# editing a shared list.
function(etrade_library target)
  cmake_parse_arguments(ARG "" "INCLUDE_ROOT" "DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_INCLUDE_ROOT)
    set(ARG_INCLUDE_ROOT ${CMAKE_CURRENT_SOURCE_DIR}/..)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/tests/")
  # Headers are listed too, so that AUTOMOC scans them (see the stamp below).
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER headers EXCLUDE REGEX "/tests/")
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list_file IN LISTS nested)
    get_filename_component(nested_dir ${list_file} DIRECTORY)
    foreach(file IN LISTS sources headers)
      string(FIND "${file}" "${nested_dir}/" at)
      if(at EQUAL 0)
        list(REMOVE_ITEM sources ${file})
        list(REMOVE_ITEM headers ${file})
      endif()
    endforeach()
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    target_include_directories(${target} PUBLIC ${ARG_INCLUDE_ROOT})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    if(CMAKE_AUTOMOC)
      # moc's dependency file only knows the headers it saw last time, so a header added
      # later would never be looked at; when the header list changes, drop moc's
      # timestamp so that the next build runs it again.
      string(SHA1 header_hash "${headers}")
      set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_headers.stamp)
      set(old_hash "")
      if(EXISTS ${stamp})
        file(READ ${stamp} old_hash)
      endif()
      if(NOT old_hash STREQUAL header_hash)
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
        file(WRITE ${stamp} "${header_hash}")
      endif()
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${ARG_INCLUDE_ROOT})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# etrade_tests(<target> [WHOLE] [DEPS <libs...>] [ENVIRONMENT <VAR=value...>] [EXCLUDE <gtest pattern>])
#
# One GoogleTest executable per library from the folder's tests/*.cpp. Each test case is
# registered with CTest (labelled "<target>.case"), so that a run given a name or a label
# (`-R MainLoop`, `-L corenet_tests`) runs just those cases, each in a process of its own. A
# whole run takes the executable in ETRADE_TEST_SHARDS shards instead (labelled
# "<target>.shard", each a fixed share of the cases in one process): a sanitized process's
# start and its leak check cost far more than most cases do, and paying them once per case
# was most of the suite's time, two fifths of it in the kernel. scripts/scratch-ctest.sh
# picks one of the two sets. WHOLE registers the executable as a single test instead: for
# suites whose process start-up (a QApplication, fonts) costs far more than their cases do.
# EXCLUDE leaves the cases of a pattern (":"-separated) out of both sets, for cases the
# folder registers itself in a setting they need.
#
# A case that passes but skipped, or that ends its process early, would hide inside a shard
# or a whole suite: each of those processes runs through scripts/gtest-run.sh, which writes
# its report to test-reports/ of the build tree and fails it when it ended before all its
# cases had run. The cases registered one by one (and the listing they are registered from)
# run through it too, as the executable's launcher, so that an exit(0) fails them as well, and
# a case that ran nothing or a listing that lists nothing fails. It refuses GTEST_FILTER,
# GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX inherited from the environment, which would narrow
# any process to part of its cases, and GTEST_SHARD_STATUS_FILE and GTEST_REPEAT; a shard gets
# its share from the runner's arguments. After
# an executable's shards, "<target>.shards" reads their reports back and fails unless each case
# the executable lists ran exactly once (scripts/gtest-reports.py), and "<target>.check" does
# the same for a suite registered whole; scripts/scratch-ctest.sh names the skipped cases. Shards and
# whole suites run their cases shuffled with a fixed seed (ETRADE_TEST_SEED), so that a case
# needing its neighbour's leftovers fails every run, not once the shards are cut anew.
# Two shards per executable keep the cores busy, as the executables run side by side; each
# shard more pays another sanitized start and leak check (about 0.4 CPU-seconds).
set(ETRADE_TEST_SHARDS 2 CACHE STRING "Shards of each test executable in a whole test run")
set(ETRADE_TEST_SEED 1 CACHE STRING "Seed of the order in which each shard runs its cases")
set(ETRADE_TEST_REPORTS ${CMAKE_BINARY_DIR}/test-reports)
# The interpreter itself, not a launcher in PATH that finds it anew on every start (a version
# manager's shim costs a second of CPU a check).
if(NOT ETRADE_PYTHON)
  execute_process(COMMAND python3 -c "import sys; print(sys.executable)" OUTPUT_VARIABLE python
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(ETRADE_PYTHON ${python} CACHE FILEPATH "The Python interpreter of the test run's checks")
endif()
# Once per build tree: the reports of an earlier run are dropped before any process of this
# run writes one, so that a check never reads a case another run ran.
function(etrade_test_reports_reset)
  get_property(done GLOBAL PROPERTY ETRADE_TEST_REPORTS_RESET)
  if(NOT done)
    set_property(GLOBAL PROPERTY ETRADE_TEST_REPORTS_RESET ON)
    add_test(NAME test-reports.reset COMMAND ${CMAKE_COMMAND} -E rm -rf ${ETRADE_TEST_REPORTS})
    set_tests_properties(test-reports.reset PROPERTIES FIXTURES_SETUP etrade_test_reports LABELS test-reports)
  endif()
endfunction()
set(ETRADE_WHOLE_SUITE_TIMEOUT 1200 CACHE STRING "Seconds a test executable run whole may take")
function(etrade_tests target)
  cmake_parse_arguments(ARG "WHOLE" "EXCLUDE" "DEPS;ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${ETRADE_UNITY_TEST_BATCH})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # Test code is built unoptimised with line tables only: it is most of what the suite
  # compiles, optimising it would take four times as long, and the code under test keeps
  # its optimised build. Sanitizer reports still name the lines.
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O0 -g1>)
  target_compile_definitions(${target} PRIVATE
    ETRADE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ETRADE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  set(props)
  if(ARG_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(NOT ARG_WHOLE)
    # Each case runs in a process of its own, and most of a sanitized process's start is the
    # loader applying a position-independent executable's million relocations: a fixed-address
    # executable starts in half the time. (Qt's suites run whole and keep Qt's own rules.)
    target_link_options(${target} PRIVATE -no-pie)
  endif()
  etrade_test_reports_reset()
  set(run bash ${PROJECT_SOURCE_DIR}/scripts/gtest-run.sh)
  # gtest_discover_tests starts each case it registers, and the listing, through the target's
  # emulator: here the runner, with a report of its own that no check reads back.
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${run};-")
  if(ARG_WHOLE)
    add_test(NAME ${target} COMMAND ${run} ${ETRADE_TEST_REPORTS}/${target}.whole.xml $<TARGET_FILE:${target}>
                                    --gtest_shuffle --gtest_random_seed=${ETRADE_TEST_SEED})
    # A whole suite runs hundreds of cases in one process: on a busy machine it was seen to
    # take twice as long as alone, past the run's time-out for one case.
    set_tests_properties(${target} PROPERTIES LABELS ${target} FIXTURES_REQUIRED etrade_test_reports
                                              TIMEOUT ${ETRADE_WHOLE_SUITE_TIMEOUT})
    if(props)
      set_tests_properties(${target} PROPERTIES ${props})
    endif()
    # The suite's own report against its own listing, as a sharded executable's reports are.
    add_test(NAME ${target}.check
             COMMAND ${ETRADE_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/gtest-reports.py check ${ETRADE_TEST_REPORTS} ${target}
                     $<TARGET_FILE:${target}>)
    set_tests_properties(${target}.check PROPERTIES LABELS ${target} DEPENDS ${target}
                                                    FIXTURES_REQUIRED etrade_test_reports ${props})
  else()
    set(filter)
    if(ARG_EXCLUDE)
      set(filter TEST_FILTER "-${ARG_EXCLUDE}")
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${filter} PROPERTIES LABELS ${target}.case ${props})
    set(shard_args)
    if(ARG_EXCLUDE)
      set(shard_args "--gtest_filter=-${ARG_EXCLUDE}")
    endif()
    math(EXPR last "${ETRADE_TEST_SHARDS} - 1")
    set(shards)
    foreach(index RANGE ${last})
      set(shard ${target}.shard${index})
      add_test(NAME ${shard} COMMAND ${run} --shard ${index} ${ETRADE_TEST_SHARDS} ${ETRADE_TEST_REPORTS}/${shard}.xml
                                     $<TARGET_FILE:${target}> ${shard_args}
                                     --gtest_shuffle --gtest_random_seed=${ETRADE_TEST_SEED})
      set_tests_properties(${shard} PROPERTIES LABELS ${target}.shard FIXTURES_REQUIRED etrade_test_reports ${props})
      list(APPEND shards ${shard})
    endforeach()
    add_test(NAME ${target}.shards
             COMMAND ${ETRADE_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/gtest-reports.py check ${ETRADE_TEST_REPORTS} ${target}
                     $<TARGET_FILE:${target}> ${shard_args})
    set_tests_properties(${target}.shards PROPERTIES LABELS ${target}.shard DEPENDS "${shards}"
                                                     FIXTURES_REQUIRED etrade_test_reports ${props})
  endif()
endfunction()

# etrade_fuzz(<target> <libs...>)
#
# A libFuzzer target from fuzz/<target>.cpp. A name given twice (two branches adding the
# same line, or two targets meant to differ) stops the configuration, so that neither line
# silently wins.
# Targets are collected in the global property ETRADE_FUZZ_TARGETS (their seeds and
# scripts/fuzz.sh follow that list).
function(etrade_fuzz target)
  if(TARGET ${target})
    message(FATAL_ERROR "etrade_fuzz: the fuzz target '${target}' is declared twice in ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/${target}.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARGN})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY ETRADE_FUZZ_TARGETS ${target})
endfunction()
