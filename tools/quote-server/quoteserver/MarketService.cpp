/*
 * Turns the body of a quote request into the body of its answer, reading fields at fixed byte
 * offsets and taking the figures from MarketData. install registers one handler per function
 * number; a handler takes a single clock reading, looks for a kept answer, and otherwise goes
 * through payload and answerBody to the method for that function. That reading is passed down as
 * the time and, through tradedSoFar, as how far the day has traded, so one answer never mixes two
 * moments. The handlers share one cache, whose key must hold whatever an answer depends on. List
 * answers are cut to whole records that fit the body limit.
 */
#include "quoteserver/MarketService.h"

#include "quoteserver/HostAnswers.h"

#include "demomarket/DemoMarket.h"
#include "demomarket/TradingPhase.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace quoteserver {

namespace {

// The first field mask that combQuotes answers with when the request's is zero: all 32 bits set.
constexpr std::uint32_t kListMask1 = 0xFFFFFFFFu;

// Reads a number at a byte offset, or zero when it does not lie wholly inside the body, so a short
// request reads as if it were filled up with zeros. The copy goes through memcpy because many
// offsets, such as 15 or 17, are not aligned for their type.
template <typename T>
T field(const Bytes& b, std::size_t offset) {
    T v{};
    // The offset is tested first: without that, the unsigned subtraction could wrap and let a read
    // past the end through.
    if (offset <= b.size() && sizeof(T) <= b.size() - offset) std::memcpy(&v, b.data() + offset, sizeof(T));
    return v;
}

// The text ends at the first NUL, at the width or at the end of the body, whichever comes first;
// an offset past the end gives an empty string.
std::string text(const Bytes& b, std::size_t offset, std::size_t width) {
    if (offset >= b.size()) return {};
    const std::size_t n = std::min(width, b.size() - offset);
    std::string s(reinterpret_cast<const char*>(b.data() + offset), n);
    const std::size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return s;
}

// A sort key of the quote list grid's column codes.
double sortKey(const SnapshotValues& v, int col) {
    // Without a price or a previous close the change counts as 0. Before the open nowP is 0, and
    // the plain difference would rank each security as having lost its whole price.
    const double zad = v.nowP > 0 && v.closeP > 0 ? v.nowP - v.closeP : 0;
    switch (col) {
    case 2: return v.closeP;
    case 3: return v.openP;
    case 4: return v.maxP;
    case 5: return v.minP;
    case 6: return v.nowP;
    case 7: return v.buyP[0];
    case 8: return v.sellP[0];
    case 9: return v.volume;
    case 10: return v.amount;
    case 12: return zad;
    // In percent of the previous close: 10.50 after a close of 10.00 gives 0.50 * 100 / 10 = 5.
    case 14: return v.closeP > 0 ? zad * 100 / v.closeP : 0;
    case 15: return v.closeP > 0 ? (v.maxP - v.minP) * 100 / v.closeP : 0;
    case 17: return v.J_syl;
    case 18: return v.inside;
    case 19: return v.outside;
    case 35: return v.liangbi;
    case 36: return v.hsl;
    case 37: return v.J_zgb;
    case 39: return v.J_zsz;
    // An unknown column gives equal keys, so the stable sort in marketList leaves the rows in the
    // domain's order. Columns 0 and 1 are text and are compared there, before any key is taken.
    default: return 0;
    }
}

// The columns whose figures are money in the security's trading currency (prices, the change,
// the amount, the market value). A B share's are dollars, so a ranking by one of them across
// a mixed list compares yuan, at the rate the indexes sum B shares' turnover with.
bool inMoney(int col) { return (col >= 2 && col <= 8) || col == 10 || col == 12 || col == 39; }

// How many whole records, at most `want`, still fit after `used` bytes of the body. The early
// return keeps the unsigned subtraction from wrapping, and recordSize must not be zero. With 100
// bytes left and records of 32, three fit.
std::size_t fitting(std::size_t used, std::size_t recordSize, std::size_t want) {
    if (used >= MarketService::kMaxBody) return 0;
    return std::min(want, (MarketService::kMaxBody - used) / recordSize);
}

}  // namespace

