#include "quote/QuoteListCodec.h"

#include "quote/FixedText.h"
#include "quote/RequestCodes.h"
#include "records/SinHqDerived.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace etrade {

namespace {

using platform::ByteReader;

// The masked record's fields in record order, with their widths.
struct MaskedField {
    int bit;
    std::size_t width;
};
constexpr std::array<MaskedField, 18> kMaskedOrder = {{{0, 4},
                                                       {1, 4},
                                                       {2, 4},
                                                       {3, 4},
                                                       {4, 4},
                                                       {5, 4},
                                                       {26, 4},
                                                       {7, 4},
                                                       {8, 4},
                                                       {9, 4},
                                                       {10, 4},
                                                       {11, 4},
                                                       {12, 4},
                                                       {13, 4},
                                                       {14, 1},
                                                       {15, 4},
                                                       {16, 4},
                                                       {31, 4}}};

std::int32_t decimalsOf(const PriceDecimals& decimals, const std::string& code, std::int32_t setcode) {
    return decimals ? decimals(code, setcode) : 0;
}

// Where each field of an extended record lies under one pair of masks (-1: not carried).
// Worked out once per answer; every offset it holds ends within `size`, so records that
// lie wholly within the body are read at these offsets without a check per field.
struct ExtendedLayout {
    std::array<std::int16_t, 32> first{};  // mask 1 bits
    std::array<std::int16_t, 32> second{};  // mask 2 bits
    std::size_t size = QuoteListCodec::kExtendedHeadSize;
    bool everyFirst = false;  // every mask 1 bit, in bit order from the head on

