#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each from its seeds for a while, with
# every sanitizer report fatal. Prints a table (executions, coverage, result) and exits
# non-zero when any target finds something or fails to build.
#
#   bash scripts/fuzz.sh [options] [seconds] [name-filter]
#
#   seconds          run time of each target (default 30)
#   name-filter      only targets whose names contain it
#   -j N, --jobs N   targets run at once (default 1)
#   --fresh          start from the seeds alone in a throw-away corpus (the kept corpus is
#                    <build>/corpus/<target>, grown by earlier runs)
#   --planted        build and run the target with planted faults too: the run must fail
#   --smoke          the CI check: --fresh, 3 s per target unless given, then proof that
#                    planted faults of each kind are caught (an -O0 build in build/fuzz-smoke)
#
# Findings are kept as <build>/findings/<target>/crash-* (or leak-, timeout-, oom-) and the
# logs as <build>/logs/<target>.log; replay one with <build>/fuzz/<target> <file>.
# The build folder is build/fuzz (ETRADE_FUZZ_BUILD_DIR overrides it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

seconds=""
filter=""
jobs=1
fresh=0
planted=0
smoke=0
while [ $# -gt 0 ]; do
  case "$1" in
    -j|--jobs) jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --fresh) fresh=1; shift ;;
    --planted) planted=1; shift ;;
    --smoke) smoke=1; fresh=1; shift ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *)
      if [ -z "$seconds" ] && [[ "$1" =~ ^[0-9]+$ ]]; then seconds=$1; else filter=$1; fi
      shift ;;
  esac
done
if [ -z "$seconds" ]; then
  if [ $smoke = 1 ]; then seconds=3; else seconds=30; fi
fi

# The toolchain: clang with the libFuzzer runtime. The smoke is skipped without it, as CI
# machines without clang still run every other test; asked for directly, it is an error.
probe=$(mktemp -d)
if ! command -v clang++ > /dev/null || ! printf '%s\n' \
    'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer,address,undefined -o "$probe/probe" - > /dev/null 2>&1; then
  rm -rf "$probe"
  if [ $smoke = 1 ]; then echo "fuzz smoke skipped: clang with libFuzzer is not installed"; exit 0; fi
  echo "fuzzing needs clang with libFuzzer (Debian: clang libclang-rt-14-dev)"; exit 1
fi
rm -rf "$probe"

# -O1 with line tables: quick to build, fast enough to fuzz, and stack traces name lines.
# The smoke only needs targets that build and start, so it builds at -O0 (in about half the
# time) in a folder of its own.
opt=-O1
build=${ETRADE_FUZZ_BUILD_DIR:-$top/build/fuzz}
if [ $smoke = 1 ]; then
  opt=-O0
  build=${ETRADE_FUZZ_BUILD_DIR:-$top/build/fuzz-smoke}
fi
export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=true
with_planted=OFF
if [ $planted = 1 ] || [ $smoke = 1 ]; then with_planted=ON; fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$opt -gline-tables-only" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$opt -gline-tables-only" \
  -DETRADE_FUZZ=ON -DETRADE_FUZZ_PLANTED_FAULT=$with_planted -DETRADE_GUI=OFF -DETRADE_BENCH=OFF > /dev/null

targets=()
while read -r t; do
  [ -n "$t" ] || continue
  if [ "$t" = planted_fault_fuzz ] && [ $planted = 0 ]; then continue; fi
  case "$t" in *"$filter"*) targets+=("$t") ;; esac
done < "$build/fuzz/targets.txt"
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets match '$filter'"; exit 1; }
build_targets=("${targets[@]}")
if [ $smoke = 1 ] && [ $planted = 0 ]; then build_targets+=(planted_fault_fuzz); fi
if ! cmake --build "$build" -j "$jobs" --target "${build_targets[@]}" > "$build/build.log" 2>&1; then
  tail -40 "$build/build.log"
  echo "fuzz targets failed to build (see $build/build.log)"
  exit 1
fi
# The clang build sees warnings gcc does not; the tree stays free of both.
if grep -q "warning:" "$build/build.log"; then
  grep "warning:" "$build/build.log" | sort -u
  echo "the clang build of the fuzz targets has warnings (see $build/build.log)"
  exit 1
fi

# Every report ends the run; leaks inside system libraries are not ours (scripts/lsan.supp).
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$top/scripts/lsan.supp:print_suppressions=0

mkdir -p "$build/logs" "$build/findings"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The targets run with a home and a temporary folder inside the scratch folder: what their
# code saves (id files, settings, caches) never reaches the user's home, and what a target
# stopped at its time limit leaves behind goes with the scratch folder.
mkdir -p "$scratch/home" "$scratch/tmp"
export HOME=$scratch/home TMPDIR=$scratch/tmp
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_DOCUMENTS_DIR

