# Starts and stops the loopback servers of the local demo on the ports that the sample
# resources/eTrade.xml (quote, trade) and the demo home's syscfg/zediv.xml (engine) name. A
# server already listening on its port is used as it is.
# Sourced by run.sh and screenshots.sh.

loopback_pids=()

# port_open PORT: true when something listens on 127.0.0.1:PORT.
port_open() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# start_server NAME PORT COMMAND...: starts COMMAND unless PORT is taken, then waits up to
# five seconds for it to listen.
start_server() {
  local name=$1 port=$2
  shift 2
  if port_open "$port"; then
    echo "$name: already listening on $port"
    return 0
  fi
  "$@" > "${TMPDIR:-/tmp}/etrade-$name.log" 2>&1 &
  loopback_pids+=($!)
  for _ in $(seq 50); do
    port_open "$port" && { echo "$name: listening on $port"; return 0; }
    sleep 0.1
  done
  echo "$name: did not start (see ${TMPDIR:-/tmp}/etrade-$name.log)" >&2
  return 1
}

# start_loopback_servers BUILD_DIR [STATE_DIR]: with STATE_DIR the trade server keeps its key
# and books there instead of in the user's data folder, so a run starts from the demo
# account's opening books and leaves the user's own demo books alone.
start_loopback_servers() {
  local build=$1 state=${2:-}
  start_server quote-server 17660 "$build/tools/quote-server/quote-server" --port 17660
  local trade=("$build/tools/trade-server/trade-server" --port 17670)
  if [ -n "$state" ]; then
    mkdir -p "$state" && chmod 700 "$state"
    trade+=(--key-file "$state/trade-server.key")
  fi
  start_server trade-server 17670 "${trade[@]}"
  # Signs its key with the demo root key whose public part the demo home carries.
  start_server engine-server 17680 "$build/tools/engine-server/engine-server" --port 17680 \
    --root-key "$(dirname "${BASH_SOURCE[0]}")/../resources/tools/engine-demo-root.key"
}

stop_loopback_servers() {
  local pid
  for pid in "${loopback_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  loopback_pids=()
}