    ExtendedLayout(std::uint32_t mask1, std::uint32_t mask2) {
        first.fill(-1);
        second.fill(-1);
        for (int bit = 0; bit < 32; ++bit)
            if (mask1 & (1u << bit)) first[bit] = next();
        // The mask 2 bits a record carries, in record order; bit 2 is four bytes no field
        // takes.
        for (int bit : {0, 1, 2, 11, 12, 14, 26})
            if (mask2 & (1u << bit)) second[bit] = next();
        everyFirst = mask1 == 0xFFFFFFFFu;
    }

private:
    std::int16_t next() {
        const auto at = static_cast<std::int16_t>(size);
        size += 4;
        return at;
    }
};

// The little-endian field at `offset` of a record already known to hold it.
template <typename T>
T fieldAt(const std::uint8_t* record, std::size_t offset) {
    return ByteReader::load<T>(record + offset);
}

// Decodes into a row that may hold an earlier record: every field the record could carry
// is written (0 when the masks leave it out, as in a fresh row), the others are reset, and
// the book lists keep their storage, so a page decoded over the previous one allocates
// nothing for them. `record` holds layout.size bytes. With EveryFirst (the list request's
// mask) the mask 1 fields sit at fixed offsets and need no look-up.
template <bool EveryFirst>
void decodeExtendedRecord(const std::uint8_t* record, const ExtendedLayout& layout, SinHqInfo& info) {
    auto at = [&](int bit) -> int {
        if constexpr (EveryFirst) return static_cast<int>(QuoteListCodec::kExtendedHeadSize) + 4 * bit;
        return layout.first[bit];
    };
    auto F = [&](int bit) { return at(bit) < 0 ? 0.0f : fieldAt<float>(record, at(bit)); };
    auto I = [&](int bit) { return at(bit) < 0 ? 0 : fieldAt<std::int32_t>(record, at(bit)); };
    auto U = [&](int bit) { return at(bit) < 0 ? 0u : fieldAt<std::uint32_t>(record, at(bit)); };
    auto F2 = [&](int bit) { return layout.second[bit] < 0 ? 0.0f : fieldAt<float>(record, layout.second[bit]); };
    auto U2 = [&](int bit) { return layout.second[bit] < 0 ? 0u : fieldAt<std::uint32_t>(record, layout.second[bit]); };
    info.setcode = fieldAt<std::int16_t>(record, 0);
    wire::gbText(std::span(record + 2, 22), info.gpcode);
    wire::gbText(std::span(record + 24, 44), info.gpname);
    info.closeP = F(0);
    info.openP = F(1);
    info.maxP = F(2);
    info.minP = F(3);
    info.nowP = F(4);
    info.volume = static_cast<float>(I(5));
    info.liangbi = F(6);
    info.amount = F(7);
    info.inside = static_cast<float>(U(8));
    info.outside = static_cast<float>(U(9));
    info.J_zgb = F(10);
    info.ActiveCapital = F(11);
    info.J_jly = F(12);
    info.J_jzc = F(13);
    info.jjjz = F(14);
    info.J_zsz = F(15);
    info.J_syl = F(16);
    info.hqdate = I(19);
    info.hqtime = I(20);
    info.preVolInstock = I(21);
    info.volInstock = I(22);
    info.clearPrice = F(23);
    info.nowVol = I(26);
    info.hsl = F(27);
    info.belonghy = I(28);
    info.J_hy = static_cast<std::int16_t>(info.belonghy & 0xffff);
    info.hyzaf = F(29);
    info.zqflag = I(30);
    info.xsflag = I(31);
    info.dataPre = info.xsflag;
    info.topP = F2(0);
    info.lowP = F2(1);
    info.dspectype = U2(11);
    info.dspecstatus = U2(12);
    info.fphvol = F2(14);
    info.ksszt = static_cast<std::int32_t>(U2(26));
    // Not carried by this answer.
    info.J_HalfYearFlag = 0;
    info.J_addr = 0;
    auto book = [](std::vector<std::string>& list, bool carried) {
        // A row refreshed in place has the length already; resize() is a call even then.
        const std::size_t want = carried ? 1 : 0;
        if (list.size() != want) list.resize(want);
        return carried ? &list.front() : nullptr;
    };
    // The number texts inline: four per row are most of the record's work.
    const int decimals = std::clamp<std::int32_t>(info.xsflag, 0, 10);
    auto* bid = book(info.buyP, at(17) >= 0);
    auto* ask = book(info.sellP, at(18) >= 0);
    if (bid && ask)
        wire::fixed::fixedTexts(F(17), F(18), decimals, *bid, *ask);
    else if (bid)
        wire::fixed::fixedText(F(17), decimals, *bid);
    else if (ask)
        wire::fixed::fixedText(F(18), decimals, *ask);
    auto* bidVolume = book(info.buyV, at(24) >= 0);
    auto* askVolume = book(info.sellV, at(25) >= 0);
    if (bidVolume && askVolume)
        wire::fixed::fixedInts(I(24), I(25), *bidVolume, *askVolume);
    else if (bidVolume)
        wire::fixed::fixedInt(I(24), *bidVolume);
    else if (askVolume)
        wire::fixed::fixedInt(I(25), *askVolume);
    info.zsflag = QuoteListCodec::testZS(info.gpcode, info.setcode);
    fillSinHqDerived(info, SinHqRefRule::LastOrBid);
}

// Every field back to a fresh row's value; the two texts and the four book lists are
// emptied but keep their storage for the decode that follows.
void resetKeepingStorage(SinHqInfo& info) {
    std::string code = std::move(info.gpcode);
    std::string name = std::move(info.gpname);
    std::vector<std::string> books[] = {std::move(info.buyP), std::move(info.buyV), std::move(info.sellP),
                                        std::move(info.sellV)};
    info = SinHqInfo{};
    code.clear();
    name.clear();
    for (auto& book : books) book.clear();
    info.gpcode = std::move(code);
    info.gpname = std::move(name);
    info.buyP = std::move(books[0]);
    info.buyV = std::move(books[1]);
    info.sellP = std::move(books[2]);
    info.sellV = std::move(books[3]);
}

SinHqInfo decodeMaskedRecord(const ByteReader& r, std::uint32_t mask, const PriceDecimals& decimals) {
    SinHqInfo info;
    info.setcode = r.at<std::int16_t>(0);
    info.gpcode = wire::utf8Text(r.sub(2, 6));
    info.gpname = wire::gbText(r.sub(8, 8));
    info.zsflag = QuoteListCodec::testZS(info.gpcode, info.setcode);
    info.dataPre = decimalsOf(decimals, info.gpcode, info.setcode);
    std::size_t p = QuoteListCodec::kMaskedHeadSize;
    for (const MaskedField& field : kMaskedOrder) {
        if (!(mask & (1u << field.bit))) continue;
        const float f = r.at<float>(p);
        const std::int32_t i = r.at<std::int32_t>(p);
        p += field.width;
        switch (field.bit) {
        case 0: info.closeP = f; break;
        case 1: info.openP = f; break;
        case 2: info.maxP = f; break;
        case 3: info.minP = f; break;
        case 4:
            info.nowP = f;
            // The change values follow the last price; without one they stay 0.
            fillSinHqDerived(info, SinHqRefRule::LastOnly);
            info.exchange = 0;
            break;
        case 5: info.volume = static_cast<float>(i); break;
        case 26: info.nowVol = i; break;
        case 7: info.amount = f; break;
        case 8: info.inside = static_cast<float>(i); break;
        case 9: info.outside = static_cast<float>(i); break;
        case 10: info.J_zgb = f; break;
        case 11:
            info.ActiveCapital = f;
            fillSinHqExchange(info);
            break;
        case 12: info.J_jly = f; break;
        case 13: info.J_jzc = f; break;
        case 15: info.J_zsz = f; break;
        case 16: info.J_syl = f; break;
        case 31: info.dataPre = i; break;
        default: break;  // bit 14: one byte skipped
        }
    }
    return info;
}

}  // namespace

