#!/usr/bin/env bash
# Builds every bench in Release, in a folder of its own, and runs them one after the other,
# each pinned to one core. Prints every ratio row of every bench (ours against its baseline,
# with the goal and "met" or "MISSED"), then a summary of the rows that met and missed their
# goals; rows without a goal are references, shown and not counted. Exits non-zero when a row
# misses its goal or was not run, or a bench fails.
#
# usage: bench.sh [NAME-REGEX]     (only the benches whose names match, e.g. "quote_")
# ETRADE_BENCH_BUILD_DIR: the build folder (build/bench); ETRADE_BENCH_CPU: the core to pin
# the benches to (the last one this shell may run on); ETRADE_JOBS: build jobs (3).
# Each bench's whole output is kept in <build folder>/bench-logs/<bench>.txt.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
filter=${1:-.}

build=${ETRADE_BENCH_BUILD_DIR:-$top/build/bench}
jobs=${ETRADE_JOBS:-3}
export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DETRADE_SANITIZE=OFF -DETRADE_BENCH=ON > /dev/null
mapfile -t benches < <(ninja -C "$build" -t targets all | sed -n 's/^\([a-z0-9_]*_bench\): phony$/\1/p' |
  grep -v '^cmake_' | sort -u | grep -E "$filter" || true)
if [ ${#benches[@]} = 0 ]; then
  echo "no bench matches \"$filter\""
  exit 1
fi
cmake --build "$build" --target "${benches[@]}" -- -j "$jobs"

# The last core of this shell's affinity list ("0-7" or "0,2,5-6").
cpu=${ETRADE_BENCH_CPU:-$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | tail -1 | sed 's/.*-//')}
logs=$build/bench-logs
scratch=$build/bench-scratch
rm -rf "$logs" "$scratch"
mkdir -p "$logs" "$scratch/home" "$scratch/tmp" "$scratch/run"
chmod 700 "$scratch/run"
echo "running ${#benches[@]} benches on core $cpu; load: $(cut -d' ' -f1-3 /proc/loadavg)"

met=0
missed=0
failed=()
for bench in "${benches[@]}"; do
  log=$logs/$bench.txt
  status=0
  # A fresh home and temporary folder: no bench reaches the user's own.
  (cd "$scratch" && env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME \
    HOME="$scratch/home" TMPDIR="$scratch/tmp" XDG_RUNTIME_DIR="$scratch/run" QT_QPA_PLATFORM=offscreen \
    taskset -c "$cpu" "$build/bench/$bench") > "$log" 2>&1 || status=$?
  echo
  echo "== $bench"
  # The rows of the ratio table that BenchRatio.h prints (from its heading to the end of the
  # output), and the benches' own lines of the form "ratio R (goal <= G)".
  rows=$(awk '/^ratio \(medians, same run\)/ { table = 1; next }
              table && NF { print; next }
              /ratio [0-9.]+ \(goal <= [0-9.]+\)/ {
                line = $0
                sub(/.*ratio /, "", line)
                split(line, f, /[ ()<=]+/)
                print $0 (f[1] + 0 <= f[3] + 0 ? " met" : " MISSED")
              }' "$log")
  if [ -n "$rows" ]; then
    echo "$rows"
    met=$((met + $(grep -c -E ' met$' <<< "$rows" || true)))
    missed=$((missed + $(grep -c -E ' MISSED$| not run$' <<< "$rows" || true)))
  else
    echo "(no ratio rows)"
  fi
  if [ $status != 0 ]; then
    echo "FAILED with status $status; the output is in $log"
    failed+=("$bench")
  elif grep -q 'ERROR OCCURRED' "$log"; then
    echo "a benchmark stopped with an error; the output is in $log"
    failed+=("$bench")
  fi
done

echo
echo "summary: $met rows met their goals, $missed missed or not run, ${#failed[@]} benches failed${failed:+ (${failed[*]})}"
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$missed" = 0 ] && [ ${#failed[@]} = 0 ]
