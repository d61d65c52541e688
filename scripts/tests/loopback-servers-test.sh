#!/usr/bin/env bash
# The demo scripts never log in to a server they did not start. With stand-ins listening on
# the demo's ports: the screenshots' servers (start_own_loopback_servers) take other ports and
# the resources they hand the terminal name those and nothing else, and no stand-in is ever
# reached; run.sh's (start_demo_servers) refuse a port in use, naming it, unless an earlier
# run.sh of the same checkout started the server there, which they take and say so. A restart
# adds to the servers' logs, so what the earlier run logged is kept.
# Usage: loopback-servers-test.sh BUILD_DIR (where tools/*-server were built)
set -euo pipefail
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
failures=0
# run.sh's trade server keeps its key and books in the user's data folder: here, in ours.
export HOME=$work/user XDG_DATA_HOME=$work/user/data

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Stand-ins on three free ports: they count the connections they take.
python3 - "$work/stand-ins" > "$work/stand-in-ports" <<'PY' &
import os, selectors, socket, sys
selector = selectors.DefaultSelector()
for _ in range(3):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen()
    selector.register(s, selectors.EVENT_READ)
    print(s.getsockname()[1], flush=True)
taken = 0
while True:
    for key, _ in selector.select():
        key.fileobj.accept()[0].close()
        taken += 1
        with open(sys.argv[1] + ".tmp", "w") as f:
            f.write(str(taken))
        os.replace(sys.argv[1] + ".tmp", sys.argv[1])
PY
stand_in_pid=$!
echo 0 > "$work/stand-ins"

# A checkout of our own whose build holds the servers built in BUILD_DIR.
fake_build=$work/build
for name in quote-server trade-server engine-server; do
  mkdir -p "$fake_build/tools/$name"
  ln -s "$build/tools/$name/$name" "$fake_build/tools/$name/$name"
done

