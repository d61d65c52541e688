#!/usr/bin/env bash
# Runs one GoogleTest process of a whole test run (a shard of an executable, or a suite
# registered whole) and has it write its report, for the checks that follow the run
# (scripts/gtest-reports.py). A case that ends the process (an exit(0) in the code under test)
# would leave the process "passed" with every later case unrun, so the process fails when it
# ended before GoogleTest finished, which GoogleTest shows by leaving its premature-exit file,
# or when it wrote no report.
#
#   gtest-run.sh REPORT EXECUTABLE [ARGUMENTS...]
set -u
report=$1
shift
mkdir -p "$(dirname "$report")"
running=$report.running
rm -f "$report" "$running"
TEST_PREMATURE_EXIT_FILE=$running GTEST_OUTPUT=xml:$report "$@"
status=$?
if [ -e "$running" ]; then
  rm -f "$running"
  echo "$(basename "$1") ended before all its cases had run: a case ended the process (exit status $status)"
  [ "$status" != 0 ] || status=1
  exit "$status"
fi
[ "$status" = 0 ] || exit "$status"
if [ ! -s "$report" ]; then
  echo "$(basename "$1") ended without writing its report $report"
  exit 1
fi
