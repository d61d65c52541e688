#include "quoteserver/MarketData.h"

#include "demomarket/CompanyReports.h"
#include "demomarket/DemoRandom.h"
#include "demomarket/IntradayPath.h"
#include "demomarket/MarketClock.h"
#include "demomarket/TradingDays.h"
#include "demomarket/TradingPhase.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <span>
#include <thread>

namespace quoteserver {

using demomarket::nearestWhole;
using demomarket::roundTo;
using demomarket::uniform;
using OpenClose = demomarket::DayPrices;

// One minute of a day as the market traded it; `line` is what the minute answers carry: for
// an index its `nowvol` is the minute's amount in hundreds of yuan, as the pages read it. A
// minute is two trades, the ticks of the day: the first at a price between the minute
// before's and this one's (the day's first at its open), the second at the minute's own;
// but the closing call's minutes have none, and its match at 15:00 is one (a trade of no
// volume is no tick). Its volume, amount, bars and day are those of its trades.
struct MinuteTrade {
    MinuteValues line;
    // A trade's price and volume, in hands for a security and in hundreds of yuan for an
    // index (as the index's minutes carry it).
    struct Trade {
        float price = 0;
        std::int32_t volume = 0;
    };
    std::array<Trade, 2> trades{};
    std::int64_t hands = 0;  // volume in hands of 100 shares
    double amount = 0;  // yuan
};

using demomarket::MinuteCurves;

namespace {

// The volume (hands) and amount (hundreds of yuan) of minute i of day d of an unlisted part
// of an exchange's trading; keyed by the part and the day's date alone, so every index counting it sees the same.
// The closing call trades nothing before its match, which takes what the call gathered.
std::pair<std::int64_t, std::int64_t> partMinute(const MinuteCurves& curves, const demomarket::TurnoverTerm& term,
                                                 int dayIndex, int i) {
    if (demomarket::inClosingCall(i)) return {0, 0};
    const auto d = static_cast<std::uint64_t>(std::int64_t{dayIndex} + term.dayShift);
    const double price = term.price * (0.95 + 0.1 * uniform(term.seed, 70, d));
    double hands = 0;
    for (int k = i; k == i || demomarket::inClosingCall(k); --k)
        hands += std::max(1.0,
                          std::round(term.handsPerMinute * curves.sessionShape(k) *
                                     (0.5 + uniform(term.seed, 30 + d, static_cast<std::uint64_t>(k)))));
    return {static_cast<std::int64_t>(hands), std::llround(hands * price)};
}

// A minute's amount in thousandths of a yuan: what an index sums exactly, in any order.
std::int64_t milliYuan(double yuan) { return static_cast<std::int64_t>(nearestWhole(yuan * 1000)); }
// Whole hundreds of yuan of an amount in thousandths.
std::int64_t hundredsOf(std::int64_t milli) { return (milli + 50000) / 100000; }

// The minutes of a day. An index trades what the securities it counts traded (`turnover`,
// a minute each, in whole hundreds of yuan, so that its minutes, ticks and day add up
// exactly); without it, only its prices are made.
std::vector<MinuteTrade> minutePath(const MinuteCurves& curves, const Security& s, int dayIndex, const OpenClose& oc,
                                    const std::vector<IndexTurnover>* turnover) {
    std::vector<MinuteTrade> out;
    out.reserve(MarketData::kMinutesPerDay);
    demomarket::MinutePrices prices;
    demomarket::minutePrices(curves, s, dayIndex, oc, prices);
    // A price in whole ticks, as the minutes' own prices are made.
    const double scale = std::pow(10.0, s.decimals), tick = 1 / scale;
    auto rounded = [scale, tick](double p) { return static_cast<float>(nearestWhole(p * scale) * tick); };
    double volSum = 0, amountSum = 0, levelSum = 0;
    // A share trades a few hundred hands a minute: a whole exchange's day, the sum of its
    // shares', fits the 32 bits of a day bar's volume in shares, while a large share's year
    // passes them.
    const double baseVol = 25 + 375 * uniform(s.seed, 4);
    float before = oc.open;
    for (int i = 0; i < MarketData::kMinutesPerDay; ++i) {
        const float price = prices[static_cast<std::size_t>(i)];
        MinuteTrade m;
        m.line.minute = demomarket::sessionMinute(i);
        m.line.now = price;
        std::int32_t volume = 0;
        if (s.isIndex()) {
            if (turnover) {
                const IndexTurnover& minute = (*turnover)[static_cast<std::size_t>(i)];
                m.hands = minute.hands;
                volume = static_cast<std::int32_t>(std::min<std::int64_t>(minute.hundreds, INT32_MAX));
            }
        } else if (!demomarket::inClosingCall(i)) {
            // The closing match takes the volume drawn for the call's minutes with its own.
            for (int k = i; k == i || demomarket::inClosingCall(k); --k)
                volume += static_cast<std::int32_t>(
                    std::max(2.0,
                             baseVol * curves.sessionShape(k) *
                                 (0.5 +
                                  uniform(s.seed, 30 + static_cast<std::uint64_t>(std::int64_t{dayIndex} + s.dayShift),
                                          static_cast<std::uint64_t>(k)))));
            m.hands = volume;
        }
        m.line.nowvol = volume;
        const std::int32_t first = std::min(volume, std::max(1, volume / 3));
        m.trades = {MinuteTrade::Trade{i == 0 ? oc.open : rounded((before + price) / 2.0), first},
                    MinuteTrade::Trade{price, volume - first}};
        // The call's minutes trade nothing, and its match is one trade at the close.
        if (demomarket::inClosingCall(i) || i == demomarket::kClosingMatch)
            m.trades = {MinuteTrade::Trade{price, volume}, MinuteTrade::Trade{price, 0}};
        before = price;
        if (s.isIndex()) {
            m.amount = static_cast<double>(volume) * 100.0;
            // An index's second line: the mean of its levels so far.
            levelSum += price;
            m.line.average = static_cast<float>(levelSum / (i + 1));
        } else {
            m.amount = (static_cast<double>(m.trades[0].price) * m.trades[0].volume +
                        static_cast<double>(m.trades[1].price) * m.trades[1].volume) *
                100.0;
            volSum += volume;
            amountSum += m.amount;
            m.line.average = static_cast<float>(amountSum / (volSum * 100.0));
        }
        out.push_back(m);
    }
    return out;
}

// A day from its minutes (the first `count`, at least one): its open, high, low and close
// are those of its trades.
DayValues summarise(std::int32_t date, const OpenClose& oc, const std::vector<MinuteTrade>& all,
                    std::size_t count = SIZE_MAX) {
    const std::span<const MinuteTrade> mins(all.data(), std::min(count, all.size()));
    DayValues d;
    d.date = date;
    d.open = mins.front().trades[0].price;
    d.close = mins.back().line.now;
    d.prevClose = oc.prevClose;
    d.high = d.open;
    d.low = d.open;
    double amount = 0;
    for (const MinuteTrade& m : mins) {
        for (const MinuteTrade::Trade& t : m.trades) {
            d.high = std::max(d.high, t.price);
            d.low = std::min(d.low, t.price);
        }
        d.volume += m.hands * 100;
        amount += m.amount;
    }
    d.amount = static_cast<float>(amount);
    return d;
}

// STAR shares trade after hours, at the close, from 15:05 to 15:30: these trades (the first
// `made` of them) are all the after-hours volume the quote tells.
std::vector<TickValues> afterHoursTicks(const Security& s, float close, int made) {
    std::vector<TickValues> out;
    if (!demomarket::tradesAfterHours(s)) return out;
    for (int k = 0; k < std::min(made, demomarket::kAfterHoursTrades); ++k) {
        const int minute = demomarket::afterHoursStamp(k);
        TickValues t;
        t.minute = static_cast<std::int16_t>(minute);
        t.nowPrice = close;
        t.nowVol = 10 + static_cast<std::int32_t>(50 * uniform(s.seed, 41, static_cast<std::uint64_t>(minute)));
        t.inOutFlag = 5;
        out.push_back(t);
    }
    return out;
}

// How many of the trade date's `minutes` have traded `so` far.
std::size_t minutesSoFar(TradedSoFar so, std::size_t minutes) {
    return std::min(static_cast<std::size_t>(std::max(so.minutes, 0)), minutes);
}

}  // namespace

struct MarketDataCache {
    struct PerSecurity {
        std::shared_ptr<const std::vector<OpenClose>> history;
        std::shared_ptr<const std::vector<demomarket::ExRights>> exRights;
        std::shared_ptr<const std::vector<DayValues>> daily;
        std::shared_ptr<const SnapshotValues> snapshot;
        // The trade date's minutes, and the volume in hands of the five days before (量比).
        std::shared_ptr<const std::vector<MinuteTrade>> today;
        std::shared_ptr<const std::int64_t> handsBefore;
        // The quote of the moment of the day asked last (the clock moves on).
        std::pair<TradedSoFar, std::shared_ptr<const SnapshotValues>> snapshotSoFar;
        // Per period and adjustment: the bars made for the largest count asked so far.
        std::map<std::pair<int, int>, std::pair<std::size_t, std::shared_ptr<const std::vector<BarValues>>>> bars;
    };
    const MinuteCurves& curves = demomarket::minuteCurves();
    std::mutex mutex;
    std::map<const Security*, PerSecurity> entries;
    // Each index's turnover on each day of the history (made for all indexes at once: every
    // listed security's days are walked once).
    std::shared_ptr<const std::map<const Security*, std::vector<IndexTurnover>>> indexDays;

