// Runs the loopback trade server for the local demo until interrupted: a broker simulator
// with one demo account (key handshake, login, relogin, holder accounts, heartbeat, funds,
// positions, orders that fill against the demo market's book, cancels, order and fill lists
// and their histories, the funds flow, bank transfers, password changes; other calls get a
// failure message); "--holders N" gives the account N holder accounts more. Its books are
// kept in "<key file>.book" beside the key, so a restart keeps orders, fills and funds. Its key pair is kept in a file of its
// own, made on the first start, so the fingerprint it prints (for a site's "KeyPin"
// setting) stays the same across restarts. It prints one line per request: path, window
// and request index, and the text's length (never the text: request texts carry passwords).
// Its book follows the demo market's clock, the local one or, with "--time HH:MM", one set
// to that time of the trade date as the quote server's is, so that orders fill at the prices
// the quote pages show at the moment. "--clock-ahead SECONDS" sets the broker's own clock (its
// orders' and transfers' times) that far ahead of that one, or behind when negative, as a
// broker's whose clock is wrong. "--unnumbered-transfers" gives no transfer a 流水号, as a
// broker that numbers none. "--play-past-days N" does not serve: it plays N trading days before today into the demo
// account's books, which must not exist yet, and exits (for the screenshots' history pages).
#include "tradeserver/BrokerPastDays.h"
#include "tradeserver/BrokerSimulator.h"
#include "tradeserver/MarketTimeClock.h"
#include "tradeserver/TradeServer.h"

#include "loopbackio/ToolArguments.h"

#include "demomarket/MarketClock.h"
#include "demomarket/TradingDays.h"
#include "foundation/StandardPaths.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace {
// Far from the ports that real trade servers use, so that a demo never reaches one.
constexpr std::uint16_t kDefaultPort = 17670;
// The holder list's count field is 16 bits wide.
constexpr long kMaxMoreHolders = 30000;
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

// As far as the broker's clock may be set from ours: half a day either way.
constexpr long kMostAhead = 12 * 3600;

// Another clock moved by a fixed offset: a broker's clock that is not right.
class AheadClock final : public platform::SystemClock {
public:
    AheadClock(std::shared_ptr<const platform::SystemClock> base, std::chrono::seconds ahead)
        : base_(std::move(base)), ahead_(ahead) {}
    time_point now() const override { return base_->now() + ahead_; }

private:
    std::shared_ptr<const platform::SystemClock> base_;
    std::chrono::seconds ahead_;
};

