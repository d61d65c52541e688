#pragma once
// A trading day minute by minute: the session's minutes, the curves a day's prices (and the
// quote server's volumes) are drawn with, a security's price in each minute, and how far the
// trade date's trading has got at a time of the market's clock. The quote server draws its
// minutes and ticks from these and the broker its book, so both tell one price at any moment.

#include "demomarket/DemoMarket.h"
#include "demomarket/Security.h"

#include <array>
#include <cstdint>

namespace demomarket {

// The session's minutes: 09:31 to 11:30, then 13:01 to 15:00, each stamped with the minute of
// the day it ends at.
constexpr int kSessionMinutes = 240;
constexpr std::int16_t sessionMinute(int i) { return static_cast<std::int16_t>(i < 120 ? 571 + i : 781 + (i - 120)); }

// The closing call auction (14:57 to 15:00) trades nothing until its one match at the close,
// as the exchanges run it: the minutes that end within it before 15:00 (14:58 and 14:59) have
// no trades and keep the price the continuous trading left, and the minute stamped 15:00 is
// the match, at the close, with the volume the call gathered.
constexpr bool inClosingCall(int i) {
    const int stamp = sessionMinute(i);
    return stamp > 14 * 60 + 57 && stamp < 15 * 60;
}
constexpr int kClosingMatch = kSessionMinutes - 1;

// A STAR share's after-hours trades at the close: one every five minutes from 15:05 to 15:30,
// each stamped with its minute of the day.
constexpr int kAfterHoursTrades = 6;
constexpr std::int16_t afterHoursStamp(int k) { return static_cast<std::int16_t>(15 * 60 + 5 + 5 * k); }

// The curves every day's minutes are drawn with, made once (minuteCurves()).
struct MinuteCurves {
    static constexpr int kMinutes = kSessionMinutes;
    static constexpr int kFrequencies = 3, kPhases = 11;
    // How far through the session minute i ends, from above 0 to 1.
    std::array<double, kMinutes> time{};
    // How busy minute i of a session is against the day's mean: most at the open and the close.
    std::array<double, kMinutes> shape{};
    // How much of the day's swing is left in minute i: it dies down over the last half hour,
    // so that the line runs into the close instead of jumping to it in the last minute.
    std::array<double, kMinutes> settle{};
    // The swing of a security's price over the day: one of a few frequencies and phases.
    std::array<std::array<std::array<double, kMinutes>, kPhases>, kFrequencies> waves{};

    MinuteCurves();
    double sessionShape(int i) const { return shape[static_cast<std::size_t>(i)]; }
    double wave(const Security& s, int i) const {
        return waves[s.seed % kFrequencies][s.seed % kPhases][static_cast<std::size_t>(i)];
    }
};

// The curves, made on first use; a constant table from then on (safe from any thread).
const MinuteCurves& minuteCurves();

using MinutePrices = std::array<float, kSessionMinutes>;

// The price each minute of day `dayIndex` of the walk (keyed by its date: Security::dayShift) ends at, the day traded at `day`'s
// prices: from its open to its close (DemoMarket::lastPrice) within the day's limits, standing
// still through the closing call.
void minutePrices(const MinuteCurves& curves, const Security& s, int dayIndex, const DayPrices& day, MinutePrices& out);

// How far the trade date's trading has got: the session's minutes traded and the
// after-hours trades made. A minute or trade counts once the clock reaches its stamp.
struct TradedSoFar {
    int minutes = kSessionMinutes;
    int afterHoursTrades = kAfterHoursTrades;

    bool wholeDay() const { return minutes == kSessionMinutes && afterHoursTrades == kAfterHoursTrades; }
    bool operator==(const TradedSoFar&) const = default;
};

// At `secondsOfDay` on `date` (yyyymmdd), for a market whose figures are those of
// `tradeDate`: a day before it has traded nothing, a day after it the whole day.
TradedSoFar tradedSoFar(std::int32_t tradeDate, std::int32_t date, int secondsOfDay);

// A listed security's trade date: its prices and its minutes'. Making it walks the whole
// history, so one that asks for the book at many moments keeps it.
struct TradeDatePath {
    DayPrices today{};
    MinutePrices minutes{};
};
TradeDatePath tradeDatePath(const Security& s);

// The book on the trade date once `minutesTraded` of its session's minutes have traded: its
// last price is the last traded minute's (the previous close before the first), the levels
// around it. The whole session is DemoMarket::book(s). An index has none.
DayBook bookSoFar(const Security& s, int minutesTraded);
// The same from the security's path made before.
DayBook bookSoFar(const Security& s, const TradeDatePath& path, int minutesTraded);

}  // namespace demomarket
