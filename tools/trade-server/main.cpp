// Runs the loopback trade server for the local demo until interrupted: a broker simulator
// with one demo account (key handshake, login, relogin, holder accounts, heartbeat, funds,
// positions, orders that fill against the demo market's book, cancels, order and fill lists
// and their histories, the funds flow, bank transfers, password changes; other calls get a
// failure message); "--holders N" gives the account N holder accounts more. Its books are
// kept in "<key file>.book" beside the key, so a restart keeps orders, fills and funds. Its key pair is kept in a file of its
// own, made on the first start, so the fingerprint it prints (for a site's "KeyPin"
// setting) stays the same across restarts. It prints one line per request: path, window
// and request index, and the text's length (never the text: request texts carry passwords).
// "--play-past-days N" does not serve: it plays N trading days before today into the demo
// account's books, which must not exist yet, and exits (for the screenshots' history pages).
#include "tradeserver/BrokerPastDays.h"
#include "tradeserver/BrokerSimulator.h"
#include "tradeserver/TradeServer.h"

#include "foundation/StandardPaths.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {
// Far from the ports that real trade servers use, so that a demo never reaches one.
constexpr std::uint16_t kDefaultPort = 17670;
// The holder list's count field is 16 bits wide.
constexpr long kMaxMoreHolders = 30000;
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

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
    std::filesystem::path keyFile =
        platform::StandardPaths::applicationSupport() / "etrade-loopback" / "trade-server.key";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--account") == 0 && i + 1 < argc) {
            const std::string value = argv[++i];
            const std::size_t colon = value.find(':');
            if (colon == std::string::npos || colon == 0) {
                std::fprintf(stderr, "trade-server: --account wants ID:PASSWORD\n");
                return 2;
            }
            account = value.substr(0, colon);
            password = value.substr(colon + 1);
        } else if (std::strcmp(argv[i], "--holders") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 0 || value > kMaxMoreHolders) {
                std::fprintf(stderr, "trade-server: --holders wants 0 to %ld\n", kMaxMoreHolders);
                return 2;
            }
            moreHolders = static_cast<std::size_t>(value);
        } else if (std::strcmp(argv[i], "--play-past-days") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 1 || value > tradeserver::BrokerPastDays::kMaxDays) {
                std::fprintf(stderr, "trade-server: --play-past-days wants 1 to %d\n",
                             tradeserver::BrokerPastDays::kMaxDays);
                return 2;
            }
            pastDays = static_cast<int>(value);
        } else if (std::strcmp(argv[i], "--key-file") == 0 && i + 1 < argc) {
            keyFile = argv[++i];
        } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 0 || value > 65535) {
                std::fprintf(stderr, "trade-server: bad port %s\n", argv[i]);
                return 2;
            }
            port = static_cast<std::uint16_t>(value);
        } else {
            std::fprintf(stderr,
                         "usage: trade-server [--port N] [--account ID:PASSWORD] [--holders N] [--key-file FILE]\n"
                         "       trade-server --play-past-days N [--account ID:PASSWORD] [--key-file FILE]\n");
            return 2;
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
