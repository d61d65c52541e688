/*
 * Lays out request bodies and reads answer bodies for the quote codecs. A codec reads the caller's
 * dictionary through QuoteArgs, writes the values at fixed offsets with QuoteBody and takes the
 * buffer. On the way back, AnswerBody finds the raw bytes and QuoteAnswer reads them, either one
 * value at a time or through a table of QuoteField entries. Absent arguments read as 0 or an empty
 * text, so builders need no presence checks of their own.
 */
#include "bridge/quote/QuoteBody.h"

#include "bridge/util/BridgeText.h"

#include "foundation/TextCodec.h"

#include <algorithm>
#include <cstring>

namespace bridge::quote {

// The wider writers go through this bounds check byte by byte, so a number that crosses the end
// keeps its low bytes: a u32 at offset 44 of a 46-byte body writes two of its four.
void QuoteBody::u8(std::size_t offset, std::uint8_t value) {
    if (offset < bytes_.size()) bytes_[offset] = value;
}

void QuoteBody::u16(std::size_t offset, std::uint16_t value) {
    // Shifting gives low byte first on any host; 4646 (0x1226) is stored as 26 12.
    for (int i = 0; i < 2; ++i) u8(offset + i, static_cast<std::uint8_t>(value >> (8 * i)));
}

void QuoteBody::u32(std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) u8(offset + i, static_cast<std::uint8_t>(value >> (8 * i)));
}

void QuoteBody::f32(std::size_t offset, float value) {
    std::uint32_t raw = 0;
    // Copies the bit pattern; a cast to an integer would convert the number instead.
    std::memcpy(&raw, &value, sizeof raw);
    u32(offset, raw);
}

void QuoteBody::text(std::size_t offset, std::size_t width, std::string_view bytes) {
    // This must come before the subtraction below, which is unsigned and would wrap for an offset
    // past the end.
    if (offset >= bytes_.size()) return;
    const std::size_t n = std::min({width, bytes.size(), bytes_.size() - offset});
    std::memcpy(bytes_.data() + offset, bytes.data(), n);
}

// Bits count from the lowest bit of the first mask byte: bit 10 with a mask at 4 sets 0x04 in byte
// 5. The OR keeps bits set earlier. The bit number must not be negative.
void QuoteBody::setBit(std::size_t maskOffset, int bit) {
    const std::size_t at = maskOffset + static_cast<std::size_t>(bit / 8);
    if (at < bytes_.size()) bytes_[at] |= static_cast<std::uint8_t>(1u << (bit % 8));
}

std::int64_t QuoteArgs::integerOf(const Value* value) {
    if (!value) return 0;
    if (const std::string* t = value->text()) return BridgeText::leadingInteger(*t);
    return value->toInt64();
}

double QuoteArgs::realOf(const Value* value) {
    if (!value) return 0;
    if (const double* d = value->real()) return *d;
    if (const std::string* t = value->text()) {
        char* end = nullptr;
        const double parsed = std::strtod(t->c_str(), &end);
        // When nothing was parsed, end stays at the start: "abc" gives 0, while "12.5x" gives
        // 12.5.
        return end == t->c_str() ? 0.0 : parsed;
    }
    return static_cast<double>(value->toInt64());
}

std::string QuoteArgs::textOf(const Value* value) { return value ? value->description() : std::string(); }

std::int64_t QuoteArgs::integer(std::string_view key) const { return integerOf(request_.find(key)); }
double QuoteArgs::real(std::string_view key) const { return realOf(request_.find(key)); }
std::string QuoteArgs::text(std::string_view key) const { return textOf(request_.find(key)); }

const Value::Array* QuoteArgs::array(std::string_view key) const {
    const Value* value = request_.find(key);
    return value ? value->array() : nullptr;
}

std::string QuoteAnswer::text(std::uint64_t offset, std::size_t width) const {
    const auto field = reader_.sub(offset, width);
    if (field.empty()) return {};
    // Converted straight from the answer's bytes up to the first zero, into the one text
    // handed out.
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(field.data(), 0, field.size()));
    const std::string_view bytes(reinterpret_cast<const char*>(field.data()),
                                 nul ? static_cast<std::size_t>(nul - field.data()) : field.size());
    std::string out;
    // A failed conversion drops the whole text, including whatever was already written to out.
    if (!platform::TextCodec::toUtf8Into(bytes, platform::Charset::Gb18030, out)) return {};
    return out;
}

std::string QuoteAnswer::utf8(std::uint64_t offset, std::size_t width) const {
    const auto field = reader_.sub(offset, width);
    if (field.empty()) return {};
    std::string raw = platform::FixedField::read(field);
    // Validity is judged on the whole field, so a text cut inside a multi-byte character reads as
    // empty.
    return platform::TextCodec::isValidUtf8(raw) ? raw : std::string();
}

std::size_t QuoteAnswer::whole(std::size_t first, std::size_t size, std::int64_t count) const {
    if (count <= 0) return 0;
    // Clamped before narrowing, because a count above INT32_MAX could turn negative in the cast.
    const auto capped = static_cast<std::int32_t>(std::min<std::int64_t>(count, INT32_MAX));
    return reader_.wholeRecords(first, size, capped);
}

Value ReadField(const QuoteAnswer& answer, std::uint64_t at, QuoteField::Type type) {
    return VisitField(answer, at, type, [](auto n) { return Value(n); });
}

void ReadFields(const QuoteAnswer& answer, std::uint64_t base, std::span<const QuoteField> fields, ValueMap& out) {
    // Table offsets are relative to base: a field at 4 in a record at 57 is read from 61.
    for (const QuoteField& field : fields) out.set(field.key, ReadField(answer, base + field.offset, field.type));
}

// The span points into the answer's own storage, so the answer must outlive it.
std::span<const std::uint8_t> AnswerBody(const Value& answer) {
    const Value* data = answer.find("KEY_DATA");
    if (!data) return {};
    if (const Value::Bytes* bytes = data->bytes()) return {bytes->data(), bytes->size()};
    if (const std::string* text = data->text()) {
        return {reinterpret_cast<const std::uint8_t*>(text->data()), text->size()};
    }
    return {};
}

}  // namespace bridge::quote
