/*
 * Judges a snapshot of the order form and words the outcome. check() returns the first refusal it
 * meets; when there is none, confirmation() builds the text the trader agrees to, with the
 * warnings, unit, quotation way and price tip worked in. Warnings only go into that text and stop
 * nothing. No state is kept between calls: the side comes from ntag, special types from tradeType,
 * and the way from wayTitle looked up in the market's lists, so these fields must agree within one
 * form.
 */
#include "tradeviews/WtOrderCheck.h"

#include "tradeviews/WtNumbers.h"
#include "tradeviews/WtOrderKinds.h"

#include <algorithm>
#include <array>
#include <utility>

namespace etrade {

namespace {

constexpr std::int32_t kAfterHoursWay = 10;
constexpr std::int32_t kCollateralType = 8, kReturnSecuritiesType = 23;
// A limit at or below this counts as not known, so a form whose limits are still 0 gives no price
// warning.
constexpr double kKnownLimit = 0.00001;

// Which limit is reported first. It matters only when the lower limit lies above the upper one,
// since otherwise no price can break both.
enum class LimitOrder { upFirst, downFirst };

const std::vector<std::string>& wayNames(const WtOrderForm& f) { return f.setcode != 0 ? f.shNames : f.szNames; }

// Typed prices are held in single precision, as the order carries them.
float typedPrice(const WtOrderForm& f) { return static_cast<float>(WtNumbers::doubleValue(f.price)); }

bool validPrice(float p) { return p > 0 && static_cast<double>(p) <= WtOrderCheck::kMaxPrice; }

std::string priceWarning(const WtOrderForm& f, const std::string& prefix, LimitOrder order) {
    // Float is compared with float here. A typed 10.7 kept as a double would exceed a limit of
    // 10.7f, which is about 10.6999998, and would warn of a price that sits exactly on the limit.
    const float p = typedPrice(f);
    const bool above = f.limitUp > kKnownLimit && p > f.limitUp;
    const bool below = f.limitDown > kKnownLimit && f.limitDown > p;
    const std::string up = prefix + "高于涨停价,", down = prefix + "低于跌停价,";
    if (order == LimitOrder::upFirst) return above ? up : below ? down : std::string();
    return below ? down : above ? up : std::string();
}

// True for a STAR code outside the two after-hours types and the after-hours way. Such orders keep
// their price warning even in a market way, because the price field then holds the protective
// limit.
bool starOrder(const WtOrderForm& f) {
    return f.star && f.ntag != 27 && f.ntag != 28 && WtOrderCheck::wayCode(f) != kAfterHoursWay;
}

// A side's name, its price warning, and its quantity warnings: over the maximum, and the
// maximum not read (no answer in time, a refusal), when no quantity can be judged over it;
// and for a buy in shares, one not in whole lots, which the exchange refuses.
struct SideRow {
    std::string name, priceWarning, quantityWarning, unknownWarning, lotWarning;
};

constexpr std::int64_t kSharesPerLot = 100;
constexpr const char* kLotWarning = "买入数量不是100股的整数倍,";

// The cases run from special to general: a pledge also has repo set and would take the financing
// words if repo alone were tested first. Pledges have no price to judge, and outside STAR orders a
// market way has none either.
SideRow buyRow(const WtOrderForm& f) {
    if (f.repo && f.pledgeOut) return {"出库", "", "出库数量大于最大可出,", "最大可出数量未能读取,", ""};
    if (f.repo)
        return {"融资", f.marketWay ? "" : priceWarning(f, "融资价格", LimitOrder::upFirst), "融资数量大于最大可融,",
                "最大可融数量未能读取,", ""};
    if (starOrder(f))
        return {"买入", priceWarning(f, f.marketWay ? "保护限价" : "买入价格", LimitOrder::upFirst),
                "买入数量大于最大可买,", "最大可买数量未能读取,", ""};
    // A STAR buy goes by single shares above its minimum, a bond by its own unit.
    return {"买入", f.marketWay ? "" : priceWarning(f, "买入价格", LimitOrder::upFirst), "买入数量大于最大可买,",
            "最大可买数量未能读取,", f.star || f.bond ? "" : kLotWarning};
}

SideRow sellRow(const WtOrderForm& f) {
    if (f.repo && f.pledgeIn) return {"入库", "", "入库数量大于最大可入,", "最大可入数量未能读取,", ""};
    if (f.repo)
        return {"融券", f.marketWay ? "" : priceWarning(f, "融券价格", LimitOrder::upFirst), "融券数量大于最大可融,",
                "最大可融数量未能读取,", ""};
    // These two are told apart by tradeType, not ntag, and give no price warning. Direction 0 is a
    // transfer in.
    if (f.credit && f.tradeType == kCollateralType)
        return {"卖出", "", f.transferDirection == 0 ? "划入数量大于最大可划" : "划出数量大于最大可划",
                "最大可划数量未能读取", ""};
    if (f.credit && f.tradeType == kReturnSecuritiesType)
        return {"卖出", "", "还券数量大于最大可还", "最大可还数量未能读取", ""};
    if (starOrder(f))
        return {"卖出", priceWarning(f, f.marketWay ? "保护限价" : "卖出价格", LimitOrder::downFirst),
                "卖出数量大于最大可卖,", "最大可卖数量未能读取,", ""};
    return {"卖出", f.marketWay ? "" : priceWarning(f, "卖出价格", LimitOrder::upFirst), "卖出数量大于最大可卖,",
            "最大可卖数量未能读取,", ""};
}

SideRow sideRow(const WtOrderForm& f) { return WtOrderCheck::buySide(f) ? buyRow(f) : sellRow(f); }

}  // namespace

// The search moves along the format only, not through the inserted values, so a "%@" inside a name
// is left as it is. Values beyond the last placeholder are dropped, and placeholders beyond the
// last value stay in the text.
std::string WtOrderCheck::fill(const std::string& format, const std::vector<std::string>& values) {
    std::string out;
    std::size_t next = 0;
    for (const std::string& value : values) {
        const std::size_t at = format.find("%@", next);
        if (at == std::string::npos) break;
        out += format.substr(next, at - next) + value;
        next = at + 2;
    }
    return out + format.substr(std::min(next, format.size()));
}

namespace {

// Three placeholders: operation, code and name. kHolder has two, the holder and the warning.
// Values are matched by position alone, so a placeholder added here shifts those after it in every
// value list of confirmation().
constexpr const char* kHead = "请确认以下信息:\r\r操作类别:   %@\r股票代码:   %@ %@\r";
constexpr const char* kHolder = "股东代码:   %@\r\r(如果股东代码有误，请选择正确的股东代码.)\r\r%@\r\r";

}  // namespace

std::int32_t WtOrderCheck::wayIndex(const WtOrderForm& f) {
    const auto& names = wayNames(f);
    const auto at = std::find(names.begin(), names.end(), f.wayTitle);
    return at == names.end() ? 0 : static_cast<std::int32_t>(at - names.begin());
}

// A way's position is not its code: in the general Shanghai lists of WtOrderKinds the third name,
// index 2, has code 6. A missing code, or a setcode other than 0 and 1, gives 0, the limit order.
std::int32_t WtOrderCheck::wayCode(const WtOrderForm& f) {
    const auto index = static_cast<std::size_t>(wayIndex(f));
    // The empty vector in the last branch makes the whole expression a temporary; binding it to a
    // const reference keeps it alive until the function ends.
    const auto& codes = f.setcode == 0 ? f.szCodes : f.setcode == 1 ? f.shCodes : std::vector<std::string>{};
    return index < codes.size() ? WtNumbers::intValue(codes[index]) : 0;
}

// The same five types as WtOrderKinds::IsBuyGn, so the two lists have to change together.
bool WtOrderCheck::buySide(const WtOrderForm& f) {
    return f.ntag == 0 || f.ntag == 2 || f.ntag == 21 || f.ntag == 24 || f.ntag == 27;
}

std::optional<WtRefusal> WtOrderCheck::check(const WtOrderForm& f) {
    if (f.code.empty()) return WtRefusal{"请输入股票代码", kCodeTag};
    // Only a whole code has its account and rules looked up: anything shorter is refused.
    if (f.code.size() != 6) return WtRefusal{"输入完整的股票代码", kCodeTag};
    const auto index = static_cast<std::size_t>(wayIndex(f));
    // wayIndex gives 0 for an unknown title, so this refuses only when the market's list is empty.
    // With a list present, an unmatched title counts as its first way.
    if ((f.setcode == 0 && index >= f.szNames.size()) || (f.setcode == 1 && index >= f.shNames.size()))
        return WtRefusal{"请选择报价方式", kCodeTag};
    if (auto refusal = checkPrice(f, wayCode(f))) return refusal;
    if (f.quantity.empty()) return WtRefusal{"请输入委托数量", kNumTag};
    if (auto words = WtNumbers::typedRefusal("委托数量", f.quantity, 0)) return WtRefusal{*words, kNumTag};
    // The field shows 0: asking for a quantity would say it is empty.
    if (WtNumbers::longValue(f.quantity) == 0) return WtRefusal{"委托数量必须大于0", kNumTag};
    // longValue saturates on overflow, so a typed number too long for 64 bits still ends up above
    // the maximum here.
    if (WtNumbers::longValue(f.quantity) > kMaxQuantity) return WtRefusal{quantityRange("委托数量"), kNumTag};
    if (!f.account) return WtRefusal{"请选择对应的股东!", kCodeTag};
    return std::nullopt;
}

std::string WtOrderCheck::quantityRange(const std::string& what) {
    return what + "应为1到" + std::to_string(kMaxQuantity) + "之间的整数,请重新输入!";
}

// A limit order needs a price unless it transfers or returns securities. Beyond that only STAR
// codes are checked: the after-hours way needs a price, and a market way needs a protective limit,
// which may stay empty when allowNoProtection is set.
std::optional<WtRefusal> WtOrderCheck::checkPrice(const WtOrderForm& f, std::int32_t way) {
    const float p = typedPrice(f);
    // A typed price that does not read as written is refused as such, before it is judged.
    const auto unread = [&f](const std::string& what) -> std::optional<WtRefusal> {
        if (auto words = WtNumbers::typedRefusal(what, f.price, f.priceDecimals)) return WtRefusal{*words, kPriceTag};
        return std::nullopt;
    };
    if (way == 0 && f.tradeType != kCollateralType && f.tradeType != kReturnSecuritiesType) {
        if (f.price.empty()) return WtRefusal{"请输入委托价格!", kPriceTag};
        if (auto refusal = unread("委托价格")) return refusal;
        if (!validPrice(p)) return WtRefusal{"请输入有效的交易价格!", kPriceTag};
        return std::nullopt;
    }
    if (!f.star) return std::nullopt;
    if (!f.price.empty()) {
        if (way == 0 || way == kAfterHoursWay) {
            if (auto refusal = unread("委托价格")) return refusal;
            if (!validPrice(p)) return WtRefusal{"请输入有效的交易价格!", kPriceTag};
        } else if (way > 0 && !f.allowNoProtection) {
            if (auto refusal = unread("保护限价")) return refusal;
            if (!validPrice(p)) return WtRefusal{"请输入有效的保护限价!", kPriceTag};
        } else if (auto refusal = unread("保护限价")) {
            return refusal;
        }
        return std::nullopt;
    }
    if (way <= 0 || way == kAfterHoursWay) return WtRefusal{"请输入委托价格!", kPriceTag};
    if (!f.allowNoProtection) return WtRefusal{"请输入科创板保护限价!", kPriceTag};
    return std::nullopt;
}

std::string WtOrderCheck::operationName(const WtOrderForm& f) {
    if (f.credit) {
        static const std::array<std::pair<std::int32_t, const char*>, 10> kCreditNames = {{{0, "担保品买入"},
                                                                                           {1, "担保品卖出"},
                                                                                           {2, "融资买入"},
                                                                                           {3, "融券卖出"},
                                                                                           {20, "卖券还款"},
                                                                                           {21, "买券还券"},
                                                                                           {22, "现金还款"},
                                                                                           {23, "现券还券"},
                                                                                           {25, "科创板买入"},
                                                                                           {26, "科创板卖出"}}};
        // Type 8 has two names, by direction, so it is settled before the table. A type the table
        // lacks falls through to the side's plain name below.
        if (f.tradeType == kCollateralType) return f.transferDirection == 0 ? "担保品划入" : "担保品划出";
        for (const auto& [type, name] : kCreditNames)
            if (type == f.tradeType) return name;
    }
    return sideRow(f).name;
}

std::string WtOrderCheck::warning(const WtOrderForm& f) {
    const SideRow row = sideRow(f);
    // A blank maximum was not read: it is no maximum of 0.
    const bool unknown = f.maxText.find_first_not_of(" \r\n") == std::string::npos;
    const bool over = !unknown && WtNumbers::longValue(f.quantity) > WtNumbers::longValue(f.maxText);
    const std::int64_t typed = WtNumbers::longValue(f.quantity);
    const bool oddLot = typed % kSharesPerLot != 0;
    // Below the STAR board's least buy the exchange refuses it, as it does an odd lot elsewhere.
    const std::int64_t least = std::max(kStarLeastShares, f.leastQuantity);
    // leastQuantity can only raise the floor: 0 leaves it at 200, while 500 makes it 500.
    // Subscriptions and repos are left out, and a quantity of 0 is refused by check() instead.
    const bool belowLeast =
        f.star && buySide(f) && f.ntag != WtOrderKinds::kSubscribe && !f.repo && typed > 0 && typed < least;
    // A plain buy of 250 with a maximum of 200 is both an odd lot and over the maximum, so both
    // warnings appear, the lot first. When the maximum was not read, its own warning stands in for
    // the comparison.
    const std::string quantity = (oddLot ? row.lotWarning : std::string()) +
        (belowLeast ? "买入数量低于科创板最低申报数量" + std::to_string(least) + "股," : std::string()) +
        (unknown    ? row.unknownWarning
             : over ? row.quantityWarning
                    : std::string());
    if (row.priceWarning.empty() && quantity.empty()) return {};
    return row.priceWarning + quantity + "\r\n交易可能不会成功!";
}

std::string WtOrderCheck::unit(const WtOrderForm& f) {
    if (!f.bond) return "股";
    // A bond with any bondUnit other than 2, also 0, is counted in 手, whereas
    // WtOrderKinds::unitText falls back to 股.
    return f.bondUnit == 2 ? "张" : "手";
}

std::string WtOrderCheck::wayName(const WtOrderForm& f) {
    const auto index = static_cast<std::size_t>(wayIndex(f));
    // The index was found in the list that setcode picks, while the name is taken from the list
    // the board picks. They match when a STAR code has setcode 1 and a ChiNext code 0, the markets
    // that quotationWays forces.
    const std::vector<std::string>* names = f.star ? &f.shNames
        : f.chiNext                                ? &f.szNames
        : f.setcode == 0                           ? &f.szNames
        : f.setcode == 1                           ? &f.shNames
                                                   : nullptr;
    return names && index < names->size() ? (*names)[index] : std::string();
}

std::string WtOrderCheck::priceCageTip(const WtOrderForm& f) {
    if ((!f.star && !f.chiNext) || wayCode(f) != 0) return {};
    const bool buy = buySide(f);
    const std::string& given = buy ? f.tipBuy : f.tipSell;
    // Tips set in the form win over the built-in ones. With a base price of 10.00 the built-in
    // tips concern a buy above 10.20 and a sell below 9.80.
    if (!given.empty()) return given;
    if (f.star)
        return buy
            ? "连续竞价阶段，若您买入科创板股票的委托价格高于基准价格的102%,可能成为无效申报，请注意查看委托记录。"
            : "连续竞价阶段，若您卖出科创板股票的委托价格低于基准价格的98%,可能成为无效申报，请注意查看委托记录。";
    return buy ? "连续竞价阶段，若您买入创业板股票的委托价格高于基准价格的102%,将会被暂存,"
                 "当股价进入有效竞价范围方可参与竞价,请注意查看委托状态。"
               : "连续竞价阶段，若您卖出创业板股票的委托价格低于基准价格的98%,将会被暂存,"
                 "当股价进入有效竞价范围方可参与竞价,请注意查看委托状态。";
}

std::string WtOrderCheck::confirmation(const WtOrderForm& f) {
    const std::string op = operationName(f), w = warning(f), u = unit(f), way = wayName(f), tip = priceCageTip(f);
    const std::string holder = f.tradeType == kCollateralType ? f.sessionGddm : f.account.value_or(std::string());
    const std::int32_t k = wayCode(f);
    const bool priced = k == 0 || k == kAfterHoursWay;
    const std::string head = kHead;
    const std::string tail = kHolder;
    if (f.tradeType == kCollateralType || f.tradeType == kReturnSecuritiesType)
        return fill(head + "委托数量:   %@%@\r" + tail + "\r\r", {op, f.code, f.name, f.quantity, u, holder, w});
    // STAR orders show a price line in every way, since in a market way the field holds the
    // protective limit. ChiNext market orders show none and take the next branch.
    if (f.star || (f.chiNext && priced)) {
        const std::string caption = f.star && !priced ? "保护限价" : "委托价格";
        return fill(head + "报价方式:   %@\r" + caption + ":   %@\r委托数量:   %@%@\r" + tail + "%@\r\r",
                    {op, f.code, f.name, way, f.price, f.quantity, u, holder, w, tip});
    }
    if (f.chiNext)
        return fill(head + "报价方式:   %@\r委托数量:   %@%@\r" + tail + "%@\r\r",
                    {op, f.code, f.name, way, f.quantity, u, holder, w, tip});
    if (f.marketWay)
        return fill(head + "报价方式:   %@\r委托数量:   %@%@\r" + tail + "\r\r",
                    {op, f.code, f.name, way, f.quantity, u, holder, w});
    return fill(head + "报价方式:   %@\r委托价格:   %@\r委托数量:   %@%@\r" + tail + "\r\r",
                {op, f.code, f.name, way, f.price, f.quantity, u, holder, w});
}

}  // namespace etrade
