#pragma once
// Scripts an EngineServer as the cluster that a client's sessions open on: the load answer,
// the touch answer reporting the address the server sees the client at, the key exchange
// and a file store for the remote-file jobs. With a root key the touch answer's server key
// is signed by it, so a client that holds the root's public part can verify the server;
// without one the signature is absent and only a client that does not verify accepts it.
//
// The key exchange seals no session key: the engine takes that answer and goes on with the
// ciphers it already has, which the server opens.

#include "engineserver/EngineServer.h"
#include "engineserver/RemoteFileStore.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace engineserver {

class EngineDemoHost {
public:
    // Key records as the engine's public-key facade lays them out (RSA, the smallest size).
    using PublicKey = std::array<std::uint8_t, 1024>;
    using PrivateKey = std::array<std::uint8_t, 3072>;
    static constexpr int kLoadCommand = 9900;
    static constexpr int kFileCommand = 9803;

    // `address` is the IPv4 address the touch answer reports (dotted).
    EngineDemoHost(EngineServer& server, const std::string& address, const std::optional<PrivateKey>& rootKey);

    RemoteFileStore& files() { return files_; }
    // Told one line per session opened (from the server's threads).
    void setLog(std::function<void(const std::string& line)> log) { log_ = std::move(log); }

    // A fresh root key pair; the public part in the length the key store reads from a file.
    static void makeRootKey(PublicKey* publicKey, PrivateKey* privateKey, int* publicLength);
    // The raw record of a key file; none when the file is missing or too long.
    static std::optional<PrivateKey> readPrivateKey(const std::string& path);

private:
    bool answerTouch(Reply* reply) const;
    std::string securityBlock() const;

    EngineServer& server_;
    std::array<std::uint8_t, 4> address_{};
    std::optional<PrivateKey> rootKey_;
    PublicKey serverPublic_{};
    int serverPublicLength_ = 0;
    RemoteFileStore files_;
    std::function<void(const std::string& line)> log_;
};

}  // namespace engineserver
