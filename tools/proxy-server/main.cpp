// Runs the loopback fake proxy until interrupted: --kind http|socks4|socks5|relay,
// --user and --password for the credentials it asks for, --port for where it listens (a
// free port by default). It prints its port, then the target of each connection it is
// asked for.
#include "proxyserver/ProxyServer.h"

#include "loopbackio/ToolArguments.h"

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    loopback::ToolArguments arguments(
        "proxy-server",
        "usage: proxy-server [--port N] [--kind http|socks4|socks5|relay] [--user USER --password PASSWORD]\n"
        "  --port      the port to listen on (0, the default, takes a free one)\n"
        "  --kind      the protocol it speaks (http by default)\n"
        "  --user      the user name it asks for (HTTP Basic, SOCKS5), with --password\n"
        "  --help      this text\n",
        {{"--port", 1}, {"--kind", 1}, {"--user", 1}, {"--password", 1}});
    if (const std::optional<int> status = arguments.parse(argc, argv)) return *status;
    ProxyServer::Options options;
    for (const loopback::ToolArguments::Given& g : arguments.given()) {
        const std::string& value = g.values[0];
        if (g.name == "--port") {
            const std::optional<long> port = loopback::ToolArguments::number(value, 0, 65535);
            if (!port) return arguments.refuse("bad port " + value);
            options.port = static_cast<std::uint16_t>(*port);
        } else if (g.name == "--kind") {
            if (value == "http")
                options.kind = ProxyServer::Kind::HttpConnect;
            else if (value == "socks4")
                options.kind = ProxyServer::Kind::Socks4;
            else if (value == "socks5")
                options.kind = ProxyServer::Kind::Socks5;
            else if (value == "relay")
                options.kind = ProxyServer::Kind::Relay;
            else
                return arguments.refuse("unknown --kind '" + value + "'");
        } else if (g.name == "--user") {
            options.user = value;
        } else {
            options.password = value;
        }
    }
    // Without a user name the proxy asks for no credentials: a password alone would be ignored.
    if (options.user.empty() && !options.password.empty()) return arguments.refuse("--password wants --user");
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