MarketService::MarketService(std::shared_ptr<const MarketData> market, MarketClock clock)
    : market_(std::move(market)), clock_(std::move(clock)) {}

// The date is the market's trade date while the time of day is the clock's, so the two need not
// belong to the same calendar day.
Bytes MarketService::hostBase(const MarketClock::Reading& now) const {
    return hostBaseBody(market_->tradeDate(), demomarket::clockNumber(now.secondsOfDay), 0,
                        static_cast<std::int16_t>(market_->securities(0).size()),
                        static_cast<std::int16_t>(market_->securities(1).size()));
}

// The clock's date goes along with the time because the trade date may be another day, such as the
// Friday before a weekend.
TradedSoFar MarketService::tradedSoFar(const MarketClock::Reading& time) const {
    return demomarket::tradedSoFar(market_->tradeDate(), time.date, time.secondsOfDay);
}

// The phase is set here because the snapshot knows only how far the day has traded, and the phase
// follows from the clock and the kind of security.
SnapshotValues MarketService::quote(const Security& s, const MarketClock::Reading& time, TradedSoFar so) const {
    SnapshotValues v = market_->snapshot(s, so);
    v.ksszt =
        static_cast<std::int32_t>(demomarket::tradingPhase(s, market_->tradeDate(), time.date, time.secondsOfDay));
    return v;
}

// Names all that a momentary answer takes from the clock: one character for the phase of each kind
// of security, without and with after-hours trading, then the progress of the day. If quote or
// another momentary answer comes to depend on more of the time, it must be added here, or a kept
// answer will outlive its moment.
std::string MarketService::momentKey(const MarketClock::Reading& time) const {
    std::string key;
    for (bool afterHours : {false, true})
        key +=
            static_cast<char>(demomarket::tradingPhase(afterHours, market_->tradeDate(), time.date, time.secondsOfDay));
    const TradedSoFar so = tradedSoFar(time);
    // The slash keeps the two numbers apart: 12 and 3 would otherwise read like 1 and 23. After
    // 120 minutes and no after-hours trades the key ends in 120/0.
    return key + std::to_string(so.minutes) + "/" + std::to_string(so.afterHoursTrades);
}

Bytes MarketService::codeList(const Bytes& req) const {
    const auto setcode = field<std::int16_t>(req, 2);
    const auto offset = field<std::uint16_t>(req, 4);
    const auto want = field<std::uint16_t>(req, 6);
    std::vector<CodeEntry> out;
    // Two bytes go ahead of the records.
    const std::size_t cap = fitting(2, kCodeRecordSize, want);
    if (setcode == 0 || setcode == 1) {
        const auto& list = market_->securities(setcode);
        // An offset past the end of the list gives an empty page, as does a market other than 0 or
        // 1.
        for (std::size_t i = offset; i < list.size() && out.size() < cap; ++i)
            out.push_back({list[i].setcode, list[i].code, gb18030(list[i].name), list[i].spell});
    }
    return codePageBody(out);
}

