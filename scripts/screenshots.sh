#!/usr/bin/env bash
# Pictures of the real program: starts the loopback servers and the terminal under Xvfb
# and saves a PNG of each window it reaches into build/screens/ (ETRADE_SHOTS=pattern: only
# the pictures whose names match). The terminal runs with a private home folder, so the
# pictures never touch the user's own settings, and against servers of its own on free
# ports, so they never trade on a demo the user runs (run.sh) on the usual ones.
#
# Each picture has ETRADE_SHOT_SECONDS (90) to be saved: a terminal still running then is
# ended and the picture reported as failed with the end of its log; the script goes on with
# the others and ends with status 1 when any failed. ETRADE_SHOTS_OUT names another folder
# for the pictures; ETRADE_SHOTS_PREBUILT=1 takes the programs as built in
# ETRADE_RUN_BUILD_DIR, without installing or building anything (the script's own test).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

build=${ETRADE_RUN_BUILD_DIR:-$top/build/run}
if [ "${ETRADE_SHOTS_PREBUILT:-0}" != 1 ]; then
  bash scripts/install-deps.sh   # Xvfb, xauth and the fonts among the rest
  export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=true
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DETRADE_BENCH=OFF > /dev/null
  cmake --build "$build" --target etrade quote-server trade-server engine-server
fi
limit=${ETRADE_SHOT_SECONDS:-90}
case $limit in
  '' | *[!0-9]* | 0) echo "ETRADE_SHOT_SECONDS: not a number of seconds: '$limit'" >&2; exit 2 ;;
esac

out=${ETRADE_SHOTS_OUT:-$top/build/screens}
mkdir -p "$out"
failed=()
home=$(mktemp -d)
source scripts/loopback-servers.sh
cleanup() {
  stop_loopback_servers
  rm -rf "$home"
}
trap cleanup EXIT
# The demo market's day runs by its clock: the pictures show it after the close, the whole
# day traded, whatever the hour they are taken at (ETRADE_MARKET_TIME names another time).
export ETRADE_MARKET_TIME=${ETRADE_MARKET_TIME:-16:00}
# Each date is a day of its own: the pictures show one fixed day, whatever the date they are
# taken on, with the prices the orders they place are set for (ETRADE_MARKET_DATE names another).
export ETRADE_MARKET_DATE=${ETRADE_MARKET_DATE:-20240412}
# The trade server's books in the private home: every run pictures the same opening books.
start_own_loopback_servers "$build" "$home"

export HOME=$home XDG_CACHE_HOME=$home/cache XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config
export XDG_STATE_HOME=$home/state XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
# The web engine refuses to start its sandbox as root (containers, CI).
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

# wanted NAME...: whether ETRADE_SHOTS takes any of the pictures named (all without it).
wanted() {
  [ -z "${ETRADE_SHOTS:-}" ] || grep -qE -- "$ETRADE_SHOTS" < <(printf '%s\n' "$@")
}

# shoot NAME ARGS...: one run of the terminal that saves build/screens/NAME.png and quits,
# within the time limit. ETRADE_SHOTS, a grep pattern, takes only the pictures whose names
# match it. A failure is told with the end of the terminal's log and counted; the next
# picture follows.
shoot() {
  local name=$1 status=0 started why
  shift
  if ! wanted "$name"; then return 0; fi
  rm -f "$out/$name.png"
  started=$SECONDS
  # timeout ends the whole group (xvfb-run, Xvfb and the terminal), a terminal that does not
  # take SIGTERM ten seconds later by SIGKILL.
  timeout --kill-after=10 "$limit" xvfb-run -a -s "-screen 0 1280x800x24" \
    "$build/app/shell/etrade" --loopback-reachable "$@" --capture-file "$out/$name.png" > "$home/$name.log" 2>&1 ||
    status=$?
  if [ "$status" = 0 ] && [ -s "$out/$name.png" ]; then
    echo "$out/$name.png ($((SECONDS - started)) s)"
    return 0
  fi
  case $status in
    124 | 137) echo "$name: failed: no picture within ${limit} s; the terminal was ended" >&2 ;;
    0) echo "$name: failed: the terminal ended without writing $out/$name.png" >&2 ;;
    *)
      # The terminal's own words for what stopped the picture (a quote link that is down, a
      # window that never opened, a file it could not write).
      why=$(grep -m1 '^etrade: no picture ' "$home/$name.log" | sed 's/^etrade: no picture .*\.png: //' || true)
      echo "$name: failed: ${why:-the terminal ended with status $status}" >&2 ;;
  esac
  tail -n 20 "$home/$name.log" | sed 's/^/    /' >&2
  failed+=("$name")
  return 0
}

