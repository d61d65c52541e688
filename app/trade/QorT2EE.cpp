/*
 * Does the client's half of the session-key exchange. GetSecrityKey checks the server's public
 * record, makes a fresh key pair and returns the client's public record sealed for the server;
 * GetDeskey later opens the server's reply with the private record kept from that call. The order
 * is therefore fixed, and havePair_ guards it. Both methods set failure_ to the reason of the
 * coming steps in advance, so that each early return already carries it.
 */
#include "trade/QorT2EE.h"

#include "tradewire/TradeKeyText.h"

#include "clib/ClibTextCodec.h"
#include "crypto/RsaSmall.h"
#include "crypto/TPKI.h"

#include <algorithm>
#include <vector>

namespace etrade {

namespace {

constexpr int kBuffer = static_cast<int>(TradeKeyText::kBufferSize);

// A type-0 public record names a modulus the key operations accept.
bool plausibleRecord(const std::uint8_t* record) {
    const std::uint32_t bits = RsaRecordBits(record);
    return bits >= static_cast<std::uint32_t>(kRsaSmallMinBits) && bits <= static_cast<std::uint32_t>(kRsaSmallMaxBits);
}

}  // namespace

QorT2EE::~QorT2EE() { platform::secureWipe(clientPrivate_.data(), clientPrivate_.size()); }

std::optional<std::string> QorT2EE::GetSecrityKey(std::int32_t type, std::string_view serverKey, std::string_view pin) {
    failure_ = Failure::Malformed;
    const auto record = TradeKeyText::decode(serverKey);
    // The size must match exactly, because the record is copied into a fixed array and
    // plausibleRecord reads from it.
    if (!record || record->size() != serverPublic_.size() || !plausibleRecord(record->data())) return std::nullopt;
    // Compared before anything is stored or generated, so a key that misses the pin gets no reply
    // and leaves the object's records unchanged.
    if (!TradeKeyText::matchesPin(pin, *record)) {
        failure_ = Failure::NotPinned;
        return std::nullopt;
    }
    std::copy(record->begin(), record->end(), serverPublic_.begin());

    failure_ = Failure::KeyFailed;
    // The size number asks for a key size; the library keeps to the sizes type 0 has.
    platform::secureWipe(clientPrivate_.data(), clientPrivate_.size());
    // The result goes into havePair_ at once: after a failed generation GetDeskey refuses instead
    // of using the wiped private record.
    havePair_ = TPKI::GenerateKeyPairForBits(clientPublic_.data(), clientPrivate_.data(), kKeyType, type, 0) == 0;
    if (!havePair_) return std::nullopt;

    std::vector<char> base64(kBuffer, 0);
    const int n =
        clibBase64Encode(clientPublic_.data(), static_cast<int>(clientPublic_.size()), base64.data(), kBuffer);
    if (n <= 0) return std::nullopt;
    // Enciphering works in place: n bytes go in, m come out of the same buffer, which therefore
    // has the full capacity and not just n bytes.
    std::vector<std::uint8_t> sealed(kBuffer, 0);
    std::copy_n(base64.begin(), n, sealed.begin());
    const int m = TPKI::PublicEncrypt(kKeyType, sealed.data(), n, kBuffer, serverPublic_.data());
    if (m <= 0) return std::nullopt;
    auto reply = TradeKeyText::encode(std::span(sealed).first(static_cast<std::size_t>(m)));
    if (reply) failure_ = Failure::None;
    return reply;
}

std::optional<platform::Secret<std::string>> QorT2EE::GetDeskey(std::string_view text) {
    failure_ = Failure::KeyFailed;
    if (!havePair_) return std::nullopt;
    const auto sealed = TradeKeyText::decode(text);
    // Strictly less than the buffer size, so the ciphertext fits with at least one zero byte
    // behind it.
    if (!sealed || sealed->empty() || sealed->size() >= TradeKeyText::kBufferSize) return std::nullopt;
    std::vector<std::uint8_t> buffer(kBuffer, 0);
    std::copy(sealed->begin(), sealed->end(), buffer.begin());
    const int n =
        TPKI::PrivateDecrypt(kKeyType, buffer.data(), static_cast<int>(sealed->size()), kBuffer, clientPrivate_.data());
    std::optional<platform::Secret<std::string>> key;
    if (n > 0) {
        const auto clear = std::span(buffer).first(static_cast<std::size_t>(n));
        // The key text ends at the first zero byte: 24 clear bytes with a zero at offset 16 give a
        // 16-character key. A zero at offset 0 gives no key, and the failure stays KeyFailed.
        const auto end = std::find(clear.begin(), clear.end(), std::uint8_t{0});
        const auto length = static_cast<std::size_t>(end - clear.begin());
        if (length > 0) key.emplace(std::string_view(reinterpret_cast<const char*>(buffer.data()), length));
    }
    // Runs whether or not a key came out, and only after the key was taken from the buffer, which
    // it clears.
    platform::secureWipe(buffer.data(), buffer.size());
    if (key) failure_ = Failure::None;
    return key;
}

}  // namespace etrade
