// Runs the loopback trade server for the local demo until interrupted. It answers every
// request with a failure message for now (the broker simulator grows on this server) and
// prints one line per request: path, window and request index, and the text's length
// (never the text: request texts carry passwords).
#include "tradeserver/TradeAnswers.h"
#include "tradeserver/TradeServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
// Far from the ports that real trade servers use, so that a demo never reaches one.
constexpr std::uint16_t kDefaultPort = 17670;
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}
}  // namespace

int main(int argc, char** argv) {
    std::uint16_t port = kDefaultPort;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 0 || value > 65535) {
                std::fprintf(stderr, "trade-server: bad port %s\n", argv[i]);
                return 2;
            }
            port = static_cast<std::uint16_t>(value);
        } else {
            std::fprintf(stderr, "usage: trade-server [--port N]\n");
            return 2;
        }
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    tradeserver::TradeServer server;
    server.setDefaultHandler(
        tradeserver::answerText(tradeserver::TradeAnswers::message("1", "-1", "演示交易服务器暂不支持此功能")));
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
    std::fflush(stdout);
    while (!g_stop) pause();
    server.stop();
    return 0;
}
