/*
 * Lays plain values out as packed little-endian bytes, appended to one buffer in wire order with
 * no padding and no field tags. The list answers write a short head with a row count and then the
 * rows; quote rows come from one of three record writers fed by the same SnapshotValues. A reader
 * finds a value only by what stands before it, so the order of the put calls and the types of the
 * struct fields are the wire format. No state is kept between calls, and a text that does not
 * convert to GB18030 makes the whole builder throw.
 */
#include "quoteserver/QuoteAnswers.h"

#include "foundation/TextCodec.h"

#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace quoteserver {

namespace {

// The width on the wire is that of T, deduced from the argument, so changing a field's type in a
// value struct shifts everything written after it. Where a literal is written, T is named or the
// literal's own type counts.
template <typename T>
void put(Bytes& out, T value) {
    // Keeps structs out, whose padding bytes would otherwise end up in the answer.
    static_assert(std::is_arithmetic_v<T>);
    std::uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));  // the hosts we run on are little-endian
    out.insert(out.end(), raw, raw + sizeof(T));
}

// A buffer for one answer or record with room for the usual sizes, reserved up front: gcc 12
// at -O3 takes the first growths of a small vector for writes past its storage
// (-Wstringop-overflow, -Warray-bounds).
Bytes answerBuffer(std::size_t room = 256) {
    Bytes b;
    b.reserve(room);
    return b;
}

// Bytes into a fixed-width slot, cut to it, zero-padded.
void putField(Bytes& out, std::string_view bytes, std::size_t width) {
    const std::size_t n = std::min(bytes.size(), width);
    out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    out.resize(out.size() + (width - n), 0);
}

// Converts before cutting, because width counts GB18030 bytes, not UTF-8 ones. The cut falls
// between characters: 61 two-byte characters in a 121-byte slot keep 60, which is 120 bytes, and
// one zero fills the rest. A text that fills its slot exactly has no zero after it.
void putGb(Bytes& out, std::string_view utf8, std::size_t width) {
    const std::string gb = gb18030(utf8);
    putField(out,
             std::string_view(gb).substr(0, platform::TextCodec::boundaryPrefix(gb, width, platform::Charset::Gb18030)),
             width);
}

// Counts go out as signed 16-bit numbers, so a list must hold at most 32767 entries; a larger size
// would no longer arrive as itself.
void putCount(Bytes& out, std::size_t n) { put<std::int16_t>(out, static_cast<std::int16_t>(n)); }

}  // namespace

std::string gb18030(std::string_view utf8) {
    platform::TextResult r = platform::TextCodec::fromUtf8(utf8, platform::Charset::Gb18030);
    if (!r.ok) throw std::runtime_error("text does not convert to GB18030");
    return r.text;
}

// Both forms have the same offsets and differ only at 40, where single writes nowVol and the list
// form liangbi, and in the type of inside and outside at 48 and 52. Prices and volumes of the five
// levels follow from 56, each as a block of five.
Bytes snapshotRecord(const SnapshotValues& v, bool single) {
    Bytes b = answerBuffer(157);
    put(b, v.setcode);
    putField(b, v.code, 6);
    putGb(b, v.name, 8);
    for (float f : {v.closeP, v.openP, v.maxP, v.minP, v.nowP}) put(b, f);
    put(b, v.volume);
    if (single)
        put(b, v.nowVol);
    else
        put(b, v.liangbi);
    put(b, v.amount);
    if (single) {
        // Floats here and integers in the list form; both take four bytes, so the fields behind
        // them stay in place.
        put(b, static_cast<float>(v.inside));
        put(b, static_cast<float>(v.outside));
    } else {
        put(b, v.inside);
        put(b, v.outside);
    }
    for (float f : v.buyP) put(b, f);
    for (std::int32_t i : v.buyV) put(b, i);
    for (float f : v.sellP) put(b, f);
    for (std::int32_t i : v.sellV) put(b, i);
    // One zero byte at offset 136. It puts J_zgb at 137, and without it the record would fall
    // short of its 157 bytes.
    b.push_back(0);
    put(b, v.J_zgb);
    put(b, v.ActiveCapital);
    put(b, v.J_addr);
    put(b, v.J_hy);
    put(b, v.J_zsz);
    put(b, v.J_syl);
    return b;
}