shoot login-dark --appearance dark --capture login
shoot login-light --appearance light --capture login
shoot code-dark --appearance dark --capture code
shoot code-light --appearance light --capture code
shoot sdx-dark --appearance dark --capture sdx
shoot sdx-light --appearance light --capture sdx
# A watch list, so that listed names show in the watch-list colour on the quote list.
mkdir -p "$XDG_DATA_HOME/vemo_macosx"
cat > "$XDG_DATA_HOME/vemo_macosx/ZOZ.rtf" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>root</key><array>
<string>0000052</string><string>1688002</string><string>0300052</string><string>1600106</string>
<string>0000066</string><string>1600050</string><string>0300009</string><string>1688019</string>
</array></dict></plist>
PLIST

# The main window opens on the quote list: 沪深A股 of the demo market by 涨幅, the first row
# selected, listed stocks' names in the watch-list colour.
shoot main-dark --appearance dark --capture main
shoot main-light --appearance light --capture main
# The single-stock page of 600000: the day's intraday chart of the demo market with the
# cross-hair and detail box on the last minute, the quote panel and the ticks.
shoot stock-dark --appearance dark --capture stock
shoot stock-light --appearance light --capture stock
# The same page of the fund 510050, quoted under one yuan: every price of the quote panel and
# its five-level book to the tenth of a fen.
shoot stock-fund-dark --appearance dark --capture stock-fund
shoot stock-fund-light --appearance light --capture stock-fund
# The single-stock pages of the two exchanges' composites, 上证指数 and 深证成指: the quote
# panel's A share, B share, bond and fund turnover add up to less than the whole, the ticks
# (amounts) to the day's amount; the cross-hair's detail box shows the last minute's amount.
shoot index-sh-dark --appearance dark --capture index-sh
shoot index-sh-light --appearance light --capture index-sh
shoot index-sz-dark --appearance dark --capture index-sz
shoot index-sz-light --appearance light --capture index-sz
# The page of 600000 opened in the main window shrunk to 800x500, then enlarged back, each size held
# through a quote refresh period: every pane is laid out again, the ticks fill their list.
shoot stock-resized-dark --appearance dark --capture stock-resized
shoot stock-resized-light --appearance light --capture stock-resized
# The same stock on its K-line page: daily bars of the demo market with the four price
# averages, the volume bars with their two averages and MACD below, the cross-hair and the
# detail panel on the newest bar.
shoot kline-dark --appearance dark --capture kline
shoot kline-light --appearance light --capture kline
# The yearly K-line of 600002, a large stock: each year trades past 2^31 shares, and the
# volume bars, VOL, VOL5, VOL10 and the detail panel's volume show each year's own figure.
shoot kline-year-dark --appearance dark --capture kline-year
shoot kline-year-light --appearance light --capture kline-year
# The monthly and yearly K-line of the index 399001 with the detail panel on the newest bar:
# at five-digit levels a month or a year changes by thousands of points, and the panel widens
# to show every value whole.
shoot kline-index-month-dark --appearance dark --capture kline-index-month
shoot kline-index-month-light --appearance light --capture kline-index-month
shoot kline-index-year-dark --appearance dark --capture kline-index-year
shoot kline-index-year-light --appearance light --capture kline-index-year
# The day K-line of 上证指数 held through one refresh, so that the live quote has updated its
# newest bar: that bar's volume, VOL, VOL5 and the detail panel read hands like the others.
shoot kline-index-live-dark --appearance dark --capture kline-index-live
shoot kline-index-live-light --appearance light --capture kline-index-live
# The day K-line of the fund 510050, quoted under one yuan, with MACD: its lines and axis in
# thousandths, the volumes in whole hands.
shoot kline-fund-dark --appearance dark --capture kline-fund
shoot kline-fund-light --appearance light --capture kline-fund
# OBV on the day K-line of that fund, which moves by less than a cent most days, and of
# 上证180, whose volume totals run to tens of 亿 below zero: the axis in one unit.
shoot kline-fund-obv-dark --appearance dark --capture kline-fund-obv
shoot kline-fund-obv-light --appearance light --capture kline-fund-obv
shoot kline-index-obv-dark --appearance dark --capture kline-index-obv
shoot kline-index-obv-light --appearance light --capture kline-index-obv
# The single-stock page of the STAR share 688001: the price cage's buy cap and sell floor on
# the price grid, within 2 % of their bases.
shoot stock-star-dark --appearance dark --capture stock-star
shoot stock-star-light --appearance light --capture stock-star
# The company data of 600006: the newest report's notes (its earnings per share and net
# profit beside the day's price), and the finance table of the three newest years.
shoot f10-dark --appearance dark --capture f10
shoot f10-light --appearance light --capture f10
shoot f10-finance-dark --appearance dark --capture f10-finance
shoot f10-finance-light --appearance light --capture f10-finance
# The company data of the fund 510050 on its profile: a fund's own pages, without a company's
# earnings, business or holders.
shoot f10-fund-dark --appearance dark --capture f10-fund
shoot f10-fund-light --appearance light --capture f10-fund
# The company data of 上证指数: an index's own notes (its level in points, its turnover) saying
# it has no company data, without a company's name or figures.
shoot f10-index-dark --appearance dark --capture f10-index
shoot f10-index-light --appearance light --capture f10-index
# The Shanghai B share 900910, quoted in US dollars: its company data's price says 美元 and its
# dividends too, its earnings are in yuan; its quote panel's PE(动) is the price at the demo's
# rate over those earnings.
shoot f10-bshare-dark --appearance dark --capture f10-bshare
shoot f10-bshare-light --appearance light --capture f10-bshare
shoot stock-bshare-dark --appearance dark --capture stock-bshare
shoot stock-bshare-light --appearance light --capture stock-bshare
# A trade login with the loopback broker's demo account (10000001 / 135790): the main
# window opens with the trading pane under the quote list, on "资金股份" with the ordinary
# account's function tree on its left.
shoot trade-dark --appearance dark --capture trade
shoot trade-light --appearance light --capture trade
# The same trading pane locked (the lock panel over the whole pane), and on collateral
# transfer while the ordinary account's login is due (its panel right of the function tree).
shoot lock-dark --appearance dark --capture lock
shoot lock-light --appearance light --capture lock
# The locked pane after "21" and Enter typed on the main window: the fast buy window stays
# shut and the lock panel is all there is until the unlock.
shoot lock-fast-dark --appearance dark --capture lock-fast
shoot lock-fast-light --appearance light --capture lock-fast
shoot dbphz-dark --appearance dark --capture dbphz
shoot dbphz-light --appearance light --capture dbphz
# The order-entry page after a trade login with a code typed in, once its form is filled from
# the loopback servers: buying the stock 600000 (price, funds, maximum and the five levels
# beside the form), buying the fund 510050, buying the Shenzhen fund 159901 (under the 深A
# holder, where the page opened on the 沪A one), and a collateral transfer of 600000 (its
# panel with the transfer direction and the holder accounts, the ordinary account's login
# done).
shoot order-stock-dark --appearance dark --capture order-stock
shoot order-stock-light --appearance light --capture order-stock
shoot order-fund-dark --appearance dark --capture order-fund
shoot order-fund-light --appearance light --capture order-fund
shoot order-fund-sz-dark --appearance dark --capture order-fund-sz
shoot order-fund-sz-light --appearance light --capture order-fund-sz
shoot order-collateral-dark --appearance dark --capture order-collateral
shoot order-collateral-light --appearance light --capture order-collateral
# The cancel page after an order of the demo account (100 of 600000 at 29.50): the
# cancellable orders under the toolbar with its cancel and refresh buttons and the total.
shoot cancel-dark --appearance dark --capture cancel
shoot cancel-light --appearance light --capture cancel
# The bank page for a transfer from the bank (the demo account's bank chosen, an amount typed
# in with its capitals beside it) and the password page, after a trade login.
shoot bank-dark --appearance dark --capture bank
shoot bank-light --appearance light --capture bank
shoot password-dark --appearance dark --capture password
shoot password-light --appearance light --capture password
# 新股申购 and 配号查询, each opened twice from the trade menu: the demo broker does not offer
# them, and each page says so on its status line (本功能暂不提供), with no box over it.
shoot ipo-dark --appearance dark --capture ipo
shoot ipo-light --appearance light --capture ipo
shoot allotments-dark --appearance dark --capture allotments
shoot allotments-light --appearance light --capture allotments
# A buy of 100 of 600000 at the form's price placed from the order-entry page: the whole
# screen with the broker's answer over the main window, then the pane's list of the day's
# orders ("当日委托") holding it.
shoot order-sent-dark --appearance dark --capture order-sent
shoot order-sent-light --appearance light --capture order-sent
shoot order-listed-dark --appearance dark --capture order-listed
shoot order-listed-light --appearance light --capture order-listed
# The same buy the moment it has gone out (the order button says the order is under way),
# and the day's orders the moment their query has gone out (the bar says the query is under
# way, not "共0条"): what a trader sees while a slow server works.
shoot order-waiting-dark --appearance dark --capture order-waiting
shoot order-waiting-light --appearance light --capture order-waiting
shoot query-waiting-dark --appearance dark --capture query-waiting
shoot query-waiting-light --appearance light --capture query-waiting
# The fast order window ("闪电买入") on 600000 with its form filled, and the whole screen
# with the answer to a buy of 100 placed from it.
shoot fast-order-dark --appearance dark --capture fast-order
shoot fast-order-light --appearance light --capture fast-order
shoot fast-sent-dark --appearance dark --capture fast-sent
shoot fast-sent-light --appearance light --capture fast-sent
# The holdings page ("资金股份") after a buy of 100 of 600000 at 29.80, which the demo broker
# fills at once against the demo market's best ask: 1100 shares held, 1000 of them sellable
# (today's buy is sellable tomorrow), the funds less the cost.
shoot order-filled-dark --appearance dark --capture order-filled
shoot order-filled-light --appearance light --capture order-filled
# The single-stock page after leaving trading (退出) and logging in again: its five-level
# book keeps the code's decimals.
shoot book-relogin-dark --appearance dark --capture book-relogin
shoot book-relogin-light --appearance light --capture book-relogin
# "60" typed on the main window: the keyboard search pane with the securities it finds.
shoot search-dark --appearance dark --capture search
shoot search-light --appearance light --capture search
# "399" typed: the Shenzhen indexes in the search pane, the names of three characters (沪深300,
# 深证100) as whole as those of four.
shoot search-index-dark --appearance dark --capture search-index
shoot search-index-light --appearance light --capture search-index
# 沪深A股 by 量比, larger first: each share's day's volume a minute against the five days
# before's, all near 1 at the close of a market whose volumes are level from day to day.
shoot list-liangbi-dark --appearance dark --capture list-liangbi
shoot list-liangbi-light --appearance light --capture list-liangbi
# 沪深A股 by 总市值 (栏目排名 → 总市值排名), larger first: the 总市值 column marked and in view.
shoot list-zsz-dark --appearance dark --capture list-zsz
shoot list-zsz-light --appearance light --capture list-zsz
# 上证债券: the demo market's Shanghai government bonds, quoted near their face value; and
# 沪深权证, which says the market has none.
shoot list-bonds-dark --appearance dark --capture list-bonds
shoot list-bonds-light --appearance light --capture list-bonds
shoot list-warrants-dark --appearance dark --capture list-warrants
shoot list-warrants-light --appearance light --capture list-warrants
# The web page pane with the start page of the unpacked web application.
shoot web-dark --appearance dark --capture web
shoot web-light --appearance light --capture web

