// Extended head, zlib wrappers, half-character cleaning and the answer text codec.
#include "tradewire/TradeBodyCodec.h"
#include "tradewire/TradeCipher.h"
#include "tradewire/TradeExtendHead.h"
#include "tradewire/TradeGbText.h"
#include "tradewire/TradePacketKey.h"
#include "tradewire/TradeZlib.h"

#include "foundation/TextCodec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace etrade {
namespace {

using platform::Bytes;

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The expected texts in this source are UTF-8, while the codec works on GB18030 bytes; a failed
// conversion is reported here and not as a puzzling mismatch later.
Bytes gb(std::string_view utf8) {
    auto r = platform::TextCodec::fromUtf8(utf8, platform::Charset::Gb18030);
    EXPECT_TRUE(r.ok);
    return bytesOf(r.text);
}

// The sign and size of windowBits choose the wrapping: 15 gives a zlib header, 31 (15 + 16) a gzip
// header, and -15 raw deflate with neither header nor checksum.
Bytes compressWith(const Bytes& raw, int windowBits) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the worst case for one call, so a single deflate with Z_FINISH reaches
    // the end of the stream and no loop is needed.
    Bytes out(deflateBound(&zs, raw.size()) + 64);
    zs.next_in = const_cast<Bytef*>(raw.data());
    zs.avail_in = static_cast<uInt>(raw.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

TEST(TradeExtendHead, TransactionKeyAndHeadBytes) {
    // The request index fills the low 16 bits and the window index the bits above: 3 * 65536 + 1 =
    // 0x00030001.
    EXPECT_EQ(TradeExtendHead::makedword(1, 3), 0x00030001u);
    // A window index with the top bit set widens with its sign.
    EXPECT_EQ(TradeExtendHead::makedword(2, -1), 0xFFFFFFFFFFFF0002ull);
    // A negative request index stays in the low 16 bits.
    EXPECT_EQ(TradeExtendHead::makedword(-1, 0), 0x0000FFFFull);

    Bytes p;
    TradeExtendHead::appendRequestHead(p, 0x0102030405060708ull, TradeExtendHead::makedword(1, 3));
    // Twenty bytes: five leading ones, the transaction key at 5-8 and the session at 9-16, both
    // with the lowest byte first, then the closing bar, CR and LF. This length is the offset 20 at
    // which the body tests start reading.
    const Bytes expected = {0x00, 0x01, 0x01, 0x01, 0x00, 0x01, 0x00, 0x03, 0x00, 0x08,
                            0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, '|',  '\r', '\n'};
    EXPECT_EQ(p, expected);

    auto f = TradeExtendHead::read(p);
    EXPECT_EQ(f.transkey, 0x00030001u);
    EXPECT_EQ(TradeExtendHead::requestIndex(f.transkey), 1);
    EXPECT_EQ(TradeExtendHead::windowIndex(f.transkey), 3);
    EXPECT_EQ(f.sessionID, 0x0102030405060708ull);
    EXPECT_TRUE(f.hasSession);
}

TEST(TradeExtendHead, ShortPacketsReadAsZero) {
    // Seven bytes reach into the transaction key, which needs bytes 5 to 8. The flags before it
    // are still read, but the half-present key gives 0 instead of a value made of two bytes.
    const Bytes shortOne = {0, 1, 1, 1, 0, 9, 9};
    auto f = TradeExtendHead::read(shortOne);
    EXPECT_EQ(f.compressed, 1);
    EXPECT_EQ(f.encrypted, 1);
    EXPECT_EQ(f.transkey, 0u);
    EXPECT_FALSE(f.hasSession);
    EXPECT_EQ(TradeExtendHead::read({}).encrypted, 0);
}

TEST(TradeZlib, InflateAutoTakesZlibAndGzipButNotRaw) {
    const Bytes raw = bytesOf(std::string(500, 'x') + "tail");
    // inflateAuto passes 15 + 32 to zlib, which detects either of these two headers.
    for (int bits : {15, 31}) {
        Bytes z = compressWith(raw, bits);
        Bytes out(2000);
        std::size_t n = out.size();
        // Starts as true, so the check for false also proves that the call wrote to it.
        bool truncated = true;
        ASSERT_EQ(inflateAuto(z.data(), z.size(), out.data(), n, &truncated), 0) << bits;
        out.resize(n);
        EXPECT_EQ(out, raw);
        EXPECT_FALSE(truncated);
    }
    Bytes rawDeflate = compressWith(raw, -15);
    Bytes out(2000);
    std::size_t n = out.size();
    // Header detection finds neither a zlib nor a gzip header, so inflate reports an error. The
    // same bytes pass below, where inflateRaw expects no header.
    EXPECT_EQ(inflateAuto(rawDeflate.data(), rawDeflate.size(), out.data(), n), -1);
    n = out.size();
    ASSERT_EQ(inflateRaw(rawDeflate.data(), rawDeflate.size(), out.data(), n), 0);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)), raw);
}