Bytes QuoteListCodec::listRequest(std::int32_t domain, std::int32_t coltType, std::int32_t startXH,
                                  std::int32_t wantNum, std::int32_t sortType) {
    Bytes b;
    platform::ByteWriter w(b);
    b.reserve(45);
    w.u16le(hqfunc::kMarketList);
    w.u16le(static_cast<std::uint16_t>(domain));
    b.resize(b.size() + 11, 0);
    w.u16le(static_cast<std::uint16_t>(coltType));
    w.u32le(static_cast<std::uint32_t>(startXH));
    w.u16le(static_cast<std::uint16_t>(wantNum));
    w.u16le(static_cast<std::uint16_t>(sortType));
    w.u32le(kListMask1);
    w.u32le(kListMask2);
    b.resize(45, 0);
    return b;
}

namespace {

Bytes combHead(std::int16_t wantNum) {
    const std::size_t n = wantNum > 0 ? static_cast<std::size_t>(wantNum) : 0;
    Bytes b;
    platform::ByteWriter w(b);
    w.u16le(hqfunc::kCombinedQuote);
    w.u32le(QuoteListCodec::kListMask1);
    w.u32le(QuoteListCodec::kCombMask2);
    b.resize(22, 0);
    w.u16le(static_cast<std::uint16_t>(wantNum));
    b.resize(24 + QuoteListCodec::kCombSlotSize * n, 0);
    return b;
}

void fillSlot(Bytes& b, std::size_t slot, std::int32_t setcode, std::string_view code) {
    const std::size_t at = 24 + QuoteListCodec::kCombSlotSize * slot;
    if (at + QuoteListCodec::kCombSlotSize > b.size()) return;
    b[at] = static_cast<std::uint8_t>(setcode & 0xff);
    b[at + 1] = static_cast<std::uint8_t>((setcode >> 8) & 0xff);
    // A code longer than its slot would run into the next one; it is cut to the slot.
    wire::writeSlot(b, at + 2, code, QuoteListCodec::kCodeSlotWidth);
}

}  // namespace

