#include "quote/CombDataCodec.h"

#include "quote/QuoteListCodec.h"
#include "quote/RequestCodes.h"
#include "quote/SecurityKind.h"
#include "records/SinHqDerived.h"

#include "foundation/Log.h"

#include <algorithm>

namespace etrade {

namespace {

using platform::ByteReader;

// Records of `size` bytes from `first`: the count, but only as many as lie wholly within
// the body. `complete` tells whether all that the count promised are there.
std::size_t wholeRecords(const ByteReader& r, std::size_t first, std::size_t size, std::int16_t count, bool& complete) {
    const std::size_t n = r.wholeRecords(first, size, count);
    complete = n == static_cast<std::size_t>(std::max<std::int16_t>(count, 0));
    return n;
}

FinanceData decodeFinance(const ByteReader& r, std::size_t p) {
    FinanceData f;
    auto F = [&](std::size_t off) { return r.at<float>(p + off); };
    auto K = [&](std::size_t off) { return r.at<float>(p + off) * 1000.0f; };
    f.ActiveCapital = F(0);
    f.cdp = F(4);
    f.nh = F(8);
    f.nl = F(12);
    f.ah = F(16);
    f.al = F(20);
    f.dkflag = r.at<std::int16_t>(p + 24);
    f.tbp = F(26);
    f.stoplost = F(30);
    f.leave = F(34);
    f.J_addr = r.at<std::int16_t>(p + 38);
    f.J_hy = r.at<std::int16_t>(p + 40);
    f.J_gxrq = r.at<std::int32_t>(p + 42);
    f.J_start = r.at<std::int32_t>(p + 50);
    f.J_zgb = F(58);
    f.J_zjhhy = F(62);
    f.J_oldjly = F(66);
    f.J_oldzysy = F(70);
    f.J_bg = F(74);
    f.J_hg = F(78);
    f.J_mgsy2 = F(82);
    f.J_zzc = K(86);
    f.J_ldzc = K(90);
    f.J_gdzc = K(94);
    f.J_wxzc = K(98);
    f.J_cqtz = K(102);
    f.J_ldfz = K(106);
    f.J_cqfz = K(110);
    f.J_zbgjj = K(114);
    f.J_jzc = K(118);
    f.J_zysy = K(122);
    f.J_zyly = K(126);
    f.J_qtly = K(130);
    f.J_yyly = K(134);
    f.J_tzsy = K(138);
    f.J_btsy = K(142);
    f.J_yywsz = K(146);
    f.J_snsytz = K(150);
    f.J_lyze = K(154);
    f.J_shly = K(158);
    f.J_jly = K(162);
    f.J_wfply = K(166);
    f.J_tzmgjz = F(170);
    f.J_HalfYearFlag = F(174);
    return f;
}

}  // namespace

bool CombDataResult::contains(std::string_view key) const {
    if (key == "RESULTSTAT" || key == "FLAG") return true;
    if (key == "GGHQ") return GGHQ.has_value();
    if (key == "ZST") return ZST.has_value();
    if (key == "FXTOFFSET") return FXTOFFSET.has_value();
    if (key == "FXT") return FXT.has_value();
    if (key == "TICK") return TICK.has_value();
    if (key == "CWSJ") return CWSJ.has_value();
    if (key == "GBBQ") return GBBQ.has_value();
    return false;
}

namespace {

Bytes requestHead(std::string_view code, const CombDataCodec::Request& req) {
    Bytes b;
    platform::ByteWriter w(b);
    w.u16le(hqfunc::kCombinedData);
    w.u16le(static_cast<std::uint16_t>(req.setcode));
    w.bytes(code);
    w.u16le(static_cast<std::uint16_t>(req.period));
    w.u16le(static_cast<std::uint16_t>(req.mulNum));
    w.u16le(static_cast<std::uint16_t>(req.startxh));
    w.u16le(static_cast<std::uint16_t>(req.recNum));
    w.u32le(static_cast<std::uint32_t>(req.flags));
    w.u16le(static_cast<std::uint16_t>(req.tickStartx));
    w.u16le(static_cast<std::uint16_t>(req.tickWantnum));
    return b;
}

}  // namespace

Bytes CombDataCodec::request(std::string_view code, const Request& req, std::int32_t wParam, std::int32_t lParam) {
    Bytes b = requestHead(code, req);
    platform::ByteWriter w(b);
    w.u32le(static_cast<std::uint32_t>(wParam));
    w.u32le(static_cast<std::uint32_t>(lParam));
    return b;
}

Bytes CombDataCodec::shortRequest(std::string_view code, const Request& req) { return requestHead(code, req); }

namespace {

// What a bar volume is multiplied by for a period and breed word.
std::int64_t volumeFactor(std::int32_t period, std::string_view breed) {
    if (period != 5 && period != 6 && period != 10 && period != 11) return 1;
    if (breed == "ABGG" || breed == "KCB" || breed == "CYB" || breed == "ZQHG" || breed == "ABOTHER") return 100;
    if (breed == "JYSZS" || breed == "BKZS" || breed == "HYBKZS") return 10000;
    return 1;
}

// A 32-bit volume times a factor of at most 10000 never leaves 64 bits.
std::int64_t scaled(std::int32_t volume, std::int64_t factor) { return static_cast<std::int64_t>(volume) * factor; }

bool marksAfterHours(std::string_view breed) { return breed == "KCB" || breed == "CYB"; }

std::int32_t afterHours(const TickInfo& tick) {
    return tick.inOutFlag == 5 ? 1 : (SecurityKind::isAfterHours(tick) ? 1 : 0);
}

}  // namespace

std::int64_t CombDataCodec::scaleVolume(std::int32_t volume, std::int32_t period, std::string_view breed) {
    return scaled(volume, volumeFactor(period, breed));
}

std::int32_t CombDataCodec::afterHoursMark(const TickInfo& tick, std::string_view breed) {
    return marksAfterHours(breed) ? afterHours(tick) : 0;
}

namespace {

using Comb = CombDataCodec;

// Each part reader takes its part at `p`, keeps it in `dict` and moves `p` past it. False
// when the part is missing or cut short: what follows it is not read.

bool decodeSnapshotPart(const ByteReader& r, std::size_t& p, const PriceDecimals& decimals, std::string& breed,
                        CombDataResult& dict) {
    if (!r.fits(p, Comb::kSnapshotPartSize)) return false;
    SinHqInfo info = QuoteListCodec::decodeSnapshot(r.sub(p + 8, QuoteListCodec::kSnapshotSize),
                                                    QuoteListCodec::Snapshot::Single, decimals, true);
    // The part's head carries the trading phase, which the record has no field for.
    info.ksszt = r.at<std::int32_t>(p);
    fillSinHqDerived(info, SinHqRefRule::LastOrMatchedBook);
    if (!info.gpcode.empty()) breed = SecurityKind::breedType(static_cast<std::int16_t>(info.setcode), info.gpcode);
    dict.GGHQ = std::move(info);
    p += Comb::kSnapshotPartSize;
    return true;
}

bool decodeMinutePart(const ByteReader& r, std::size_t& p, CombDataResult& dict) {
    if (!r.fits(p, 2)) return false;
    bool complete = true;
    const std::size_t n = wholeRecords(r, p + 2, Comb::kMinuteSize, r.at<std::int16_t>(p), complete);
    std::vector<Minute_Unit> list;
    list.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t q = p + 2 + i * Comb::kMinuteSize;
        Minute_Unit m;
        m.minute = r.at<std::int16_t>(q);
        m.now = r.at<float>(q + 2);
        m.average = r.at<float>(q + 6);
        m.nowvol = r.at<std::int32_t>(q + 10);
        list.push_back(m);
    }
    dict.ZST = std::move(list);
    p += 2 + n * Comb::kMinuteSize;
    return complete;
}

// The bars at `records`, which hold list.size() whole records: checked once, not per field.
template <bool Scaled>
void readBars(const std::uint8_t* records, std::vector<Analyse_Unit>& list, std::int64_t factor) {
    for (Analyse_Unit& a : list) {
        a.date = ByteReader::load<std::int32_t>(records);
        a.time = ByteReader::load<std::int32_t>(records + 4);
        a.openp = ByteReader::load<float>(records + 8);
        a.highp = ByteReader::load<float>(records + 12);
        a.lowp = ByteReader::load<float>(records + 16);
        a.closep = ByteReader::load<float>(records + 20);
        a.amount = ByteReader::load<float>(records + 24);
        const std::int32_t volume = ByteReader::load<std::int32_t>(records + 28);
        a.volumn = Scaled ? scaled(volume, factor) : volume;
        records += Comb::kBarSize;
    }
}

bool decodeBarPart(const ByteReader& r, std::size_t& p, std::int32_t period, std::string_view breed,
                   CombDataResult& dict) {
    if (!r.fits(p, 4)) return false;
    bool complete = true;
    const std::size_t n = wholeRecords(r, p + 4, Comb::kBarSize, r.at<std::int16_t>(p), complete);
    dict.FXTOFFSET = r.at<std::int16_t>(p + 2);
    // The breed is known for the whole answer: its factor is looked up once.
    const std::int64_t factor = volumeFactor(period, breed);
    std::vector<Analyse_Unit> list(n);
    const std::uint8_t* records = r.sub(p + 4, n * Comb::kBarSize).data();
    if (factor == 1)
        readBars<false>(records, list, factor);
    else
        readBars<true>(records, list, factor);
    dict.FXT = std::move(list);
    p += 4 + n * Comb::kBarSize;
    return complete;
}

bool decodeTickPart(const ByteReader& r, std::size_t& p, std::string_view breed, CombDataResult& dict) {
    if (!r.fits(p, 8)) return false;
    bool complete = true;
    const std::size_t n = wholeRecords(r, p + 8, Comb::kTickSize, r.at<std::int16_t>(p), complete);
    const bool marks = marksAfterHours(breed);
    std::vector<TickInfo> list;
    list.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t q = p + 8 + i * Comb::kTickSize;
        TickInfo t;
        t.minute = r.at<std::int16_t>(q);
        t.nowPrice = r.at<float>(q + 2);
        t.nowVol = r.at<std::int32_t>(q + 6);
        t.inOutFlag = r.at<std::int16_t>(q + 10);
        if (!(t.nowPrice > 0.00001f)) continue;
        t.nphflag = marks ? afterHours(t) : 0;
        list.push_back(t);
    }
    dict.TICK = std::move(list);
    p += 8 + n * Comb::kTickSize;
    return complete;
}