    // The slot's value, made by `make` (outside the lock) when missing.
    template <typename T, typename Make>
    std::shared_ptr<const T> get(const Security& s, std::shared_ptr<const T> PerSecurity::*slot, Make make) {
        {
            std::lock_guard lock(mutex);
            if (auto v = entries[&s].*slot) return v;
        }
        auto made = std::make_shared<const T>(make());
        std::lock_guard lock(mutex);
        auto& v = entries[&s].*slot;
        if (!v) v = made;
        return v;
    }
};

MarketData::MarketData(std::int32_t tradeDate) {
    using namespace std::chrono;
    sys_days last;
    if (tradeDate > 0) {
        last = demomarket::calendarDay(tradeDate);
    } else {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        last = sys_days(year_month_day(year(local.tm_year + 1900), month(static_cast<unsigned>(local.tm_mon + 1)),
                                       day(static_cast<unsigned>(local.tm_mday))));
    }
    last = demomarket::lastTradingDay(last);
    tradeDate_ = demomarket::dateNumber(last);
    market_ = demomarket::DemoMarket(tradeDate_);
    days_.resize(kHistoryDays);
    sys_days d = last;
    for (int i = kHistoryDays - 1; i >= 0; --i) {
        days_[static_cast<std::size_t>(i)] = demomarket::dateNumber(d);
        do d -= std::chrono::days(1);
        while (!demomarket::isTradingDay(d));
    }
    cache_ = std::make_shared<MarketDataCache>();
}

bool MarketData::ours(const Security& s) const {
    for (int setcode : {0, 1}) {
        const auto& list = market_.securities(setcode);
        if (!list.empty() && &s >= &list.front() && &s <= &list.back()) return true;
    }
    return false;
}

namespace {

// The whole walk of a security of the market (cached) or of any other one.
std::shared_ptr<const std::vector<OpenClose>> historyOf(const demomarket::DemoMarket& market, const Security& s,
                                                        MarketDataCache* cache) {
    auto make = [&] { return market.history(s, MarketData::kHistoryDays - 1); };
    if (!cache) return std::make_shared<const std::vector<OpenClose>>(make());
    return cache->get(s, &MarketDataCache::PerSecurity::history, make);
}

// A traded price of a day under the request's adjustment.
float adjusted(const std::vector<demomarket::ExRights>& events, int adjustment, float traded, int dayIndex,
               int decimals) {
    switch (adjustment) {
    case 1: return demomarket::forwardAdjusted(events, traded, dayIndex, decimals);
    case 2: return demomarket::backwardAdjusted(events, traded, dayIndex, decimals);
    default: return traded;
    }
}

}  // namespace

std::vector<demomarket::ExRights> MarketData::exRights(const Security& s) const {
    auto make = [&] {
        return demomarket::exRightsOf(s, days_, *historyOf(market_, s, ours(s) ? cache_.get() : nullptr));
    };
    if (!ours(s)) return make();
    return *cache_->get(s, &MarketDataCache::PerSecurity::exRights, make);
}

OpenClose MarketData::tradedDay(const Security& s, int d, const std::vector<demomarket::ExRights>& events,
                                const std::vector<OpenClose>& walk) const {
    const OpenClose& w = walk[static_cast<std::size_t>(d)];
    return {demomarket::tradedPrice(events, w.prevClose, d, s.decimals),
            demomarket::tradedPrice(events, w.open, d, s.decimals),
            demomarket::tradedPrice(events, w.close, d, s.decimals)};
}

std::vector<DayValues> MarketData::dailyHistory(const Security& s) const {
    if (!ours(s)) return computeDailyHistory(s);
    return *cache_->get(s, &MarketDataCache::PerSecurity::daily, [&] { return computeDailyHistory(s); });
}

std::vector<DayValues> MarketData::computeDailyHistory(const Security& s) const {
    const auto history = historyOf(market_, s, ours(s) ? cache_.get() : nullptr);
    const std::vector<demomarket::ExRights> events = exRights(s);
    // An index's days count what its securities traded: made once for the whole history.
    std::shared_ptr<const std::vector<IndexTurnover>> turnover;
    if (s.isIndex()) {
        const auto all = indexDays();
        const auto it = all->find(&s);
        turnover = it != all->end() ? std::shared_ptr<const std::vector<IndexTurnover>>(all, &it->second)
                                    : std::make_shared<const std::vector<IndexTurnover>>(
                                          indexDaysOf({&s}).front());  // not one of this market's
    }
    std::vector<DayValues> out;
    out.reserve(history->size());
    for (int d = 0; d < kHistoryDays; ++d) {
        const OpenClose traded = tradedDay(s, d, events, *history);
        DayValues day =
            summarise(days_[static_cast<std::size_t>(d)], traded, minutePath(cache_->curves, s, d, traded, nullptr));
        if (turnover) {
            const IndexTurnover& t = (*turnover)[static_cast<std::size_t>(d)];
            day.volume = t.hands * 100;
            day.amount = static_cast<float>(static_cast<double>(t.hundreds) * 100.0);
        }
        out.push_back(day);
    }
    return out;
}

std::vector<MinuteTrade> MarketData::minuteTrades(const Security& s, int dayIndex) const {
    const auto history = historyOf(market_, s, ours(s) ? cache_.get() : nullptr);
    const OpenClose traded = tradedDay(s, dayIndex, exRights(s), *history);
    if (!s.isIndex()) return minutePath(cache_->curves, s, dayIndex, traded, nullptr);
    const std::vector<IndexTurnover> turnover = indexMinutes(s, dayIndex);
    return minutePath(cache_->curves, s, dayIndex, traded, &turnover);
}

std::vector<IndexTurnover> MarketData::indexMinutes(const Security& index, int dayIndex) const {
    std::vector<std::int64_t> hands(kMinutesPerDay), milli(kMinutesPerDay);
    for (const Security* m : market_.turnoverMembers(index)) {
        const auto history = historyOf(market_, *m, ours(*m) ? cache_.get() : nullptr);
        const auto mins =
            minutePath(cache_->curves, *m, dayIndex, tradedDay(*m, dayIndex, exRights(*m), *history), nullptr);
        const double rate = demomarket::DemoMarket::yuanPerUnit(*m);
        for (std::size_t i = 0; i < mins.size(); ++i) {
            hands[i] += mins[i].hands;
            milli[i] += milliYuan(mins[i].amount * rate);
        }
    }
    const std::vector<demomarket::TurnoverTerm> unlisted = market_.unlistedTurnover(index);
    std::vector<IndexTurnover> out(kMinutesPerDay);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = {hands[i], hundredsOf(milli[i])};
        for (const demomarket::TurnoverTerm& term : unlisted) {
            const auto [h, hundreds] = partMinute(cache_->curves, term, dayIndex, static_cast<int>(i));
            out[i].hands += h;
            out[i].hundreds += hundreds;
        }
    }
    return out;
}

