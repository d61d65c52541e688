#pragma once
// Little helpers shared by the quote request encoders and answer decoders: fixed-width text
// slots cut to their width and the number texts the book arrays hold. Answers are read with
// platform::ByteReader's offset reads (fields past the end read as 0); plain integers are
// written with platform::ByteWriter.

#include "records/Bytes.h"
#include "records/HqResultData.h"
#include "foundation/Bytes.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace etrade {

// Price decimals of a code's security category (0 when no rule covers it).
using PriceDecimals = std::function<std::int32_t(std::string_view code, std::int32_t setcode)>;

namespace wire {

inline constexpr std::size_t kAnswerHead = 16;

// The body of an answer: what follows the 16-byte head; empty without one.
std::span<const std::uint8_t> answerBody(const HqResultData& result);

// The text's bytes cut to `width` on a UTF-8 character boundary, then zeros up to `width`.
void putSlot(Bytes& out, std::string_view text, std::size_t width);
// Writes the slot at `offset` of an already sized buffer.
void writeSlot(Bytes& out, std::size_t offset, std::string_view text, std::size_t width);

// A fixed-width field up to its first zero byte: GB18030 as UTF-8 (the part before the
// first byte that does not convert), or UTF-8 as it stands (empty when not valid).
std::string gbText(std::span<const std::uint8_t> field);
std::string utf8Text(std::span<const std::uint8_t> field);
// The same into `out`, reusing its storage.
void gbText(std::span<const std::uint8_t> field, std::string& out);
void utf8Text(std::span<const std::uint8_t> field, std::string& out);

// "%f" of a price.
std::string priceText(float value);
// A price with the given decimals ("%.Nf"); decimals outside 0..10 come from a lying
// answer and are kept to that range so a text never grows without bound.
std::string priceText(float value, std::int32_t decimals);
std::string intText(std::int32_t value);
// The same into `out`, reusing its storage.
void priceText(float value, std::int32_t decimals, std::string& out);
void intText(std::int32_t value, std::string& out);

}  // namespace wire
}  // namespace etrade
