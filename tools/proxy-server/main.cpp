// Runs the loopback fake proxy until interrupted: --kind http|socks4|socks5|relay,
// --user and --password for the credentials it asks for. It listens on a free port, prints
// it, then prints the target of each connection it is asked for.
#include "proxyserver/ProxyServer.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    ProxyServer::Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string value = argv[i + 1];
        if (std::strcmp(argv[i], "--kind") == 0) {
            if (value == "socks4")
                options.kind = ProxyServer::Kind::Socks4;
            else if (value == "socks5")
                options.kind = ProxyServer::Kind::Socks5;
            else if (value == "relay")
                options.kind = ProxyServer::Kind::Relay;
            else
                options.kind = ProxyServer::Kind::HttpConnect;
        } else if (std::strcmp(argv[i], "--user") == 0) {
            options.user = value;
        } else if (std::strcmp(argv[i], "--password") == 0) {
            options.password = value;
        } else {
            std::fprintf(stderr, "usage: proxy-server [--kind http|socks4|socks5|relay] [--user U --password P]\n");
            return 2;
        }
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    ProxyServer server(options);
    std::printf("proxy-server listening on 127.0.0.1:%u\n", server.port());
    std::fflush(stdout);
    // Each connection's target is logged as it comes, so a run shows what went through.
    std::size_t logged = 0;
    while (!g_stop) {
        const std::vector<std::string> targets = server.targets();
        for (; logged < targets.size(); ++logged)
            std::printf("connection %zu to %s\n", logged + 1, targets[logged].c_str());
        std::fflush(stdout);
        usleep(100 * 1000);
    }
    return 0;
}
