#!/usr/bin/env bash
# Times a cold test run as CI makes it: a fresh clone of a commit in a temporary folder,
# the compiler cache off, `bash scripts/test.sh` from start to end. Prints the wall time, the
# CPU-seconds of the whole run (user + system, every child included), the build's
# job-seconds from ninja's logs, and the ten slowest build steps.
#
#   bash scripts/ci-time.sh [--cores N] [--rev REV] [--keep] [-- test.sh arguments]
#
#   --cores N   run on the first N cores only (taskset) with ETRADE_JOBS=N, as a small CI
#               machine would
#   --rev REV   the commit to clone (HEAD by default; uncommitted changes are not timed)
#   --keep      keep the temporary clone and its build (its path is printed)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

cores=""
rev=HEAD
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) cores=$2; shift 2 ;;
    --rev) rev=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --) shift; break ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1"; exit 2 ;;
  esac
done

# The packages are installed first, so that their download is not counted.
bash "$top/scripts/install-deps.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/etrade-ci-time.XXXXXX")
[ $keep = 1 ] || trap 'rm -rf "$work"' EXIT
git clone --quiet --no-local "$top" "$work/etrade"
git -C "$work/etrade" checkout --quiet "$(git -C "$top" rev-parse "$rev")"

run=(bash scripts/test.sh "$@")
if [ -n "$cores" ]; then
  last=$((cores - 1))
  run=(taskset -c "0-$last" env ETRADE_JOBS="$cores" "${run[@]}")
fi

# GNU time reports the run's own children, reaped down the whole tree.
status=0
(cd "$work/etrade" && CCACHE_DISABLE=1 /usr/bin/time -f '%e %U %S' -o "$work/time.txt" "${run[@]}") \
  > "$work/run.log" 2>&1 || status=$?
read -r wall user sys < <(tail -1 "$work/time.txt")

# job-seconds <ninja log>: the sum of every step's duration, and the step count.
job_seconds() {
  awk -F'\t' '!/^#/ { s += ($2 - $1) / 1000; n++ } END { printf "%.0f job-seconds over %d steps", s, n }' "$1"
}

echo "commit:       $(git -C "$work/etrade" log -1 --format='%h %s')"
echo "cores:        ${cores:-$(nproc)}"
echo "result:       $([ $status = 0 ] && echo passed || echo "failed (exit $status), see the log below")"
printf 'wall time:    %.0f s (%.1f min)\n' "$wall" "$(echo "$wall / 60" | bc -l)"
printf 'CPU time:     %.0f s (user %.0f, system %.0f)\n' "$(echo "$user + $sys" | bc -l)" "$user" "$sys"
for log in "$work"/etrade/build/*/.ninja_log; do
  echo "build $(basename "$(dirname "$log")"): $(job_seconds "$log")"
done
echo "the ten slowest build steps:"
for log in "$work"/etrade/build/*/.ninja_log; do
  awk -F'\t' -v b="$(basename "$(dirname "$log")")" '!/^#/ { printf "%8.1f s  %s/%s\n", ($2 - $1) / 1000, b, $4 }' "$log"
done | sort -rn | head -10
tests=$(grep -E "tests passed|tests failed" "$work/run.log" | tail -1 || true)
[ -z "$tests" ] || echo "tests:        $tests"
ctest_time=$(grep -E "^Total Test time" "$work/run.log" | tail -1 || true)
[ -z "$ctest_time" ] || echo "$ctest_time"
if [ $status != 0 ]; then
  tail -40 "$work/run.log"
fi
[ $keep = 0 ] || echo "kept: $work"
exit $status
