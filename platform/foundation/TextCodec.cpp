#include "foundation/TextCodec.h"

#include "foundation/Iconv.h"

#include <algorithm>
#include <array>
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

// The UTF-8 of every two-byte character of a charset, read once from iconv itself so that
// the fast path gives exactly what the converter gives. Names on the wire are almost all
// ASCII and two-byte characters; anything else (four-byte sequences, bad bytes) goes to the
// converter. Built on first use (a few milliseconds), then shared read-only by all threads.
class TwoByteTable {
public:
    static constexpr unsigned kLeadFirst = 0x81, kLeadLast = 0xFE, kTrailFirst = 0x40, kTrailLast = 0xFE;
    static constexpr std::size_t kTrails = kTrailLast - kTrailFirst + 1;

    explicit TwoByteTable(Charset charset) {
        Iconv cv("UTF-8", charsetName(charset));
        for (unsigned lead = kLeadFirst; lead <= kLeadLast; ++lead) {
            for (unsigned trail = kTrailFirst; trail <= kTrailLast; ++trail) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                Iconv::Result r = cv.convert(std::string_view(pair, 2));
                if (!r.ok || r.output.size() < 2 || r.output.size() > 3) continue;
                Entry& e = entries_[index(lead, trail)];
                e.length = static_cast<std::uint8_t>(r.output.size());
                std::memcpy(e.utf8, r.output.data(), r.output.size());
            }
        }
    }

    static const TwoByteTable& of(Charset charset) {
        if (charset == Charset::Gbk) {
            static const TwoByteTable gbk(Charset::Gbk);
            return gbk;
        }
        static const TwoByteTable gb18030(Charset::Gb18030);
        return gb18030;
    }

    // The whole input converted, or false when some byte needs the converter. Texts the
    // length of a wire field are written in one pass straight into `out`, sized first for
    // the longest result (3 bytes for every 2) and cut to the length written; longer ones
    // are measured first so that `out` holds no more than they need. Either way `out` is
    // resized only when its length changes, which a row refreshed in place mostly avoids.
    // (Writing on the stack and copying would read back in one load what was stored in
    // small pieces, which the processor cannot forward and waits for.)
    bool convert(std::string_view bytes, std::string& out) const {
        std::size_t room = bytes.size() + bytes.size() / 2;
        if (bytes.size() > kShortInput) {
            room = measure(bytes);
            if (room == kFailed) return false;
        }
        if (out.size() < room) out.resize(room);
        const std::size_t n = write(bytes, out.data());
        if (n == kFailed) return false;
        if (out.size() != n) out.resize(n);
        return true;
    }

private:
    struct Entry {
        char utf8[3] = {};
        std::uint8_t length = 0;  // 0: not a character on its own
    };
    static std::size_t index(unsigned lead, unsigned trail) {
        return (lead - kLeadFirst) * kTrails + trail - kTrailFirst;
    }

    static constexpr std::size_t kShortInput = 128;
    static constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

    // The UTF-8 length of the input, or kFailed.
    std::size_t measure(std::string_view bytes) const {
        std::size_t length = 0;
        for (std::size_t i = 0; i < bytes.size();) {
            if (static_cast<unsigned char>(bytes[i]) < 0x80) {
                ++length;
                ++i;
                continue;
            }
            const Entry* e = pairAt(bytes, i);
            if (!e) return kFailed;
            length += e->length;
            i += 2;
        }
        return length;
    }

    // Writes the UTF-8 of the input at `p` (room for 3 bytes per 2 input bytes, or the
    // measured length) and returns its length, or kFailed.
    std::size_t write(std::string_view bytes, char* p) const {
        char* const start = p;
        for (std::size_t i = 0; i < bytes.size();) {
            const char c = bytes[i];
            if (static_cast<unsigned char>(c) < 0x80) {
                *p++ = c;
                ++i;
                continue;
            }
            const Entry* e = pairAt(bytes, i);
            if (!e) return kFailed;
            if (e->length == 3) {
                std::memcpy(p, e->utf8, 3);
                p += 3;
            } else {
                std::memcpy(p, e->utf8, 2);
                p += 2;
            }
            i += 2;
        }
        return static_cast<std::size_t>(p - start);
    }

    // The entry of the two-byte character at i, or null when it is not one.
    const Entry* pairAt(std::string_view bytes, std::size_t i) const {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < kLeadFirst || c > kLeadLast || i + 1 >= bytes.size()) return nullptr;
        const auto t = static_cast<unsigned char>(bytes[i + 1]);
        if (t < kTrailFirst || t > kTrailLast) return nullptr;
        const Entry& e = entries_[index(c, t)];
        return e.length ? &e : nullptr;
    }

    std::array<Entry, (kLeadLast - kLeadFirst + 1) * kTrails> entries_{};
};

// Converters opened once per thread and direction: opening one costs far more than a
// short conversion. convert() resets the state before each use.
Iconv& converter(Charset charset, bool toUtf8) {
    thread_local Iconv fromGb18030("UTF-8", "GB18030"), fromGbk("UTF-8", "GBK"), toGb18030("GB18030", "UTF-8"),
        toGbk("GBK", "UTF-8");
    if (toUtf8) return charset == Charset::Gbk ? fromGbk : fromGb18030;
    return charset == Charset::Gbk ? toGbk : toGb18030;
}

}  // namespace

TextResult TextCodec::toUtf8(std::string_view bytes, Charset from) {
    TextResult fast;
    if (TwoByteTable::of(from).convert(bytes, fast.text)) {
        fast.ok = true;
        fast.errorOffset = bytes.size();
        return fast;
    }
    auto r = converter(from, true).convert(bytes);
    return {std::move(r.output), r.ok, r.errorOffset};
}

bool TextCodec::toUtf8Into(std::string_view bytes, Charset from, std::string& out) {
    if (TwoByteTable::of(from).convert(bytes, out)) return true;
    auto r = converter(from, true).convert(bytes);
    out = std::move(r.output);
    return r.ok;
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
    auto r = converter(to, false).convert(utf8);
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