// A fixed part of 68 bytes (2 + 22 + 44), then four bytes for each value chosen, mask1's before
// mask2's. With mask1 0x11 and mask2 0x1 that is closeP, nowP and topP, 80 bytes in all.
Bytes extendedRecord(const SnapshotValues& v, std::uint32_t mask1, std::uint32_t mask2) {
    Bytes b = answerBuffer();
    put(b, v.setcode);
    putGb(b, v.code, 22);
    putGb(b, v.name, 44);
    auto f = [&](float x) { put(b, x); };
    auto i = [&](std::int32_t x) { put(b, x); };
    // Values go out in ascending bit order, whatever order the struct has. Each case must write
    // exactly four bytes to keep the record length equal to what the masks imply.
    for (int bit = 0; bit < 32; ++bit) {
        if (!(mask1 & (1u << bit))) continue;
        switch (bit) {
        case 0: f(v.closeP); break;
        case 1: f(v.openP); break;
        case 2: f(v.maxP); break;
        case 3: f(v.minP); break;
        case 4: f(v.nowP); break;
        case 5: i(v.volume); break;
        case 6: f(v.liangbi); break;
        case 7: f(v.amount); break;
        case 8: put(b, static_cast<std::uint32_t>(v.inside)); break;
        case 9: put(b, static_cast<std::uint32_t>(v.outside)); break;
        case 10: f(v.J_zgb); break;
        case 11: f(v.ActiveCapital); break;
        case 12: f(v.J_jly); break;
        case 13: f(v.J_jzc); break;
        case 14: f(v.jjjz); break;
        case 15: f(v.J_zsz); break;
        case 16: f(v.J_syl); break;
        case 17: f(v.buyP[0]); break;
        case 18: f(v.sellP[0]); break;
        case 19: i(v.hqdate); break;
        case 20: i(v.hqtime); break;
        case 21: i(v.preVolInstock); break;
        case 22: i(v.volInstock); break;
        case 23: f(v.clearPrice); break;
        case 24: i(v.buyV[0]); break;
        case 25: i(v.sellV[0]); break;
        case 26: i(v.nowVol); break;
        case 27: f(v.hsl); break;
        case 28: i(v.belonghy); break;
        case 29: f(v.hyzaf); break;
        case 30: i(v.zqflag); break;
        case 31: i(v.xsflag); break;
        }
    }
    // Only these bits of mask2 put out a value. Bit 2 has no field behind it and writes a zero to
    // hold its place.
    for (int bit : {0, 1, 2, 11, 12, 14, 26}) {
        if (!(mask2 & (1u << bit))) continue;
        switch (bit) {
        case 0: f(v.topP); break;
        case 1: f(v.lowP); break;
        case 2: i(0); break;
        case 11: put(b, v.dspectype); break;
        case 12: put(b, v.dspecstatus); break;
        case 14: f(v.fphvol); break;
        case 26: i(v.ksszt); break;
        }
    }
    return b;
}

