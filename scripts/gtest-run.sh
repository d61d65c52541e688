#!/usr/bin/env bash
# Runs one GoogleTest process of a test run (a shard of an executable, a suite registered
# whole, one case of a run given a pattern, a listing) and has it write its report, for the
# checks that follow the run (scripts/gtest-reports.py). A case that ends the process (an
# exit(0) in the code under test) would leave the process "passed" with every later case
# unrun, so the process fails when it ended before GoogleTest finished, which GoogleTest shows
# by leaving its premature-exit file, or when it wrote no report.
#
# GTEST_FILTER inherited from the caller's environment (a developer's debugging session) is
# refused: it would filter a shard and the listing the shards are checked against alike, and
# the run would pass with cases unrun. A run picks its cases by its arguments (ctest -R, -L).
#
#   gtest-run.sh REPORT EXECUTABLE [ARGUMENTS...]
#
# REPORT "-" keeps the report in a temporary file of its own, removed afterwards: for the
# processes whose reports no check reads back (a case of a run given a pattern, a listing).
set -u
report=$1
shift
if [ -n "${GTEST_FILTER+set}" ]; then
  echo "$(basename "$1"): GTEST_FILTER is set in the environment ('$GTEST_FILTER'): the run would leave out" \
    "every case it does not match and still pass. Unset it; ctest -R or -L picks the cases of a run."
  exit 1
fi
scratch=
if [ "$report" = - ]; then
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/gtest-run.XXXXXX") || exit 1
  trap 'rm -rf "$scratch"' EXIT
  report=$scratch/report.xml
fi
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
  where=" $report"
  [ -z "$scratch" ] || where=""
  echo "$(basename "$1") ended without writing its report$where"
  exit 1
fi
