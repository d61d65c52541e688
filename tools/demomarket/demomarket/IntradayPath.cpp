/*
 * Turns one day's open, close and previous close into a price for each session minute, and a clock
 * time into a count of minutes traded. The two meet in bookSoFar, which picks the price of the
 * last traded minute and has DemoMarket build the book around it. The curves are shared by all
 * securities and computed once, while a path costs a walk of the history, so the overload taking a
 * TradeDatePath suits repeated calls.
 */
#include "demomarket/IntradayPath.h"

#include "demomarket/DemoRandom.h"

#include <algorithm>
#include <cmath>

namespace demomarket {

namespace {

// How many minutes before the close a day's swing starts to die down.
constexpr double kSettleMinutes = 30;

constexpr int secondsAt(int minuteOfDay) { return minuteOfDay * 60; }

}  // namespace

MinuteCurves::MinuteCurves() {
    for (int i = 0; i < kMinutes; ++i) {
        const double t = (i + 1) / static_cast<double>(kMinutes);
        const auto at = static_cast<std::size_t>(i);
        time[at] = t;
        // About 1.6 at both ends of the session and 0.6 in its middle.
        shape[at] = 1.6 - std::sin(t * 3.14159265);
        // Full swing up to i = 209, half at i = 224, and zero at the last minute.
        settle[at] = std::min(1.0, (kMinutes - 1 - i) / kSettleMinutes);
        for (std::size_t f = 0; f < kFrequencies; ++f)
            for (std::size_t p = 0; p < kPhases; ++p)
                waves[f][p][at] = std::sin(t * 6.2831853 * static_cast<double>(1 + f) + static_cast<double>(p));
    }
}

const MinuteCurves& minuteCurves() {
    static const MinuteCurves curves;
    return curves;
}

void minutePrices(const MinuteCurves& curves, const Security& s, int dayIndex, const DayPrices& day,
                  MinutePrices& out) {
    const double lim = s.limit();
    // Without a limit the bounds are wide enough to leave the clamp below without effect in
    // practice.
    const double hi = lim > 0 ? day.prevClose * (1 + lim) : 1e12;
    const double lo = lim > 0 ? day.prevClose * (1 - lim) : 0;
    // A price in whole ticks. A tick's multiple taken to float is the same multiplied by the
    // tick as divided by its inverse, and a multiply is what a whole market's minutes afford.
    const double scale = std::pow(10.0, s.decimals), tick = 1 / scale;
    for (int i = 0; i + 1 < kSessionMinutes; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (inClosingCall(i)) {
            // The first such minute is i = 237 (14:58), so there is an earlier price to repeat,
            // that of 14:57.
            out[at] = out[at - 1];
            continue;
        }
        double p = day.open + (day.close - day.open) * curves.time[at];
        // The draw is keyed by the shifted day and the minute, so a date keeps its noise when the
        // trade date moves. It lies in [-0.5, 0.5).
        const double noise = uniform(s.seed, 20 + static_cast<std::uint64_t>(std::int64_t{dayIndex} + s.dayShift),
                                     static_cast<std::uint64_t>(i)) -
            0.5;
        // The wave adds up to 0.6 per cent of the previous close and the noise up to 0.2: at
        // 10.00, no more than 0.08 off the straight line.
        p += day.prevClose * curves.settle[at] * (0.006 * curves.wave(s, i) + 0.004 * noise) * s.swing();
        p = std::clamp(p, lo, hi);
        out[at] = static_cast<float>(nearestWhole(p * scale) * tick);
    }
    // The day closes where the market's book stands, so quotes and fills agree.
    out.back() = DemoMarket::lastPrice(s, day);
}

TradedSoFar tradedSoFar(std::int32_t tradeDate, std::int32_t date, int secondsOfDay) {
    // The default TradedSoFar is the whole day, so the empty braces mean everything has traded,
    // unlike the explicit zeros below.
    if (date > tradeDate) return {};
    TradedSoFar so{0, 0};
    if (date < tradeDate) return so;
    while (so.minutes < kSessionMinutes && secondsAt(sessionMinute(so.minutes)) <= secondsOfDay) ++so.minutes;
    while (so.afterHoursTrades < kAfterHoursTrades && secondsAt(afterHoursStamp(so.afterHoursTrades)) <= secondsOfDay)
        ++so.afterHoursTrades;
    return so;
}

TradeDatePath tradeDatePath(const Security& s) {
    TradeDatePath path;
    path.today = DemoMarket::walk(s).back();
    minutePrices(minuteCurves(), s, DemoMarket::kHistoryDays - 1, path.today, path.minutes);
    return path;
}

DayBook bookSoFar(const Security& s, int minutesTraded) {
    // Checked here as well, before the path is made, to spare an index the walk.
    if (s.isIndex()) return {};
    return bookSoFar(s, tradeDatePath(s), minutesTraded);
}

DayBook bookSoFar(const Security& s, const TradeDatePath& path, int minutesTraded) {
    if (s.isIndex()) return {};
    const DayPrices& today = path.today;
    if (minutesTraded >= kSessionMinutes)
        return DemoMarket::bookAt(s, today.prevClose, DemoMarket::lastPrice(s, today));
    if (minutesTraded <= 0) return DemoMarket::bookAt(s, today.prevClose, today.prevClose);
    // After n minutes the last one traded has index n - 1; the returns above keep n within 1 to
    // 239.
    return DemoMarket::bookAt(s, today.prevClose, path.minutes[static_cast<std::size_t>(minutesTraded - 1)]);
}

}  // namespace demomarket
