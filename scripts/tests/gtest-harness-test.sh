#!/usr/bin/env bash
# The test harness does not pass a run with cases unrun. Against a probe executable whose
# cases end the process or skip when told (platform/testsupport/tests/HarnessProbeTest.cpp):
# scripts/gtest-run.sh fails a process that a case ended or that ended before GoogleTest
# began, and refuses an inherited GTEST_FILTER; the launcher of the cases CTest registers one
# by one and the Secret-Service entry go through it; scripts/gtest-reports.py fails a run whose
# reports miss a case or hold one twice, refuses an inherited GTEST_FILTER, and names the
# cases that skipped. Each probe process costs a sanitized start, so there are few.
# Usage: gtest-harness-test.sh PROBE PYTHON CASE_LAUNCHER (a CMake list)
set -uo pipefail
probe=$1
python=$2
IFS=';' read -ra launcher <<< "$3"
scripts=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"
export TMPDIR=$work/tmp
unset GTEST_FILTER ETRADE_HARNESS_PROBE GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect pass|fail TEXT WHAT COMMAND...: the command ends as said, and prints TEXT.
expect() {
  local want=$1 text=$2 what=$3
  shift 3
  "$@" > "$work/out" 2>&1
  local status=$?
  if [ "$want" = pass ] && [ "$status" != 0 ]; then
    fail "$what: status $status, not 0: $(cat "$work/out")"
  elif [ "$want" = fail ] && [ "$status" = 0 ]; then
    fail "$what: passed: $(cat "$work/out")"
  fi
  grep -qF -- "$text" "$work/out" || fail "$what: no '$text' in: $(cat "$work/out")"
}

run=(bash "$scripts/gtest-run.sh")
reports=$work/reports
ended="ended before all its cases had run"
inherited="GTEST_FILTER is set in the environment"

# The runner, and the names of the cases that skipped in its report.
expect pass "" "a whole run" env ETRADE_HARNESS_PROBE=skip "${run[@]}" "$reports/probe.whole.xml" "$probe"
expect pass "probe  HarnessProbe.SkipsWhenTold: told to skip" "the cases that skipped" \
  "$python" "$scripts/gtest-reports.py" skipped "$reports"
expect fail "$ended" "a case that ends the process" \
  env ETRADE_HARNESS_PROBE=exit "${run[@]}" "$reports/probe.whole.xml" "$probe"
expect fail "ended without writing its report" "a process that ends before its cases" \
  env ETRADE_HARNESS_PROBE=exit-at-start "${run[@]}" "$reports/probe.whole.xml" "$probe"
expect fail "$inherited" "an inherited filter" \
  env GTEST_FILTER=HarnessProbe.Passes "${run[@]}" "$reports/probe.whole.xml" "$probe"

# A case registered on its own, as gtest_discover_tests starts it, and the Secret-Service
# entry; neither leaves its report behind.
expect fail "$ended" "a registered case that ends the process" \
  env ETRADE_HARNESS_PROBE=exit "${launcher[@]}" "$probe" --gtest_filter=HarnessProbe.EndsTheProcessWhenTold \
  --gtest_also_run_disabled_tests
expect fail "$ended" "the Secret-Service entry with a case that ends the process" \
  env ETRADE_HARNESS_PROBE=exit bash "$scripts/secret-service-test.sh" "$probe" 'HarnessProbe.*'
left=$(ls -A "$TMPDIR")
[ -z "$left" ] || fail "the runs with reports of their own left $left behind"

# The reports' check: the probe's three cases in two shards.
rm -rf "$reports"
for index in 0 1; do
  env GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$index "${run[@]}" "$reports/probe.shard$index.xml" "$probe" > /dev/null ||
    fail "shard $index failed"
done
check=("$python" "$scripts/gtest-reports.py" check "$reports" probe "$probe")
expect pass "each of its 3 cases ran once in 2 reports" "the check of two shards" "${check[@]}"
# A run whose shards and listing the same inherited filter narrowed.
"${run[@]}" "$work/filtered/probe.shard0.xml" "$probe" --gtest_filter=HarnessProbe.Passes > /dev/null ||
  fail "the filtered shard failed"
expect fail "$inherited" "the check of a filtered run with an inherited filter" \
  env GTEST_FILTER=HarnessProbe.Passes "$python" "$scripts/gtest-reports.py" check "$work/filtered" probe "$probe"
cp "$reports/probe.shard0.xml" "$reports/probe.shard2.xml"
rm "$reports/probe.shard1.xml"
expect fail "ran in no report" "the check of a shard lost and one run twice" "${check[@]}"
grep -qF "ran 2 times" "$work/out" || fail "the check of a shard run twice: $(cat "$work/out")"

if [ "$failures" != 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "the harness holds"
