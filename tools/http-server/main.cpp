// Runs the loopback fake HTTP server until interrupted, answering every path with a small
// page; it listens on a free port and prints it.
#include "httpserver/HttpServer.h"

#include "loopbackio/ToolArguments.h"

#include <csignal>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    loopback::ToolArguments arguments("http-server",
                                      "usage: http-server\n"
                                      "  serves a small page for every path on a free port, which it prints\n"
                                      "  --help      this text\n",
                                      {});
    if (const std::optional<int> status = arguments.parse(argc, argv)) return *status;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    HttpServer server;
    HttpServer::Response page;
    page.headers.push_back("Content-Type: text/plain");
    page.body = "http-server is up\n";
    server.route("*", page);
    std::printf("http-server listening on 127.0.0.1:%u\n", server.port());
    std::fflush(stdout);
    while (!g_stop) pause();
    return 0;
}