TEST(TradeZlib, InflateCutsAtCapacityAndSaysSo) {
    const Bytes raw = bytesOf(std::string(3000, 'y'));
    Bytes z = compressWith(raw, 15);
    // The stream yields 3000 bytes, so the loop in inflateWith stops when 100 are produced and the
    // end has not been seen; that pair of conditions sets truncated.
    Bytes out(100);
    std::size_t n = out.size();
    bool truncated = false;
    ASSERT_EQ(inflateAuto(z.data(), z.size(), out.data(), n, &truncated), 0);
    EXPECT_EQ(n, 100u);
    EXPECT_TRUE(truncated);
    // Input that ends before the stream does is no failure.
    n = out.size();
    // The flag is still true from the call above and must be reset. It stands for output that ran
    // full, so input that merely stops early leaves it false.
    EXPECT_EQ(inflateAuto(z.data(), 5, out.data(), n, &truncated), 0);
    EXPECT_FALSE(truncated);
}

TEST(TradeZlib, DeflateRaw) {
    const Bytes raw = bytesOf(std::string(4000, 'a') + "end");
    // 4003 bytes fit into 200 because the run of equal letters compresses to very little.
    Bytes out(200);
    std::size_t n = out.size();
    ASSERT_EQ(deflateRaw(raw.data(), raw.size(), out.data(), n), 0);
    Bytes back(5000);
    std::size_t m = back.size();
    // n now holds the compressed length, not the capacity of 200, so exactly the written bytes are
    // inflated.
    ASSERT_EQ(inflateRaw(out.data(), n, back.data(), m), 0);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(m)), raw);

    n = out.size();
    // Empty or null input is turned down before a stream is set up, so the output and n stay
    // untouched.
    EXPECT_EQ(deflateRaw(raw.data(), 0, out.data(), n), -1);
    EXPECT_EQ(deflateRaw(nullptr, 5, out.data(), n), -1);
}

