#pragma once
// Shared pieces of the quote pairs' wire forms: a request body laid out at fixed offsets in
// a zero-filled buffer, and the reads of an answer body that never pass its end.
//
// Request fields are little-endian and packed; a field the caller leaves out stays zero.
// Answer texts are GB18030 in fixed-width fields and end at their first zero byte.

#include "bridge/Value.h"

#include "foundation/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace bridge::quote {

class QuoteBody {
public:
    explicit QuoteBody(std::size_t size) : bytes_(size, 0) {}

    // Writes past the end are dropped: a layout never grows its buffer.
    void u8(std::size_t offset, std::uint8_t value);
    void u16(std::size_t offset, std::uint16_t value);
    void u32(std::size_t offset, std::uint32_t value);
    void f32(std::size_t offset, float value);
    // The text's bytes, cut to the field's width; the rest stays zero.
    void text(std::size_t offset, std::size_t width, std::string_view bytes);
    void setBit(std::size_t maskOffset, int bit);

    Value::Bytes take() { return std::move(bytes_); }
    const Value::Bytes& bytes() const { return bytes_; }

private:
    Value::Bytes bytes_;
};

// Values of the caller's request dictionary, read the way the pairs read them.
class QuoteArgs {
public:
    explicit QuoteArgs(const Value& request) : request_(request) {}

    // The number as an integer (a text counts by its leading digits); 0 when absent.
    std::int64_t integer(std::string_view key) const;
    double real(std::string_view key) const;
    // A text value, or a number in its written form; "" when absent.
    std::string text(std::string_view key) const;
    const Value::Array* array(std::string_view key) const;
    const Value& request() const { return request_; }

    static std::int64_t integerOf(const Value* value);
    static double realOf(const Value* value);
    static std::string textOf(const Value* value);

private:
    const Value& request_;
};

// Reads of an answer body.
class QuoteAnswer {
public:
    explicit QuoteAnswer(std::span<const std::uint8_t> body) : reader_(body) {}

    std::size_t size() const { return reader_.size(); }
    bool fits(std::uint64_t offset, std::uint64_t length) const { return reader_.fits(offset, length); }
    template <typename T>
    T at(std::uint64_t offset) const {
        return reader_.at<T>(offset);
    }
    // The GB18030 text of a fixed field as UTF-8; "" when the field lies outside the body or
    // does not convert.
    std::string text(std::uint64_t offset, std::size_t width) const;
    // The same for UTF-8 fields.
    std::string utf8(std::uint64_t offset, std::size_t width) const;
    // How many records of `size` bytes from `first` lie wholly inside the body, at most `count`.
    std::size_t whole(std::size_t first, std::size_t size, std::int64_t count) const;

private:
    platform::ByteReader reader_;
};

// One numeric field of a fixed record: its key, offset in the record and type.
struct QuoteField {
    enum class Type { I32, F32, U8, I8, I16, U16 };
    const char* key;
    std::uint32_t offset;
    Type type;
};

// Calls `use` with the number at `at` as the answer values carry it: an int, or a double for
// a float field.
template <class Use>
decltype(auto) VisitField(const QuoteAnswer& answer, std::uint64_t at, QuoteField::Type type, Use&& use) {
    switch (type) {
    case QuoteField::Type::I32: return use(static_cast<int>(answer.at<std::int32_t>(at)));
    case QuoteField::Type::F32: return use(static_cast<double>(answer.at<float>(at)));
    case QuoteField::Type::U8: return use(static_cast<int>(answer.at<std::uint8_t>(at)));
    case QuoteField::Type::I8: return use(static_cast<int>(answer.at<std::int8_t>(at)));
    case QuoteField::Type::I16: return use(static_cast<int>(answer.at<std::int16_t>(at)));
    case QuoteField::Type::U16: return use(static_cast<int>(answer.at<std::uint16_t>(at)));
    }
    return use(0);
}

// The fields of the record at `base`, read into `out` in table order.
void ReadFields(const QuoteAnswer& answer, std::uint64_t base, std::span<const QuoteField> fields, ValueMap& out);
Value ReadField(const QuoteAnswer& answer, std::uint64_t at, QuoteField::Type type);

// The body of an answer dictionary's "KEY_DATA" (text or bytes); empty when there is none.
std::span<const std::uint8_t> AnswerBody(const Value& answer);

}  // namespace bridge::quote
