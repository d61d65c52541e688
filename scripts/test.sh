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

# The tests run with HOME, TMPDIR and XDG_RUNTIME_DIR in a fresh folder of the build tree:
# no test reaches the user's own home, and what a test leaves behind shows. After a run in
# which every test passed, anything left in that home or temporary folder fails the run; a
# test that failed or was stopped at its time limit may leave its folders, so they are only
# listed then. Caches that system libraries keep in any home (fonts, shaders) do not count.
scratch=$build/test-scratch
rm -rf "$scratch"
mkdir -p "$scratch/home" "$scratch/tmp" "$scratch/run"
chmod 700 "$scratch/run"
status=0
(cd "$build" && env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_DOCUMENTS_DIR \
  HOME="$scratch/home" TMPDIR="$scratch/tmp" XDG_RUNTIME_DIR="$scratch/run" \
  ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 300 "$@") || status=$?
left=$(cd "$scratch" && find home tmp -mindepth 1 -maxdepth 3 -not -path home/.cache \
  -not -path 'home/.cache/fontconfig*' -not -path 'home/.cache/mesa_shader_cache*' | sort)
if [ -n "$left" ]; then
  echo "left behind by the tests in their home and temporary folder ($scratch):"
  sed 's/^/  /' <<< "$left"
  if [ $status = 0 ]; then
    echo "every test passed, so one of them leaves files behind: it must keep them in a TempDir or TempHome"
    status=1
  fi
fi
[ $status = 0 ] || exit $status
rm -rf "$scratch"

# A short fuzz smoke on a whole run: every fuzz target for a few seconds from its seeds, in
# a clang build of its own, so that a target that no longer builds or fails at once is
# caught. Skipped without clang and libFuzzer, when ctest is given arguments, or with
# ETRADE_FUZZ_SMOKE=0 (ETRADE_FUZZ_SMOKE_SECONDS sets the seconds per target, 3 by default).
if [ $# -eq 0 ] && [ "${ETRADE_FUZZ_SMOKE:-1}" != 0 ]; then
  bash scripts/fuzz.sh --smoke -j "$jobs" ${ETRADE_FUZZ_SMOKE_SECONDS:-}
fi
