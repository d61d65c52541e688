#pragma once
// The 100-row list page that the decode benches share, and the baseline they time it
// against: a loop over the same bytes that copies the fields into the same rows and
// converts the numbers, with no text conversion and no derived values.

#include "quote/QuoteListCodec.h"
#include "quoteserver/MarketData.h"
#include "records/SinHqInfo.h"

#include <cstring>
#include <string>
#include <vector>

namespace listpage {

namespace qs = quoteserver;
using etrade::QuoteListCodec;

inline const qs::MarketData& market() {
    static const qs::MarketData data(20240412);
    return data;
}

// The answer body (after the 16-byte head) of the first 100 rows of 沪深A股.
inline qs::Bytes listPage() {
    std::vector<qs::SnapshotValues> rows;
    for (const qs::Security* s : market().domain(6)) {
        if (rows.size() == 100) break;
        rows.push_back(market().snapshot(*s));
    }
    return qs::extendedAnswer(rows, QuoteListCodec::kListMask1, QuoteListCodec::kListMask2, 600);
}

template <typename T>
T load(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline std::string fieldBytes(const std::uint8_t* p, std::size_t width) {
    const void* nul = std::memchr(p, 0, width);
    return std::string(reinterpret_cast<const char*>(p),
                       nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p) : width);
}

// The records of the list mask (every bit of mask 1, bit 11 of mask 2) copied field by
// field into the same rows.
inline void copyListPage(const qs::Bytes& body, std::vector<etrade::SinHqInfo>& rows) {
    const std::size_t size = QuoteListCodec::extendedRecordSize(QuoteListCodec::kListMask1, QuoteListCodec::kListMask2);
    const std::size_t n = static_cast<std::size_t>(load<std::int16_t>(body.data() + 24));
    rows.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* r = body.data() + 26 + i * size;
        etrade::SinHqInfo& row = rows[i];
        row.setcode = load<std::int16_t>(r);
        row.gpcode = fieldBytes(r + 2, 22);
        row.gpname = fieldBytes(r + 24, 44);
        const std::uint8_t* f = r + QuoteListCodec::kExtendedHeadSize;
        auto F = [&](int k) { return load<float>(f + 4 * k); };
        auto I = [&](int k) { return load<std::int32_t>(f + 4 * k); };
        row.closeP = F(0);
        row.openP = F(1);
        row.maxP = F(2);
        row.minP = F(3);
        row.nowP = F(4);
        row.volume = static_cast<float>(I(5));
        row.liangbi = F(6);
        row.amount = F(7);
        row.inside = static_cast<float>(load<std::uint32_t>(f + 32));
        row.outside = static_cast<float>(load<std::uint32_t>(f + 36));
        row.J_zgb = F(10);
        row.ActiveCapital = F(11);
        row.J_jly = F(12);
        row.J_jzc = F(13);
        row.jjjz = F(14);
        row.J_zsz = F(15);
        row.J_syl = F(16);
        row.topP = F(17);  // bid and ask: kept as numbers
        row.lowP = F(18);
        row.hqdate = I(19);
        row.hqtime = I(20);
        row.preVolInstock = I(21);
        row.volInstock = I(22);
        row.clearPrice = F(23);
        row.nowVol = I(26);
        row.hsl = F(27);
        row.belonghy = I(28);
        row.hyzaf = F(29);
        row.zqflag = I(30);
        row.xsflag = I(31);
        row.dspectype = load<std::uint32_t>(f + 4 * 32);
    }
}

// The baseline's rows with the four one-entry book lists the decoder's rows hold (best bid
// and ask and their volumes), their texts left empty as the baseline makes no texts: a row
// that is new needs the lists made whoever decodes it. Without them a page decoded into
// new rows was timed against a copy that made less than the rows hold. A row refreshed in
// place keeps its lists, so this costs the in-place baseline nearly nothing.
inline void copyListPageWithBooks(const qs::Bytes& body, std::vector<etrade::SinHqInfo>& rows) {
    copyListPage(body, rows);
    for (etrade::SinHqInfo& row : rows) {
        for (std::vector<std::string>* list : {&row.buyP, &row.sellP, &row.buyV, &row.sellV})
            if (list->size() != 1) list->resize(1);
    }
}

}  // namespace listpage
