#pragma once
// Text conversion between the program's UTF-8 and the GBK/GB18030 bytes of the wire and
// of stored answers, and fixed-width NUL-padded byte fields.
//
// Conversions never guess: invalid or incomplete input gives a result with ok == false and
// the offset of the first bad byte; `text` then holds only what converted before it and
// must not be shown as if it were the whole.
//
// The portable core converts its own GBK texts with different rules (clib/ClibCodePage.h:
// bad input becomes '?' or U+FFFD and the conversion goes on), which its callers rely on.
// This layer cannot call the core (the core sits above the platform), and the answer
// decoders need to know where a field stops converting rather than a repaired text, so the
// two rule sets stay apart on purpose.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace platform {

enum class Charset { Gb18030, Gbk };

struct TextResult {
    std::string text;  // converted text (UTF-8 or charset bytes, by direction)
    bool ok = false;
    size_t errorOffset = 0;  // input offset of the first byte that did not convert
    explicit operator bool() const { return ok; }
};

class TextCodec {
public:
    // Charset bytes -> UTF-8.
    static TextResult toUtf8(std::string_view bytes, Charset from = Charset::Gb18030);
    // The same into `out`, reusing its storage (decoders that fill rows again and again);
    // false on invalid input, `out` then holding what converted before it.
    static bool toUtf8Into(std::string_view bytes, Charset from, std::string& out);
    // UTF-8 -> charset bytes. Characters GBK cannot hold are errors (GB18030 holds all).
    static TextResult fromUtf8(std::string_view utf8, Charset to = Charset::Gb18030);

    // Sets `out` to `text`. Decoders refreshing rows in place mostly write a text of the
    // length the row already holds; short ones are then copied without a library call.
    static void assign(std::string& out, std::string_view text) {
        const std::size_t n = text.size();
        if (out.size() != n || n > 16) {
            out.assign(text);
            return;
        }
        char* d = out.data();
        const char* p = text.data();
        if (n >= 8) {
            std::memcpy(d, p, 8);
            std::memcpy(d + n - 8, p + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(d, p, 4);
            std::memcpy(d + n - 4, p + n - 4, 4);
        } else {
            for (std::size_t i = 0; i < n; ++i) d[i] = p[i];
        }
    }

    static bool isValidUtf8(std::string_view text);
    // The longest prefix of at most maxBytes that ends on a character boundary of `bytes`
    // in the given encoding (for UTF-8 use truncateUtf8).
    static size_t boundaryPrefix(std::string_view bytes, size_t maxBytes, Charset charset);
    static size_t utf8BoundaryPrefix(std::string_view utf8, size_t maxBytes);
};

// Fixed-width byte fields padded with NULs, as in C structures on the wire.
class FixedField {
public:
    // The bytes of the field up to the first NUL, never past `field`.
    static std::string read(std::span<const uint8_t> field);
    // Reads the field and converts it to UTF-8.
    static TextResult readText(std::span<const uint8_t> field, Charset charset = Charset::Gb18030);

    // Writes `bytes` (already in `charset`) into `field`, truncated so that no multi-byte
    // character is split, and NUL-pads the rest. With `terminate` the last byte is always
    // left NUL so C readers find the end. Returns the number of content bytes written.
    static size_t write(std::span<uint8_t> field, std::string_view bytes, Charset charset, bool terminate = true);
    // Converts UTF-8 text to `charset` and writes it as above. On a conversion error the
    // field is zeroed and the result's ok is false; `truncated` tells if text was cut.
    struct WriteResult {
        bool ok = false;
        bool truncated = false;
        size_t written = 0;
    };
    static WriteResult writeText(std::span<uint8_t> field, std::string_view utf8, Charset charset = Charset::Gb18030,
                                 bool terminate = true);
};

}  // namespace platform