// Unlike extendedRecord, the order is not purely by bit and the values differ in width. The fixed
// part is 16 bytes; mask 0x04000021 adds closeP, volume and nowVol, giving 28.
Bytes maskedRecord(const SnapshotValues& v, std::uint32_t mask) {
    Bytes b = answerBuffer();
    put(b, v.setcode);
    putField(b, v.code, 6);
    putGb(b, v.name, 8);
    auto on = [&](int bit) { return (mask & (1u << bit)) != 0; };
    if (on(0)) put(b, v.closeP);
    if (on(1)) put(b, v.openP);
    if (on(2)) put(b, v.maxP);
    if (on(3)) put(b, v.minP);
    if (on(4)) put(b, v.nowP);
    if (on(5)) put(b, v.volume);
    // Bit 26 is written out of turn, straight after volume and before amount, so these lines
    // cannot be turned into an ascending loop.
    if (on(26)) put(b, v.nowVol);
    if (on(7)) put(b, v.amount);
    if (on(8)) put(b, v.inside);
    if (on(9)) put(b, v.outside);
    if (on(10)) put(b, v.J_zgb);
    if (on(11)) put(b, v.ActiveCapital);
    if (on(12)) put(b, v.J_jly);
    if (on(13)) put(b, v.J_jzc);
    // Bit 14 takes a single zero byte, not four.
    if (on(14)) b.push_back(0);
    if (on(15)) put(b, v.J_zsz);
    if (on(16)) put(b, v.J_syl);
    if (on(31)) put(b, v.xsflag);
    return b;
}

// Rows start at offset 4 and take 157 bytes each, so 208 of them make 32660 bytes. The count is
// that of the rows sent, while total is passed through as the caller gives it.
Bytes listAnswer(const std::vector<SnapshotValues>& rows, std::uint16_t total) {
    Bytes b = answerBuffer();
    putCount(b, rows.size());
    put(b, total);
    for (const auto& r : rows) {
        Bytes rec = snapshotRecord(r, false);
        b.insert(b.end(), rec.begin(), rec.end());
    }
    return b;
}

Bytes shortCombAnswer(const std::vector<SnapshotValues>& rows) {
    Bytes b = answerBuffer();
    putCount(b, rows.size());
    for (const auto& r : rows) {
        Bytes rec = snapshotRecord(r, false);
        b.insert(b.end(), rec.begin(), rec.end());
    }
    return b;
}

// Both masks are echoed ahead of the rows, which gives a reader what it needs to work out the row
// length.
Bytes extendedAnswer(const std::vector<SnapshotValues>& rows, std::uint32_t mask1, std::uint32_t mask2,
                     std::int32_t total) {
    Bytes b = answerBuffer();
    put(b, mask1);
    put(b, mask2);
    // Grows the buffer from 8 to 20 bytes with zeros. It sets an absolute size, so it has to come
    // right after the masks; total then lies at 20, the count at 24 and the rows at 26.
    b.resize(20, 0);
    put(b, total);
    putCount(b, rows.size());
    for (const auto& r : rows) {
        Bytes rec = extendedRecord(r, mask1, mask2);
        b.insert(b.end(), rec.begin(), rec.end());
    }
    return b;
}

Bytes maskedAnswer(const std::vector<SnapshotValues>& rows, std::uint32_t mask) {
    Bytes b = answerBuffer();
    putCount(b, rows.size());
    put(b, mask);
    for (const auto& r : rows) {
        Bytes rec = maskedRecord(r, mask);
        b.insert(b.end(), rec.begin(), rec.end());
    }
    return b;
}

