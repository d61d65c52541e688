#pragma once

#include <cstdint>

namespace etrade {

// The K-line chart's mark for an average without enough history.
inline constexpr float kMissingAverage = 0.00001f;

// One K-line bar. Plain value: bar histories of thousands are kept in a std::vector.
struct Analyse_Unit {
    std::int32_t date = 0;  // yyyymmdd
    std::int32_t time = 0;  // minute periods: minutes since midnight
    float openp = 0;
    float highp = 0;
    float lowp = 0;
    float closep = 0;
    float amount = 0;  // currency units
    // Shares for stocks. Wider than the 32 bits of the answer: a scaled weekly, monthly or
    // yearly bar of a large stock or an index passes 2^31 shares.
    std::int64_t volumn = 0;
    float maFive = 0;  // moving averages of closep, kMissingAverage without history
    float maTen = 0;
    float maTwn = 0;
    float maSxn = 0;
    float zaf = 0;  // carried, not filled
    float zad = 0;  // carried, not filled

    // An independent copy of all fourteen fields.
    Analyse_Unit analyseDeepCopy() const { return *this; }

    bool operator==(const Analyse_Unit&) const = default;
};

}  // namespace etrade
