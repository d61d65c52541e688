#pragma once
// The order kinds of the order-entry page as plain rules: which trade types buy, the names
// of shareholder account types and the quotation ways each market offers.

#include <cstdint>
#include <string>
#include <vector>

namespace etrade {

// Quotation ways of one market: names and their codes, same length and order.
struct QuotationWays {
    std::vector<std::string> names;
    std::vector<std::string> codes;
    bool operator==(const QuotationWays&) const = default;
};

// The lists of both markets for a trade type and the kind of code, and the market they
// force on the page (none: the page keeps its market).
struct QuotationWayLists {
    QuotationWays shenzhen;
    QuotationWays shanghai;
    std::int32_t forcedSetcode = -1;
};

class WtOrderKinds {
public:
    // Trade types the page knows.
    static constexpr std::int32_t kBuy = 0, kSell = 1, kMarginBuy = 2, kShortSell = 3, kCollateral = 8,
                                  kSellToRepay = 20, kBuyToReturn = 21, kCashRepay = 22, kReturnSecurities = 23,
                                  kSubscribe = 24, kAfterHoursBuy = 27, kAfterHoursSell = 28, kExtendFinancing = 29,
                                  kExtendShort = 30;
    // Quotation-way codes with a meaning of their own.
    static constexpr std::int32_t kLimitOrder = 0, kAfterHoursFixed = 10;

    static bool IsBuyGn(std::int32_t ntag);
    static bool isAfterHours(std::int32_t ntag) { return ntag == kAfterHoursBuy || ntag == kAfterHoursSell; }
    // The name of a shareholder account type; empty for an unknown type.
    static std::string GetGDTypeStr(std::int32_t type);
    static QuotationWayLists quotationWays(std::int32_t ntag, bool kcb, bool cyb);
    // The quantity unit's text: 1 "手", 2 "张", otherwise "股".
    static std::string unitText(std::int32_t ngzdw);
};

}  // namespace etrade
