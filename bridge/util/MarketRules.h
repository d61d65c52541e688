#pragma once
// What kind of security a code of a market is, from fixed prefix and number rules on the
// code's bytes and a fixed table of market names; nothing is read from a server or a file.
//
// Market 0 is Shenzhen and 1 Shanghai; the others take their name from the table, which
// reads as empty until FillMarketNames has run once in the process (the dictionary loading
// of the text utilities runs it). Any thread; the table only ever goes from empty to full.

#include <cstdint>
#include <string_view>

namespace bridge {

class MarketRules {
public:
    // The category text (UTF-8), or "" when the code or market has none.
    static std::string_view Category(std::string_view code, std::int64_t market);
    // The name of a market number from 2 to 255; "" before the table is filled.
    static std::string_view MarketName(std::int64_t market);
    static void FillMarketNames();

    static bool IsABzs(std::string_view code, std::int64_t market);
    static bool IsGzZs(std::string_view code, std::int64_t market);
    static bool IsZs(std::string_view code, std::int64_t market);
    static bool IsGgSetCode(std::int64_t market);
    static bool IsABGG(std::string_view code, std::int64_t market);
    static bool IsABGG2(std::string_view keyword);
    static std::int64_t GetSetcode(std::string_view code, std::int64_t market);
};

}  // namespace bridge