TEST(TradeGbText, CleanHalfCharacterTable) {
    struct Case {
        Bytes in;
        Bytes out;
    };
    // A lead byte with a valid trail byte is kept and passed over as a pair. Otherwise the byte is
    // zeroed and the walk goes on with the next one: in 81 30 81 30 both 81 bytes fall, while 30
    // stays as a plain character. The length never changes.
    const Case cases[] = {
        {{'A', 'B', 0xB0, 0xA1}, {'A', 'B', 0xB0, 0xA1}},  // a whole pair is kept
        {{'A', 'B', 0xB0}, {'A', 'B', 0x00}},  // lead byte at the end
        {{0x81, 0x30, 0x81, 0x30}, {0x00, 0x30, 0x00, 0x30}},  // four-byte form is cut
        {{0x80, 'A'}, {0x00, 'A'}},  // 0x80 never leads
        {{0xFF, 0xA1}, {0x00, 0x00}},  // no lead, then a lone byte
        {{0x81, 0x7F}, {0x00, 0x7F}},  // 0x7F is no trail
        {{0x81, 0x40, 0xC8, 0xFE}, {0x81, 0x40, 0xC8, 0xFE}},
    };
    for (const auto& c : cases) {
        Bytes b = c.in;
        // The result is true in every case, whether bytes were zeroed or not, so it does not tell
        // if the text was altered.
        EXPECT_TRUE(TradeGbText::cleanHalfCharacter(b.data(), b.size()));
        EXPECT_EQ(b, c.out);
    }
    // Only the first n bytes are walked.
    Bytes partial = {0xB0, 0xB0, 0xB0};
    // With n = 1 the second byte is out of sight, so the first counts as a lead byte without its
    // trail.
    TradeGbText::cleanHalfCharacter(partial.data(), 1);
    EXPECT_EQ(partial, (Bytes{0x00, 0xB0, 0xB0}));
}

TEST(TradeBodyCodec, RequestTextsArePaddedToWholeGroups) {
    TradePacketKey key = TradePacketKey::makeKeyFromString("k");
    // Lengths go up to the next multiple of 24. A text that already fills its groups, or is empty,
    // gets no extra one.
    for (auto [len, padded] : {std::pair{0, 0}, {24, 24}, {25, 48}, {47, 48}}) {
        Bytes packet;
        TradeExtendHead::appendRequestHead(packet, 0, 1);
        const std::string text(static_cast<std::size_t>(len), 'F');
        TradeBodyCodec::appendEncipheredText(packet, text, key);
        EXPECT_EQ(packet.size(), 20u + static_cast<std::size_t>(padded));
        // The padding must not come back with the text. The span starts behind the 20-byte head,
        // since this function takes the body alone.
        EXPECT_EQ(TradeBodyCodec::decipherRequestText(std::span(packet).subspan(20), key), text);
    }
}

struct AnswerCase {
    const char* name;
    TradeBodyCodec::Compression compression;
    bool encrypt;
};