std::shared_ptr<const std::map<const Security*, std::vector<IndexTurnover>>> MarketData::indexDays() const {
    {
        std::lock_guard lock(cache_->mutex);
        if (cache_->indexDays) return cache_->indexDays;
    }
    std::vector<const Security*> indexes;
    for (int setcode : {0, 1})
        for (const Security& s : securities(setcode))
            if (s.isIndex()) indexes.push_back(&s);
    const std::vector<std::vector<IndexTurnover>> days = indexDaysOf(indexes);
    auto made = std::make_shared<std::map<const Security*, std::vector<IndexTurnover>>>();
    for (std::size_t k = 0; k < indexes.size(); ++k) made->emplace(indexes[k], days[k]);
    std::lock_guard lock(cache_->mutex);
    if (!cache_->indexDays) cache_->indexDays = std::move(made);
    return cache_->indexDays;
}

std::vector<std::vector<IndexTurnover>> MarketData::indexDaysOf(const std::vector<const Security*>& indexes) const {
    // Which of the indexes count each listed security, and each one's walk, events and
    // yuan a unit of its currency.
    struct Member {
        const Security* security;
        std::shared_ptr<const std::vector<OpenClose>> history;
        std::vector<demomarket::ExRights> events;
        double rate;
        std::vector<std::size_t> counters;
    };
    std::vector<Member> members;
    std::map<const Security*, std::size_t> at;
    for (std::size_t k = 0; k < indexes.size(); ++k)
        for (const Security* m : market_.turnoverMembers(*indexes[k])) {
            auto [it, fresh] = at.emplace(m, members.size());
            if (fresh)
                members.push_back({m,
                                   historyOf(market_, *m, ours(*m) ? cache_.get() : nullptr),
                                   exRights(*m),
                                   demomarket::DemoMarket::yuanPerUnit(*m),
                                   {}});
            members[it->second].counters.push_back(k);
        }
    std::vector<std::vector<demomarket::TurnoverTerm>> unlisted;
    unlisted.reserve(indexes.size());
    for (const Security* index : indexes) unlisted.push_back(market_.unlistedTurnover(*index));
    std::vector<std::vector<IndexTurnover>> out(indexes.size(), std::vector<IndexTurnover>(kHistoryDays));
    // Days [first, end): each day's sums are its own.
    auto walkDays = [&](int first, int end) {
        std::vector<std::vector<std::int64_t>> milli(indexes.size(), std::vector<std::int64_t>(kMinutesPerDay));
        for (int d = first; d < end; ++d) {
            for (auto& minutes : milli) std::fill(minutes.begin(), minutes.end(), 0);
            for (const Member& m : members) {
                const auto mins = minutePath(cache_->curves, *m.security, d,
                                             tradedDay(*m.security, d, m.events, *m.history), nullptr);
                for (std::size_t k : m.counters)
                    for (std::size_t i = 0; i < mins.size(); ++i) {
                        out[k][static_cast<std::size_t>(d)].hands += mins[i].hands;
                        milli[k][i] += milliYuan(mins[i].amount * m.rate);
                    }
            }
            // The day is the sum of the minutes as the index's minutes round them.
            for (std::size_t k = 0; k < indexes.size(); ++k) {
                IndexTurnover& day = out[k][static_cast<std::size_t>(d)];
                for (std::int64_t minute : milli[k]) day.hundreds += hundredsOf(minute);
                for (const demomarket::TurnoverTerm& term : unlisted[k])
                    for (int i = 0; i < kMinutesPerDay; ++i) {
                        const auto [h, hundreds] = partMinute(cache_->curves, term, d, i);
                        day.hands += h;
                        day.hundreds += hundreds;
                    }
            }
        }
    };
    // A whole market's minutes of every day are many: the days are shared out among threads,
    // which gives the same sums however they are shared.
    const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    const int perThread = (kHistoryDays + threads - 1) / threads;
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(walkDays, t * perThread, std::min(kHistoryDays, (t + 1) * perThread));
    walkDays(0, std::min(kHistoryDays, perThread));
    for (std::thread& t : pool) t.join();
    return out;
}

