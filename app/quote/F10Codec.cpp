/*
 * Builds the requests for a security's F10 sections and decodes their answers. The title list
 * comes first: each decoded title carries the file path, offset and length that a text request
 * takes to fetch one section. Both requests begin with the same head of function, market and code.
 * Text answers are converted from GB18030 to UTF-8 and have their table borders simplified, and
 * the counts and lengths in the answers are limited to the bytes that arrived. No state is kept
 * between calls.
 */
#include "quote/F10Codec.h"

#include "quote/RequestCodes.h"

#include "foundation/TextCodec.h"

#include <algorithm>

namespace etrade {

namespace {

using platform::ByteReader;

// The search text must not be empty, or the position would never advance and the loop would not
// end. Inserted text is not searched again.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
        out.append(text, at, hit - at);
        out.append(to);
    }
    out.append(text, at, std::string::npos);
    text = std::move(out);
}

Bytes codeHead(std::uint16_t func, std::string_view code, std::int32_t setcode) {
    Bytes b;
    platform::ByteWriter w(b);
    w.u16le(func);
    w.u16le(static_cast<std::uint16_t>(setcode));
    w.bytes(code);
    return b;
}

}  // namespace

Bytes F10Codec::titlesRequest(std::string_view code, std::int32_t setcode) {
    Bytes b = codeHead(hqfunc::kF10Sections, code, setcode);
    platform::ByteWriter w(b);
    w.u16le(0);
    w.u16le(0);
    return b;
}

Bytes F10Codec::textRequest(std::string_view code, std::int32_t setcode, std::int32_t which, std::string_view path,
                            std::int32_t nOffset, std::int32_t nLength) {
    Bytes b = codeHead(hqfunc::kF10Text, code, setcode);
    platform::ByteWriter w(b);
    w.u16le(static_cast<std::uint16_t>(which));
    // The slot's position is taken from the current size, because the code before it is written at
    // its own length.
    const std::size_t slot = b.size();
    b.resize(slot + kPathSlot, 0);
    wire::writeSlot(b, slot, path, kPathMax);
    w.u32le(static_cast<std::uint32_t>(nOffset));
    w.u32le(static_cast<std::uint32_t>(nLength));
    w.u16le(static_cast<std::uint16_t>(which));
    w.u16le(static_cast<std::uint16_t>(which));
    return b;
}

// Appends to the list without clearing it, so entries the caller already holds stay in front.
void F10Codec::decodeTitles(std::span<const std::uint8_t> body, std::vector<F10Title_Unit>& titles) {
    const ByteReader r(body);
    const auto count = r.at<std::int16_t>(0);
    // The size test also protects the subtraction below, which is unsigned and would wrap for a
    // body under two bytes.
    if (count <= 0 || body.size() < 2) return;
    // The division drops an incomplete last record: a count of 5 with bytes for three and a half
    // records yields 3 titles.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), (body.size() - 2) / kTitleRecordSize);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t q = 2 + i * kTitleRecordSize;
        F10Title_Unit t;
        t.sTitle = wire::gbText(r.sub(q, 64));
        t.sFilePath = wire::gbText(r.sub(q + 64, 80));
        t.nOffset = r.at<std::int32_t>(q + 144);
        t.nLength = r.at<std::int32_t>(q + 148);
        titles.push_back(std::move(t));
    }
}

// Zeroes, in place, the bytes that do not form a two-byte character. A valid pair is skipped as a
// whole; a lead byte with a wrong or missing second byte is cleared alone, and the next byte is
// examined afresh. So B0 A1 B0 keeps its pair and loses the last byte. The result is true in every
// case.
bool F10Codec::cleanHalfCharacter(std::uint8_t* buffer, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) {
        const std::uint8_t c = buffer[i];
        if (c < 0x80) continue;
        const bool lead = c >= 0x81 && c <= 0xFE;
        if (lead && i + 1 < len) {
            const std::uint8_t d = buffer[i + 1];
            if ((d >= 0x40 && d <= 0x7E) || (d >= 0x80 && d <= 0xFE)) {
                ++i;
                continue;
            }
        }
        buffer[i] = 0;
    }
    return true;
}

// Corners and crossings become plain horizontal lines and vertical bars become three spaces, so
// columns stay apart without the frame.
void F10Codec::flattenBoxDrawing(std::string& text) {
    static constexpr std::string_view kJoints[] = {"┼", "┬", "├", "┤", "┐", "┌", "└", "┴", "┘"};
    for (std::string_view joint : kJoints) replaceAll(text, joint, "─");
    replaceAll(text, "｜", "   ");
    replaceAll(text, "│", "   ");
}

std::string F10Codec::decodeText(std::span<const std::uint8_t> body) {
    const ByteReader r(body);
    const auto length = r.at<std::int16_t>(10);
    if (length <= 0 || body.size() <= 12) return std::string();
    // The text starts at byte 12, and a stated length beyond the body is cut to what is there.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), body.size() - 12);
    std::string bytes(reinterpret_cast<const char*>(body.data() + 12), n);

    platform::TextResult decoded = platform::TextCodec::toUtf8(bytes, platform::Charset::Gb18030);
    std::string text;
    if (decoded.ok) {
        text = std::move(decoded.text);
    } else {
        Bytes buffer(bytes.begin(), bytes.end());
        buffer.push_back(0);
        // The added terminator is left out of the length, so it is not examined as the second byte
        // of a character.
        cleanHalfCharacter(buffer.data(), buffer.size() - 1);
        // The view ends at the first zero, so the text is cut at the first damaged character, not
        // merely patched. Five bytes made of two whole characters and a lone lead byte keep the
        // two characters. If even this part fails to convert, the result is empty.
        const std::string_view cut(reinterpret_cast<const char*>(buffer.data()));
        platform::TextResult repaired = platform::TextCodec::toUtf8(cut, platform::Charset::Gb18030);
        if (!repaired.ok) return std::string();
        text = std::move(repaired.text);
    }
    if (!text.empty()) flattenBoxDrawing(text);
    return text;
}

}  // namespace etrade
