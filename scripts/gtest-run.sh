#!/usr/bin/env bash
# Runs one GoogleTest process of a test run (a shard of an executable, a suite registered
# whole, one case of a run given a pattern, a listing) and has it write its report, for the
# checks that follow the run (scripts/gtest-reports.py). A case that ends the process (an
# exit(0) in the code under test) would leave the process "passed" with every later case
# unrun, so the process fails when it ended before GoogleTest finished, which GoogleTest shows
# by leaving its premature-exit file, or when it wrote no report. A process in which no case
# ran fails too (a pattern that matches nothing), and so does a listing that lists none; only
# a shard may run none, as its executable's check (gtest-reports.py check) sees every shard.
#
# GTEST_FILTER, GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX, GTEST_SHARD_STATUS_FILE and
# GTEST_REPEAT inherited from the caller's environment (a developer's debugging session) are
# refused before the process starts: the first three would narrow a process to part of its
# cases (a shard to a share of a share, a case to nothing when it falls in another shard) and
# the run would pass with cases unrun; the status file would be written by every process of
# the run, outside its scratch folders; a repeat runs each case another number of times than
# once (0: none, and no report; -1: until the time limit). A run picks its cases by its
# arguments (ctest -R, -L), and a shard is given its share here, by its registration.
#
#   gtest-run.sh [--shard INDEX TOTAL] REPORT EXECUTABLE [ARGUMENTS...]
#
# REPORT "-" keeps the report in a temporary file of its own, removed afterwards: for the
# processes whose reports no check reads back (a case of a run given a pattern, a listing).
set -u
shard=()
if [ "${1-}" = --shard ]; then
  shard=(GTEST_SHARD_INDEX="$2" GTEST_TOTAL_SHARDS="$3")
  shift 3
fi
report=$1
shift
name=$(basename "$1")
for variable in GTEST_FILTER GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX GTEST_SHARD_STATUS_FILE GTEST_REPEAT; do
  [ -n "${!variable+set}" ] || continue
  case $variable in
    GTEST_SHARD_STATUS_FILE) why="every process of the run would write that file, outside the run's scratch folders" ;;
    GTEST_REPEAT) why="each process runs each of its cases once, and its report is checked for that" ;;
    *) why="the run would leave out the cases it keeps from this process and still pass" ;;
  esac
  echo "$name: $variable is set in the environment ('${!variable}'): $why." \
    "Unset it; ctest -R or -L picks the cases of a run, and the run gives each shard its share."
  exit 1
done
listing=
for argument in "${@:2}"; do
  [ "$argument" != --gtest_list_tests ] || listing=1
done
scratch=
if [ "$report" = - ]; then
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/gtest-run.XXXXXX") || exit 1
  trap 'rm -rf "$scratch"' EXIT
  report=$scratch/report.xml
fi
mkdir -p "$(dirname "$report")"
running=$report.running
rm -f "$report" "$running"
env "${shard[@]}" TEST_PREMATURE_EXIT_FILE="$running" GTEST_OUTPUT="xml:$report" "$@"
status=$?
if [ -e "$running" ]; then
  rm -f "$running"
  echo "$name ended before all its cases had run: a case ended the process (exit status $status)"
  [ "$status" != 0 ] || status=1
  exit "$status"
fi
[ "$status" = 0 ] || exit "$status"
where=" $report"
[ -z "$scratch" ] || where=""
if [ ! -s "$report" ]; then
  echo "$name ended without writing its report$where"
  exit 1
fi
if [ -n "$listing" ]; then
  if ! grep -q '<testcase ' "$report"; then
    echo "$name lists no case: its arguments (${*:2}) leave none, or it has none"
    exit 1
  fi
elif [ ${#shard[@]} = 0 ] && ! grep -q '<testcase [^>]*status="run"' "$report"; then
  echo "$name ran no case$where: its arguments (${*:2}) match none"
  exit 1
fi
