#pragma once
// The key arithmetic of the session-key handshake. The server's key touch answer names a
// key size and carries its type-0 public-key record; the client makes a key pair of its
// own, enciphers the Base64 text of its public record under the server's key and sends
// that back; the server answers with the session key enciphered under the client's public
// key. Texts travel as TradeKeyText (Base64, then URL coding, in 1,024-byte buffers).
//
// Each object keeps the records of its own last handshake, so a handshake always
// deciphers with the pair it generated; the private record and every clear session key
// buffer are wiped. Main thread only.

#include "foundation/Secret.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace etrade {

class QorT2EE {
public:
    static constexpr unsigned kKeyType = 0;
    static constexpr std::size_t kPublicRecordSize = 260;
    static constexpr std::size_t kPrivateRecordSize = 708;

    enum class Failure {
        None,
        Malformed,  // the server's key text is not a key record
        NotPinned,  // the server's key is not the one the site's setting names
        KeyFailed,  // a key step failed (generation, enciphering, deciphering, a buffer)
    };

    QorT2EE() = default;
    ~QorT2EE();
    QorT2EE(const QorT2EE&) = delete;
    QorT2EE& operator=(const QorT2EE&) = delete;

    // The reply text for the key shake, from the touch answer's size number and server key
    // text. `pin`, when not empty, is the fingerprint the server's key must have. Nothing,
    // with the reason in lastFailure(), when a step fails.
    std::optional<std::string> GetSecrityKey(std::int32_t type, std::string_view serverKey, std::string_view pin = {});
    // The session key text out of the shake answer's key text; nothing when it does not
    // decipher under this object's last key pair.
    std::optional<platform::Secret<std::string>> GetDeskey(std::string_view text);

    Failure lastFailure() const { return failure_; }
    const std::array<std::uint8_t, kPublicRecordSize>& serverKeyRecord() const { return serverPublic_; }
    const std::array<std::uint8_t, kPublicRecordSize>& clientKeyRecord() const { return clientPublic_; }

private:
    std::array<std::uint8_t, kPublicRecordSize> serverPublic_{};
    std::array<std::uint8_t, kPublicRecordSize> clientPublic_{};
    std::array<std::uint8_t, kPrivateRecordSize> clientPrivate_{};
    bool havePair_ = false;
    Failure failure_ = Failure::None;
};

}  // namespace etrade