TEST(TradeBodyCodec, AnswerTextsRoundTripInEveryForm) {
    TradePacketKey key = TradePacketKey::makeKeyFromString("session");
    // The Chinese characters make the conversion to and from GB18030 part of the round trip; plain
    // ASCII would pass without it.
    const std::string text = "0|3|\r\nA120|证券代码|0|B121|名称|1|\r\n600000|浦发银行|\r\n";
    const AnswerCase cases[] = {
        {"plain", TradeBodyCodec::Compression::None, false},
        {"enciphered", TradeBodyCodec::Compression::None, true},
        {"zlib", TradeBodyCodec::Compression::Zlib, false},
        {"gzip", TradeBodyCodec::Compression::Gzip, false},
        {"zlib enciphered", TradeBodyCodec::Compression::Zlib, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto enc = TradeBodyCodec::encodeAnswerText(gb(text), c.compression, c.encrypt, key);
        Bytes packet;
        // Zlib and gzip share one flag in the head, so the decoder has to tell them apart by the
        // data.
        const bool compressed = c.compression != TradeBodyCodec::Compression::None;
        TradeExtendHead::appendAnswerHead(packet, 5, 0x00020007, compressed, c.encrypt);
        packet.insert(packet.end(), enc.body.begin(), enc.body.end());
        auto out = TradeBodyCodec::decodeAnswerText(packet, compressed, c.encrypt, enc.rawLength, key);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(*out, text);
    }
}

TEST(TradeBodyCodec, RawLengthCutsOnlyUncompressedEncipheredTexts) {
    TradePacketKey key = TradePacketKey::makeKeyFromString("session");
    auto enc =
        TradeBodyCodec::encodeAnswerText(bytesOf("0|0|abcdefghij|"), TradeBodyCodec::Compression::None, true, key);
    // The flags reach decodeAnswerText as arguments, so a head of zero bytes is enough here.
    Bytes packet(20, 0);
    packet.insert(packet.end(), enc.body.begin(), enc.body.end());
    // The 15 characters are padded to 24 before enciphering; the raw length of 6 then leaves the
    // first six. With the compression flag at 2 the text is neither inflated nor cut, and a raw
    // length of 0 means that there is none to cut by.
    EXPECT_EQ(TradeBodyCodec::decodeAnswerText(packet, 0, 1, 6, key), "0|0|ab");
    EXPECT_EQ(TradeBodyCodec::decodeAnswerText(packet, 2, 1, 6, key), "0|0|abcdefghij|");
    EXPECT_EQ(TradeBodyCodec::decodeAnswerText(packet, 0, 1, 0, key), "0|0|abcdefghij|");
}

TEST(TradeBodyCodec, CleaningWithoutRawLengthCleansTheWholeText) {
    // A text cut inside a character, with no Raw-Length: the retry must clean what was
    // deciphered, not zero bytes.
    TradePacketKey key = TradePacketKey::makeKeyFromString("s");
    Bytes gbText = gb("1|-1|密码错误");
    // Drops the second byte of the last character. Its lone lead byte must vanish in the decoded
    // text, while the characters before it survive.
    gbText.pop_back();
    auto enc = TradeBodyCodec::encodeAnswerText(gbText, TradeBodyCodec::Compression::None, true, key);
    Bytes packet(20, 0);
    packet.insert(packet.end(), enc.body.begin(), enc.body.end());
    EXPECT_EQ(TradeBodyCodec::decodeAnswerText(packet, 0, 1, 0, key), "1|-1|密码错");
    // Plain texts are cleaned as well.
    Bytes plain(20, 0);
    plain.insert(plain.end(), gbText.begin(), gbText.end());
    EXPECT_EQ(TradeBodyCodec::decodeAnswerText(plain, 0, 0, 0, key), "1|-1|密码错");
}

TEST(TradeBodyCodec, DepressFailuresAndRefusals) {
    const Bytes raw = bytesOf(std::string(5000, 'z'));
    Bytes gz = compressWith(raw, 31);
    Bytes rawDeflate = compressWith(raw, -15);
    Bytes packet(20, 0);
    packet.insert(packet.end(), gz.begin(), gz.end());
    // The buffer limit for R = 5000 is 2 * 5000 + 1024 = 11024 bytes, ample for the text.
    EXPECT_EQ(TradeBodyCodec::getDepress(packet, 20, 5000), std::string(5000, 'z'));
    // Raw deflate does not inflate: the empty text.
    Bytes rawPacket(20, 0);
    rawPacket.insert(rawPacket.end(), rawDeflate.begin(), rawDeflate.end());
    // Two outcomes must stay apart: data that does not inflate gives an empty text, while a
    // refused request gives no value at all.
    EXPECT_EQ(TradeBodyCodec::getDepress(rawPacket, 20, 5000), "");
    // More than 2R + 1024 bytes would be cut: refused instead.
    EXPECT_EQ(TradeBodyCodec::getDepress(packet, 20, 1000), std::nullopt);
    // A negative or absurd raw length never sizes a buffer.
    EXPECT_EQ(TradeBodyCodec::getDepress(packet, 20, -1), std::nullopt);
    EXPECT_EQ(TradeBodyCodec::getDepress(packet, 20, TradeBodyCodec::kMaxRawLength + 1), std::nullopt);
    TradePacketKey key;
    // The raw length is checked for plain texts too, although nothing is inflated. The default key
    // does no harm, as neither call deciphers.
    EXPECT_EQ(TradeBodyCodec::decodeAnswerText(packet, 0, 0, -5, key), std::nullopt);
    EXPECT_EQ(TradeBodyCodec::decodeAnswerText(packet, 1, 0, 2147483647, key), std::nullopt);
}

}  // namespace
}  // namespace etrade
