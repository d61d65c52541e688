#!/usr/bin/env bash
# The picture script ends, and every picture in it is saved or reported within its time
# limit: the order-waiting picture (an order the moment it has gone out) is saved; with a
# limit it cannot meet, the terminal is ended, the picture is reported as failed with its
# log, and the script ends with status 1.
# Usage: screenshots-test.sh BUILD_DIR (where etrade and tools/*-server were built)
set -uo pipefail
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/../.." && pwd)
for tool in xvfb-run timeout; do
  command -v "$tool" > /dev/null || { echo "SKIP: no $tool" >&2; exit 77; }
done
[ -x "$build/app/shell/etrade" ] || { echo "SKIP: etrade not built in $build" >&2; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ETRADE_SHOTS_PREBUILT=1 ETRADE_RUN_BUILD_DIR=$build
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/scripts/lsan.supp:print_suppressions=0}
# On a real X display the keyboard library reads the server's names with strndup from buffers
# that hold no NUL, which strict string checks take for an overflow; the later setting wins.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}strict_string_checks=0"
# xvfb-run keeps its authority file in a folder of TMPDIR, which a run ended at its time limit
# never removes: keep it in ours.
export TMPDIR=$work
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# shots PATTERN SECONDS: the script on the pictures matching PATTERN, each with SECONDS; its
# output in $work/out, its status in `status`. The script itself gets a bound of its own, so
# that one that hangs fails here instead of holding the test.
shots() {
  rm -rf "$work/screens"
  ETRADE_SHOTS=$1 ETRADE_SHOT_SECONDS=$2 ETRADE_SHOTS_OUT=$work/screens \
    timeout 240 bash "$top/scripts/screenshots.sh" > "$work/out" 2>&1
  status=$?
}

shots '^order-waiting-dark$' 120
[ "$status" = 0 ] || fail "order-waiting-dark: status $status: $(cat "$work/out")"
picture=$work/screens/order-waiting-dark.png
if [ -s "$picture" ]; then
  [ "$(head -c 8 "$picture" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "not a PNG: $picture"
else
  fail "order-waiting-dark: no picture: $(cat "$work/out")"
fi

# A trade login and an order take far more than one second: the picture cannot be saved in
# time, and the script says so and ends.
shots '^order-waiting-dark$' 1
[ "$status" = 1 ] || fail "past the limit: status $status, not 1: $(cat "$work/out")"
grep -qF "order-waiting-dark: failed: no picture within 1 s" "$work/out" ||
  fail "past the limit: not told: $(cat "$work/out")"
grep -qF "1 pictures failed: order-waiting-dark" "$work/out" || fail "past the limit: no summary: $(cat "$work/out")"
[ ! -e "$work/screens/order-waiting-dark.png" ] || fail "past the limit: a picture was left"

if [ "$failures" -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "screenshots script: all checks passed"
