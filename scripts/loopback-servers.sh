# shellcheck shell=bash
# Starts and stops the loopback quote, trade and engine servers of the local demo. Sourced
# by run.sh, screenshots.sh and startup-bench.sh.
#
# A script never logs in to a server it did not start, since that server keeps someone
# else's books (the user's own run.sh, say):
# - start_own_loopback_servers: a script that keeps its own books lets the system choose free
#   ports and points its terminal at them (ETRADE_RESOURCES: a copy of the resources naming
#   those ports), whatever listens on the demo's ports;
# - start_demo_servers: run.sh, on the ports resources/eTrade.xml and the demo home's
#   syscfg/zediv.xml name, takes a port in use only when an earlier run.sh of the same
#   checkout started the server there, and otherwise refuses, naming the port.

# The demo's ports, where the sample resources (loopback_resources) point. The variables let
# the script's own test stand in ports and resources of its choosing.
: "${demo_quote_port:=17660}" "${demo_trade_port:=17670}" "${demo_engine_port:=17680}"

# The engine configuration of the demo home, relative to the resources.
demo_engine_config=home/syscfg/zediv.xml

loopback_pids=()
loopback_records=()
loopback_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# port_open PORT: true when something listens on 127.0.0.1:PORT.
port_open() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# server_command BUILD_DIR NAME PORT [STATE_DIR]: the command line of server NAME on PORT
# (0: a free port the system chooses), in the array `server_cmd`.
server_command() {
  local build=$1 name=$2 port=$3 state=${4:-}
  server_cmd=("$build/tools/$name/$name" --port "$port")
  case $name in
    quote-server)
      # ETRADE_MARKET_TIME (HH:MM) sets the demo market's clock to that time of its trade
      # date, from where it runs on: any phase of the trading day at any hour.
      if [ -n "${ETRADE_MARKET_TIME:-}" ]; then server_cmd+=(--time "$ETRADE_MARKET_TIME"); fi
      # ETRADE_MARKET_DATE (yyyymmdd) names its trade date; each date is a day of its own.
      if [ -n "${ETRADE_MARKET_DATE:-}" ]; then server_cmd+=(--date "$ETRADE_MARKET_DATE"); fi
      ;;
    trade-server)
      # The broker's book follows the same clock and date, so orders fill at the prices quoted.
      if [ -n "${ETRADE_MARKET_TIME:-}" ]; then server_cmd+=(--time "$ETRADE_MARKET_TIME"); fi
      if [ -n "${ETRADE_MARKET_DATE:-}" ]; then server_cmd+=(--date "$ETRADE_MARKET_DATE"); fi
      # With STATE_DIR the trade server keeps its key and books there instead of in the
      # user's data folder.
      if [ -n "$state" ]; then
        mkdir -p "$state" && chmod 700 "$state"
        server_cmd+=(--key-file "$state/trade-server.key")
      fi
      ;;
    engine-server)
      # Signs its key with the demo root key whose public part the demo home carries.
      server_cmd+=(--root-key "$loopback_top/resources/tools/engine-demo-root.key")
      ;;
  esac
}