// Quotes the whole domain, sorts it and only then cuts the page, since the order of the rows is
// known only once all have their figures.
Bytes MarketService::marketList(const Bytes& req, const MarketClock::Reading& time) const {
    const auto domainId = field<std::uint16_t>(req, 2);
    const auto col = field<std::uint16_t>(req, 15);
    const auto first = field<std::uint32_t>(req, 17);
    const auto want = field<std::uint16_t>(req, 21);
    const auto order = field<std::uint16_t>(req, 23);
    const auto mask1 = field<std::uint32_t>(req, 25);
    const auto mask2 = field<std::uint32_t>(req, 29);

    // The rate stays beside the quote and touches only the sort key; the values sent remain in the
    // security's own currency.
    struct Row {
        SnapshotValues values;
        double yuanPerUnit;
    };
    std::vector<Row> rows;
    const TradedSoFar so = tradedSoFar(time);
    for (const Security* s : market_->domain(domainId))
        rows.push_back({quote(*s, time, so), demomarket::DemoMarket::yuanPerUnit(*s)});
    // Any other order keeps the domain's own sequence. The descending sort swaps the arguments
    // instead of reversing the result, so equal rows keep the domain's sequence both ways and
    // pages of one list fit together.
    if (order == 1 || order == 2) {
        const bool money = inMoney(col);
        // At a rate of 7 yuan, a B share priced 2.00 sorts as 14.00, above a share at 13.00 yuan.
        auto key = [col, money](const Row& r) { return sortKey(r.values, col) * (money ? r.yuanPerUnit : 1.0); };
        auto less = [col, &key](const Row& a, const Row& b) {
            if (col == 0) return a.values.code < b.values.code;
            if (col == 1) return a.values.name < b.values.name;
            return key(a) < key(b);
        };
        // 1 puts the largest first, 2 the smallest.
        if (order == 1)
            std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) { return less(b, a); });
        else
            std::stable_sort(rows.begin(), rows.end(), less);
    }
    // The total counts the whole domain, not the page, and is sent even when `first` lies past the
    // end.
    const auto total = static_cast<std::int32_t>(rows.size());
    std::vector<SnapshotValues> page;
    // The size of a record depends on the fields the masks choose, so it is measured on an empty
    // one.
    const std::size_t recordSize = extendedRecord(SnapshotValues{}, mask1, mask2).size();
    const std::size_t n = fitting(26, recordSize, want);
    for (std::size_t i = first; i < rows.size() && page.size() < n; ++i) page.push_back(rows[i].values);
    return extendedAnswer(page, mask1, mask2, total);
}

// Quotes the securities a request lists from offset 24 on, 24 bytes each: the market in two bytes,
// then the code in 22.
Bytes MarketService::combQuotes(const Bytes& req, const MarketClock::Reading& time) const {
    const auto mask1 = field<std::uint32_t>(req, 2);
    const auto mask2 = field<std::uint32_t>(req, 6);
    const auto n = field<std::int16_t>(req, 22);
    std::vector<SnapshotValues> rows;
    const std::size_t recordSize = extendedRecord(SnapshotValues{}, mask1, mask2).size();
    const std::size_t cap = fitting(26, recordSize, n > 0 ? static_cast<std::size_t>(n) : 0);
    const TradedSoFar so = tradedSoFar(time);
    for (std::size_t i = 0; i < cap; ++i) {
        const std::size_t at = 24 + 24 * i;
        const auto setcode = field<std::int16_t>(req, at);
        const std::string code = text(req, at + 2, 22);
        const Security* s = market_->find(setcode, code);
        // Market -1 asks the server to find the market of the code.
        if (!s && setcode == -1) s = market_->find(1, code);
        // Market 1 is tried first, so a code listed in both markets is answered with the security
        // of market 1.
        if (!s && setcode == -1) s = market_->find(0, code);
        // A code that is not found leaves no row, so the answer can be shorter than the request
        // and its rows must be matched by code, not by position.
        if (s) rows.push_back(quote(*s, time, so));
    }
    return extendedAnswer(rows, mask1 ? mask1 : kListMask1, mask2, static_cast<std::int32_t>(rows.size()));
}

// Each item is seven characters, a market digit and a six-digit code: 1600000 is code 600000 of
// market 1.
Bytes MarketService::shortComb(const Bytes& req, const MarketClock::Reading& time) const {
    const auto n = field<std::int16_t>(req, 2);
    std::vector<SnapshotValues> rows;
    const std::size_t cap = fitting(2, 157, n > 0 ? static_cast<std::size_t>(n) : 0);
    const TradedSoFar so = tradedSoFar(time);
    for (std::size_t i = 0; i < cap; ++i) {
        const std::string item = text(req, 4 + 7 * i, 7);
        // A shorter item means that the body has ended or holds a NUL there, so reading stops.
        if (item.size() != 7) break;
        if (const Security* s = market_->find(item[0] - '0', item.substr(1))) rows.push_back(quote(*s, time, so));
    }
    return shortCombAnswer(rows);
}

