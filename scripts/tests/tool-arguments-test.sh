#!/usr/bin/env bash
# Every loopback tool prints its usage for --help and ends with status 0, and refuses an
# argument it does not know (or an option without its value, or a value it cannot take) with
# a message naming it and a non-zero status, without starting to serve: a date that names no
# day of the calendar among them.
# Usage: tool-arguments-test.sh BUILD_DIR (where tools/*/ were built)
set -uo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The trade server keeps its key and books in the user's data folder: here, in ours.
export HOME=$work/user XDG_DATA_HOME=$work/user/data
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# tool, arguments, expected status, text expected in stdout (--help) or stderr (refusals). A
# refusal that follows valid options names port 0: served after all, it takes no demo's port.
cases=(
  "proxy-server|--help|0|usage: proxy-server"
  "proxy-server|-h|0|usage: proxy-server"
  "proxy-server|--bogus|2|proxy-server: unknown argument '--bogus'"
  "proxy-server|lone|2|proxy-server: unknown argument 'lone'"
  "proxy-server|--kind ftp|2|proxy-server: unknown --kind 'ftp'"
  "proxy-server|--kind|2|proxy-server: --kind wants 1 value"
  "proxy-server|--kind http --help|0|usage: proxy-server"
  "proxy-server|--password p|2|proxy-server: --password wants --user"
  "quote-server|--help|0|usage: quote-server"
  "quote-server|--bogus|2|quote-server: unknown argument '--bogus'"
  "quote-server|--port|2|quote-server: --port wants 1 value"
  "quote-server|--port 70000|2|quote-server: bad port 70000"
  "quote-server|--port ' 1'|2|quote-server: bad port  1"
  "quote-server|--date 2024|2|quote-server: bad date 2024"
  "quote-server|--port 0 --date 20261332|2|quote-server: bad date 20261332 (no such day in the calendar)"
  "quote-server|--port 0 --date 20260230|2|quote-server: bad date 20260230 (no such day in the calendar)"
  "quote-server|--port 0 --date 20230229|2|quote-server: bad date 20230229 (no such day in the calendar)"
  "quote-server|--time 25:00|2|quote-server: bad time 25:00 (HH:MM or HH:MM:SS)"
  "trade-server|--help|0|usage: trade-server"
  "trade-server|--bogus|2|trade-server: unknown argument '--bogus'"
  "trade-server|--holders -1|2|trade-server: --holders wants 0 to"
  "trade-server|--account nocolon|2|trade-server: --account wants ID:PASSWORD"
  "trade-server|--date 2024-04-12|2|trade-server: bad date 2024-04-12 (yyyymmdd)"
  "trade-server|--port 0 --date 20261332|2|trade-server: bad date 20261332 (no such day in the calendar)"
  "trade-server|--port 0 --date 20260431|2|trade-server: bad date 20260431 (no such day in the calendar)"
  "trade-server|--time 9:35|2|trade-server: bad time 9:35 (HH:MM or HH:MM:SS)"
  "trade-server|--clock-ahead 45s|2|trade-server: --clock-ahead wants -43200 to 43200 seconds"
  "trade-server|--clock-ahead 43201|2|trade-server: --clock-ahead wants -43200 to 43200 seconds"
  "trade-server|--clock-ahead -43201|2|trade-server: --clock-ahead wants -43200 to 43200 seconds"
  "trade-server|--clock-ahead --5|2|trade-server: --clock-ahead wants -43200 to 43200 seconds"
  "trade-server|--clock-ahead|2|trade-server: --clock-ahead wants 1 value"
  "engine-server|--help|0|usage: engine-server"
  "engine-server|--bogus|2|engine-server: unknown argument '--bogus'"
  "engine-server|--make-root-key one|2|engine-server: --make-root-key wants 2 values"
  "engine-server|--port x|2|engine-server: bad port x"
  "http-server|--help|0|usage: http-server"
  "http-server|--bogus|2|http-server: unknown argument '--bogus'"
  "http-server|lone|2|http-server: unknown argument 'lone'"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r tool arguments expected text <<< "$entry"
  eval "args=($arguments)"
  # A tool that starts serving instead would run until the time-out ends it (status 124).
  timeout 10 "$build/tools/$tool/$tool" "${args[@]}" > "$work/out" 2> "$work/err"
  status=$?
  where=$work/err
  [ "$expected" = 0 ] && where=$work/out
  [ "$status" = "$expected" ] || fail "$tool $arguments: status $status, not $expected: $(cat "$work/out" "$work/err")"
  grep -qF -- "$text" "$where" || fail "$tool $arguments: no '$text' in: $(cat "$where")"
  # A refusal shows the usage too, where the message is.
  grep -qF -- "usage: $tool" "$where" || fail "$tool $arguments: no usage in: $(cat "$where")"
  if [ "$expected" != 0 ] && grep -q listening "$work/out"; then fail "$tool $arguments: started serving"; fi
done

# What the tools are given in earnest they still take: each serves and says where, and a
# weekend date says which trading day it stands for (text expected in stdout, if any).
weekend="which does not trade: the market shows the trading day before it"
served=(
  "proxy-server|--kind http --user u --password p|"
  "proxy-server|--kind socks5|"
  "http-server||"
  "quote-server|--port 0 --silent|"
  "quote-server|--port 0 --time 15:10|"
  "quote-server|--port 0 --date 20240229 --time 10:00|"
  "quote-server|--port 0 --date 20261219|20261219 is a Saturday, $weekend, 20261218 (Friday)"
  "trade-server|--port 0 --key-file $work/trade.key --holders 2|"
  "trade-server|--port 0 --key-file $work/trade.key --time 09:35|"
  "trade-server|--port 0 --key-file $work/trade.key --clock-ahead -240|"
  "trade-server|--port 0 --key-file $work/trade.key --time 09:35 --clock-ahead 45|"
  "trade-server|--port 0 --key-file $work/trade.key --date 20261220|20261220 is a Sunday, $weekend, 20261218 (Friday)"
  "engine-server|--port 0 --address 127.0.0.2|"
)
for entry in "${served[@]}"; do
  IFS='|' read -r tool arguments text <<< "$entry"
  eval "args=($arguments)"
  "$build/tools/$tool/$tool" "${args[@]}" > "$work/out" 2> "$work/err" &
  pid=$!
  # Up to 30 s: a sanitized server starting beside the whole suite on two busy cores took
  # longer than 5 s. A server that serves is seen at once; one that ends, as soon as it ends.
  for _ in $(seq 600); do
    grep -q 'listening on 127.0.0.1:[0-9]' "$work/out" && break
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.05
  done
  grep -q 'listening on 127.0.0.1:[0-9]' "$work/out" ||
    fail "$tool $arguments: did not serve: $(cat "$work/out" "$work/err")"
  [ -z "$text" ] || grep -qF -- "$text" "$work/out" || fail "$tool $arguments: no '$text' in: $(cat "$work/out")"
  # Only a date that does not trade is told.
  if [ -z "$text" ] && grep -qF -- "does not trade" "$work/out"; then fail "$tool $arguments: told a weekend: $(cat "$work/out")"; fi
  kill "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
done

if [ "$failures" != 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "tool arguments: all cases passed"