# The settings and system status sheets over the main window, connected to the demo
# quote server.
shoot settings-dark --appearance dark --capture settings
shoot settings-light --appearance light --capture settings
shoot status-dark --appearance dark --capture status
shoot status-light --appearance light --capture status

# The notice at start-up after the quote settings were cut short with garbage after the cut,
# over the login window: where the damaged file was kept, and that the defaults hold.
damage_settings() {
  local file=$XDG_CONFIG_HOME/vemo_macosx/HYZQ/hqparam.arch size
  mkdir -p "$(dirname "$file")"
  rm -f "$file".corrupt*
  if [ -s "$file" ]; then
    size=$(stat -c %s "$file")
    head -c $((size / 2)) "$file" > "$file.cut" && printf 'garbage\377' >> "$file.cut" && mv "$file.cut" "$file"
  else
    printf 'bplist00\001 cut short' > "$file"
  fi
}
damage_settings
shoot damaged-settings-dark --appearance dark --capture damaged-settings
damage_settings
shoot damaged-settings-light --appearance light --capture damaged-settings

# own_market DIR TIME [PREPARE]: the servers started again on state of their own in DIR, the
# demo market's clock set to TIME of its trade date, after `PREPARE DIR` (when given) has
# readied DIR; the terminal's user home in DIR/user, a home of its own: the first one keeps
# the earlier servers' ports in what it unpacked.
own_market() {
  local dir=$1 time=$2
  stop_loopback_servers
  mkdir -p "$dir"
  if [ -n "${3:-}" ]; then "$3" "$dir"; fi
  ETRADE_MARKET_TIME=$time start_own_loopback_servers "$build" "$dir"
  export HOME=$dir/user XDG_CACHE_HOME=$dir/user/cache XDG_DATA_HOME=$dir/user/data
  export XDG_CONFIG_HOME=$dir/user/config XDG_STATE_HOME=$dir/user/state XDG_RUNTIME_DIR=$dir/user/run
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

# The cancel page the moment the cancel of its first order has gone out (the bar says the
# cancel is under way): what a trader sees while a slow server works. The terminal ends with
# that cancel unanswered, so the next login looks it up and tells it in a box: servers and a
# home of their own, so that no other picture starts under that box.
if wanted cancel-waiting-dark cancel-waiting-light; then
  own_market "$home/waiting" "$ETRADE_MARKET_TIME"
  shoot cancel-waiting-dark --appearance dark --capture cancel-waiting
  shoot cancel-waiting-light --appearance light --capture cancel-waiting
fi

# The cancel page reached by keys alone ("22" and Enter on the main window) over two orders:
# Down chooses the first, Ctrl+Down moves the keys' frame on to the second without choosing it.
# The day's orders (当日委托) over two orders, the first chosen by Down: its text black on the
# grey. Each picture on servers and a home of its own: on the books the pictures above share,
# the lists would hold their orders too.
for picture in cancel-keys orders-chosen; do
  for look in dark light; do
    if wanted "$picture-$look"; then
      own_market "$home/$picture-$look" "$ETRADE_MARKET_TIME"
      shoot "$picture-$look" --appearance "$look" --capture "$picture"
    fi
  done
done

# The STAR share 688001 once its after-hours trading is over, the demo market's clock set to
# 15:35 of its trade date (servers of their own): its page with the after-hours button beside
# the chart and the quote panel's trading phase, and the after-hours chart the button opens
# (the fixed-price trades at the close from 15:05 to 15:30, volume per minute).
if wanted stock-star-closing-dark stock-star-closing-light stock-star-afterhours-dark stock-star-afterhours-light; then
  own_market "$home/closing" 15:35
  shoot stock-star-closing-dark --appearance dark --capture stock-star
  shoot stock-star-closing-light --appearance light --capture stock-star
  shoot stock-star-afterhours-dark --appearance dark --capture stock-star-afterhours
  shoot stock-star-afterhours-light --appearance light --capture stock-star-afterhours
fi

# The same STAR share at 09:35 of its trade date: its first minutes alone on the chart, the
# quote panel without after-hours figures.
if wanted stock-star-morning-dark stock-star-morning-light; then
  own_market "$home/morning" 09:35
  shoot stock-star-morning-dark --appearance dark --capture stock-star
  shoot stock-star-morning-light --appearance light --capture stock-star
fi

# The day chart of 600006 zoomed out past its newest ex-date (5 August 2026: cash and 5
# bonus shares for 10), plain (不复权: the price drops on the ex-date) beside the same under
# 前复权 (the bars before the ex-date brought down to run on without the drop). The servers
# trade two weeks after that ex-date, so that the chart's days run across it: on the day the
# other pictures show, the stock's newest ex-date lies months back, out of the chart.
if wanted kline-bfq-dark kline-qfq-dark kline-bfq-light kline-qfq-light; then
  ETRADE_MARKET_DATE=20260819 own_market "$home/ex-date" "$ETRADE_MARKET_TIME"
  shoot kline-bfq-dark --appearance dark --capture kline-bfq
  shoot kline-qfq-dark --appearance dark --capture kline-qfq
  shoot kline-bfq-light --appearance light --capture kline-bfq
  shoot kline-qfq-light --appearance light --capture kline-qfq
fi

# The history of fills ("历史成交") and the funds flow ("资金流水") over two demo days, each in
# the toolbar's own range (the week up to today, for both). The demo
# broker plays the two days before today into books of their own (a transfer from the bank,
# buys and sells that fill, a buy that lapses with its day, a transfer back) and the servers
# start again on them, with the same key; every picture above keeps the opening books.
play_past_days() {
  mkdir -p "$1/trade-server" && chmod 700 "$1" "$1/trade-server"
  cp "$home/trade-server/trade-server.key" "$1/trade-server/"
  "$build/tools/trade-server/trade-server" --play-past-days 2 --key-file "$1/trade-server/trade-server.key"
}
if wanted history-fills-dark history-fills-light funds-flow-dark funds-flow-light; then
  # The days played are the ones before today: these servers trade on today's date.
  ETRADE_MARKET_DATE='' own_market "$home/history" "$ETRADE_MARKET_TIME" play_past_days
  shoot history-fills-dark --appearance dark --capture history-fills
  shoot history-fills-light --appearance light --capture history-fills
  shoot funds-flow-dark --appearance dark --capture funds-flow
  shoot funds-flow-light --appearance light --capture funds-flow
fi

if [ "${#failed[@]}" -gt 0 ]; then
  echo "${#failed[@]} pictures failed: ${failed[*]}" >&2
  exit 1
fi
