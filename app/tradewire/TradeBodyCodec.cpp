/*
 * Turns answer text into a packet body and back, and does the same for request text, which is
 * enciphered but not compressed. When writing, an answer is compressed first, then zero-padded to
 * whole cipher groups and enciphered; decodeAnswerText() undoes this in reverse, choosing the
 * steps by the answer's two flags. A raw length out of bounds gives nullopt, while a stream that
 * cannot be inflated gives an empty string, so callers can tell the two apart.
 */
#include "tradewire/TradeBodyCodec.h"

#include "tradewire/TradeCipher.h"
#include "tradewire/TradeExtendHead.h"
#include "tradewire/TradeGbText.h"
#include "tradewire/TradePacketKey.h"
#include "tradewire/TradeZlib.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace etrade {

using platform::Bytes;

void TradeBodyCodec::appendEncipheredText(Bytes& packet, std::string_view text, const TradePacketKey& key) {
    const std::size_t padded = roundUpToGroup(text.size());
    const std::size_t at = packet.size();
    // The resize may move the storage, so the place is kept as an index and the pointer is taken
    // afterwards. The zero padding also lets decipherRequestText() find the end of the text.
    packet.resize(at + padded, 0);
    std::copy(text.begin(), text.end(), packet.begin() + static_cast<std::ptrdiff_t>(at));
    encrypt3DesBuffer(key, packet.data() + at, padded);
}

std::string TradeBodyCodec::decipherRequestText(std::span<const std::uint8_t> body, const TradePacketKey& key) {
    Bytes buffer(body.begin(), body.end());
    // Rounds down, so bytes behind the last whole group are not deciphered. If no zero is found,
    // the whole buffer is the text.
    decrypt3DesBuffer(key, buffer.data(), buffer.size() / kTradeGroupSize * kTradeGroupSize);
    auto end = std::find(buffer.begin(), buffer.end(), std::uint8_t{0});
    return std::string(buffer.begin(), end);
}

namespace {

Bytes zlibCompress(std::span<const std::uint8_t> raw, bool gzip) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound gives room for the whole output, so one deflate call with Z_FINISH is enough;
    // anything but Z_STREAM_END is an error.
    Bytes out(deflateBound(&zs, static_cast<uLong>(raw.size())) + 32);
    zs.next_in = const_cast<Bytef*>(raw.data());
    zs.avail_in = static_cast<uInt>(raw.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

}  // namespace

TradeBodyCodec::Encoded TradeBodyCodec::encodeAnswerText(std::span<const std::uint8_t> gbText, Compression compression,
                                                         bool encrypt, const TradePacketKey& key) {
    Encoded e;
    e.rawLength = static_cast<std::int32_t>(gbText.size());
    if (compression == Compression::None) {
        e.body.assign(gbText.begin(), gbText.end());
    } else {
        e.body = zlibCompress(gbText, compression == Compression::Gzip);
        // Taken before the padding below, so it is the length of the compressed stream itself and
        // may be less than the size of the body.
        e.compressLength = static_cast<std::int32_t>(e.body.size());
    }
    if (encrypt) {
        e.body.resize(roundUpToGroup(e.body.size()), 0);
        encrypt3DesBuffer(key, e.body.data(), e.body.size());
    }
    return e;
}

std::optional<std::string> TradeBodyCodec::getDecrypt(std::span<const std::uint8_t> data, std::size_t offset,
                                                      const TradePacketKey& key, std::int32_t cutLength,
                                                      std::int32_t cleanLength) {
    const std::size_t n = offset < data.size() ? data.size() - offset : 0;
    const std::size_t rounded = roundUpToGroup(n);
    Bytes buffer(rounded + 1, 0);
    if (n > 0) std::copy(data.begin() + static_cast<std::ptrdiff_t>(offset), data.end(), buffer.begin());
    decrypt3DesBuffer(key, buffer.data(), rounded);
    // With a cutLength of 10 and 16 deciphered bytes, buffer[10] becomes 0 and ends the text ahead
    // of the padding. The extra byte in the buffer leaves a zero behind the text when nothing is
    // cut.
    if (cutLength > 0 && static_cast<std::size_t>(cutLength) < rounded) buffer[static_cast<std::size_t>(cutLength)] = 0;
    // Without a raw length the whole deciphered text is cleaned, not none of it.
    const std::size_t clean =
        cleanLength > 0 ? std::min<std::size_t>(static_cast<std::size_t>(cleanLength), rounded) : rounded;
    return TradeGbText::decodeCleaning(buffer, clean);
}

std::optional<std::string> TradeBodyCodec::getDepress(std::span<const std::uint8_t> data, std::size_t offset,
                                                      std::int32_t rawLength) {
    if (rawLength < 0 || rawLength > kMaxRawLength) return std::nullopt;
    const std::uint8_t* in = offset < data.size() ? data.data() + offset : nullptr;
    const std::size_t inLength = offset < data.size() ? data.size() - offset : 0;
    // The buffer follows what the stream really yields, not what the answer announces: the
    // length is counted first, so an answer that lies about it, or a stream that would
    // inflate past the bound, costs no more memory than its real text.
    std::size_t produced = 2 * static_cast<std::size_t>(rawLength) + 1024;
    bool truncated = false;
    if (inflatedLengthAuto(in, inLength, produced, &truncated) != 0) return std::string();
    // A text cut at the bound would pass for the whole answer.
    if (truncated) return std::nullopt;
    Bytes out(produced + 1, 0);
    if (inflateAuto(in, inLength, out.data(), produced) != 0) return std::string();
    out[produced] = 0;
    return TradeGbText::decodeCleaning(std::span<std::uint8_t>(out.data(), produced + 1), produced);
}

std::optional<std::string> TradeBodyCodec::decodeAnswerText(std::span<const std::uint8_t> packet,
                                                            std::int8_t compressed, std::int8_t encrypted,
                                                            std::int32_t rawLength, const TradePacketKey& key) {
    if (rawLength < 0 || rawLength > kMaxRawLength) return std::nullopt;
    const std::size_t head = TradeExtendHead::kSize;
    std::span<const std::uint8_t> body = packet.size() > head ? packet.subspan(head) : std::span<const std::uint8_t>();
    if (compressed == 1 && encrypted == 0) return getDepress(packet, head, rawLength);
    if (compressed == 1 && encrypted == 1) {
        // The deciphered stream may have padding behind it, which is not cut off here; a zlib or
        // gzip stream marks its own end.
        Bytes buffer(roundUpToGroup(body.size()), 0);
        std::copy(body.begin(), body.end(), buffer.begin());
        decrypt3DesBuffer(key, buffer.data(), buffer.size());
        return getDepress(buffer, 0, rawLength);
    }
    // The text is cut at rawLength only when compressed is 0; for other values that get here,
    // rawLength bounds the cleaning but cuts nothing.
    if (encrypted == 1) return getDecrypt(packet, head, key, compressed == 0 ? rawLength : 0, rawLength);
    if (auto text = TradeGbText::decode(body)) return text;
    // Reached when the plain decoding gives no text. The cleaning decoder works on a writable
    // buffer, so the body is copied, with a zero behind it.
    Bytes buffer(body.size() + 1, 0);
    std::copy(body.begin(), body.end(), buffer.begin());
    return TradeGbText::decodeCleaning(buffer, body.size());
}

}  // namespace etrade
