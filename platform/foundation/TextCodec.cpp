#include "foundation/TextCodec.h"

#include "foundation/Iconv.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

const char* charsetName(Charset c) { return c == Charset::Gbk ? "GBK" : "GB18030"; }

size_t utf8SequenceLength(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    auto cont = [&](size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(i + 1) || !cont(i + 2)) return 0;
        unsigned char c1 = b(i + 1);
        if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
        if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
        unsigned char c1 = b(i + 1);
        if (c == 0xF0 && c1 < 0x90) return 0;
        if (c == 0xF4 && c1 >= 0x90) return 0;
        return 4;
    }
    return 0;
}

}  // namespace

TextResult TextCodec::toUtf8(std::string_view bytes, Charset from) {
    Iconv cv("UTF-8", charsetName(from));
    auto r = cv.convert(bytes);
    return {std::move(r.output), r.ok, r.errorOffset};
}

TextResult TextCodec::fromUtf8(std::string_view utf8, Charset to) {
    // iconv is lenient with some ill-formed UTF-8 on some systems; check first.
    if (!isValidUtf8(utf8)) {
        size_t i = 0;
        while (i < utf8.size()) {
            size_t n = utf8SequenceLength(utf8, i);
            if (n == 0) break;
            i += n;
        }
        auto prefix = fromUtf8(utf8.substr(0, i), to);
        return {std::move(prefix.text), false, prefix.ok ? i : prefix.errorOffset};
    }
    Iconv cv(charsetName(to), "UTF-8");
    auto r = cv.convert(utf8);
    return {std::move(r.output), r.ok, r.errorOffset};
}

bool TextCodec::isValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t n = utf8SequenceLength(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

size_t TextCodec::boundaryPrefix(std::string_view bytes, size_t maxBytes, Charset charset) {
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        size_t n = 1;
        if (c >= 0x81 && c <= 0xFE) {
            n = 2;
            if (charset == Charset::Gb18030 && i + 1 < bytes.size()) {
                unsigned char c1 = static_cast<unsigned char>(bytes[i + 1]);
                if (c1 >= 0x30 && c1 <= 0x39) n = 4;
            }
        }
        if (i + n > maxBytes || i + n > bytes.size()) break;
        i += n;
    }
    return i;
}

size_t TextCodec::utf8BoundaryPrefix(std::string_view utf8, size_t maxBytes) {
    size_t i = 0;
    while (i < utf8.size()) {
        size_t n = utf8SequenceLength(utf8, i);
        if (n == 0) n = 1;  // an ill-formed byte is its own unit
        if (i + n > maxBytes) break;
        i += n;
    }
    return i;
}

std::string FixedField::read(std::span<const uint8_t> field) {
    auto end = std::find(field.begin(), field.end(), uint8_t{0});
    return std::string(field.begin(), end);
}

TextResult FixedField::readText(std::span<const uint8_t> field, Charset charset) {
    return TextCodec::toUtf8(read(field), charset);
}

size_t FixedField::write(std::span<uint8_t> field, std::string_view bytes, Charset charset, bool terminate) {
    std::fill(field.begin(), field.end(), uint8_t{0});
    size_t room = field.size();
    if (terminate && room > 0) --room;
    // Content stops at an embedded NUL: a reader could not see past it anyway.
    bytes = bytes.substr(0, std::min(bytes.size(), bytes.find('\0')));
    size_t n = TextCodec::boundaryPrefix(bytes, room, charset);
    if (n > 0) std::memcpy(field.data(), bytes.data(), n);
    return n;
}

FixedField::WriteResult FixedField::writeText(std::span<uint8_t> field, std::string_view utf8, Charset charset,
                                              bool terminate) {
    WriteResult w;
    auto enc = TextCodec::fromUtf8(utf8, charset);
    if (!enc.ok) {
        std::fill(field.begin(), field.end(), uint8_t{0});
        return w;
    }
    w.ok = true;
    w.written = write(field, enc.text, charset, terminate);
    w.truncated = w.written < enc.text.size();
    return w;
}

}  // namespace platform