bool decodeFinancePart(const ByteReader& r, std::size_t& p, CombDataResult& dict) {
    if (!r.fits(p, Comb::kFinanceSize)) return false;
    dict.CWSJ = decodeFinance(r, p);
    p += Comb::kFinanceSize;
    return true;
}

void decodeCapitalPart(const ByteReader& r, std::size_t p, CombDataResult& dict) {
    if (!r.fits(p, 2)) return;
    const std::int16_t count = r.at<std::int16_t>(p);
    platform::Log::debug("the num is ", count);
    bool complete = true;
    const std::size_t n = wholeRecords(r, p + 2, Comb::kCapitalSize, count, complete);
    std::vector<GBBQInfo> list;
    list.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t q = p + 2 + i * Comb::kCapitalSize;
        GBBQInfo g;
        g.theDate = r.at<std::int32_t>(q);
        g.theType = r.at<std::int8_t>(q + 4);
        g.B01 = r.at<float>(q + 5);
        g.B02 = r.at<float>(q + 9);
        g.B03 = r.at<float>(q + 13);
        g.B04 = r.at<float>(q + 17);
        list.push_back(g);
    }
    dict.GBBQ = std::move(list);
}

}  // namespace

void CombDataCodec::decode(std::span<const std::uint8_t> body, std::int32_t resultStat, CombDataResult& dict,
                           std::int32_t period, std::string_view zqlb, const PriceDecimals& decimals) {
    const ByteReader r(body);
    dict.RESULTSTAT = resultStat;
    // A body without its flags word carries no parts.
    const std::uint32_t flags = r.fits(0, 4) ? r.at<std::uint32_t>(0) : 0;
    dict.FLAG = static_cast<std::int32_t>(flags);
    std::size_t p = 4;
    // The snapshot, when there is one, names the breed that bars and ticks are read for.
    std::string breed(zqlb);
    if ((flags & kSnapshot) && !decodeSnapshotPart(r, p, decimals, breed, dict)) return;
    if ((flags & kMinutes) && !decodeMinutePart(r, p, dict)) return;
    if ((flags & kBars) && !decodeBarPart(r, p, period, breed, dict)) return;
    if ((flags & kTicks) && !decodeTickPart(r, p, breed, dict)) return;
    if ((flags & kFinance) && !decodeFinancePart(r, p, dict)) return;
    if (flags & kCapital) decodeCapitalPart(r, p, dict);
}

}  // namespace etrade
