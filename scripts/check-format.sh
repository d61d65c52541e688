#!/usr/bin/env bash
# Fails when clang-format would change a C++ file of ours; `--fix` rewrites them instead.
# The rules are in .clang-format (and core/.clang-format for the core's indentation).
set -euo pipefail
cd "$(dirname "$0")/.."

# New files count before they are added, so a commit cannot slip an unformatted one past.
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' '*.c' | sort -u)
[ ${#files[@]} -gt 0 ] || exit 0

if [ "${1:-}" = "--fix" ]; then
  printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 50 clang-format -i
  exit 0
fi

if ! printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 50 clang-format --dry-run --Werror 2> /tmp/etrade-format.$$; then
  grep -o '^[^:]*:[0-9]*:[0-9]*: error' /tmp/etrade-format.$$ | cut -d: -f1 | sort -u | sed 's/^/needs formatting: /'
  rm -f /tmp/etrade-format.$$
  echo "Run: bash scripts/check-format.sh --fix" >&2
  exit 1
fi
rm -f /tmp/etrade-format.$$