Bytes QuoteListCodec::combRequest(std::string_view items, std::int16_t wantNum) {
    Bytes b = combHead(wantNum);
    const std::size_t n = wantNum > 0 ? static_cast<std::size_t>(wantNum) : 0;
    for (std::size_t i = 0; i < n && (i + 1) * 7 <= items.size(); ++i) {
        const std::string_view item = items.substr(i * 7, 7);
        const char c = item[0];
        const std::int32_t market = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : 0;
        fillSlot(b, i, market, item.substr(1));
    }
    return b;
}

Bytes QuoteListCodec::combRequestOne(std::string_view code, std::int32_t setcode, std::int16_t wantNum) {
    Bytes b = combHead(wantNum);
    fillSlot(b, 0, setcode, code);
    return b;
}

Bytes QuoteListCodec::shortCombRequest(std::string_view items, std::int16_t wantNum) {
    Bytes b;
    platform::ByteWriter w(b);
    w.u16le(hqfunc::kCombinedQuoteShort);
    w.u16le(static_cast<std::uint16_t>(wantNum));
    w.bytes(items);
    return b;
}

SinHqInfo QuoteListCodec::decodeSnapshot(std::span<const std::uint8_t> record, Snapshot variant,
                                         const PriceDecimals& decimals, bool bookWithDataPre) {
    SinHqInfo info;
    decodeSnapshot(record, variant, decimals, bookWithDataPre, info);
    return info;
}

void QuoteListCodec::decodeSnapshot(std::span<const std::uint8_t> record, Snapshot variant,
                                    const PriceDecimals& decimals, bool bookWithDataPre, SinHqInfo& info) {
    resetKeepingStorage(info);
    if (record.size() < kSnapshotSize) return;
    const ByteReader r(record);
    info.setcode = r.at<std::int16_t>(0);
    wire::utf8Text(r.sub(2, 6), info.gpcode);
    wire::gbText(r.sub(8, 8), info.gpname);
    info.zsflag = testZS(info.gpcode, info.setcode);
    info.dataPre = decimalsOf(decimals, info.gpcode, info.setcode);
    info.closeP = r.at<float>(16);
    info.openP = r.at<float>(20);
    info.maxP = r.at<float>(24);
    info.minP = r.at<float>(28);
    info.nowP = r.at<float>(32);
    info.volume = static_cast<float>(r.at<std::int32_t>(36));
    info.amount = r.at<float>(44);
    if (variant == Snapshot::List) {
        info.liangbi = r.at<float>(40);
        info.inside = static_cast<float>(r.at<std::int32_t>(48));
        info.outside = static_cast<float>(r.at<std::int32_t>(52));
    } else {
        info.nowVol = r.at<std::int32_t>(40);
        info.inside = r.at<float>(48);
        info.outside = r.at<float>(52);
    }
    // "%f" is six decimals.
    const std::int32_t priceDecimals = bookWithDataPre ? info.dataPre : 6;
    for (auto* book : {&info.buyP, &info.buyV, &info.sellP, &info.sellV}) book->resize(5);
    for (std::size_t i = 0; i < 5; ++i) {
        wire::priceText(r.at<float>(56 + 4 * i), priceDecimals, info.buyP[i]);
        wire::intText(r.at<std::int32_t>(76 + 4 * i), info.buyV[i]);
        wire::priceText(r.at<float>(96 + 4 * i), priceDecimals, info.sellP[i]);
        wire::intText(r.at<std::int32_t>(116 + 4 * i), info.sellV[i]);
    }
    info.J_zgb = r.at<float>(137);
    info.ActiveCapital = r.at<float>(141);
    info.J_addr = r.at<std::int16_t>(145);
    info.J_hy = r.at<std::int16_t>(147);
    info.J_zsz = r.at<float>(149);
    info.J_syl = r.at<float>(153);
}

