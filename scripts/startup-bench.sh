#!/usr/bin/env bash
# Start-up time and resident memory of the terminal against a minimal Qt widgets window built
# with the same flags (bench/minimal_window.cpp), run back to back: the time to the login
# window, to the main window that "独立行情" opens (against the loopback quote server), and
# the resident memory on the quote list after SECONDS. Prints each run's figures, then the
# medians and the ratios to the minimal window.
#
# usage: startup-bench.sh [RUNS (5)] [SECONDS (10)]
# ETRADE_REL_BUILD_DIR: the Release build to use (build/rel); it is configured and built.
# Without a display the runs go to a virtual one (xvfb-run), unless QT_QPA_PLATFORM is set.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=${1:-5}
seconds=${2:-10}

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1440x900x24" bash "$0" "$runs" "$seconds"
fi

build=${ETRADE_REL_BUILD_DIR:-$top/build/rel}
export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DETRADE_SANITIZE=OFF -DETRADE_BENCH=ON > /dev/null
cmake --build "$build" --target etrade minimal_window quote-server trade-server engine-server -- -j2 > /dev/null

home=$(mktemp -d)
source scripts/loopback-servers.sh
cleanup() {
  stop_loopback_servers
  rm -rf "$home"
}
trap cleanup EXIT
# Servers of its own on free ports, whatever runs on the demo's.
start_own_loopback_servers "$build" "$home" > /dev/null

# A private home: the runs never touch the user's settings.
export HOME=$home XDG_CACHE_HOME=$home/cache XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config
export XDG_STATE_HOME=$home/state XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The web engine refuses to start its sandbox as root (containers, CI).
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

terminal=("$build/app/shell/etrade" --loopback-reachable --measure --quit-after "$seconds")
minimal=("$build/bench/minimal_window" --quit-after "$seconds")
# The first launch unpacks the resources; later launches do not, as for a user.
"${terminal[@]}" > /dev/null 2>&1 || true

figures=$home/figures
: > "$figures"
for i in $(seq "$runs"); do
  "${minimal[@]}" 2>/dev/null | sed -n 's/^minimal-window: measure \([^ ]*\) \([^ ]*\) .*/minimal \1 \2/p' >> "$figures"
  "${terminal[@]}" 2>/dev/null | sed -n 's/^etrade: measure \([^ ]*\) \([^ ]*\) .*/etrade \1 \2/p' >> "$figures"
  echo "run $i done" >&2
done

python3 - "$figures" <<'PY'
import statistics, sys
values = {}
for line in open(sys.argv[1]):
    program, name, value = line.split()
    if value != "unknown":
        values.setdefault((program, name), []).append(float(value))
def median(program, name):
    v = values.get((program, name))
    return statistics.median(v) if v else None
print(f"{'figure':<22}{'etrade':>12}{'minimal':>12}{'ratio':>8}{'goal':>8}")
rows = [("login-window", "login-window", "ms", 2.0), ("main-window", None, "ms", None),
        ("main-after-click", None, "ms", None), ("resident-at-login", "resident-at-login", "MB", None),
        ("resident-at-main", None, "MB", None), ("resident-at-exit", "resident-at-exit", "MB", 2.5)]
for name, base, unit, goal in rows:
    ours = median("etrade", name)
    theirs = median("minimal", base) if base else None
    ratio = f"{ours / theirs:.2f}x" if ours is not None and theirs else ""
    goal_text = f"<={goal}x" if goal else ""
    ours_text = f"{ours:.1f} {unit}" if ours is not None else "unknown"
    theirs_text = f"{theirs:.1f} {unit}" if theirs is not None else ""
    print(f"{name:<22}{ours_text:>12}{theirs_text:>12}{ratio:>8}{goal_text:>8}")
PY
