/*
 * Draws a share's yearly payouts from its seed and carries prices across them. exRightsOf builds
 * the events oldest first out of the walk's closes, and the three price functions take that list
 * and apply ExRights::forward or backward for the events on one side of a day. They rely on its
 * order, since a price has to cross the event nearest its day's terms first. The arithmetic stays
 * in double and is rounded to ticks once, at the end.
 */
#include "demomarket/ExRights.h"

#include "demomarket/DemoRandom.h"

#include <algorithm>
#include <chrono>

namespace demomarket {

namespace {

bool paysDividends(const Security& s) {
    using K = Security::Kind;
    return s.kind == K::Share || s.kind == K::BShare || s.kind == K::Star || s.kind == K::ChiNext;
}

// The day of year `year` from which the security's ex-date is due: mid-June to mid-August,
// after the annual meeting that approves the payout.
std::int32_t dueFrom(const Security& s, int year) {
    using namespace std::chrono;
    // The seed adds 0 to 59 days, so a security keeps one due day between 15 June and 13 August in
    // every year.
    const year_month_day d{sys_days(std::chrono::year(year) / June / 15) + days(static_cast<int>(s.seed % 60))};
    return static_cast<int>(d.year()) * 10000 + static_cast<int>(static_cast<unsigned>(d.month())) * 100 +
        static_cast<int>(static_cast<unsigned>(d.day()));
}

}  // namespace

// With 5 yuan and 3 bonus shares per 10, 13.50 becomes (13.50 - 0.50) / 1.3 = 10.00, and backward
// gives 10.00 * 1.3 + 0.50 = 13.50.
double ExRights::forward(double price) const { return (price - cashPer10 / 10.0) / (1.0 + bonusPer10 / 10.0); }

double ExRights::backward(double price) const { return price * (1.0 + bonusPer10 / 10.0) + cashPer10 / 10.0; }

std::vector<ExRights> exRightsOf(const Security& s, const std::vector<std::int32_t>& days,
                                 const std::vector<DayPrices>& walk) {
    std::vector<ExRights> out;
    const std::size_t n = std::min(days.size(), walk.size());
    if (!paysDividends(s) || n < 2) return out;
    for (int year = days.front() / 10000; year <= days[n - 1] / 10000; ++year) {
        const auto at = std::lower_bound(days.begin(), days.begin() + static_cast<std::ptrdiff_t>(n), dueFrom(s, year));
        // A due date before the history or on its first day has no earlier close to price the
        // payout from; one past the last day has not come yet.
        if (at == days.begin() || at == days.begin() + static_cast<std::ptrdiff_t>(n)) continue;
        ExRights e;
        e.date = *at;
        e.dayIndex = static_cast<int>(at - days.begin());
        e.fiscalYear = year - 1;
        const auto y = static_cast<std::uint64_t>(year);
        // A yield of about 1 to 3.5 per cent of the price before the ex-date.
        const double yield = 0.008 + 0.027 * uniform(s.seed, 70, y);
        const double before = walk[static_cast<std::size_t>(e.dayIndex) - 1].close;
        // A close of 20.00 at a yield of 0.02 pays 4.00 per 10 shares; the floor keeps a very
        // cheap share's payout from rounding to nothing.
        e.cashPer10 = std::max(0.01f, roundTo(10.0 * before * yield, 2));
        if (uniform(s.seed, 71, y) < 0.3) e.bonusPer10 = uniform(s.seed, 72, y) < 0.5 ? 3.0f : 5.0f;
        out.push_back(e);
    }
    return out;
}

float tradedPrice(const std::vector<ExRights>& events, double walkPrice, int dayIndex, int decimals) {
    double p = walkPrice;
    // The walk is in the newest terms, so the latest event is undone first. A price of the ex-date
    // itself is already in the new terms and stays.
    for (auto e = events.rbegin(); e != events.rend(); ++e)
        if (e->dayIndex > dayIndex) p = e->backward(p);
    return roundTo(p, decimals);
}

float forwardAdjusted(const std::vector<ExRights>& events, double traded, int dayIndex, int decimals) {
    double p = traded;
    for (const ExRights& e : events)
        if (e.dayIndex > dayIndex) p = e.forward(p);
    return roundTo(p, decimals);
}

float backwardAdjusted(const std::vector<ExRights>& events, double traded, int dayIndex, int decimals) {
    double p = traded;
    for (auto e = events.rbegin(); e != events.rend(); ++e)
        if (e->dayIndex <= dayIndex) p = e->backward(p);
    return roundTo(p, decimals);
}

}  // namespace demomarket