# launch_server NAME LOG COMMAND...: starts COMMAND in the background with its output added to
# LOG, then waits up to five seconds for the line in which it names the port it listens on; sets
# `listening_port`. A server that ends or stays silent is stopped and the call fails.
launch_server() {
  local name=$1 log=$2 pid from
  shift 2
  # Appended, so a restart keeps what the earlier run logged (a crash's last words, say); the
  # port is read from this run's lines only, which start past the earlier ones.
  echo "---- $name started $(date '+%F %T')" >> "$log"
  from=$(($(wc -c < "$log") + 1))
  "$@" >> "$log" 2>&1 &
  pid=$!
  loopback_pids+=("$pid")
  listening_port=
  for _ in $(seq 50); do
    listening_port=$(tail -c "+$from" "$log" |
      sed -n 's/^.* listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' | head -n 1)
    [ -n "$listening_port" ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "$name: did not start (see $log)" >&2
  return 1
}

# start_own_loopback_servers BUILD_DIR HOME_DIR: the three servers on free ports of their
# own, the trade server's key and books and the servers' logs in HOME_DIR, and
# ETRADE_RESOURCES exported: HOME_DIR/resources, the resources with eTrade.xml and the demo
# home (home.zip) naming the chosen ports. The terminal must start with a fresh home, which
# unpacks that home.zip.
start_own_loopback_servers() {
  local build=$1 home=$2 name port
  local -A ports=()
  for name in quote-server trade-server engine-server; do
    server_command "$build" "$name" 0 "$home/trade-server"
    launch_server "$name" "$home/$name.log" "${server_cmd[@]}" || return 1
    ports[$name]=$listening_port
    echo "$name: listening on $listening_port, a port of this run's own"
  done
  own_resources "$home/resources" "${ports[quote-server]}" "${ports[trade-server]}" "${ports[engine-server]}"
}

# own_resources DIR QUOTE TRADE ENGINE: a copy of the resources in DIR whose servers are on
# the ports given, exported as ETRADE_RESOURCES. Fails when a sample file no longer names the
# demo's port: the terminal would go elsewhere than the servers started for it.
own_resources() {
  local dir=$1 quote=$2 trade=$3 engine=$4
  rm -rf "$dir"
  cp -R "${loopback_resources:-$loopback_top/resources}" "$dir"
  replace_port "$dir/eTrade.xml" "$demo_quote_port" "$quote" || return 1
  replace_port "$dir/eTrade.xml" "$demo_trade_port" "$trade" || return 1
  replace_port "$dir/$demo_engine_config" "$demo_engine_port" "$engine" || return 1
  # Packed as the build packs it (app/shell/CMakeLists.txt).
  (cd "$dir" && cmake -E tar cf home.zip --format=zip --mtime=2000-01-01 home) || return 1
  export ETRADE_RESOURCES=$dir
}

# replace_port FILE FROM TO: every Port="FROM" of FILE becomes Port="TO".
replace_port() {
  local file=$1 from=$2 to=$3
  if ! grep -q "Port=\"$from\"" "$file"; then
    echo "loopback-servers: $file names no server on port $from" >&2
    return 1
  fi
  sed -i "s/Port=\"$from\"/Port=\"$to\"/g" "$file"
}

# start_demo_servers BUILD_DIR: run.sh's servers on the demo's ports. A port in use is taken
# only when BUILD_DIR/loopback-servers/NAME.pid, written by the run.sh that started it, names a
# live server of this build there; anything else on one of the ports fails the call before a
# server starts, with a message naming the port. A free port gets a server, recorded so. Says
# for each server which it did.
start_demo_servers() {
  local build=$1 name pid
  local records=$build/loopback-servers
  local -A ports=([quote-server]=$demo_quote_port [trade-server]=$demo_trade_port
                  [engine-server]=$demo_engine_port)
  local -A reused=()
  for name in quote-server trade-server engine-server; do
    port_open "${ports[$name]}" || continue
    pid=$(own_server_on "$build" "$name" "${ports[$name]}") || {
      echo "run.sh: port ${ports[$name]} ($name) is taken by a server this checkout's run.sh did not start;" >&2
      echo "        stop it or free the port, then start run.sh again" >&2
      return 1
    }
    reused[$name]=$pid
  done
  mkdir -p "$records"
  for name in quote-server trade-server engine-server; do
    if [ -n "${reused[$name]:-}" ]; then
      echo "$name: using the one an earlier run.sh of this checkout started on ${ports[$name]}" \
        "(pid ${reused[$name]}); it stops when that run.sh ends"
      continue
    fi
    server_command "$build" "$name" "${ports[$name]}"
    launch_server "$name" "$records/$name.log" "${server_cmd[@]}" || return 1
    echo "${loopback_pids[-1]} ${ports[$name]}" > "$records/$name.pid"
    loopback_records+=("$records/$name.pid")
    echo "$name: started on ${ports[$name]}"
  done
}

# own_server_on BUILD_DIR NAME PORT: prints the pid of the server NAME of this build that
# run.sh recorded on PORT, when it still runs; fails otherwise.
own_server_on() {
  local build=$1 name=$2 port=$3 pid recorded exe
  read -r pid recorded 2> /dev/null < "$build/loopback-servers/$name.pid" || return 1
  [ "$recorded" = "$port" ] && [ -n "$pid" ] || return 1
  exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || return 1
  # A rebuild since replaced the file the server runs from.
  exe=${exe% (deleted)}
  [ "$exe" = "$(readlink -f "$build/tools/$name/$name")" ] || return 1
  echo "$pid"
}

# Stops the servers this script started; run.sh's records of them go with them.
stop_loopback_servers() {
  local pid
  for pid in "${loopback_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -f "${loopback_records[@]}"
  loopback_pids=()
  loopback_records=()
}
