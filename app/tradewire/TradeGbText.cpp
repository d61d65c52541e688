/*
 * Turns GB18030 bytes into UTF-8. The cleaning path changes the caller's buffer, and only after a
 * first decoding has failed.
 */
#include "tradewire/TradeGbText.h"

#include "foundation/TextCodec.h"

#include <algorithm>
#include <string_view>

namespace etrade {

bool TradeGbText::cleanHalfCharacter(std::uint8_t* buffer, std::size_t length) {
    if (buffer == nullptr) return true;
    std::size_t i = 0;
    while (i < length) {
        const std::uint8_t b = buffer[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        // A lead byte at the very end has no trail byte to test, so it falls through and is
        // zeroed.
        if (i + 1 < length && b >= 0x81 && b <= 0xFE) {
            const std::uint8_t t = buffer[i + 1];
            if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE)) {
                i += 2;
                continue;
            }
        }
        // Only this byte is zeroed; the next one is judged afresh. As decodeZ stops at a zero, C4
        // E3 BA becomes C4 E3 00 and the second attempt decodes just the first pair.
        buffer[i] = 0;
        ++i;
    }
    return true;
}

std::optional<std::string> TradeGbText::decode(std::span<const std::uint8_t> bytes) {
    platform::TextResult r = platform::TextCodec::toUtf8(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), platform::Charset::Gb18030);
    if (!r.ok) return std::nullopt;
    return std::move(r.text);
}

std::optional<std::string> TradeGbText::decodeZ(std::span<const std::uint8_t> bytes) {
    auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return decode(bytes.first(static_cast<std::size_t>(end - bytes.begin())));
}

std::optional<std::string> TradeGbText::decodeCleaning(std::span<std::uint8_t> buffer, std::size_t cleanLength) {
    if (auto text = decodeZ(buffer)) return text;
    cleanHalfCharacter(buffer.data(), std::min(cleanLength, buffer.size()));
    return decodeZ(buffer);
}

}  // namespace etrade