std::vector<MinuteValues> MarketData::minutes(const Security& s, int dayIndex) const {
    dayIndex = std::clamp(dayIndex, 0, kHistoryDays - 1);
    if (dayIndex == kHistoryDays - 1) return minutesToday(s);
    std::vector<MinuteValues> out;
    for (const MinuteTrade& m : minuteTrades(s, dayIndex)) out.push_back(m.line);
    return out;
}

std::vector<MinuteValues> MarketData::minutesToday(const Security& s, TradedSoFar so) const {
    const auto today = todaysTrades(s);
    std::vector<MinuteValues> out;
    for (std::size_t i = 0; i < minutesSoFar(so, today->size()); ++i) out.push_back((*today)[i].line);
    return out;
}

std::shared_ptr<const std::vector<MinuteTrade>> MarketData::todaysTrades(const Security& s) const {
    auto make = [&] { return minuteTrades(s, kHistoryDays - 1); };
    if (!ours(s)) return std::make_shared<const std::vector<MinuteTrade>>(make());
    return cache_->get(s, &MarketDataCache::PerSecurity::today, make);
}

std::vector<BarValues> MarketData::bars(const Security& s, int period, std::size_t newestCount, int adjustment,
                                        TradedSoFar so) const {
    if (adjustment != 1 && adjustment != 2) adjustment = 0;
    // Only the whole day's are kept: a day partly traded is asked at ever new moments.
    if (!ours(s) || so.minutes < kMinutesPerDay) return computeBars(s, period, newestCount, adjustment, so);
    const std::pair key{period, adjustment};
    std::shared_ptr<const std::vector<BarValues>> all;
    {
        std::lock_guard lock(cache_->mutex);
        auto& slot = cache_->entries[&s].bars[key];
        if (slot.second && slot.first >= newestCount) all = slot.second;
    }
    if (!all) {
        all = std::make_shared<const std::vector<BarValues>>(computeBars(s, period, newestCount, adjustment, so));
        std::lock_guard lock(cache_->mutex);
        auto& slot = cache_->entries[&s].bars[key];
        if (!slot.second || slot.first < newestCount) slot = {newestCount, all};
    }
    // Bars never depend on how many were asked for: the newest of a longer run are the same.
    const std::size_t n = std::min(newestCount, all->size());
    return std::vector<BarValues>(all->end() - static_cast<std::ptrdiff_t>(n), all->end());
}

