#pragma once
// Texts and blocks of the engine's RPC and push bodies, read from a ByteReader: a text is
// NUL-terminated, a block is a 16-bit little-endian length followed by that many bytes. A
// text without its terminator or a block longer than the rest fails like any short read:
// nothing is returned and the reader's ok() is cleared.

#include "foundation/Bytes.h"

#include <optional>
#include <span>
#include <string_view>

namespace qor::zediv {

// The text without its terminator, viewing the reader's bytes; the position moves past the
// terminator.
std::optional<std::string_view> ReadWireText(platform::ByteReader& reader);
// The block's bytes, viewing the reader's bytes.
std::optional<std::span<const uint8_t>> ReadWireBlock(platform::ByteReader& reader);
// A text followed by its terminator.
void WriteWireText(platform::ByteWriter& writer, std::string_view text);

}  // namespace qor::zediv