void QuoteListCodec::decodeList(std::span<const std::uint8_t> body, std::vector<SinHqInfo>& rows, std::int32_t& total,
                                const PriceDecimals& decimals) {
    const ByteReader r(body);
    const auto count = r.at<std::int16_t>(0);
    total = r.at<std::uint16_t>(2);
    rows.resize(r.wholeRecords(4, kSnapshotSize, count));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        decodeSnapshot(r.sub(4 + i * kSnapshotSize, kSnapshotSize), Snapshot::List, decimals, false, rows[i]);
        fillSinHqDerived(rows[i], SinHqRefRule::LastOrMatchedBook);
    }
}

void QuoteListCodec::decodeShortComb(std::span<const std::uint8_t> body, std::vector<SinHqInfo>& rows,
                                     const PriceDecimals& decimals) {
    const ByteReader r(body);
    rows.resize(r.wholeRecords(2, kSnapshotSize, r.at<std::int16_t>(0)));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        decodeSnapshot(r.sub(2 + i * kSnapshotSize, kSnapshotSize), Snapshot::List, decimals, true, rows[i]);
        fillSinHqDerived(rows[i], SinHqRefRule::LastOrBid);
    }
}

std::size_t QuoteListCodec::extendedRecordSize(std::uint32_t mask1, std::uint32_t mask2) {
    return ExtendedLayout(mask1, mask2).size;
}

std::size_t QuoteListCodec::maskedRecordSize(std::uint32_t mask) {
    std::size_t size = kMaskedHeadSize;
    for (const MaskedField& field : kMaskedOrder)
        if (mask & (1u << field.bit)) size += field.width;
    return size;
}

void QuoteListCodec::decodeExtended(std::span<const std::uint8_t> body, std::vector<SinHqInfo>& rows,
                                    std::int32_t& total) {
    const ByteReader r(body);
    const auto mask1 = r.at<std::uint32_t>(0);
    const auto mask2 = r.at<std::uint32_t>(4);
    total = r.at<std::int32_t>(20);
    const ExtendedLayout layout(mask1, mask2);
    const std::size_t size = layout.size;
    const std::size_t n = r.wholeRecords(26, size, r.at<std::int16_t>(24));
    // The records are checked once as a whole, then decoded in place over what the vector
    // already holds.
    const std::span<const std::uint8_t> records = r.sub(26, n * size);
    rows.resize(records.size() == n * size ? n : 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::uint8_t* record = records.data() + i * size;
        if (layout.everyFirst)
            decodeExtendedRecord<true>(record, layout, rows[i]);
        else
            decodeExtendedRecord<false>(record, layout, rows[i]);
    }
}

void QuoteListCodec::decodeMasked(std::span<const std::uint8_t> body, std::vector<SinHqInfo>& rows,
                                  const PriceDecimals& decimals) {
    const ByteReader r(body);
    const auto mask = r.at<std::uint32_t>(2);
    const std::size_t size = maskedRecordSize(mask);
    const std::size_t n = r.wholeRecords(6, size, r.at<std::int16_t>(0));
    for (std::size_t i = 0; i < n; ++i)
        rows.push_back(decodeMaskedRecord(ByteReader(r.sub(6 + i * size, size)), mask, decimals));
}

bool QuoteListCodec::testZS(std::string_view code, std::int32_t setcode) {
    if (setcode == -1 || code.size() != 6) return false;
    const char c1 = code[0], c2 = code[1];
    if (c1 == '8' && (c2 == '3' || c2 == '8')) return true;
    if (setcode == 1) {
        if (code.substr(0, 3) == "000") return true;
        // Six digits (every real code) can now only be an index above 999000: "999" and
        // not "000" after it, told without building the number.
        if (std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return code[0] == '9' && code[1] == '9' && code[2] == '9' &&
                (code[3] != '0' || code[4] != '0' || code[5] != '0');
        std::int32_t v = 0;
        for (char c : code) {
            if (c < '0' || c > '9') break;
            v = v * 10 + (c - '0');
        }
        return v < 30 || v == 300 || (v >= 900 && v <= 999) || v > 999000;
    }
    return code.substr(0, 2) == "39";
}

}  // namespace etrade
