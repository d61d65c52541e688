// Runs the loopback quote server for the local demo until interrupted. By default it
// answers from a synthetic market; --date fixes its trade date, --time sets its clock to a
// time of that date, --silent leaves every request with an empty answer.
#include "quoteserver/MarketService.h"
#include "quoteserver/QuoteServer.h"

#include "loopbackio/ToolArguments.h"

#include "demomarket/TradingDays.h"

#include <csignal>
#include <memory>
#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>

namespace {
// Far from the ports that real quote servers use, so that a demo never reaches one.
constexpr std::uint16_t kDefaultPort = 17660;
// The one type the language lets a signal handler write portably; volatile makes the waiting loop
// read it afresh.
volatile std::sig_atomic_t g_stop = 0;
// Only sets the flag: stopping the server is not something a handler may do, so main does it once
// its wait ends.
void onSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    std::uint16_t port = kDefaultPort;
    // 0 stands for no --date. It goes to the market as it is, and the trading day note is then
    // left out.
    long tradeDate = 0;
    // Optional rather than 0 for "not given", because midnight is a time one can ask for.
    std::optional<int> startTime;
    bool silent = false;
    loopback::ToolArguments arguments("quote-server",
                                      "usage: quote-server [--port N] [--date yyyymmdd] [--time HH:MM] [--silent]\n"
                                      "  --port      the port to listen on (17660; 0 takes a free one)\n"
                                      "  --date      the market's trade date\n"
                                      "  --time      the market's clock starts at this time of the trade date\n"
                                      "              and runs on (by default it is the local clock)\n"
                                      "  --silent    answer every request with an empty answer\n"
                                      "  --help      this text\n",
                                      {{"--port", 1}, {"--date", 1}, {"--time", 1}, {"--silent", 0}});
    // A status from parse ends the program with it; none means that the arguments can be used.
    if (const std::optional<int> status = arguments.parse(argc, argv)) return *status;
    for (const loopback::ToolArguments::Given& g : arguments.given()) {
        if (g.name == "--port") {
            // The range makes the cast to 16 bits below lossless.
            const std::optional<long> value = loopback::ToolArguments::number(g.values[0], 0, 65535);
            if (!value) return arguments.refuse("bad port " + g.values[0]);
            port = static_cast<std::uint16_t>(*value);
        } else if (g.name == "--date") {
            const std::optional<long> value = loopback::ToolArguments::number(g.values[0], 19900101, 29991231);
            if (!value) return arguments.refuse("bad date " + g.values[0] + " (yyyymmdd)");
            // The range alone lets through dates such as 20240230, which has eight digits and lies
            // between the limits but names no day.
            if (!demomarket::isCalendarDate(static_cast<std::int32_t>(*value)))
                return arguments.refuse("bad date " + g.values[0] + " (no such day in the calendar)");
            tradeDate = *value;
        } else if (g.name == "--time") {
            startTime = quoteserver::MarketClock::secondsOfDay(g.values[0]);
            if (!startTime) return arguments.refuse("bad time " + g.values[0] + " (HH:MM or HH:MM:SS)");
        } else {
            // Only --silent is left of the four declared options. A new option needs its own
            // branch above, or it would silence the server.
            silent = true;
        }
    }
    // Set before the server starts, so that an interrupt during start-up is kept in g_stop instead
    // of killing the process.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    quoteserver::QuoteServer server;
    if (!silent) {
        auto market = std::make_shared<quoteserver::MarketData>(static_cast<std::int32_t>(tradeDate));
        // The date comes from the market, not from tradeDate, which is 0 when only --time was
        // given.
        quoteserver::MarketClock clock = startTime
            ? quoteserver::MarketClock::runningFrom({market->tradeDate(), *startTime})
            : quoteserver::MarketClock();
        // The service ends with this block, before the server starts, so what install leaves in
        // the server must not refer to it.
        quoteserver::MarketService service(market, std::move(clock));
        service.install(server);
    }
    try {
        // With --port 0 the port actually taken is known only now; it replaces the 0 so that the
        // line printed below names it.
        port = server.start(port);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quote-server: %s\n", e.what());
        return 1;
    }
    if (tradeDate > 0) {
        const std::string note = demomarket::tradingDayNote(static_cast<std::int32_t>(tradeDate));
        if (!note.empty()) std::printf("quote server: %s\n", note.c_str());
    }
    std::printf("quote server listening on 127.0.0.1:%u\n", port);
    // Output to a pipe is buffered in full, so without this a script waiting for the line would
    // not see it while the process sleeps.
    std::fflush(stdout);
    while (!g_stop) pause();
    server.stop();
    return 0;
}