# run_target <target>: fuzzes one target; the log tells the rest.
run_target() {
  local t=$1 corpus=$build/corpus/$1
  [ $fresh = 1 ] && corpus=$scratch/corpus-$1
  mkdir -p "$corpus" "$build/findings/$t"
  local status=0
  "$build/fuzz/$t" "$corpus" "$build/fuzz/seeds/$t" -max_total_time="$seconds" -timeout=25 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/findings/$t/" \
    > "$build/logs/$t.log" 2>&1 || status=$?
  echo "$status" > "$scratch/$t.status"
}

running=0
for t in "${targets[@]}"; do
  run_target "$t" &
  running=$((running + 1))
  if [ $running -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

# result <log> <exit status>: what the run found, "ok" when nothing.
result() {
  local log=$1 status=$2
  if grep -q "ERROR: LeakSanitizer" "$log"; then echo "leak"
  elif grep -q "runtime error:" "$log"; then echo "undefined behaviour"
  elif grep -qE "ERROR: AddressSanitizer: [a-z-]+" "$log"; then
    grep -oE "ERROR: AddressSanitizer: [a-z-]+" "$log" | head -1 | sed 's/ERROR: AddressSanitizer: //'
  elif grep -q "ERROR: libFuzzer: timeout" "$log"; then echo "timeout"
  elif grep -q "ERROR: libFuzzer: out-of-memory" "$log"; then echo "out of memory"
  elif grep -q "ERROR: libFuzzer: deadly signal" "$log"; then echo "crash"
  elif [ "$status" != 0 ]; then echo "failed (exit $status)"
  elif ! grep -q "^Done [0-9]* runs" "$log"; then echo "did not finish"
  else echo "ok"; fi
}

# A field of a status line ("cov: N ft: M ..."): at the start (seeds and kept corpus) and the end.
field() { grep -oE "$2: [0-9]+" <<< "$1" | grep -oE "[0-9]+" || echo "-"; }

findings=0
printf '%-26s %12s %9s %10s %9s %8s %7s  %s\n' target executions "exec/s" "cov start" "cov end" features corpus result
for t in "${targets[@]}"; do
  log=$build/logs/$t.log
  status=$(cat "$scratch/$t.status")
  first=$(grep -m1 -E "INITED cov:" "$log" || true)
  last=$(grep -E "^#[0-9]+.*cov:" "$log" | tail -1 || true)
  execs=$(grep -oE "stat::number_of_executed_units: +[0-9]+" "$log" | grep -oE "[0-9]+$" || true)
  [ -n "$execs" ] || execs=$(grep -oE "^#[0-9]+" <<< "$last" | tr -d '#' || true)
  rate=$(grep -oE "stat::average_exec_per_sec: +[0-9]+" "$log" | grep -oE "[0-9]+$" || echo "-")
  corpus=$(grep -oE "corp: [0-9]+" <<< "$last" | grep -oE "[0-9]+" || echo "-")
  outcome=$(result "$log" "$status")
  if [ "$outcome" != ok ]; then
    findings=$((findings + 1))
    artifact=$(grep -oE "Test unit written to [^ ]+" "$log" | tail -1 | sed 's/Test unit written to //' || true)
    [ -n "$artifact" ] && outcome="$outcome: $artifact"
  fi
  printf '%-26s %12s %9s %10s %9s %8s %7s  %s\n' "$t" "${execs:--}" "$rate" "$(field "$first" cov)" \
    "$(field "$last" cov)" "$(field "$last" ft)" "$corpus" "$outcome"
done
echo "${#targets[@]} targets, $seconds s each: $findings with findings"
status=0
[ $findings = 0 ] || status=1

# The smoke's proof that findings stop a run: each planted fault on its own input must end
# the target with its report, and a short fuzz run must find one of them from the seeds.
if [ $smoke = 1 ]; then
  planted_bin=$build/fuzz/planted_fault_fuzz
  for case in "OVF!:runtime error: signed integer overflow" "HEAP:heap-buffer-overflow" "LEAK:detected memory leaks"; do
    word=${case%%:*} report=${case#*:}
    printf '%s' "$word" > "$scratch/$word"
    if "$planted_bin" "$scratch/$word" > "$scratch/$word.log" 2>&1 || ! grep -q "$report" "$scratch/$word.log"; then
      echo "planted fault $word was not caught as '$report'"; status=1
    fi
  done
  mkdir -p "$scratch/planted-corpus"
  if "$planted_bin" "$scratch/planted-corpus" "$build/fuzz/seeds/planted_fault_fuzz" -max_total_time=60 \
      -artifact_prefix="$scratch/" > "$scratch/planted.log" 2>&1; then
    echo "fuzzing did not stop at a planted fault"; status=1
  else
    echo "planted faults caught: $(result "$scratch/planted.log" 1)"
  fi
fi
exit $status