std::vector<BarValues> MarketData::computeBars(const Security& s, int period, std::size_t newestCount, int adjustment,
                                               TradedSoFar so) const {
    std::vector<BarValues> out;
    const std::vector<demomarket::ExRights> events = exRights(s);
    auto price = [&](float traded, int d) { return adjusted(events, adjustment, traded, d, s.decimals); };
    static constexpr int kMinuteSpans[] = {5, 15, 30, 60};
    if (period >= 0 && period <= 3) {
        const int span = kMinuteSpans[period];
        const std::size_t perDay = static_cast<std::size_t>(kMinutesPerDay / span);
        const int needDays =
            static_cast<int>(std::min<std::size_t>((newestCount + perDay - 1) / perDay + 1, kHistoryDays));
        for (int d = kHistoryDays - needDays; d < kHistoryDays; ++d) {
            const auto mins = minuteTrades(s, d);
            // The trade date's bars end with the last minute traded, the last of them partly.
            const std::size_t traded = d == kHistoryDays - 1 ? minutesSoFar(so, mins.size()) : mins.size();
            for (std::size_t b = 0; b < perDay && b * span < traded; ++b) {
                BarValues bar;
                bar.date = days_[static_cast<std::size_t>(d)];
                double amount = 0;
                bool opened = false;
                // The bar's prices are those of the trades it counts.
                for (std::size_t i = b * span; i < std::min((b + 1) * span, traded); ++i) {
                    for (const MinuteTrade::Trade& t : mins[i].trades) {
                        const float p = price(t.price, d);
                        if (!opened) bar.openp = bar.highp = bar.lowp = p;
                        opened = true;
                        bar.highp = std::max(bar.highp, p);
                        bar.lowp = std::min(bar.lowp, p);
                        bar.closep = p;
                    }
                    bar.time = mins[i].line.minute;
                    bar.volumn += static_cast<std::int32_t>(mins[i].hands * 100);
                    amount += mins[i].amount;
                }
                bar.amount = static_cast<float>(amount);
                out.push_back(bar);
            }
        }
    } else {
        std::vector<DayValues> daysList = dailyHistory(s);
        // The trade date as far as it has traded; before the open it has no bar.
        if (so.minutes < kMinutesPerDay) {
            daysList.pop_back();
            if (so.minutes > 0) {
                const auto history = historyOf(market_, s, ours(s) ? cache_.get() : nullptr);
                daysList.push_back(summarise(tradeDate_, tradedDay(s, kHistoryDays - 1, events, *history),
                                             *todaysTrades(s), static_cast<std::size_t>(so.minutes)));
            }
        }
        // Prices only: the volumes and amounts are what traded.
        for (std::size_t i = 0; i < daysList.size(); ++i)
            for (float* p : {&daysList[i].open, &daysList[i].high, &daysList[i].low, &daysList[i].close})
                *p = price(*p, static_cast<int>(i));
        // The key that groups days into one bar.
        auto key = [period](std::int32_t date) -> std::int64_t {
            switch (period) {
            case 5: {
                const auto d = demomarket::calendarDay(date);
                return (d.time_since_epoch().count() + 3) / 7;  // weeks starting on Monday
            }
            case 6: return date / 100;
            case 11: return date / 10000;
            default: return date;
            }
        };
        const bool grouped = period == 5 || period == 6 || period == 11;
        const double divisor = !grouped ? 1.0 : s.isIndex() ? 10000.0 : 100.0;
        std::int64_t currentKey = -1;
        double volume = 0;
        for (const DayValues& d : daysList) {
            const std::int64_t k = key(d.date);
            if (out.empty() || k != currentKey) {
                if (!out.empty()) out.back().volumn = static_cast<std::int32_t>(std::min(volume / divisor, 2.0e9));
                currentKey = k;
                volume = 0;
                BarValues bar;
                bar.openp = d.open;
                bar.highp = d.high;
                bar.lowp = d.low;
                out.push_back(bar);
            }
            BarValues& bar = out.back();
            bar.date = d.date;
            bar.highp = std::max(bar.highp, d.high);
            bar.lowp = std::min(bar.lowp, d.low);
            bar.closep = d.close;
            bar.amount += d.amount;
            volume += static_cast<double>(d.volume);
        }
        if (!out.empty()) out.back().volumn = static_cast<std::int32_t>(std::min(volume / divisor, 2.0e9));
    }
    if (out.size() > newestCount) out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(newestCount));
    return out;
}

