/*
 * Reads terminated texts and length-prefixed blocks without copying them, and writes such texts.
 * The results are views, so the bytes under the reader must outlive them. Once a read has failed,
 * ok() stays false and later calls return nothing.
 */
#include "zediv/WireText.h"

#include <algorithm>

namespace qor::zediv {

namespace {

// Any read past the end clears ok() for good.
void FailReader(platform::ByteReader& reader) { reader.take(reader.remaining() + 1); }

}  // namespace

std::optional<std::string_view> ReadWireText(platform::ByteReader& reader) {
  if (!reader.ok()) return std::nullopt;
  const std::span<const uint8_t> rest = reader.sub(reader.position(), reader.remaining());
  const auto it = std::find(rest.begin(), rest.end(), uint8_t{0});
  if (it == rest.end()) {
    FailReader(reader);
    return std::nullopt;
  }
  const auto nLength = static_cast<size_t>(it - rest.begin());
  // The terminator is taken too: for "abc" the position moves by 4 while the returned view has 3
  // characters.
  const std::span<const uint8_t> text = reader.take(nLength + 1);
  return std::string_view(reinterpret_cast<const char*>(text.data()), nLength);
}

std::optional<std::span<const uint8_t>> ReadWireBlock(platform::ByteReader& reader) {
  if (!reader.ok()) return std::nullopt;
  const uint16_t nLength = reader.u16le();
  if (!reader.ok()) return std::nullopt;
  const std::span<const uint8_t> block = reader.take(nLength);
  if (!reader.ok()) return std::nullopt;
  return block;
}

void WriteWireText(platform::ByteWriter& writer, std::string_view text) {
  writer.bytes(text);
  writer.u8(0);
}

}  // namespace qor::zediv