// Answers several parts for one security, as the flags ask: 0x01 the quote, 0x02 minutes, 0x04
// bars, 0x08 ticks, 0x20 finance, 0x40 capital changes. `used` adds up the bytes of the parts
// taken so far, so the order of the steps matters: the parts that go in whole come first, then
// ticks and bars share what is left.
Bytes MarketService::combData(const Bytes& req, const MarketClock::Reading& time) const {
    const auto setcode = field<std::int16_t>(req, 2);
    const std::string code = text(req, 4, 6);
    const auto period = field<std::int16_t>(req, 10);
    const auto startxh = field<std::uint16_t>(req, 14);
    const auto recNum = field<std::uint16_t>(req, 16);
    const auto flags = field<std::uint32_t>(req, 18);
    const auto tickStart = field<std::uint16_t>(req, 22);
    const auto tickWant = field<std::uint16_t>(req, 24);
    // The price adjustment of the bars; the short form of the request carries none.
    const auto adjustment = field<std::int32_t>(req, 26);

    CombParts parts;
    // Keeps only the flags handled below; 0x10 and the bits above 0x40 are dropped.
    parts.flags = flags & 0x6F;
    const Security* s = market_->find(setcode, code);
    if (!s) {
        // With no flags set, an unknown security is answered without any part.
        parts.flags = 0;
        return combAnswer(parts);
    }
    const TradedSoFar so = tradedSoFar(time);
    std::size_t used = 4;
    if (parts.flags & 0x01) {
        parts.snapshot = quote(*s, time, so);
        used += 165;
    }
    if (parts.flags & 0x20) {
        parts.finance = market_->finance(*s);
        used += 178;
    }
    if (parts.flags & 0x40) {
        parts.capital = market_->capitalChanges(*s);
        used += 2 + 21 * parts.capital.size();
    }
    if (parts.flags & 0x02) {
        parts.minutes = market_->minutesToday(*s, so);
        used += 2 + 14 * parts.minutes.size();
    }
    if (parts.flags & 0x08) {
        std::vector<TickValues> all = market_->ticks(*s, so);
        std::size_t begin = 0, end = all.size();
        // A start of 0xFFFF asks for the newest ticks: of 500 with 100 wanted, those from 400 on.
        // Any other start counts from the oldest tick.
        if (tickStart == 0xFFFF) {
            begin = all.size() > tickWant ? all.size() - tickWant : 0;
        } else {
            begin = std::min<std::size_t>(tickStart, all.size());
            end = std::min<std::size_t>(begin + tickWant, all.size());
        }
        // Leave room for the bars first: ticks get what a full tick list needs at most.
        const std::size_t room = fitting(used + 8 + ((parts.flags & 0x04) ? 4 + 32 * 200 : 0), 12, end - begin);
        // When room is short the range loses its oldest ticks and keeps its end.
        begin = end - room;
        parts.ticks.assign(all.begin() + static_cast<std::ptrdiff_t>(begin),
                           all.begin() + static_cast<std::ptrdiff_t>(end));
        used += 8 + 12 * parts.ticks.size();
    }
    if (parts.flags & 0x04) {
        // Bars come last and may fill the rest of the body.
        const std::size_t n = fitting(used + 4, 32, recNum);
        // Bars older than the `startxh` newest ones the page already holds.
        std::vector<BarValues> bars = market_->bars(*s, period, static_cast<std::size_t>(startxh) + n, adjustment, so);
        // The bars run oldest first, so cutting the tail drops the newest ones the page already
        // holds. With startxh 100 and room for 50, 150 are asked for and the older 50 stay; if the
        // history has only 120, 20 stay.
        const std::size_t keep = bars.size() > startxh ? bars.size() - startxh : 0;
        bars.resize(keep);
        if (bars.size() > n) bars.erase(bars.begin(), bars.end() - static_cast<std::ptrdiff_t>(n));
        parts.bars = std::move(bars);
        parts.barOffset = static_cast<std::int16_t>(startxh);
    }
    return combAnswer(parts);
}

