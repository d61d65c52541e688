/*
 * Registers on an EngineServer the answers a client needs to open a session. The constructor first
 * prepares the address and the server's key, then registers, because answerTouch may run as soon
 * as the touch command is known. The load and key exchange answers are fixed, while the touch
 * answer is built for each request and takes its key and signature from securityBlock. The touch
 * responder holds this, so the host must stay alive for as long as the server can receive a touch.
 */
#include "engineserver/EngineDemoHost.h"

#include "crypto/TPKI.h"
#include "zediv/InetTouchCodec.h"

#include <arpa/inet.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <utility>

namespace engineserver {

namespace {

constexpr unsigned kRsa = 0;
constexpr int kSmallestKey = 0;
constexpr std::uint8_t kSha1 = 7;
// A 16-bit little-endian length and the content: the blocks of the touch and key answers.
std::string lengthBlock(const std::string& content) {
    // Low byte first: 300 bytes give 2C 01. The length has 16 bits, so the content must not exceed
    // 65535 bytes.
    return std::string{static_cast<char>(content.size() & 0xFF), static_cast<char>((content.size() >> 8) & 0xFF)} +
        content;
}

std::string le32(std::uint32_t value) {
    std::string out(4, '\0');
    // Shifts out the lowest byte first, so 0x01020304 becomes 04 03 02 01 on a machine of either
    // byte order.
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

}  // namespace

EngineDemoHost::EngineDemoHost(EngineServer& server, const std::string& address,
                               const std::optional<PrivateKey>& rootKey)
    : server_(server), rootKey_(rootKey) {
    in_addr parsed{};
    // inet_pton writes the bytes in dotted order and they are copied as they are. An address that
    // does not parse leaves the field at 0.0.0.0.
    if (inet_pton(AF_INET, address.c_str(), &parsed) == 1) std::memcpy(address_.data(), &parsed, address_.size());
    // The private half ends with the constructor. The key exchange answer seals nothing with this
    // pair, so no later step needs it.
    PrivateKey serverPrivate{};
    TPKI::GenerateKeyPair(serverPublic_.data(), serverPrivate.data(), kRsa, kSmallestKey, 0, 0);
    serverPublicLength_ = TPKI::KeyBufferSize(kRsa, kSmallestKey, 1);

    // Maximum load 100, current load 1.
    Reply load;
    // The lengths are given because the literal contains zero bytes, where a plain C string would
    // end: one zero byte, then 100 and 1 as four bytes each, low byte first.
    load.body = std::string("\0\x64\0\0\0\x01\0\0\0", 9) + std::string(16, '\0');
    server_.script(kLoadCommand, load);
    server_.respond(qor::zediv::inettouch::kTouchCommand,
                    [this](const Request&, Reply* reply) { return answerTouch(reply); });
    Reply exchange;
    // An empty block inside a block: the body is 00, then 02 00 for the outer length, then 00 00
    // for the inner one.
    exchange.body = std::string(1, '\0') + lengthBlock(lengthBlock(std::string()));
    server_.script(qor::zediv::inettouch::kKeyExchangeCommand, exchange);
    server_.respond(kFileCommand, files_.responder());
}

bool EngineDemoHost::answerTouch(Reply* reply) const {
    // The address as an IPv4-mapped 16-byte field, then the rest of the 40-byte head with the
    // server's clock at offset 36.
    std::string body(12, '\0');
    body.append(reinterpret_cast<const char*>(address_.data()), address_.size());
    body += std::string(20, '\0');
    body += le32(static_cast<std::uint32_t>(std::time(nullptr)));
    reply->body = body + lengthBlock(securityBlock());
    // The server calls the responder with its mutex held, so a log function must not call back
    // into the server's locking methods. An unset function is skipped, since calling it would
    // throw.
    if (log_)
        log_(std::string("touch: a session opens") + (rootKey_ ? ", server key signed" : ", server key unsigned"));
    return true;
}

std::string EngineDemoHost::securityBlock() const {
    const std::string key(reinterpret_cast<const char*>(serverPublic_.data()),
                          static_cast<std::size_t>(serverPublicLength_));
    std::string signature;
    if (rootKey_) {
        std::uint8_t sign[512] = {};
        const int length =
            TPKI::PrivateSign(reinterpret_cast<const std::uint8_t*>(key.data()), static_cast<int>(key.size()), sign,
                              sizeof(sign), kRsa, rootKey_->data(), kSha1, true);
        // When signing yields no length the signature stays empty, and its block goes out as 00
        // 00, just as without a root key.
        if (length > 0) signature.assign(reinterpret_cast<const char*>(sign), static_cast<std::size_t>(length));
    }
    // Key type, size code, session cipher, and the hash settings the engine's tests use.
    return std::string("\x00\x00\x0a\x03\x01\x01\x02", 7) + lengthBlock(key) + lengthBlock(signature);
}

void EngineDemoHost::makeRootKey(PublicKey* publicKey, PrivateKey* privateKey, int* publicLength) {
    TPKI::GenerateKeyPair(publicKey->data(), privateKey->data(), kRsa, kSmallestKey, 0, 0);
    *publicLength = TPKI::KeyBufferSize(kRsa, kSmallestKey, 1);
}

std::optional<EngineDemoHost::PrivateKey> EngineDemoHost::readPrivateKey(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PrivateKey key{};
    // A shorter file is accepted and the rest of the record stays zero; an empty one is refused
    // like one that is too long.
    if (bytes.empty() || bytes.size() > key.size()) return std::nullopt;
    std::memcpy(key.data(), bytes.data(), bytes.size());
    return key;
}

}  // namespace engineserver