// The trades of the day, two a minute that add up to it (an index's in hundreds of yuan, like
// its minutes), then a STAR share's after hours.
std::vector<TickValues> MarketData::ticks(const Security& s, TradedSoFar so) const {
    std::vector<TickValues> out;
    const auto today = todaysTrades(s);
    const std::vector<MinuteTrade>& mins = *today;
    const std::size_t traded = minutesSoFar(so, mins.size());
    for (std::size_t i = 0; i < traded; ++i)
        for (std::size_t k = 0; k < mins[i].trades.size(); ++k) {
            if (mins[i].trades[k].volume <= 0) continue;  // the closing call's quiet minutes
            TickValues t;
            t.minute = mins[i].line.minute;
            t.nowPrice = mins[i].trades[k].price;
            t.nowVol = mins[i].trades[k].volume;
            t.inOutFlag = static_cast<std::int16_t>(uniform(s.seed, 40, i * 2 + k) < 0.5 ? 0 : 1);
            out.push_back(t);
        }
    if (traded == mins.size())
        for (const TickValues& t : afterHoursTicks(s, mins.back().line.now, so.afterHoursTrades)) out.push_back(t);
    return out;
}

std::vector<TickValues> MarketData::afterHoursTrades(const Security& s, TradedSoFar so) const {
    if (so.minutes < kMinutesPerDay) return {};
    return afterHoursTicks(s, snapshot(s).nowP, so.afterHoursTrades);
}

SnapshotValues MarketData::snapshot(const Security& s, TradedSoFar so) const {
    if (!ours(s)) return computeSnapshot(s, so);
    if (so.wholeDay())
        return *cache_->get(s, &MarketDataCache::PerSecurity::snapshot, [&] { return computeSnapshot(s, so); });
    {
        std::lock_guard lock(cache_->mutex);
        const auto& kept = cache_->entries[&s].snapshotSoFar;
        if (kept.second && kept.first == so) return *kept.second;
    }
    auto made = std::make_shared<const SnapshotValues>(computeSnapshot(s, so));
    std::lock_guard lock(cache_->mutex);
    cache_->entries[&s].snapshotSoFar = {so, made};
    return *made;
}

SnapshotValues MarketData::computeSnapshot(const Security& s, TradedSoFar so) const {
    const auto history = historyOf(market_, s, ours(s) ? cache_.get() : nullptr);
    const std::vector<OpenClose>& oc = *history;
    const auto today = todaysTrades(s);
    const std::size_t traded = minutesSoFar(so, today->size());
    SnapshotValues v;
    v.setcode = s.setcode;
    v.code = s.code;
    v.name = s.name;
    v.closeP = oc.back().prevClose;
    // Before the open the day has no price and no volume: the quote tells the close before.
    if (traded > 0) {
        const DayValues day = summarise(tradeDate_, oc.back(), *today, traded);
        v.closeP = day.prevClose;
        v.openP = day.open;
        v.maxP = day.high;
        v.minP = day.low;
        v.nowP = day.close;
        v.volume = static_cast<std::int32_t>(day.volume / 100);
        v.nowVol = static_cast<std::int32_t>((*today)[traded - 1].hands);
        v.amount = day.amount;
        v.inside = static_cast<std::int32_t>(v.volume * 0.48);
        v.outside = v.volume - v.inside;
        if (!s.isIndex()) v.liangbi = volumeRatio(s, *today, traded);
    }
    // What the day's values are worth at: the last price, or before the first trade the close before.
    const float price = traded > 0 ? v.nowP : v.closeP;
    // The book and the limits are the market's own, the ones the demo broker fills against.
    // (demomarket::bookSoFar, at the price the minutes have come to).
    const demomarket::DayBook book = demomarket::DemoMarket::bookAt(s, v.closeP, price);
    if (!s.isIndex()) {
        for (std::size_t i = 0; i < book.bids.size(); ++i) {
            v.buyP[i] = book.bids[i].price;
            v.buyV[i] = book.bids[i].volume;
            v.sellP[i] = book.asks[i].price;
            v.sellV[i] = book.asks[i].volume;
        }
        v.J_zgb = s.totalShares;
        v.ActiveCapital = s.floatShares;
        v.J_zsz = s.totalShares * 10000.0f * price;
        // The dynamic ratio: the day's price over the newest report's earnings made a year's.
        // A fund or a bond is no company: it has no earnings.
        if (s.isCompany()) {
            const demomarket::CompanyReports reports(s, tradeDate_);
            const demomarket::CompanyReport newest = reports.newest();
            v.J_syl = static_cast<float>(reports.priceEarnings(price));
            v.J_jly = static_cast<float>(newest.netProfit / 10000);  // 10 000 yuan, as the shares
            v.J_jzc = static_cast<float>(newest.netAssets / 10000);
        }
        v.hsl = v.ActiveCapital > 0 ? static_cast<float>(v.volume) * 100.0f / (v.ActiveCapital * 10000.0f) * 100.0f : 0;
    } else {
        fillIndexBreadth(s, v, so);
    }
    v.J_addr = static_cast<std::int16_t>(s.seed % 31);
    v.J_hy = s.industry;
    v.jjjz = s.kind == Security::Kind::Fund ? roundTo(price * 0.998, 4) : 0;
    v.hqdate = tradeDate_;
    v.hqtime = traded > 0 ? demomarket::clockNumber(demomarket::timeOfDay(0, (*today)[traded - 1].line.minute)) : 0;
    v.clearPrice = 0;
    v.belonghy = s.industry;
    v.hyzaf = static_cast<float>((uniform(s.seed, 56) - 0.5) * 4);
    v.zqflag = s.kind == Security::Kind::StarCdr ? 0x4000 : 0;
    v.xsflag = s.decimals;
    v.topP = book.limitUp;
    v.lowP = book.limitDown;
    // The after-hours volume is what the after-hours trades made so far add up to, in shares.
    std::int64_t afterHours = 0;
    if (traded == today->size())
        for (const TickValues& t : afterHoursTicks(s, v.nowP, so.afterHoursTrades)) afterHours += t.nowVol;
    v.fphvol = static_cast<float>(afterHours * 100);
    return v;
}

