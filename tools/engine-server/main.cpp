// Runs the loopback engine server for the local demo until interrupted: the cluster that the
// program's start-up session opens on. --root-key signs the server's key with a demo root
// key (its public part is the demo home's "syscfg/certs/QOR.pfx"); --make-root-key writes a
// new pair and ends.
#include "engineserver/EngineDemoHost.h"
#include "engineserver/EngineServer.h"

#include "loopbackio/ToolArguments.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace {
// Far from the ports that real engine servers use, so that a demo never reaches one.
constexpr std::uint16_t kDefaultPort = 17680;
// An object type that a signal handler may portably write; main's wait loop reads it.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

// Replaces the file's former content. A path that cannot be opened leaves the stream failed, so
// the write does nothing and the result is false.
bool writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

// Writes the private key as its whole fixed-size array but cuts the public key to publicLength,
// which the key maker fills in. If the private file fails, the public one is not tried. The result
// is the exit status.
int makeRootKey(const std::string& privatePath, const std::string& publicPath) {
    engineserver::EngineDemoHost::PublicKey publicKey{};
    engineserver::EngineDemoHost::PrivateKey privateKey{};
    int publicLength = 0;
    engineserver::EngineDemoHost::makeRootKey(&publicKey, &privateKey, &publicLength);
    if (!writeFile(privatePath, privateKey.data(), privateKey.size()) ||
        !writeFile(publicPath, publicKey.data(), static_cast<std::size_t>(publicLength))) {
        std::fprintf(stderr, "engine-server: cannot write the key files\n");
        return 1;
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    long port = kDefaultPort;
    std::string address = "127.0.0.1";
    std::optional<engineserver::EngineDemoHost::PrivateKey> rootKey;
    loopback::ToolArguments arguments("engine-server",
                                      "usage: engine-server [--port N] [--address IPV4] [--root-key FILE]\n"
                                      "       engine-server --make-root-key PRIVATE_FILE PUBLIC_FILE\n"
                                      "  --port           the port to listen on (17680; 0 takes a free one)\n"
                                      "  --address        the address it tells a client it sees it at (127.0.0.1)\n"
                                      "  --root-key       sign the server's key with this demo root key\n"
                                      "  --make-root-key  write a new root key pair and end\n"
                                      "  --help           this text\n",
                                      {{"--port", 1}, {"--address", 1}, {"--root-key", 1}, {"--make-root-key", 2}});
    if (const std::optional<int> status = arguments.parse(argc, argv)) return *status;
    for (const loopback::ToolArguments::Given& g : arguments.given()) {
        const std::string& value = g.values[0];
        if (g.name == "--port") {
            // The range check lets the port be narrowed to 16 bits further down without loss:
            // 65535 passes, 65536 is refused.
            const std::optional<long> n = loopback::ToolArguments::number(value, 0, 65535);
            if (!n) return arguments.refuse("bad port " + value);
            port = *n;
        } else if (g.name == "--address") {
            address = value;
        } else if (g.name == "--root-key") {
            rootKey = engineserver::EngineDemoHost::readPrivateKey(value);
            if (!rootKey) {
                std::fprintf(stderr, "engine-server: cannot read the root key %s\n", value.c_str());
                return 1;
            }
        } else {
            // The name left over is --make-root-key, declared with two values, hence g.values[1].
            // An option added to the table needs its own branch above, or it would land here.
            return makeRootKey(g.values[0], g.values[1]);
        }
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Held in an optional so that construction can fail inside the try and become an exit status,
    // while the server itself lives on to the end of main.
    std::optional<engineserver::EngineServer> server;
    try {
        server.emplace(11, static_cast<std::uint16_t>(port));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "engine-server: %s\n", e.what());
        return 1;
    }
    // Declared after the server it works on, so it is destroyed first.
    engineserver::EngineDemoHost host(*server, address, rootKey);
    host.setLog([](const std::string& line) {
        std::printf("%s\n", line.c_str());
        // Output to a pipe or file is block-buffered, so without the flush a program watching it
        // would see the lines late.
        std::fflush(stdout);
    });
    // Asks the server for the port, since with --port 0 the number is not known until it listens.
    std::printf("engine server listening on 127.0.0.1:%u\n", server->port());
    std::fflush(stdout);
    while (!g_stop) pause();
    // A signal leads here instead of killing the process, so the destructors of host and server
    // run.
    return 0;
}
