#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test, all in one build with
# AddressSanitizer and UndefinedBehaviorSanitizer. The ccache is shared with developers'
# own builds, so a run after a small change compiles little.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/install-deps.sh

# Layout first: a file clang-format would change fails the run before anything is built.
bash scripts/check-format.sh
# The files of a folder compile together in batches: no two may define one file-local name.
python3 scripts/check-unity-names.py
# Tests and fuzz targets keep their scratch files under TMPDIR, where the run below checks them.
python3 scripts/check-tmp-paths.py

build=${ETRADE_BUILD_DIR:-$top/build/test}
jobs=${ETRADE_JOBS:-$(nproc)}

# clang-tidy on the lines this branch changes (on main: the last commit or merge), which
# takes a few minutes where the whole tree would take half an hour on two cores.
# ETRADE_TIDY=0 skips it.
if [ "${ETRADE_TIDY:-1}" != 0 ]; then
  bash scripts/tidy.sh -j "$jobs" --changed
fi

export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DETRADE_SANITIZE=ON \
  -DETRADE_BENCH=OFF
cmake --build "$build" -j "$jobs"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The tests hold in every zone from UTC-12 to UTC+14 and run in the caller's: name it, so that
# a failure of one zone shows where it was seen (README: Run all tests).
echo "the tests run at UTC$(date +%:z) (TZ ${TZ-unset})"
# The tests run in a scratch home of the build tree (scripts/scratch-ctest.sh).
source scripts/scratch-ctest.sh
scratch_ctest "$build" "$jobs" 300 "$@"
[ "$scratch_status" = 0 ] || exit "$scratch_status"
scratch_clean

# A short fuzz smoke on a whole run: every fuzz target for a few seconds from its seeds, in
# a clang build of its own, so that a target that no longer builds or fails at once is
# caught. Skipped without clang and libFuzzer, when ctest is given arguments, or with
# ETRADE_FUZZ_SMOKE=0 (ETRADE_FUZZ_SMOKE_SECONDS sets the seconds per target, 3 by default).
if [ $# -eq 0 ] && [ "${ETRADE_FUZZ_SMOKE:-1}" != 0 ]; then
  bash scripts/fuzz.sh --smoke -j "$jobs" ${ETRADE_FUZZ_SMOKE_SECONDS:-}
fi