// The demo account; "--account ID:PASSWORD" replaces it.
tradeserver::BrokerAccount demoAccount(const std::string& id, const std::string& password) {
    tradeserver::BrokerAccount a;
    a.account = id;
    a.password = password;
    a.fundAccount = id;
    a.name = "演示客户";
    a.branch = "1";
    a.holders = {{"A000000001", "演示客户", 1, id, "00001", 0, ""}, {"0000000001", "演示客户", 0, id, "00002", 0, ""}};
    a.cash = 100000;
    a.positions = {{"600000", "A000000001", 1000, 28.00}, {"000001", "0000000001", 500, 4.80}};
    a.banks = {{"0102", "演示银行", "6222000000000001", 50000}};
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint16_t port = kDefaultPort;
    std::string account = "10000001";
    std::string password = "135790";
    std::size_t moreHolders = 0;
    int pastDays = 0;
    std::optional<int> startTime;
    std::optional<std::int32_t> tradeDate;
    long clockAhead = 0;
    bool unnumberedTransfers = false;
    std::filesystem::path keyFile =
        platform::StandardPaths::applicationSupport() / "etrade-loopback" / "trade-server.key";
    loopback::ToolArguments arguments(
        "trade-server",
        "usage: trade-server [--port N] [--account ID:PASSWORD] [--holders N] [--key-file FILE] [--date yyyymmdd]\n"
        "                    [--time HH:MM] [--clock-ahead SECONDS] [--unnumbered-transfers]\n"
        "       trade-server --play-past-days N [--account ID:PASSWORD] [--key-file FILE]\n"
        "  --port            the port to listen on (17670; 0 takes a free one)\n"
        "  --account         the demo account's number and password (10000001:135790)\n"
        "  --holders         N holder accounts more for the demo account\n"
        "  --key-file        the server's key pair; its books are kept beside it\n"
        "  --date            the market's trade date, as the quote server's --date (by default\n"
        "                    today's, or the Friday before on a weekend)\n"
        "  --time            the market's clock starts at this time of the trade date and runs\n"
        "                    on, as the quote server's --time (by default the local clock)\n"
        "  --clock-ahead     the broker's own clock (its orders' times) this many seconds ahead\n"
        "                    of the market's, behind when negative (-43200 to 43200; 0)\n"
        "  --unnumbered-transfers  answer and list transfers without their 流水号, as a broker\n"
        "                    that numbers none\n"
        "  --play-past-days  play N trading days before today into fresh books, then end\n"
        "  --help            this text\n",
        {{"--port", 1},
         {"--account", 1},
         {"--holders", 1},
         {"--key-file", 1},
         {"--play-past-days", 1},
         {"--date", 1},
         {"--time", 1},
         {"--clock-ahead", 1},
         {"--unnumbered-transfers", 0}});
    if (const std::optional<int> status = arguments.parse(argc, argv)) return *status;
    for (const loopback::ToolArguments::Given& g : arguments.given()) {
        if (g.name == "--unnumbered-transfers") {
            unnumberedTransfers = true;
            continue;
        }
        const std::string& value = g.values[0];
        if (g.name == "--account") {
            const std::size_t colon = value.find(':');
            if (colon == std::string::npos || colon == 0) return arguments.refuse("--account wants ID:PASSWORD");
            account = value.substr(0, colon);
            password = value.substr(colon + 1);
        } else if (g.name == "--holders") {
            const std::optional<long> n = loopback::ToolArguments::number(value, 0, kMaxMoreHolders);
            if (!n) return arguments.refuse("--holders wants 0 to " + std::to_string(kMaxMoreHolders));
            moreHolders = static_cast<std::size_t>(*n);
        } else if (g.name == "--play-past-days") {
            const std::optional<long> n =
                loopback::ToolArguments::number(value, 1, tradeserver::BrokerPastDays::kMaxDays);
            if (!n)
                return arguments.refuse("--play-past-days wants 1 to " +
                                        std::to_string(tradeserver::BrokerPastDays::kMaxDays));
            pastDays = static_cast<int>(*n);
        } else if (g.name == "--key-file") {
            keyFile = value;
        } else if (g.name == "--date") {
            const std::optional<long> n = loopback::ToolArguments::number(value, 19900101, 29991231);
            if (!n) return arguments.refuse("bad date " + value + " (yyyymmdd)");
            if (!demomarket::isCalendarDate(static_cast<std::int32_t>(*n)))
                return arguments.refuse("bad date " + value + " (no such day in the calendar)");
            tradeDate = static_cast<std::int32_t>(*n);
        } else if (g.name == "--clock-ahead") {
            // Digits, after a minus sign for a clock behind.
            const bool behind = !value.empty() && value.front() == '-';
            const std::optional<long> n =
                loopback::ToolArguments::number(behind ? value.substr(1) : value, 0, kMostAhead);
            if (!n) return arguments.refuse("--clock-ahead wants -43200 to 43200 seconds");
            clockAhead = behind ? -*n : *n;
        } else if (g.name == "--time") {
            startTime = demomarket::MarketClock::secondsOfDay(value);
            if (!startTime) return arguments.refuse("bad time " + value + " (HH:MM or HH:MM:SS)");
        } else {
            const std::optional<long> n = loopback::ToolArguments::number(value, 0, 65535);
            if (!n) return arguments.refuse("bad port " + value);
            port = static_cast<std::uint16_t>(*n);
        }
    }
    // The books beside the key, so that a restart keeps orders, fills and funds.
    const std::filesystem::path bookFile = std::filesystem::path(keyFile).replace_extension(".book");
    tradeserver::BrokerAccount demo = demoAccount(account, password);
    demo.addNumberedHolders(moreHolders);
    if (pastDays > 0) {
        std::string error;
        if (!tradeserver::BrokerPastDays::play(bookFile, demo, pastDays, *platform::RealSystemClock::instance(),
                                               error)) {
            std::fprintf(stderr, "trade-server: %s\n", error.c_str());
            return 1;
        }
        std::printf("%d past day(s) of demo account %s played into %s\n", pastDays, account.c_str(), bookFile.c_str());
        return 0;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    tradeserver::TradeServer server;
    std::unique_ptr<tradeserver::BrokerSimulator> broker;
    try {
        broker = std::make_unique<tradeserver::BrokerSimulator>(keyFile);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trade-server: %s\n", e.what());
        return 1;
    }
    demomarket::MarketClock local;
    std::optional<demomarket::MarketClock> market;
    std::shared_ptr<const platform::SystemClock> brokerClock;
    if (startTime || tradeDate) {
        // A date of its own runs from the hour the clock shows unless --time names another.
        const demomarket::MarketClock::Reading here = local.now();
        market = demomarket::MarketClock::runningFrom(
            {demomarket::lastTradingDay(tradeDate.value_or(here.date)), startTime.value_or(here.secondsOfDay)});
        // Orders are stamped by the market's day and hour too, not by the hour the demo runs.
        brokerClock = std::make_shared<tradeserver::MarketTimeClock>(*market);
    }
    if (clockAhead != 0) {
        if (!brokerClock) brokerClock = platform::RealSystemClock::instance();
        brokerClock = std::make_shared<AheadClock>(brokerClock, std::chrono::seconds(clockAhead));
        std::printf("broker clock %+ld s from the market's\n", clockAhead);
    }
    if (brokerClock) broker->setClock(brokerClock);
    broker->numberTransfers(!unnumberedTransfers);
    broker->followMarket(market ? *market : std::move(local));
    broker->keepBooks(bookFile);
    broker->addAccount(std::move(demo));
    broker->serve(server);
    server.setRequestObserver([](const etrade::TradeRequest& request) {
        std::printf("%s %d:%d text %zu bytes\n", request.path().c_str(), request.winIndex(), request.reqIndex(),
                    request.text.size());
        std::fflush(stdout);
    });
    try {
        port = server.start(port);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trade-server: %s\n", e.what());
        return 1;
    }
    if (tradeDate) {
        const std::string note = demomarket::tradingDayNote(*tradeDate);
        if (!note.empty()) std::printf("trade server: %s\n", note.c_str());
    }
    std::printf("trade server listening on 127.0.0.1:%u\n", port);
    std::printf("server key fingerprint (KeyPin): %s\n", broker->keyFingerprint().c_str());
    std::printf("server key kept in %s\n", keyFile.c_str());
    std::printf("books kept in %s\n", bookFile.c_str());
    std::printf("demo account %s\n", account.c_str());
    std::fflush(stdout);
    while (!g_stop) pause();
    server.stop();
    return 0;
}
