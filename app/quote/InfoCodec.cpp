#include "quote/InfoCodec.h"

#include "quote/RequestCodes.h"

#include <algorithm>

namespace etrade {

namespace {

using platform::ByteReader;

}  // namespace

Bytes InfoCodec::titleRequest(std::int16_t type, std::int32_t startx, std::int16_t wantnum, std::string_view gpcode,
                              std::int32_t setcode, std::string_view hyStr, std::string_view flStr) {
    Bytes b;
    platform::ByteWriter w(b);
    b.reserve(74);
    w.u16le(hqfunc::kInfoTitles);
    w.u8(static_cast<std::uint8_t>(type & 0xff));
    w.u32le(static_cast<std::uint32_t>(startx));
    w.u16le(static_cast<std::uint16_t>(wantnum));
    w.u16le(static_cast<std::uint16_t>(setcode));
    wire::putSlot(b, gpcode, kTextSlot);
    wire::putSlot(b, hyStr, kTextSlot);
    wire::putSlot(b, flStr, kTextSlot);
    b.resize(74, 0);
    return b;
}

Bytes InfoCodec::pickRequest(std::string_view spell) {
    Bytes b;
    platform::ByteWriter w(b);
    w.u16le(hqfunc::kStockPicking);
    w.u16le(50);
    w.bytes(spell);
    if (b.size() < 12) b.resize(12, 0);
    return b;
}

void InfoCodec::decodeTitles(std::span<const std::uint8_t> body, std::int32_t resultStat, InfoTitleResult& dict) {
    const ByteReader r(body);
    dict.RESULTSTAT = resultStat;
    dict.TOTALNUM = r.at<std::int32_t>(0);
    const auto count = r.at<std::int16_t>(8);
    const std::size_t n = r.wholeRecords(10, kTitleRecordSize, count);
    dict.TITLENUM = static_cast<std::int32_t>(n);
    if (n == 0) return;
    std::vector<MineInfo> list;
    list.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t q = 10 + i * kTitleRecordSize;
        MineInfo m;
        m.rec_ID = r.at<std::int32_t>(q);
        m.time_ymd = r.at<std::int32_t>(q + 4);
        m.theTime = r.at<std::int32_t>(q + 8);
        m.theTitle = wire::gbText(r.sub(q + 12, 121));
        m.type_id = r.at<std::int32_t>(q + 133);
        m.show_id = r.at<std::int8_t>(q + 137);
        m.proc_id = r.at<std::int8_t>(q + 138);
        m.infoSrc = wire::gbText(r.sub(q + 139, 31));
        m.info_format = r.at<std::int8_t>(q + 170);
        m.infoURL = wire::gbText(r.sub(q + 171, 201));
        list.push_back(std::move(m));
    }
    dict.INFOTITLE = std::move(list);
}

bool InfoCodec::decodePicks(std::span<const std::uint8_t> body, std::int32_t resultStat, PyxgResult& dict) {
    const ByteReader r(body);
    const std::size_t n = r.wholeRecords(2, kStockRecordSize, r.at<std::int16_t>(0));
    if (n == 0) {
        dict.NUM = 0;
        return false;
    }
    std::vector<StockInfo> list;
    list.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t q = 2 + i * kStockRecordSize;
        StockInfo s;
        s.setcode = r.at<std::int8_t>(q);  // NOLINT(bugprone-signed-char-misuse): signed on the wire
        s.gpcode = wire::utf8Text(r.sub(q + 1, 6));
        s.gpname = wire::gbText(r.sub(q + 7, 8));
        s.gpspell = wire::utf8Text(r.sub(q + 15, 4));
        list.push_back(std::move(s));
    }
    dict.RESULTSTAT = resultStat;
    dict.NUM = static_cast<std::int32_t>(n);
    dict.STOCK = std::move(list);
    return true;
}

}  // namespace etrade
