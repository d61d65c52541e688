#pragma once
// The order form's check before confirmation and the confirmation text itself, over a
// snapshot of the form, so every refusal, warning and text can be read without a window.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace etrade {

// What the order page's form holds when the order button is pressed.
struct WtOrderForm {
    std::int32_t tradeType = 0;  // the data hub's trade type
    std::int32_t ntag = 0;  // the type the page was laid out for
    bool credit = false;
    std::int32_t setcode = 0;
    std::vector<std::string> szNames, szCodes, shNames, shCodes;
    std::string wayTitle;  // the quotation-way box's text
    std::string code, name, price, quantity, maxText;
    std::int32_t priceDecimals = -1;  // the decimals the code's price takes; below 0 for any
    float limitUp = 0, limitDown = 0;
    bool star = false, chiNext = false, bond = false, repo = false, pledgeOut = false, pledgeIn = false;
    bool marketWay = false;
    std::int64_t leastQuantity = 0;  // the broker's least quantity for the code, 0 not known
    std::int32_t bondUnit = 0;
    std::optional<std::string> account;  // the chosen account's description
    std::string sessionGddm;  // the session input record's holder code
    std::string tipBuy, tipSell;
    bool allowNoProtection = false;
    std::int32_t transferDirection = 0;
};

struct WtRefusal {
    std::string message;
    std::int32_t tag = 0;
    bool operator==(const WtRefusal&) const = default;
};

class WtOrderCheck {
public:
    static constexpr std::int32_t kCodeTag = 1, kPriceTag = 2, kNumTag = 3;
    static constexpr double kMaxPrice = 9999.99;
    // The most one order carries: nine digits, as many as its field ever took.
    static constexpr std::int64_t kMaxQuantity = 999999999;
    // The refusal of a quantity, named `what`, beyond kMaxQuantity.
    static std::string quantityRange(const std::string& what);
    // The STAR board takes no buy of fewer shares.
    static constexpr std::int64_t kStarLeastShares = 200;

    // The index of the chosen quotation way in the market's list (0 when not found).
    static std::int32_t wayIndex(const WtOrderForm& form);
    // The first refusal of the form, none when it may be confirmed.
    static std::optional<WtRefusal> check(const WtOrderForm& form);
    static std::int32_t wayCode(const WtOrderForm& form);
    static bool buySide(const WtOrderForm& form);
    static std::string operationName(const WtOrderForm& form);
    // The warning line: price and quantity warnings and the closing caution, or nothing.
    static std::string warning(const WtOrderForm& form);
    static std::string unit(const WtOrderForm& form);
    static std::string confirmation(const WtOrderForm& form);
    // Fills each "%@" of a message format in turn.
    static std::string fill(const std::string& format, const std::vector<std::string>& values);

private:
    static std::optional<WtRefusal> checkPrice(const WtOrderForm& form, std::int32_t way);
    static std::string wayName(const WtOrderForm& form);
    static std::string priceCageTip(const WtOrderForm& form);
};

}  // namespace etrade
