#pragma once
// The demo market: a few hundred securities in each exchange (shares, B shares, funds, STAR
// and ChiNext shares, indexes), each with a deterministic daily price walk, and the book of
// the last day of the walk (the trade date) as the quote pages show it at the close, or of
// an earlier day at its own prices. The
// walk's days are keyed by the dates they fall on (Security::dayShift), so the same code has
// the same price and book on a date in every process, and another date is another day: the
// day before the trade date is the previous day of the market of that date.
// The walk's prices are adjusted forward to the trade date for the dividends of ExRights.h;
// the days before an ex-date traded higher. Every security has a name of its own; an index
// listed on both exchanges is one index under two codes, with one walk.

#include "demomarket/Security.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace demomarket {

// One day of a security's walk.
struct DayPrices {
    float prevClose = 0, open = 0, close = 0;
};

// A price level of the book; the volume in hands of 100 shares.
struct BookLevel {
    float price = 0;
    std::int32_t volume = 0;
};

// The parts of an exchange's trading that no security of the demo market stands for: its
// bonds, and the rest (repurchases, warrants). An exchange's composite counts them into its
// turnover beside what its listed securities trade.
enum class UnlistedPart { Bonds, Other };
constexpr int kUnlistedParts = 2;

// One unlisted part of an exchange's trading. Its minute volumes are keyed by the part and the day.
struct TurnoverTerm {
    std::uint64_t seed = 0;  // keys the part's minute volumes
    double handsPerMinute = 0;  // the part's mean volume of a minute, in hands of 100 shares
    double price = 0;  // its mean traded price
    UnlistedPart part = UnlistedPart::Bonds;
    std::int32_t dayShift = 0;  // as its market's securities' (Security::dayShift)
};

// A security's book on the trade date.
struct DayBook {
    float prevClose = 0;
    float last = 0;
    float limitUp = 0;  // 0 where there is no limit
    float limitDown = 0;
    std::array<BookLevel, 5> bids{};  // best first
    std::array<BookLevel, 5> asks{};  // best first
};

class DemoMarket {
public:
    static constexpr int kHistoryDays = 1200;
    // The trade date whose walk starts from the securities' base prices; the walks of other
    // dates run on from it, or back from it.
    static constexpr std::int32_t kReferenceTradeDate = 20240412;

    // The market whose trade date is `tradeDate` (yyyymmdd), or on a weekend the Friday before.
    explicit DemoMarket(std::int32_t tradeDate = kReferenceTradeDate);
    std::int32_t tradeDate() const { return tradeDate_; }

    // Sorted by code.
    const std::vector<Security>& securities(int setcode) const { return setcode == 1 ? sh_ : sz_; }
    const Security* find(int setcode, std::string_view code) const;
    // The exchange a trading code belongs to (6, 5 and 9 lead Shanghai codes), and the
    // tradable security (never an index) under it.
    static int setcodeOf(std::string_view code);
    const Security* tradable(std::string_view code) const;
    // The name of an industry number of the securities (as the quote pages number them);
    // empty for a number no security has.
    static std::string_view industryName(std::int16_t industry);
    // The day a security was listed (yyyymmdd), long before the history begins.
    static std::int32_t listingDate(const Security& s);

    // Days 0 .. upTo of the walk of a listed security, oldest first.
    static std::vector<DayPrices> walk(const Security& s, int upTo = kHistoryDays - 1);
    // Days 0 .. upTo of any security: a listed one's walk; an index's level, which follows
    // its constituents' walks weighted by their total shares, from its base level.
    std::vector<DayPrices> history(const Security& s, int upTo = kHistoryDays - 1) const;
    // The listed securities an index follows; none for a security that is no index.
    std::vector<const Security*> constituents(const Security& index) const;
    // The listed securities whose trading an index's turnover sums, minute by minute: its
    // constituents, or for an exchange's composite every security listed there (its funds
    // too); none for a security that is no index.
    std::vector<const Security*> turnoverMembers(const Security& index) const;
    // The unlisted parts of its exchange's trading an index counts beside: an exchange's
    // composite counts them all, every other index none.
    std::vector<TurnoverTerm> unlistedTurnover(const Security& index) const;
    // The yuan one unit of a security's trading currency is worth, at the demo's own fixed
    // rates: Shanghai's B shares trade in US dollars, Shenzhen's in Hong Kong dollars,
    // everything else in yuan. A security's own quote keeps its currency; what sums the
    // trading of several (an index's turnover) sums yuan.
    static double yuanPerUnit(const Security& s);
    // The word a price or an amount in the security's trading currency is labelled with:
    // "美元", "港元" or "元".
    static std::string_view currencyUnit(const Security& s);
    // The trade date's close: the walk's last close held within the day's limits.
    static float lastPrice(const Security& s, const DayPrices& today);
    // The book on the trade date of a listed security. An index has none (its prices are
    // its constituents': history()).
    static DayBook book(const Security& s);
    // The book at the close of an earlier day, `daysBack` trading days before the trade date
    // (0: the trade date), at that day's prices of the walk; beyond the history, its first day.
    static DayBook book(const Security& s, int daysBack);
    // The book of a day that closed at `prevClose` the day before, its last trade at `last`:
    // the limits of the day, five levels each side of the last price.
    static DayBook bookAt(const Security& s, float prevClose, float last);

private:
    std::vector<Security> sz_;
    std::vector<Security> sh_;
    std::int32_t tradeDate_ = kReferenceTradeDate;
    std::int32_t dayShift_ = 0;
};

}  // namespace demomarket
