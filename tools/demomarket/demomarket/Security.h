#pragma once
// One security of the demo market.

#include <cstdint>
#include <string>

namespace demomarket {

struct Security {
    std::int16_t setcode = 0;  // 0 Shenzhen, 1 Shanghai
    std::string code;
    std::string name;  // UTF-8
    std::string spell;  // up to four capital letters
    enum class Kind { Share, BShare, Fund, Star, ChiNext, StarCdr, Index, Bond } kind = Kind::Share;
    std::int32_t decimals = 2;
    float baseClose = 10;  // the close before the first day of the history
    std::uint64_t seed = 0;
    float totalShares = 0;  // 10 000 shares
    float floatShares = 0;  // 10 000 shares
    std::int16_t industry = 0;  // the quote pages' industry number, from 1; 0 for none
    // The trading days from the demo's reference trade date to its market's: the walk's and
    // the minutes' days are keyed by the day they fall on, so that a date is the same day in
    // every market and another date another day.
    std::int32_t dayShift = 0;

    bool isIndex() const { return kind == Kind::Index; }
    // A fund, a bond or an index is no company: it has no earnings, reports or holders.
    bool isCompany() const { return kind != Kind::Fund && kind != Kind::Bond && kind != Kind::Index; }
    // Price limit of a day as a fraction of the previous close; 0 for none.
    float limit() const;
    // How far its price swings against a share's: a bond's moves by tenths of a share's.
    double swing() const { return kind == Kind::Bond ? 0.1 : 1.0; }
};

}  // namespace demomarket