source "$top/scripts/loopback-servers.sh"
cleanup() {
  stop_loopback_servers
  kill "$stand_in_pid" 2> /dev/null || true
  wait "$stand_in_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

for _ in $(seq 50); do
  [ "$(wc -l < "$work/stand-in-ports")" = 3 ] && break
  sleep 0.1
done
mapfile -t stand_in_ports < "$work/stand-in-ports"
[ "${#stand_in_ports[@]}" = 3 ] || { echo "FAIL: the stand-ins did not start" >&2; exit 1; }
demo_quote_port=${stand_in_ports[0]} demo_trade_port=${stand_in_ports[1]} demo_engine_port=${stand_in_ports[2]}
# The sample resources name the usual ports: the copy made for the terminal starts from
# resources naming the stand-ins', as if those were the usual ones.
sample=$work/sample
cp -R "$top/resources" "$sample"
sed -i -e "s/Port=\"17660\"/Port=\"$demo_quote_port\"/g" -e "s/Port=\"17670\"/Port=\"$demo_trade_port\"/g" \
  "$sample/eTrade.xml"
sed -i "s/Port=\"17680\"/Port=\"$demo_engine_port\"/g" "$sample/$demo_engine_config"
loopback_resources=$sample

# ---- the screenshots' servers: ports of their own ----
mkdir -p "$work/own"
if ! start_own_loopback_servers "$fake_build" "$work/own" > "$work/own.out" 2>&1; then
  fail "start_own_loopback_servers failed: $(cat "$work/own.out")"
else
  mapfile -t own_ports < <(sed -n 's/^.*: listening on \([0-9]*\),.*$/\1/p' "$work/own.out")
  [ "${#own_ports[@]}" = 3 ] || fail "three servers expected: $(cat "$work/own.out")"
  for port in "${own_ports[@]}"; do
    for taken in "${stand_in_ports[@]}"; do
      [ "$port" != "$taken" ] || fail "a server was given the stand-in's port $port"
    done
    port_open "$port" || fail "nothing listens on $port"
  done
  [ "${ETRADE_RESOURCES:-}" = "$work/own/resources" ] || fail "ETRADE_RESOURCES is '${ETRADE_RESOURCES:-}'"
  sites=$(grep -o 'Port="[0-9]*"' "$work/own/resources/eTrade.xml" | sort -u | tr '\n' ' ')
  [ "$sites" = "Port=\"${own_ports[0]}\" Port=\"${own_ports[1]}\" " ] ||
    [ "$sites" = "Port=\"${own_ports[1]}\" Port=\"${own_ports[0]}\" " ] ||
    fail "eTrade.xml names $sites, not the quote and trade ports ${own_ports[0]} and ${own_ports[1]}"
  mkdir "$work/unpacked"
  (cd "$work/unpacked" && cmake -E tar xf "$work/own/resources/home.zip")
  hosts=$(grep -o 'Port="[0-9]*"' "$work/unpacked/$demo_engine_config" | sort -u | tr '\n' ' ')
  [ "$hosts" = "Port=\"${own_ports[2]}\" " ] || fail "home.zip's zediv.xml names $hosts, not ${own_ports[2]}"
  # The copy is the sample but for the ports.
  diff -r -x home.zip -x eTrade.xml -x zediv.xml "$sample" "$work/own/resources" > /dev/null ||
    fail "the resources' copy differs from the sample in more than the ports"
fi
stop_loopback_servers
[ "$(cat "$work/stand-ins")" = 0 ] || fail "the stand-ins were reached $(cat "$work/stand-ins") times"

# ---- a restart adds to the servers' logs, and takes its port from its own lines ----
if ! start_own_loopback_servers "$fake_build" "$work/own" > "$work/own-again.out" 2>&1; then
  fail "start_own_loopback_servers failed on restart: $(cat "$work/own-again.out")"
else
  mapfile -t again_ports < <(sed -n 's/^.*: listening on \([0-9]*\),.*$/\1/p' "$work/own-again.out")
  [ "${#again_ports[@]}" = 3 ] || fail "three servers expected on restart: $(cat "$work/own-again.out")"
  for port in "${again_ports[@]}"; do
    port_open "$port" || fail "the restart named port $port, where nothing listens"
  done
fi
stop_loopback_servers
for name in quote-server trade-server engine-server; do
  [ "$(grep -c ' listening on 127\.0\.0\.1:' "$work/own/$name.log")" = 2 ] ||
    fail "$name.log does not hold both runs: $(cat "$work/own/$name.log")"
done

# ---- run.sh: a port in use by someone else is refused, by its number ----
if start_demo_servers "$fake_build" > "$work/demo.out" 2> "$work/demo.err"; then
  fail "run.sh's start went ahead on ports in use: $(cat "$work/demo.out")"
fi
grep -q "port $demo_quote_port " "$work/demo.err" || fail "the refusal names no port: $(cat "$work/demo.err")"
[ "${#loopback_pids[@]}" = 0 ] || fail "servers started before the refusal: $(cat "$work/demo.out")"
# A record of this checkout naming a process that is not its server changes nothing.
mkdir -p "$fake_build/loopback-servers"
echo "$stand_in_pid $demo_quote_port" > "$fake_build/loopback-servers/quote-server.pid"
start_demo_servers "$fake_build" > /dev/null 2>&1 && fail "a stranger recorded as ours was taken"
stop_loopback_servers
rm -f "$fake_build/loopback-servers/quote-server.pid"

# ---- run.sh: its own servers of an earlier run are taken, and it says so ----
# On ports nobody has used: the stand-ins' may still be held by connections they closed. They
# lie below the range the system hands out to outgoing connections, so that the many the tests
# beside this one make cannot take one of them before the servers listen there.
mapfile -t free_ports < <(python3 -c '
import random, socket
low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
held = []
for port in random.sample(range(max(low - 12000, 1024), low), 400):
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", port))
    except OSError:
        s.close()
        continue
    held.append(s)
    if len(held) == 3:
        break
print("\n".join(str(s.getsockname()[1]) for s in held))')
[ "${#free_ports[@]}" = 3 ] || { echo "FAIL: no three free ports for run.sh's servers" >&2; exit 1; }
demo_quote_port=${free_ports[0]} demo_trade_port=${free_ports[1]} demo_engine_port=${free_ports[2]}
start_demo_servers "$fake_build" > "$work/first.out" 2>&1 || fail "run.sh's start failed: $(cat "$work/first.out")"
[ "$(grep -c ': started on ' "$work/first.out")" = 3 ] || fail "three servers started expected: $(cat "$work/first.out")"
# A second run.sh of the same checkout, while the first runs.
(
  loopback_pids=()
  loopback_records=()
  start_demo_servers "$fake_build"
) > "$work/second.out" 2>&1 || fail "the second run.sh refused: $(cat "$work/second.out")"
[ "$(grep -c 'using the one an earlier run.sh of this checkout started' "$work/second.out")" = 3 ] ||
  fail "the second run.sh did not say it took the first one's servers: $(cat "$work/second.out")"
stop_loopback_servers
[ -z "$(ls -A "$fake_build/loopback-servers"/*.pid 2> /dev/null)" ] || fail "records left after the servers stopped"
# run.sh started again on the same ports keeps the earlier run's logs.
start_demo_servers "$fake_build" > "$work/restart.out" 2>&1 || fail "run.sh's restart failed: $(cat "$work/restart.out")"
stop_loopback_servers
for name in quote-server trade-server engine-server; do
  log=$fake_build/loopback-servers/$name.log
  [ "$(grep -c ' listening on 127\.0\.0\.1:' "$log")" = 2 ] || fail "$name.log does not hold both runs: $(cat "$log")"
done

if [ "$failures" != 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "loopback-servers: all cases passed"
