/*
 * Converts between clock times and trading minutes, sorts securities into numeric kinds by market
 * and code, and works out the upper or lower limit price from a close. The member functions for
 * time read the session bounds afresh from m_timeArray on each call and pass them to static
 * functions that depend on their arguments alone. The limit price first asks for the kind of the
 * security, because some kinds have no limit and others a narrower one. Nothing here changes the
 * hub's state.
 */
#include "quote/EGetData.h"

#include <cmath>
#include <cstdlib>

namespace etrade {

namespace {

// Truncates toward zero; a value no price can reach (or not a number) gives 0.
long long truncUnits(double v) {
    // The range test must come before the cast, since converting a double that does not fit the
    // integer type is undefined behaviour.
    if (!std::isfinite(v) || std::fabs(v) > 1e15) return 0;
    return static_cast<long long>(v);
}

}  // namespace

std::vector<std::int32_t> EGetData::timeBounds() const {
    std::vector<std::int32_t> bounds;
    bounds.reserve(m_timeArray.size());
    for (const std::string& t : m_timeArray)
        bounds.push_back(static_cast<std::int32_t>(std::strtol(t.c_str(), nullptr, 10)));
    return bounds;
}

std::int32_t EGetData::getQorMinute(std::int32_t hour, std::int32_t minute) const {
    return qorMinute(timeBounds(), hour, minute);
}

std::int32_t EGetData::getMinuteFromFZ(std::int32_t barIndex, std::int32_t barMinutes) const {
    return minuteFromFZ(timeBounds(), barIndex, barMinutes);
}

// T holds minutes since midnight in ascending pairs of session start and end, four pairs at most.
// With 570, 690, 780, 900 at the front, 9:31 is 571 and gives 571 - 570 + 1 = 2, and 13:00 is 780
// and gives 120 + 0 + 1 = 121. Times up to the first start give 1, and an empty table gives 0.
std::int32_t EGetData::qorMinute(const std::vector<std::int32_t>& T, std::int32_t hour, std::int32_t minute) {
    const std::size_t n = T.size();
    const std::int32_t t = hour * 60 + minute;
    if (n > 0 && t <= T[0]) return 1;
    if (n > 1 && t < T[1]) return t - T[0] + 1;
    // During a break the count stands still at the minutes traded so far: 12:00 in the example
    // above gives 120.
    if (n > 2 && t < T[2]) return T[1] - T[0];
    if (n > 3 && t < T[3]) return (T[1] - T[0]) + (t - T[2]) + 1;
    if (n > 4 && t < T[4]) return (T[1] - T[0]) + (T[3] - T[2]);
    if (n > 5 && t < T[5]) return (T[1] - T[0]) + (T[3] - T[2]) + (t - T[4]) + 1;
    if (n > 6 && t < T[6]) return (T[1] - T[0]) + (T[3] - T[2]) + (T[5] - T[4]);
    if (n > 7 && t < T[7]) return (T[1] - T[0]) + (T[3] - T[2]) + (T[5] - T[4]) + (t - T[6]) + 1;
    if (n >= 8) return (T[1] - T[0]) + (T[3] - T[2]) + (T[5] - T[4]) + (T[7] - T[6]);
    return 0;
}

// Gives the clock minute at which bar a, counted from 0, ends when each bar lasts b minutes. With
// sessions 570 to 690 and 780 to 900, bar 24 of 5 minutes ends at 570 + 125 = 695; that is past
// 690, so the break of 90 is added and the result is 785, or 13:05.
std::int32_t EGetData::minuteFromFZ(const std::vector<std::int32_t>& T, std::int32_t a, std::int32_t b) {
    const std::size_t n = T.size();
    if (n == 0) return 0;
    std::int32_t m = T[0] + (a + 1) * b;
    // The order matters: each test compares a minute that already includes the earlier breaks.
    if (n >= 3 && m >= T[1]) m += T[2] - T[1];
    if (n >= 5 && m >= T[3]) m += T[4] - T[3];
    if (n >= 7 && m >= T[5]) m += T[6] - T[5];
    if (n >= 8 && m >= T[7]) m = T[7];
    return m;
}

// The kind depends on the market first, so equal codes differ between setcode 0 and 1. Missing
// characters count as NUL and fall through to the catch-all results; any other setcode gives 0,
// which is also the kind of a "00" code in market 0. GetTPPrice tests these numbers by range, so
// renumbering a kind changes its limit.
std::int16_t EGetData::GetStockType(std::int16_t setcode, std::string_view zqdm) {
    const char c1 = zqdm.size() > 0 ? zqdm[0] : '\0';
    const char c2 = zqdm.size() > 1 ? zqdm[1] : '\0';
    const char c3 = zqdm.size() > 2 ? zqdm[2] : '\0';
    if (setcode == 0) {
        switch (c1) {
        case '0':
            if (c2 == '0') return 0;
            if (c2 == '3' || c2 == '8') return 1;
            return 9;
        case '1':
            // The second digit picks one of the kinds 2 to 5: a code starting with "12" gives 4.
            if (c2 >= '0' && c2 <= '3') return static_cast<std::int16_t>(2 + (c2 - '0'));
            if (c2 == '6') return 19;
            if (c2 == '7' || c2 == '8') return 6;
            return 9;
        case '2': return 7;
        case '3': return c2 == '9' ? 9 : 8;
        case '4': return 20;
        default: return 9;
        }
    }
    if (setcode == 1) {
        // The code's leading digits as a number.
        long v = 0;
        for (char ch : zqdm) {
            if (ch < '0' || ch > '9') break;
            v = v * 10 + (ch - '0');
            // Stopping here prevents overflow on a long run of digits and cannot alter the
            // comparisons with 30 and 999000 below.
            if (v > 100000000) break;
        }
        switch (c1) {
        case '0': return v > 30 ? 12 : 18;
        case '1': return c2 == '2' ? 13 : 14;
        case '2': return 15;
        case '5': return c2 == '8' ? 11 : 16;
        case '6': return 10;
        case '7':
            if ((c2 == '0' || c2 == '4') && c3 == '4') return 12;
            if (c2 == '3' && c3 == '3') return 12;
            if (c2 == '5' || c2 == '7') return 12;
            return 18;
        case '9': return v < 999000 ? 17 : 18;
        default: return 18;
        }
    }
    return 0;
}

// A result of 0 means that no limit price applies, as for names starting with N. The name is
// tested before the kind, so a name starting with S or containing ST gets the 5% rate even where
// its kind alone would give 0.
float QuoteRequests::GetTPPrice(std::string_view name, std::string_view zqdm, std::int16_t setcode, float close,
                                bool up, std::int32_t xsflag) {
    const std::int16_t kind = EGetData::GetStockType(setcode, zqdm);
    if (!name.empty() && name.front() == 'N') return 0;
    const float unit = xsflag == 3 ? 1000.0f : 100.0f;

    double rate = 0.1;
    if ((!name.empty() && name.front() == 'S') || name.find("ST") != std::string_view::npos) {
        rate = 0.05;
    } else if (kind > 20) {
        rate = 0.1;
    } else if ((kind >= 1 && kind <= 5) || (kind >= 11 && kind <= 15)) {
        return 0;
    } else if (kind == 20) {
        rate = 0.05;
    }

    if (up) {
        // Adding 0.5 before truncating rounds to the nearest price unit, and the extra 0.001 lifts
        // halves that binary fractions leave slightly too low. For a close of 10.05 at 10%, 100.5
        // units become 101, so the step is 1.01 and the limit 11.06.
        const long long stepUnits = truncUnits(unit * (static_cast<double>(close) * rate) + 0.5 + 0.001);
        const float step = static_cast<float>(stepUnits) / unit;
        const float sum = close + step;
        const float scaled = sum * unit;
        return static_cast<float>(truncUnits(static_cast<double>(scaled) + 0.5 + 0.001)) / unit;
    }
    // The lower limit is rounded once from the product, not taken as close minus step: 10.05 * 0.9
    // is 904.5 units, which gives 9.05, while subtracting the step of 1.01 would give 9.04.
    const double factor = rate == 0.05 ? 0.95 : 0.9;
    const long long units = truncUnits(unit * (static_cast<double>(close) * factor) + 0.5 + 0.001);
    return static_cast<float>(units) / unit;
}

std::string QuoteRequests::GetBzDesc(const std::string& currency) {
    if (currency == "人民币") return "元";
    if (currency == "美元") return "美元";
    if (currency == "港币") return "港元";
    return currency;
}

// Only the first NUL and what follows it are dropped; blanks at either end stay.
std::string EGetData::trim(std::string_view text) {
    // The text is UTF-8 already; cutting it at a NUL keeps it whole and readable.
    return std::string(text.substr(0, text.find('\0')));
}

}  // namespace etrade