float MarketData::volumeRatio(const Security& s, int minutesTraded) const {
    if (s.isIndex()) return 0;
    return volumeRatio(s, *todaysTrades(s), static_cast<std::size_t>(std::clamp(minutesTraded, 0, kMinutesPerDay)));
}

float MarketData::volumeRatio(const Security& s, const std::vector<MinuteTrade>& today, std::size_t traded) const {
    // 量比: the volume of a minute traded today against that of a minute of the five trading
    // days before (whole days of the session each).
    constexpr int kDaysBefore = 5;
    auto makeBefore = [&] {
        std::int64_t hands = 0;
        for (int d = kHistoryDays - 1 - kDaysBefore; d < kHistoryDays - 1; ++d)
            for (const MinuteTrade& m : minuteTrades(s, d)) hands += m.hands;
        return hands;
    };
    const std::int64_t before =
        ours(s) ? *cache_->get(s, &MarketDataCache::PerSecurity::handsBefore, makeBefore) : makeBefore();
    traded = std::min(traded, today.size());
    std::int64_t hands = 0;
    for (std::size_t i = 0; i < traded; ++i) hands += today[i].hands;
    if (before <= 0 || traded == 0) return 0;
    const double perMinuteBefore = static_cast<double>(before) / (kDaysBefore * kMinutesPerDay);
    return static_cast<float>(static_cast<double>(hands) / static_cast<double>(traded) / perMinuteBefore);
}

void MarketData::fillIndexBreadth(const Security& s, SnapshotValues& v, TradedSoFar so) const {
    // An index answer carries the numbers of its advancing and declining constituents in the
    // first bid and ask volumes, and a market index its fund and bond turnover in the first
    // and third bid prices. The counts are the constituents' own: with the unchanged ones
    // they add up to the index's constituents.
    // Before the open every one is unchanged.
    const int traded = std::clamp(so.minutes, 0, kMinutesPerDay);
    for (const Security* m : market_.constituents(s)) {
        if (traded == 0) break;
        // The last price so far against the close before, as the constituent's book has them.
        const auto history = historyOf(market_, *m, ours(*m) ? cache_.get() : nullptr);
        const OpenClose& today = history->back();
        const float last = traded == kMinutesPerDay
            ? demomarket::DemoMarket::lastPrice(*m, today)
            : (*todaysTrades(*m))[static_cast<std::size_t>(traded - 1)].line.now;
        if (last > today.prevClose) ++v.buyV[0];
        if (last < today.prevClose) ++v.sellV[0];
    }
    // An exchange's composite counts its fund and bond trading into its turnover: the two are
    // parts of its amount, its funds' what they traded, its bonds' what its listed bonds and
    // the rest of its bonds traded.
    const std::vector<demomarket::TurnoverTerm> unlisted = market_.unlistedTurnover(s);
    if (unlisted.empty()) return;
    double funds = 0, bonds = 0;
    for (const Security* m : market_.turnoverMembers(s)) {
        if (m->kind == Security::Kind::Fund) funds += snapshot(*m, so).amount;
        if (m->kind == Security::Kind::Bond) bonds += snapshot(*m, so).amount;
    }
    v.buyP[0] = static_cast<float>(funds);
    for (const demomarket::TurnoverTerm& term : unlisted) {
        if (term.part != demomarket::UnlistedPart::Bonds) continue;
        std::int64_t hundreds = 0;
        for (int i = 0; i < traded; ++i) hundreds += partMinute(cache_->curves, term, kHistoryDays - 1, i).second;
        bonds += static_cast<double>(hundreds) * 100.0;
    }
    v.buyP[2] = static_cast<float>(bonds);
}

FinanceValues MarketData::finance(const Security& s) const {
    FinanceValues f;
    if (s.isIndex()) return f;
    f.ActiveCapital = s.floatShares;
    f.J_addr = static_cast<std::int16_t>(s.seed % 31);
    f.J_hy = s.industry;
    f.J_start = demomarket::DemoMarket::listingDate(s);
    f.tail[0] = s.totalShares;  // J_zgb
    // A fund or a bond is no company: it reports no earnings, assets or revenue.
    if (!s.isCompany()) return f;
    // The figures of the newest report due by the trade date, as the company data tells.
    const demomarket::CompanyReports reports(s, tradeDate_);
    const demomarket::CompanyReport report = reports.newest();
    const demomarket::CompanyReport before = reports.report({report.period.year - 1, report.period.quarter});
    f.J_gxrq = report.period.periodEnd();
    for (std::size_t i = 1; i < f.tail.size(); ++i) f.tail[i] = roundTo(1000 * uniform(s.seed, 60, i), 3);
    auto thousands = [](double yuan) { return static_cast<float>(yuan / 1000); };
    f.tail[2] = thousands(before.netProfit);  // J_oldjly: the same span a year before
    f.tail[3] = thousands(before.revenue);  // J_oldzysy
    f.tail[6] = static_cast<float>(report.eps());  // J_mgsy2
    f.tail[15] = thousands(report.netAssets);  // J_jzc
    f.tail[16] = thousands(report.revenue);  // J_zysy
    f.tail[26] = thousands(report.netProfit);  // J_jly
    f.tail[28] = static_cast<float>(report.netAssets / (report.shares * 10000));  // J_tzmgjz
    f.tail[29] = static_cast<float>(report.period.quarter);  // the report's period
    return f;
}

