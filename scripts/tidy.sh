#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over our C and C++ files, or over the lines
# a change touches. A finding fails the run.
#
#   bash scripts/tidy.sh [--build DIR] [-j N] [--changed [REV]]
#
#   --build DIR      the folder whose compile commands are used (build/tidy by default)
#   -j N             files checked at once (ETRADE_JOBS, else every core)
#   --changed [REV]  only the lines changed against REV, uncommitted changes included (files
#                    moved with their text kept have none). Without REV: against the fork
#                    point from origin/main, or, on main itself (a fresh clone of main, as CI
#                    has), against HEAD~1, so that a merge is checked for all it brings
#
# The folder is configured without unity batches (a batch would hide which file a finding is
# in); nothing is compiled, but Qt's moc and uic run, since sources include what they make.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

build=$top/build/tidy
jobs=${ETRADE_JOBS:-$(nproc)}
changed=0
rev=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(realpath -m "$2"); shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --changed)
      changed=1
      if [ $# -gt 1 ] && [ "${2#-}" = "$2" ]; then rev=$2; shift; fi
      shift ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

# The fuzz targets are configured only in clang builds with libFuzzer, so the tidy folder has no
# compile commands for them.
folders='platform|core|app|SessionManager|bridge|tools|bench'

# The commit a change is measured against; empty when there is none (a shallow clone).
base_revision() {
  if [ -n "$rev" ]; then
    git rev-parse --verify --quiet "$rev^{commit}" || { echo "tidy: no such revision: $rev" >&2; exit 2; }
    return
  fi
  local head fork=""
  head=$(git rev-parse HEAD)
  if git rev-parse --verify --quiet origin/main > /dev/null; then
    fork=$(git merge-base HEAD origin/main || true)
  fi
  if [ -z "$fork" ] || [ "$fork" = "$head" ]; then
    fork=$(git rev-parse --verify --quiet 'HEAD~1^{commit}' || true)
  fi
  echo "$fork"
}

# Our sources in the compile commands, one absolute path a line.
compiled_sources() {
  python3 - "$build/compile_commands.json" "$top" <<'EOF'
import json, os, sys
top = sys.argv[2] + "/"
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(top) and not path.startswith(top + "build/") and path not in seen:
        seen.add(path)
        print(path)
EOF
}

# Shows the findings and failures in a tool's output; true when there was one.
findings() {
  local shown
  # -a: a log quoting a line of GBK text is still text.
  shown=$(grep -avE '^(clang-tidy-14 |\[[0-9]+/[0-9]+\]|[0-9]+ warnings?( and [0-9]+ errors?)? generated\.|Suppressed [0-9]+ warnings|Use -header-filter|Running clang-tidy|Enabled checks:|    [a-z]|$)' "$1" || true)
  [ -z "$shown" ] || printf '%s\n' "$shown" >&2
  grep -aqE '^[^ ]+:[0-9]+:[0-9]+: (warning|error): |^Terminated|^Failed' <<< "$shown"
}

base=""
if [ $changed = 1 ]; then
  base=$(base_revision)
  if [ -z "$base" ]; then
    echo "tidy: no commit to compare with (a shallow clone?); nothing checked"
    exit 0
  fi
  if git diff --quiet -M "$base" -- '*.cpp' '*.c' '*.h'; then
    echo "tidy: no C or C++ change against $(git rev-parse --short "$base")"
    exit 0
  fi
fi

# Configured every time, so that files added since are in the compile commands.
mkdir -p "$build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DETRADE_UNITY=OFF -DETRADE_BENCH=ON \
  -DETRADE_SANITIZE=OFF > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
# What moc and uic make, without building the libraries that the autogen targets wait for.
find "$build" -path '*/CMakeFiles/*_autogen.dir/AutogenInfo.json' -print0 |
  xargs -0 -r -P "$jobs" -I{} cmake -E cmake_autogen {} RelWithDebInfo > /dev/null

log=$build/tidy.log
status=0
if [ $changed = 1 ]; then
  echo "tidy: lines changed against $(git rev-parse --short "$base")"
  # clang-tidy-diff shows only what falls on changed lines, and has no exit status of its own.
  git diff -U0 -M --diff-filter=ACMR "$base" -- '*.cpp' '*.c' '*.h' |
    clang-tidy-diff-14.py -p1 -path "$build" -j "$jobs" -quiet -extra-arg=-fno-color-diagnostics \
      -regex "^($folders)/.*\.(cpp|c|h)\$" > "$log" 2>&1 || status=$?
else
  mapfile -t files < <(compiled_sources | sort)
  echo "tidy: ${#files[@]} files"
  # run-clang-tidy takes a pattern of files; every character of a path is taken literally.
  pattern=$(printf '%s\n' "${files[@]}" | sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd'|')
  run-clang-tidy-14 -quiet -p "$build" -j "$jobs" -extra-arg=-fno-color-diagnostics \
    -header-filter="^$top/($folders)/" "^($pattern)\$" > "$log" 2>&1 || status=$?
fi
if findings "$log" || [ $status != 0 ]; then
  echo "tidy: findings above (.clang-tidy says what is checked and why some checks are off)" >&2
  exit 1
fi
