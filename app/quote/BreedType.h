#pragma once
// The breed word of a security from its market number and code: the word the quote views,
// the order page and the quote decoders decide by ("KCB" for the science-and-technology
// board, "JYSJJ" for exchange-listed funds, "ABGG" for ordinary shares, ...). A pure
// function: it reads no state, always answers one of its constant words (never empty),
// and may be called from any thread.

#include <cstdint>
#include <string_view>

namespace etrade {

class BreedType {
public:
    static std::string_view classify(std::int16_t setcode, std::string_view zqdm);

private:
    static std::string_view shenzhen(std::string_view zqdm);
    static std::string_view shanghai(std::string_view zqdm);
    static std::string_view otherMarket(std::int16_t setcode, std::string_view zqdm);
};

}  // namespace etrade
