#pragma once
// The quote server's view of the demo market (demomarket::DemoMarket: its securities and
// their deterministic price history). The minute line of a day ends at that day's
// close, ticks follow the minutes, bars of every period are built from the days, and the
// snapshot agrees with the last minute. Everything is a pure function of the trade date,
// so tests and the demo see the same market.
//
// The trade date is told as far as it has traded (TradedSoFar, from the market's clock):
// its minutes, ticks, quote, bars and after-hours trades hold nothing of later in the day,
// and before the open none of its trades. Without one, the whole day.

#include "quoteserver/CompanyPages.h"
#include "quoteserver/QuoteAnswers.h"

#include "demomarket/DemoMarket.h"
#include "demomarket/ExRights.h"
#include "demomarket/IntradayPath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quoteserver {

using Security = demomarket::Security;
using TradedSoFar = demomarket::TradedSoFar;

struct DayValues {
    std::int32_t date = 0;
    float open = 0, high = 0, low = 0, close = 0, prevClose = 0;
    float amount = 0;
    std::int64_t volume = 0;  // shares
};

// What an index traded in a minute or on a day: the volume of the securities it counts, in
// hands, and their amount in whole hundreds of yuan.
struct IndexTurnover {
    std::int64_t hands = 0;
    std::int64_t hundreds = 0;
};

struct MarketDataCache;
struct MinuteTrade;

class MarketData {
public:
    static constexpr int kHistoryDays = demomarket::DemoMarket::kHistoryDays;
    static constexpr int kMinutesPerDay = 240;

    // `tradeDate` (yyyymmdd) is the last trading day of the history; 0 takes today's local
    // date (or the Friday before on a weekend).
    explicit MarketData(std::int32_t tradeDate = 0);

    std::int32_t tradeDate() const { return tradeDate_; }
    // Trading days (weekdays), oldest first; the last one is the trade date.
    const std::vector<std::int32_t>& days() const { return days_; }

    const std::vector<Security>& securities(int setcode) const { return market_.securities(setcode); }
    const Security* find(int setcode, std::string_view code) const { return market_.find(setcode, code); }

    // Daily values of the whole history, oldest first.
    std::vector<DayValues> dailyHistory(const Security& s) const;
    // The minute line of a day of the history (index into days(); the last is today). A
    // minute's and a tick's volume is in hands for a security, and for an index its amount in
    // hundreds of yuan.
    std::vector<MinuteValues> minutes(const Security& s, int dayIndex) const;
    std::vector<MinuteValues> minutesToday(const Security& s, TradedSoFar so = {}) const;
    // Bars of a bar period (0 5, 1 15, 2 30, 3 60 minutes, 4 day, 5 week, 6 month, 11 year;
    // other numbers give days), oldest first, with the prices of an `adjustment` (the
    // request's wParam: 1 forward, 2 backward, anything else none). Volumes of weeks, months
    // and years are sent in hands (indexes: in 10 000 shares), of the other periods in shares.
    // The trade date's bars count what has traded `so` far (none of it before the open).
    std::vector<BarValues> bars(const Security& s, int period, std::size_t newestCount, int adjustment = 0,
                                TradedSoFar so = {}) const;
    // The security's ex-rights events in the history, oldest first: the dividends that the
    // bars are adjusted for, the capital changes and the company data show.
    std::vector<demomarket::ExRights> exRights(const Security& s) const;
    std::vector<TickValues> ticks(const Security& s, TradedSoFar so = {}) const;
    // A STAR share's after-hours trades at the close (the last of its ticks; minute 905 is
    // 15:05); none for what trades no after hours.
    std::vector<TickValues> afterHoursTrades(const Security& s, TradedSoFar so = {}) const;
    // The quote as far as the day has traded: before the open the previous close and the
    // book alone (no price, no volume).
    SnapshotValues snapshot(const Security& s, TradedSoFar so = {}) const;
    FinanceValues finance(const Security& s) const;
    // The 量比 of the trade date when its first `minutesTraded` minutes of the session have
    // traded (the snapshot's: all of them); 0 for an index or before the first minute.
    float volumeRatio(const Security& s, int minutesTraded) const;
    std::vector<CapitalValues> capitalChanges(const Security& s) const;

    // Company data: titles naming byte ranges of one GB18030 file per security; a bond has none.
    // The ranges are the same at every moment of the day.
    std::string f10Path(const Security& s) const;
    std::vector<F10TitleValues> f10Titles(const Security& s) const;
    // The file's bytes (GB18030), its quote figures those of the day traded `so` far.
    std::string f10File(const Security& s, TradedSoFar so = {}) const;
    std::vector<InfoTitleValues> infoTitles(const Security& s) const;

    // Securities whose spelling begins with `spell` (letters without case), at most `max`.
    std::vector<StockValues> pick(std::string_view spell, std::size_t max) const;
    // The securities of a list domain of the quote list grid (see MarketData.cpp).
    std::vector<const Security*> domain(int domainId) const;

private:
    std::vector<DayValues> computeDailyHistory(const Security& s) const;
    std::vector<BarValues> computeBars(const Security& s, int period, std::size_t newestCount, int adjustment,
                                       TradedSoFar so) const;
    // The walk's day `d` at the prices that traded that day.
    demomarket::DayPrices tradedDay(const Security& s, int d, const std::vector<demomarket::ExRights>& events,
                                    const std::vector<demomarket::DayPrices>& walk) const;
    // The minutes of a day as traded: an index's with the turnover of the securities it counts.
    std::vector<MinuteTrade> minuteTrades(const Security& s, int dayIndex) const;
    // An index's turnover in each minute of a day: the sums of its securities' minutes.
    std::vector<IndexTurnover> indexMinutes(const Security& index, int dayIndex) const;
    // Every index's turnover on each day of the history (cached), and its making for `indexes`:
    // each listed security's days are walked once, whichever indexes count it.
    std::shared_ptr<const std::map<const Security*, std::vector<IndexTurnover>>> indexDays() const;
    std::vector<std::vector<IndexTurnover>> indexDaysOf(const std::vector<const Security*>& indexes) const;
    // The trade date's minutes as traded, the whole session (cached).
    std::shared_ptr<const std::vector<MinuteTrade>> todaysTrades(const Security& s) const;
    void fillIndexBreadth(const Security& s, SnapshotValues& v, TradedSoFar so) const;
    // A security's 量比 for the day whose minutes traded so far are the first `traded` of `today`.
    float volumeRatio(const Security& s, const std::vector<MinuteTrade>& today, std::size_t traded) const;
    SnapshotValues computeSnapshot(const Security& s, TradedSoFar so) const;
    bool ours(const Security& s) const;
    CompanyPages companyPages(const Security& s, TradedSoFar so = {}) const;

    std::int32_t tradeDate_ = 0;
    std::vector<std::int32_t> days_;
    demomarket::DemoMarket market_;
    // The history, daily values, snapshot and bars of each security of this market, made
    // on first use and answered from then on (they are pure functions of the security and
    // the trade date). Shared by copies; guarded by its own mutex.
    std::shared_ptr<MarketDataCache> cache_;
};

StockValues stockValues(const Security& s);

}  // namespace quoteserver
