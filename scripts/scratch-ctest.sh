# Runs CTest with HOME, TMPDIR and XDG_RUNTIME_DIR in a fresh folder of the build tree: no
# test reaches the user's own home, and what a test leaves behind shows. After a run in which
# every test passed, anything left in that home or temporary folder fails the run; a test that
# failed or was stopped at its time limit may leave its folders, so they are only listed then.
# Caches that system libraries keep in any home (fonts, shaders) do not count.
# Sourced by test.sh and tsan.sh.

# scratch_ctest BUILD_DIR JOBS TIMEOUT [CTEST ARGS...]: sets scratch_status to ctest's exit
# status, or 1 when a passing run left files behind. The folder stays for a look when the
# run failed; scratch_clean removes it.
scratch_ctest() {
  local build=$1 jobs=$2 timeout=$3
  shift 3
  scratch=$build/test-scratch
  rm -rf "$scratch"
  mkdir -p "$scratch/home" "$scratch/tmp" "$scratch/run"
  chmod 700 "$scratch/run"
  scratch_status=0
  # A whole run takes each test executable in its shards; a run given arguments (a name, a
  # label) takes its cases one by one, so that a pattern names cases (cmake/EtradeTargets.cmake).
  local set=(-LE '\.case$')
  [ $# -eq 0 ] || set=(-LE '\.shard$')
  # The shards and whole suites write their reports here (cmake/EtradeTargets.cmake); a run
  # that starts none of them must not name what an earlier run skipped.
  local reports=$build/test-reports
  rm -rf "$reports"
  (cd "$build" && env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_DOCUMENTS_DIR \
    HOME="$scratch/home" TMPDIR="$scratch/tmp" XDG_RUNTIME_DIR="$scratch/run" \
    ctest --output-on-failure --no-tests=error -j "$jobs" --timeout "$timeout" "${set[@]}" "$@") || scratch_status=$?
  # A case that skipped inside a shard or a whole suite leaves that process "passed": name it.
  python3 "$(dirname "${BASH_SOURCE[0]}")/gtest-reports.py" skipped "$reports"
  local left
  left=$(cd "$scratch" && find home tmp -mindepth 1 -maxdepth 3 -not -path home/.cache \
    -not -path 'home/.cache/fontconfig*' -not -path 'home/.cache/mesa_shader_cache*' | sort)
  if [ -n "$left" ]; then
    echo "left behind by the tests in their home and temporary folder ($scratch):"
    sed 's/^/  /' <<< "$left"
    if [ "$scratch_status" = 0 ]; then
      echo "every test passed, so one of them leaves files behind: it must keep them in a TempDir or TempHome"
      scratch_status=1
    fi
  fi
}

scratch_clean() {
  rm -rf "$scratch"
}