std::vector<CapitalValues> MarketData::capitalChanges(const Security& s) const {
    std::vector<CapitalValues> out;
    for (const demomarket::ExRights& e : exRights(s)) {
        CapitalValues c;
        c.theDate = e.date;
        c.theType = 1;  // dividends and bonus shares
        c.B01 = e.cashPer10;
        c.B03 = e.bonusPer10;
        out.push_back(c);
    }
    return out;
}

std::string MarketData::f10Path(const Security& s) const {
    return std::string("f10/") + (s.setcode == 1 ? "sh/" : "sz/") + s.code + ".txt";
}

CompanyPages MarketData::companyPages(const Security& s, TradedSoFar so) const {
    return CompanyPages({&s, snapshot(s, so), &days_, exRights(s), market_.constituents(s).size()});
}

std::vector<F10TitleValues> MarketData::f10Titles(const Security& s) const {
    std::vector<F10TitleValues> out;
    if (s.kind == Security::Kind::Bond) return out;  // no company, no fund: no pages
    const CompanyPages pages = companyPages(s);
    const std::vector<std::string> titles = pages.titles();
    std::int32_t offset = 0;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const auto length = static_cast<std::int32_t>(gb18030(pages.page(i)).size());
        out.push_back({titles[i], f10Path(s), offset, length});
        offset += length;
    }
    return out;
}

std::string MarketData::f10File(const Security& s, TradedSoFar so) const {
    if (s.kind == Security::Kind::Bond) return {};
    const CompanyPages pages = companyPages(s, so);
    std::string file;
    for (std::size_t i = 0; i < pages.titles().size(); ++i) file += gb18030(pages.page(i));
    return file;
}

std::vector<InfoTitleValues> MarketData::infoTitles(const Security& s) const {
    std::vector<InfoTitleValues> out;
    if (s.isIndex() || s.kind == Security::Kind::Bond || s.seed % 3 == 0) return out;
    for (int i = 0; i < 2; ++i) {
        InfoTitleValues t;
        t.recId = static_cast<std::int32_t>(s.seed % 100000) * 10 + i;
        t.timeYmd = days_[static_cast<std::size_t>(kHistoryDays - 1 - i)];
        t.theTime = 930 + i * 100;
        t.title = s.name + (i == 0 ? "发布年度报告" : "关于召开股东大会的通知");
        t.typeId = 3;
        t.showId = 1;
        t.source = "证券时报";
        t.url = "http://127.0.0.1/info/" + std::to_string(t.recId) + ".html";
        out.push_back(std::move(t));
    }
    return out;
}

StockValues stockValues(const Security& s) { return {s.setcode, s.code, s.name, s.spell}; }

std::vector<StockValues> MarketData::pick(std::string_view spell, std::size_t max) const {
    std::vector<StockValues> out;
    if (spell.empty()) return out;
    auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    for (const auto* list : {&market_.securities(1), &market_.securities(0)})
        for (const Security& s : *list) {
            if (out.size() >= max) return out;
            if (s.spell.size() < spell.size()) continue;
            bool match = true;
            for (std::size_t i = 0; i < spell.size() && match; ++i) match = upper(spell[i]) == s.spell[i];
            if (match) out.push_back(stockValues(s));
        }
    return out;
}

std::vector<const Security*> MarketData::domain(int domainId) const {
    using K = Security::Kind;
    auto starts = [](const Security& s, std::string_view p) { return s.code.compare(0, p.size(), p) == 0; };
    auto test = [&](const Security& s) -> bool {
        const bool sh = s.setcode == 1, sz = s.setcode == 0;
        switch (domainId) {
        case 0: return sh && s.kind == K::Share;
        case 1: return sh && s.kind == K::BShare;
        case 2: return sz && (s.kind == K::Share || s.kind == K::ChiNext);
        case 3: return sz && s.kind == K::BShare;
        case 4: return sh && s.kind == K::Bond;
        case 5: return sz && s.kind == K::Bond;
        case 6: return s.kind == K::Share || s.kind == K::ChiNext || s.kind == K::Star;
        case 7: return s.kind == K::BShare;
        case 8: return s.kind == K::Star;
        case 9: return s.kind == K::Fund;
        case 10: return !s.isIndex();
        case 11: return s.isIndex();
        case 12: return sz && starts(s, "002");
        case 14: return s.kind == K::ChiNext;
        case 11038: return s.kind == K::StarCdr;
        default: return false;  // warrants, ChiNext receipts: none in this market
        }
    };
    std::vector<const Security*> out;
    for (const auto* list : {&market_.securities(1), &market_.securities(0)})
        for (const Security& s : *list)
            if (test(s)) out.push_back(&s);
    return out;
}

}  // namespace quoteserver