Bytes MarketService::f10Titles(const Bytes& req) const {
    const Security* s = market_->find(field<std::int16_t>(req, 2), text(req, 4, 6));
    return f10TitlesAnswer(s ? market_->f10Titles(*s) : std::vector<F10TitleValues>{});
}

// Sends a byte range of the company data. The path in the request is only compared with the
// security's own, and the text comes from the market. The range counts bytes, so a piece may end
// inside a GB18030 character.
Bytes MarketService::f10Text(const Bytes& req, const MarketClock::Reading& time) const {
    const Security* s = market_->find(field<std::int16_t>(req, 2), text(req, 4, 6));
    const std::string path = text(req, 12, 80);
    if (!s || path != market_->f10Path(*s)) return f10TextAnswer({});
    const std::string file = market_->f10File(*s, tradedSoFar(time));
    const auto offset = field<std::int32_t>(req, 92);
    const auto length = field<std::int32_t>(req, 96);
    // The signs are tested before the casts, since a negative offset or length would turn into a
    // huge unsigned number.
    if (offset < 0 || length <= 0 || static_cast<std::size_t>(offset) >= file.size()) return f10TextAnswer({});
    // The piece ends at the file's end or at the body limit less 12 bytes: 2000 bytes from offset
    // 4000 of a 5000 byte file give at most 1000.
    const std::size_t n =
        std::min({static_cast<std::size_t>(length), file.size() - static_cast<std::size_t>(offset), kMaxBody - 12});
    return f10TextAnswer(std::string_view(file).substr(static_cast<std::size_t>(offset), n));
}

Bytes MarketService::infoTitles(const Bytes& req) const {
    const auto startx = field<std::int32_t>(req, 3);
    const auto want = field<std::int16_t>(req, 7);
    const Security* s = market_->find(field<std::int16_t>(req, 9), text(req, 11, 11));
    std::vector<InfoTitleValues> all = s ? market_->infoTitles(*s) : std::vector<InfoTitleValues>{};
    std::vector<InfoTitleValues> page;
    const std::size_t n = fitting(10, 372, want > 0 ? static_cast<std::size_t>(want) : 0);
    // A negative start counts as 0. The total sent is that of all titles, so a page past the end
    // is empty but still tells how many there are.
    for (std::size_t i = startx > 0 ? static_cast<std::size_t>(startx) : 0; i < all.size() && page.size() < n; ++i)
        page.push_back(all[i]);
    return infoTitlesAnswer(static_cast<std::int32_t>(all.size()), page);
}

Bytes MarketService::picks(const Bytes& req) const {
    const auto want = field<std::int16_t>(req, 2);
    // The spelling takes the rest of the body after offset 4; the test keeps the subtraction from
    // wrapping on a shorter one.
    const std::string spell = text(req, 4, req.size() > 4 ? req.size() - 4 : 0);
    return picksAnswer(market_->pick(spell, fitting(2, 19, want > 0 ? static_cast<std::size_t>(want) : 0)));
}

Bytes MarketService::afterHours(const Bytes& req, const MarketClock::Reading& time) const {
    // The security asked for (market, code in 22 bytes), the count at offset 36, then the
    // trades, 18 bytes each: the time of day in seconds, the price, the volume in hands, a
    // stock change (none) and the kind (5, at the close).
    constexpr std::size_t kRecordsAt = 38;
    const auto setcode = field<std::int16_t>(req, 2);
    const std::string code = text(req, 4, 22);
    // The zero fill pads a short code and the unused bytes up to the count, so an unknown security
    // gets back its market and code with a count of 0.
    Bytes b(kRecordsAt, 0);
    std::memcpy(b.data(), &setcode, 2);
    std::memcpy(b.data() + 2, code.data(), std::min<std::size_t>(code.size(), 22));
    const Security* s = market_->find(setcode, code);
    const std::vector<TickValues> trades =
        s ? market_->afterHoursTrades(*s, tradedSoFar(time)) : std::vector<TickValues>{};
    const auto n = static_cast<std::int16_t>(trades.size());
    std::memcpy(b.data() + 36, &n, 2);
    for (const TickValues& t : trades) {
        // The minute counts from midnight, 900 being 15:00, so 905 gives 54000 + 300 = 54300
        // seconds.
        const std::int32_t second = 15 * 3600 + (t.minute - 900) * 60;
        const std::int32_t none = 0;
        const std::int16_t kind = 5;
        // The fields are appended one by one, which keeps padding out of the 18 byte record. The
        // sizes are written out, so the price and the volume must stay four bytes wide.
        for (const auto& [p, size] : {std::pair<const void*, std::size_t>{&second, 4},
                                      {&t.nowPrice, 4},
                                      {&t.nowVol, 4},
                                      {&none, 4},
                                      {&kind, 2}}) {
            const auto* bytes = static_cast<const std::uint8_t*>(p);
            b.insert(b.end(), bytes, bytes + size);
        }
    }
    return b;
}

