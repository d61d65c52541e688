#!/usr/bin/env bash
# The test harness does not pass a run with cases unrun. Against a probe executable whose
# cases end the process or skip when told (platform/testsupport/tests/HarnessProbeTest.cpp):
# scripts/gtest-run.sh fails a process that a case ended, that ended before GoogleTest began
# or in which no case ran, and a listing that lists none; it refuses an inherited GTEST_FILTER,
# GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX, GTEST_SHARD_STATUS_FILE or GTEST_REPEAT before the
# process starts and takes a shard's share from its arguments; the
# launcher of the cases CTest registers one by one and the Secret-Service entry go through it;
# scripts/gtest-reports.py fails a run whose reports miss a case or hold one twice, a suite run
# whole with cases left out and an executable that lists none, refuses the inherited variables
# and names the cases that skipped. Each probe process costs a sanitized start, so there are few.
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
unset GTEST_FILTER GTEST_SHARD_STATUS_FILE GTEST_REPEAT ETRADE_HARNESS_PROBE
# As a developer's shell may have them: every run below is refused unless it drops them.
export GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=1
clean=(env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX)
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
inherited="is set in the environment"

# The runner, and the names of the cases that skipped in its report.
expect pass "" "a whole run" "${clean[@]}" ETRADE_HARNESS_PROBE=skip "${run[@]}" "$reports/probe.whole.xml" "$probe"
expect pass "probe  HarnessProbe.SkipsWhenTold: told to skip" "the cases that skipped" \
  "$python" "$scripts/gtest-reports.py" skipped "$reports"
expect fail "$ended" "a case that ends the process" \
  "${clean[@]}" ETRADE_HARNESS_PROBE=exit "${run[@]}" "$reports/probe.whole.xml" "$probe"
expect fail "ended without writing its report" "a process that ends before its cases" \
  "${clean[@]}" ETRADE_HARNESS_PROBE=exit-at-start "${run[@]}" "$reports/probe.whole.xml" "$probe"
expect fail "ran no case" "a run whose pattern matches no case" \
  "${clean[@]}" "${run[@]}" "$reports/probe.whole.xml" "$probe" --gtest_filter=NoSuchSuite.*

# Each of the inherited variables alone, on a whole run, a shard and a registered case: each
# refused by name before the probe starts (the status file never written).
refused=(GTEST_FILTER=HarnessProbe.Passes GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=1
  "GTEST_SHARD_STATUS_FILE=$work/status" GTEST_REPEAT=0 GTEST_REPEAT=2)
for variable in "${refused[@]}"; do
  expect fail "${variable%%=*} $inherited" "a whole run with $variable inherited" \
    "${clean[@]}" "$variable" "${run[@]}" "$reports/probe.whole.xml" "$probe"
  expect fail "${variable%%=*} $inherited" "a shard with $variable inherited" \
    "${clean[@]}" "$variable" "${run[@]}" --shard 0 2 "$reports/probe.shard0.xml" "$probe"
  expect fail "${variable%%=*} $inherited" "a registered case with $variable inherited" \
    "${clean[@]}" "$variable" "${launcher[@]}" "$probe" --gtest_filter=HarnessProbe.Passes
done
[ ! -e "$work/status" ] || fail "a refused run wrote the inherited shard status file"
expect fail "$inherited" "a registered case with the shard variables inherited" \
  "${launcher[@]}" "$probe" --gtest_filter=HarnessProbe.Passes

# A case registered on its own, as gtest_discover_tests starts it, the listing it is
# registered from, and the Secret-Service entry; none leaves its report behind.
expect fail "$ended" "a registered case that ends the process" \
  "${clean[@]}" ETRADE_HARNESS_PROBE=exit "${launcher[@]}" "$probe" --gtest_filter=HarnessProbe.EndsTheProcessWhenTold \
  --gtest_also_run_disabled_tests
expect fail "ran no case" "a registered case that names no case" \
  "${clean[@]}" "${launcher[@]}" "$probe" --gtest_filter=HarnessProbe.NoSuchCase
expect pass "HarnessProbe." "a listing" "${clean[@]}" "${launcher[@]}" "$probe" --gtest_list_tests
expect fail "lists no case" "a listing of no case" \
  "${clean[@]}" "${launcher[@]}" "$probe" --gtest_list_tests --gtest_filter=NoSuchSuite.*
expect fail "$ended" "the Secret-Service entry with a case that ends the process" \
  "${clean[@]}" ETRADE_HARNESS_PROBE=exit bash "$scripts/secret-service-test.sh" "$probe" 'HarnessProbe.*'
left=$(ls -A "$TMPDIR")
[ -z "$left" ] || fail "the runs with reports of their own left $left behind"

# The reports' check: the probe's three cases in two shards, each given its share.
rm -rf "$reports"
for index in 0 1; do
  "${clean[@]}" "${run[@]}" --shard $index 2 "$reports/probe.shard$index.xml" "$probe" > /dev/null ||
    fail "shard $index failed"
done
check=("$python" "$scripts/gtest-reports.py" check "$reports" probe "$probe")
expect pass "each of its 3 cases ran once in 2 reports" "the check of two shards" "${clean[@]}" "${check[@]}"
for variable in "${refused[@]}"; do
  expect fail "${variable%%=*} $inherited" "the check with $variable inherited" \
    "${clean[@]}" "$variable" "${check[@]}"
done
expect fail "lists no case to run" "the check of an executable that lists no case" \
  "${clean[@]}" "${check[@]}" --gtest_filter=NoSuchSuite.*
# A shard whose share is empty passes: the check sees the run as a whole.
"${clean[@]}" "${run[@]}" --shard 5 6 "$work/empty-shard/probe.shard5.xml" "$probe" > /dev/null ||
  fail "a shard with no case of its own failed"
expect fail "ran in no report" "the check of a run whose only shard ran none" \
  "${clean[@]}" "$python" "$scripts/gtest-reports.py" check "$work/empty-shard" probe "$probe"
cp "$reports/probe.shard0.xml" "$reports/probe.shard2.xml"
rm "$reports/probe.shard1.xml"
expect fail "ran in no report" "the check of a shard lost and one run twice" "${clean[@]}" "${check[@]}"
grep -qF "ran 2 times" "$work/out" || fail "the check of a shard run twice: $(cat "$work/out")"

# A suite run whole, checked against its own listing.
rm -rf "$reports"
"${clean[@]}" "${run[@]}" "$reports/probe.whole.xml" "$probe" > /dev/null || fail "the whole run failed"
expect pass "each of its 3 cases ran once in 1 reports" "the check of a whole run" "${clean[@]}" "${check[@]}"
"${clean[@]}" "${run[@]}" "$reports/probe.whole.xml" "$probe" --gtest_filter=HarnessProbe.Passes > /dev/null ||
  fail "the whole run of one case failed"
expect fail "ran in no report: HarnessProbe.SkipsWhenTold" "the check of a whole run that left cases out" \
  "${clean[@]}" "${check[@]}"

if [ "$failures" != 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "the harness holds"
