#!/usr/bin/env bash
# Builds the libraries, tools and tests that need no GUI with ThreadSanitizer in a build folder
# of their own (build/tsan), runs the tests with CTest and fails on any ThreadSanitizer report
# (a data race, a lock-order inversion, a destroyed mutex in use), also in a test that passed.
# Extra arguments go to ctest (for example -R corenet). ETRADE_JOBS sets the parallel jobs,
# ETRADE_TSAN_BUILD_DIR the build folder. Prints the seconds spent building and testing, and the
# reports per test executable.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

build=${ETRADE_TSAN_BUILD_DIR:-$top/build/tsan}
jobs=${ETRADE_JOBS:-$(nproc)}

export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}

started=$SECONDS
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DETRADE_TSAN=ON \
  -DETRADE_SANITIZE=OFF \
  -DETRADE_GUI=OFF \
  -DETRADE_BENCH=OFF
cmake --build "$build" -j "$jobs"
built=$SECONDS

# Every report goes to a file named after its executable and process, so that a report in a
# test that passed is still seen and counted; the exit code a report sets fails its test too.
# scripts/tsan.supp holds the suppressions, which may name system libraries only.
reports=$build/tsan-reports
rm -rf "$reports"
mkdir -p "$reports"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=0:second_deadlock_stack=1:history_size=4:suppressions=$top/scripts/tsan.supp}
export TSAN_OPTIONS="$TSAN_OPTIONS:log_path=$reports/report:log_exe_name=1"

# As in scripts/test.sh: the tests run in a scratch home of the build tree.
source scripts/scratch-ctest.sh
scratch_ctest "$build" "$jobs" 600 "$@"
status=$scratch_status
tested=$SECONDS

# A report file is report.<executable>.<pid>; one file may hold several reports.
count=0
summary=""
for file in "$reports"/report.*; do
  [ -e "$file" ] || continue
  n=$(grep -c '^WARNING: ThreadSanitizer' "$file" || true)
  count=$((count + n))
  exe=${file#"$reports"/report.}
  summary+="${exe%.*} $n"$'\n'
done
if [ $count -gt 0 ]; then
  cat "$reports"/report.*
  echo "ThreadSanitizer reports per test executable:"
  awk 'NF {n[$1] += $2} END {for (e in n) printf "  %-24s %d\n", e, n[e]}' <<< "$summary" | sort
  echo "$count ThreadSanitizer reports in all (files in $reports)"
  status=1
fi
echo "ThreadSanitizer run: build $((built - started)) s, tests $((tested - built)) s"
[ $status = 0 ] || exit $status
scratch_clean