// The function number is the first two bytes of the body, and an unknown one gives an empty body.
// A new function needs its case here and its number in the list in install.
Bytes MarketService::answerBody(const Bytes& req, const MarketClock::Reading& time) const {
    switch (field<std::uint16_t>(req, 0)) {
    case 4200:
    case 4600: return hostBase(time);
    case 4210: return codeList(req);
    case 4622: return versionBody(1, 0, 0);
    case 4652: return marketList(req, time);
    case 4651: return combQuotes(req, time);
    case 4603: return shortComb(req, time);
    case 4617: return combData(req, time);
    case 4211: return f10Titles(req);
    case 4212: return f10Text(req, time);
    case 4630: return infoTitles(req);
    case 4616: return picks(req);
    case 4643: return afterHours(req, time);
    default: return {};
    }
}

// The size passed on is that of the plain body, also when the bytes sent are compressed.
AnswerPayload MarketService::payload(const Bytes& request, const MarketClock::Reading& time) const {
    const Bytes body = answerBody(request, time);
    const bool compress = body.size() > kCompressAbove;
    return {compress ? deflateBytes(body) : body, static_cast<std::uint16_t>(body.size()), compress};
}

void MarketService::install(QuoteServer& server) const {
    // The handlers run on the server's thread; the market is read-only. Host data carries
    // the time of day, so it is made afresh; quotes, minutes, ticks, bars and after-hours
    // trades tell the moment of the day, so they are kept per moment (the phases and how far
    // the day has traded), read once for both the key and the answer, and so is the company
    // data's text, which quotes the day's price; every other answer depends on the request
    // alone.
    auto cache = std::make_shared<AnswerCache>();
    for (std::uint16_t func : {4200, 4600, 4210, 4622, 4652, 4651, 4603, 4617, 4211, 4212, 4630, 4616, 4643}) {
        const bool timed = func == 4200 || func == 4600;
        // A function whose answer depends on the time must be listed here or as timed; otherwise
        // its first answer would be kept for the rest of the day.
        const bool momentary =
            func == 4652 || func == 4651 || func == 4603 || func == 4617 || func == 4643 || func == 4212;
        // The handler holds its own copy of the service, and through it a share of the market, so
        // it does not depend on this object's lifetime.
        server.setHandler(func, [self = *this, cache, timed, momentary](const QuoteRequest& request) {
            const MarketClock::Reading now = self.clock_.now();
            if (timed) return QuoteReply::send(answerWith(request, self.payload(request.body, now)));
            Bytes key;
            if (momentary) {
                // The moment first and ended, so that no body can run into it.
                const std::string moment = self.momentKey(now);
                key.assign(moment.begin(), moment.end());
                key.push_back(0);
            }
            // The body begins with the function number, so functions sharing the cache do not get
            // each other's answers.
            key.insert(key.end(), request.body.begin(), request.body.end());
            // The kept payload is made from the body and the moment, already compressed where
            // needed; answerWith joins it to each request afresh.
            const auto kept = cache->get(key, [&] { return self.payload(request.body, now); });
            return QuoteReply::send(answerWith(request, *kept));
        });
    }
}

}  // namespace quoteserver
