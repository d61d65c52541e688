#pragma once
// The texts inside trade packets. A request text is padded with zero bytes to whole
// 24-byte groups and enciphered; it ends at its first zero byte. An answer text is GB18030,
// optionally compressed (zlib or gzip) and then enciphered, as the flags of the answer head
// say; its uncompressed length travels in the "Raw-Length" line of the HTTP head.

#include "foundation/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace etrade {

class TradePacketKey;

class TradeBodyCodec {
public:
    // Largest raw length an answer may announce; it bounds the inflated text, so a larger
    // (or negative) one is refused rather than used.
    static constexpr std::int32_t kMaxRawLength = 64 * 1024 * 1024;

    enum class Compression { None, Zlib, Gzip };

    // --- requests ---

    // Pads `text` to whole groups, enciphers it and appends exactly the padded length.
    static void appendEncipheredText(platform::Bytes& packet, std::string_view text, const TradePacketKey& key);
    // The text of an enciphered request body (whole groups only), up to its first zero byte.
    static std::string decipherRequestText(std::span<const std::uint8_t> body, const TradePacketKey& key);

    // --- answers, as the server writes them ---

    struct Encoded {
        platform::Bytes body;
        std::int32_t rawLength = 0;  // GB18030 bytes before compression
        std::int32_t compressLength = 0;  // bytes after compression (0 without)
    };
    static Encoded encodeAnswerText(std::span<const std::uint8_t> gbText, Compression compression, bool encrypt,
                                    const TradePacketKey& key);

    // --- answers, as the client reads them ---

    // Deciphers the bytes from `offset` (rounded up to whole groups), cuts the text at
    // `cutLength` when that lies inside it, and decodes up to the first zero byte; when the
    // text does not decode, the first `cleanLength` bytes are cleaned of half characters
    // (all deciphered bytes when it is 0 or less) and it is decoded once more.
    static std::optional<std::string> getDecrypt(std::span<const std::uint8_t> data, std::size_t offset,
                                                 const TradePacketKey& key, std::int32_t cutLength,
                                                 std::int32_t cleanLength);
    // Inflates the bytes from `offset`, up to twice the raw length plus 1,024 bytes, and
    // decodes them; the buffer is as large as what they yield. An empty text when they do
    // not inflate; nothing when the raw length is out of range, the inflated text does not
    // fit (it would be cut) or it does not decode.
    static std::optional<std::string> getDepress(std::span<const std::uint8_t> data, std::size_t offset,
                                                 std::int32_t rawLength);
    // The text of a whole answer packet (20-byte head included) by its head flags; nothing
    // when it cannot be decoded.
    static std::optional<std::string> decodeAnswerText(std::span<const std::uint8_t> packet, std::int8_t compressed,
                                                       std::int8_t encrypted, std::int32_t rawLength,
                                                       const TradePacketKey& key);
};

}  // namespace etrade