// Parts follow each other in ascending flag order without lengths of their own, so a reader must
// step through each one to find the next. A flagged part with an empty list still writes its head,
// with count 0; an unflagged part is left out even if its values are filled.
Bytes combAnswer(const CombParts& parts) {
    Bytes b = answerBuffer();
    put(b, parts.flags);
    if (parts.flags & 0x01) {
        // The snapshot record has no field for the trading phase: it leads the part's head.
        put(b, parts.snapshot.ksszt);
        b.resize(b.size() + 4, 0);
        Bytes rec = snapshotRecord(parts.snapshot, true);
        b.insert(b.end(), rec.begin(), rec.end());
    }
    // Each minute takes 14 bytes, as the 16-bit minute is not padded.
    if (parts.flags & 0x02) {
        putCount(b, parts.minutes.size());
        for (const auto& m : parts.minutes) {
            put(b, m.minute);
            put(b, m.now);
            put(b, m.average);
            put(b, m.nowvol);
        }
    }
    // The head is the count and barOffset, four bytes; each bar takes 32.
    if (parts.flags & 0x04) {
        putCount(b, parts.bars.size());
        put(b, parts.barOffset);
        for (const auto& a : parts.bars) {
            put(b, a.date);
            put(b, a.time);
            for (float f : {a.openp, a.highp, a.lowp, a.closep, a.amount}) put(b, f);
            put(b, a.volumn);
        }
    }
    if (parts.flags & 0x08) {
        putCount(b, parts.ticks.size());
        // Six zero bytes after the count make the head eight bytes long; the 12-byte ticks follow.
        b.resize(b.size() + 6, 0);
        for (const auto& t : parts.ticks) {
            put(b, t.minute);
            put(b, t.nowPrice);
            put(b, t.nowVol);
            put(b, t.inOutFlag);
        }
    }
    // One fixed block of 178 bytes without a count. The 8-byte dates lie at offsets 42 and 50, and
    // tail fills 58 to the end.
    if (parts.flags & 0x20) {
        const FinanceValues& f = parts.finance;
        for (float x : {f.ActiveCapital, f.cdp, f.nh, f.nl, f.ah, f.al}) put(b, x);
        put(b, f.dkflag);
        for (float x : {f.tbp, f.stoplost, f.leave}) put(b, x);
        put(b, f.J_addr);
        put(b, f.J_hy);
        put(b, f.J_gxrq);
        put(b, f.J_start);
        for (float x : f.tail) put(b, x);
    }
    if (parts.flags & 0x40) {
        putCount(b, parts.capital.size());
        for (const auto& c : parts.capital) {
            put(b, c.theDate);
            put(b, c.theType);
            for (float x : {c.B01, c.B02, c.B03, c.B04}) put(b, x);
        }
    }
    return b;
}

Bytes f10TitlesAnswer(const std::vector<F10TitleValues>& titles) {
    Bytes b = answerBuffer();
    putCount(b, titles.size());
    for (const auto& t : titles) {
        putGb(b, t.title, 64);
        putGb(b, t.path, 80);
        put(b, t.offset);
        put(b, t.length);
    }
    return b;
}

// The text starts at offset 12, after ten zero bytes and its length. That length is a signed
// 16-bit number of bytes, not characters, so the caller has to cut the text beforehand.
Bytes f10TextAnswer(std::string_view gbText) {
    Bytes b = answerBuffer();
    b.resize(10, 0);
    put(b, static_cast<std::int16_t>(gbText.size()));
    b.insert(b.end(), gbText.begin(), gbText.end());
    return b;
}

// Rows begin at offset 10 and are 372 bytes each however short the texts are, so long lists soon
// reach the body limit.
Bytes infoTitlesAnswer(std::int32_t total, const std::vector<InfoTitleValues>& titles) {
    Bytes b = answerBuffer();
    put(b, total);
    put<std::int32_t>(b, 0);
    putCount(b, titles.size());
    for (const auto& t : titles) {
        put(b, t.recId);
        put(b, t.timeYmd);
        put(b, t.theTime);
        putGb(b, t.title, 121);
        put(b, t.typeId);
        put(b, t.showId);
        put(b, t.procId);
        putGb(b, t.source, 31);
        put(b, t.infoFormat);
        putGb(b, t.url, 201);
    }
    return b;
}

Bytes picksAnswer(const std::vector<StockValues>& stocks) {
    Bytes b = answerBuffer();
    putCount(b, stocks.size());
    for (const auto& s : stocks) {
        // Narrowed to one byte here, where the quote records write setcode as two; a row is 19
        // bytes.
        put(b, static_cast<std::int8_t>(s.setcode));
        putField(b, s.code, 6);
        putGb(b, s.name, 8);
        putField(b, s.spell, 4);
    }
    return b;
}

}  // namespace quoteserver
