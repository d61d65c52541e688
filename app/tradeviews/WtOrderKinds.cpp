/*
 * Holds the fixed tables behind the order page: which types buy, how accounts and units are
 * worded, and which quotation ways the two markets offer. quotationWays picks the lists by trade
 * type first and by board second, and builds them through waysOf so that names and codes stay
 * paired.
 */
#include "tradeviews/WtOrderKinds.h"

#include <utility>

namespace etrade {
namespace {

QuotationWays waysOf(std::initializer_list<std::pair<const char*, const char*>> rows) {
    QuotationWays ways;
    for (const auto& [name, code] : rows) {
        ways.names.emplace_back(name);
        ways.codes.emplace_back(code);
    }
    return ways;
}

QuotationWays shenzhenGeneral() {
    return waysOf({{"限价委托", "0"},
                   {"对方最优价格", "1"},
                   {"本方最优价格", "2"},
                   {"即时成交剩余撤销", "3"},
                   {"五档即成剩撤", "4"},
                   {"全额成交或撤销", "5"}});
}

// Codes are not positions: index 2 here has code "6", so a chosen row has to be turned into its
// code through the codes list.
QuotationWays shanghaiGeneral() { return waysOf({{"限价委托", "0"}, {"五档即成剩撤", "4"}, {"五档即成转限价", "6"}}); }

}  // namespace

// WtOrderCheck::buySide lists the same five types as plain numbers, so a type added here is needed
// there too.
bool WtOrderKinds::IsBuyGn(std::int32_t ntag) {
    return ntag == kBuy || ntag == kMarginBuy || ntag == kBuyToReturn || ntag == kSubscribe || ntag == kAfterHoursBuy;
}

std::string WtOrderKinds::GetGDTypeStr(std::int32_t type) {
    switch (type) {
    case 0: return "深A";
    case 1: return "沪A";
    case 2: return "深B";
    case 3: return "沪B";
    case 12: return "三板A";
    case 13: return "三板B";
    case 14: return "三板港";
    case 21: return "郑交所";
    case 22: return "上交所";
    case 23: return "大交所";
    case 26: return "中金所";
    case 38: return "新三板A股";
    case 39: return "新三板B股";
    case 40: return "沪港通";
    case 41: return "深港通";
    default: return {};
    }
}

QuotationWayLists WtOrderKinds::quotationWays(std::int32_t ntag, bool kcb, bool cyb) {
    QuotationWayLists lists;
    // Tested first, so an after-hours type gets its single way in both markets and setcode 1
    // whatever the board flags say. In the same manner kcb wins over cyb.
    if (isAfterHours(ntag)) {
        lists.shenzhen = waysOf({{"盘后定价委托", "10"}});
        lists.shanghai = lists.shenzhen;
        lists.forcedSetcode = 1;
    } else if (kcb) {
        lists.shenzhen = shenzhenGeneral();
        lists.shanghai = waysOf({{"限价委托", "0"},
                                 {"对方最优价格", "1"},
                                 {"本方最优价格", "2"},
                                 {"五档即成剩撤", "4"},
                                 {"五档即成转限价", "6"},
                                 {"盘后定价委托", "10"}});
        lists.forcedSetcode = 1;
    } else if (cyb) {
        lists.shenzhen = waysOf({{"限价委托", "0"},
                                 {"对方最优价格", "1"},
                                 {"本方最优价格", "2"},
                                 {"即时成交剩余撤销", "3"},
                                 {"五档即成剩撤", "4"},
                                 {"全额成交或撤销", "5"},
                                 {"盘后定价委托", "10"}});
        lists.shanghai = shanghaiGeneral();
        lists.forcedSetcode = 0;
    } else {
        lists.shenzhen = shenzhenGeneral();
        lists.shanghai = shanghaiGeneral();
    }
    return lists;
}

// A unit that is not known, 0 included, reads as shares.
std::string WtOrderKinds::unitText(std::int32_t ngzdw) {
    if (ngzdw == 1) return "手";
    if (ngzdw == 2) return "张";
    return "股";
}

}  // namespace etrade
