#!/usr/bin/env bash
# The local demo: installs what is missing, builds the terminal and the loopback servers,
# starts the servers on the ports the sample resources/eTrade.xml names, and starts the
# terminal. Extra arguments go to the terminal (for example --appearance dark). The servers
# this script started stop when the terminal ends. A port already in use is taken only when
# an earlier run.sh of this checkout started the server there; otherwise the script stops
# and names the port. It says which it did.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

# Checked before anything is installed or built, which takes long on a fresh clone.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display to show the terminal on; start it from a desktop session" >&2
  echo "        (bash scripts/screenshots.sh takes pictures without one)" >&2
  exit 1
fi

bash scripts/install-deps.sh

build=${ETRADE_RUN_BUILD_DIR:-$top/build/run}
export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DETRADE_BENCH=OFF > /dev/null
cmake --build "$build" --target etrade quote-server trade-server engine-server

source scripts/loopback-servers.sh
trap stop_loopback_servers EXIT
start_demo_servers "$build"

# The demo's servers listen on the loopback only, so it counts as a reachable network.
ETRADE_LOOPBACK_REACHABLE=1 "$build/app/shell/etrade" "$@"
