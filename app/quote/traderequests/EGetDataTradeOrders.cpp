// The data hub's stock and credit order requests: maximum-quantity and lookup queries of
// the order page, the after-hours fixed-price order, the order itself (ordinary, credit,
// collateral transfer, cash repayment), repayment priorities, contract extension and the
// cancel request.
#include "quote/EGetData.h"

#include "quote/RequestCodes.h"
#include "quote/traderequests/TradeBodyText.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace etrade {

namespace {

// Trade types of the order pages that change a credit account's request.
constexpr std::int32_t kTypeBuy = 0;
// Within these helpers only seatPair asks for this type; the closing texts below treat it like any
// type they do not name.
constexpr std::int32_t kTypeSell = 1;
constexpr std::int32_t kTypeMarginBuy = 2;
constexpr std::int32_t kTypeShortSell = 3;
// Only orderTail names this type and the next one. The two query tails give them their last,
// general text.
constexpr std::int32_t kTypeSellToRepay = 20;
constexpr std::int32_t kTypeSubscription = 24;

// Without client information the account counts as an ordinary one, so the helpers below then
// choose the ordinary texts.
bool isCredit(const EGetData& hub) { return hub.clientinfos && hub.clientinfos->m_bxyjyflag; }

// The closing pairs of the maximum-quantity queries. The empty pair of the margin pages
// ("N&&") is what the server expects there.
std::string_view quantityTail(const EGetData& hub) {
    // The account kind is tested first, so tradeType has no effect on an ordinary account. On a
    // credit account a margin buy and a short sell share one text, while a plain buy gets F110=6.
    if (!isCredit(hub)) return "F110=0&F213='G'&";
    if (hub.tradeType == kTypeMarginBuy || hub.tradeType == kTypeShortSell) return "F110=N&&F213='G'&";
    if (hub.tradeType == kTypeBuy) return "F110=6&F213='G'&";
    return "F110=0&F213='G'&";
}

// The closing text of the security-name query; it has no final "&".
std::string_view nameQueryTail(const EGetData& hub) {
    // Unlike quantityTail, this does not group a short sell with the margin buy: it takes the last
    // text, as a sell does.
    if (!isCredit(hub)) return "F110=0&F213='G'&F113=0";
    if (hub.tradeType == kTypeBuy) return "F110=6&F113=0&F166=-1&F1223=1";
    if (hub.tradeType == kTypeMarginBuy) return "F110='N'&F113=0&F166=-1&F1223=1";
    return "F110=6&F113=0&F166=0&F1223=1";
}

// The closing pair of an order, chosen by the hub's tradeType and not by the order's own side.
// Type 20 on a credit account gives F110=7, while the same type on an ordinary account gives
// F110=0. A credit sell and a short sell both take the default.
std::string_view orderTail(const EGetData& hub) {
    if (!isCredit(hub)) return "F110=0&";
    switch (hub.tradeType) {
    case kTypeBuy: return "F110=6&";
    case kTypeMarginBuy: return "F110=N&";
    case kTypeSellToRepay:
    case kTypeSubscription: return "F110=7&";
    default: return "F110=0&";
    }
}

// A sell order names its seat: the one chosen for the order, else that of the first holder
// account of the login's type and holder code; none when neither is known.
void seatPair(const EGetData& hub, TradeBodyText::Text& body) {
    // The page's tradeType decides this, not the bsFlag sent as F130, so the two have to be set
    // consistently before an order is sent.
    if (hub.tradeType != kTypeSell) return;
    if (!hub.saveDate.xwdm.empty()) {
        TradeBodyText::pair(body, "F173", hub.saveDate.xwdm);
        return;
    }
    if (!hub.clientinfos || !hub.clientinfos->gdinfos) return;
    for (const GdmxInfo& holder : hub.clientinfos->gdinfos->gddms) {
        // Both type and code must match, because the same code under another account type is not
        // the holder meant. The search ends at the first match, whatever its seat value is.
        if (holder.wttype == hub.inputSave.accoutType && holder.gddm == hub.inputSave.gddm) {
            TradeBodyText::pair(body, "F173", holder.xwdm);
            return;
        }
    }
}

// The counterpart (ordinary) account of a collateral transfer.
void counterpartPairs(const EGetData& hub, TradeBodyText::Text& body) {
    // All four values come from the hub's state and not from arguments, so the transfer page's
    // entries must be in place before a collateral query or transfer is built. F158 is a password
    // text, which is why it goes straight into the secret body.
    TradeBodyText::pair(body, "F242", hub.saveDate.DBPHZ_xw);
    TradeBodyText::pair(body, "F244", hub.saveDate.DBPHZ_ptgddm);
    TradeBodyText::pair(body, "F298", hub.saveDate.DBPHZ_dfkhh);
    TradeBodyText::pair(body, "F158", hub.GetDBPHZmmString().view());
}

// The account named here is the one logged in, used by both the collateral transfer and the cash
// repayment. The counterpart account of a transfer is written separately by counterpartPairs.
void creditAccountPairs(const EGetData& hub, TradeBodyText::Text& body) {
    TradeBodyText::pair(body, "F5250", hub.inputSave.accout);
    TradeBodyText::fixed(body, "F5260=0&F5251=1&F5265=XYJY&");
}

// The value has a fixed beginning, so the pair is assembled by hand, with its own closing "&". A
// featureid of "Stock.Buy" becomes "F362=MAC.Stock.Buy&".
void featurePair(TradeBodyText::Text& body, std::string_view featureid) {
    TradeBodyText::fixed(body, "F362=MAC.");
    TradeBodyText::appendValue(body, featureid);
    TradeBodyText::fixed(body, "&");
}

// What an order of shares says of itself: side, code, price, board mark, quantity, price
// mode and the terminal.
void orderPairs(EGetData& hub, TradeBodyText::Text& body, std::string_view gpCode, std::string_view gpPrice,
                std::int32_t gpNum, std::int32_t bsFlag, bool zqflag, std::int32_t wtfs) {
    // Shared by the ordinary order and the after-hours order, so a change here alters both bodies.
    // F133 is 2 when zqflag is set and 0 otherwise.
    TradeBodyText::pair(body, "F130", bsFlag);
    TradeBodyText::pair(body, "F140", gpCode);
    TradeBodyText::pair(body, "F145", gpPrice);
    TradeBodyText::pair(body, "F133", zqflag ? 2 : 0);
    TradeBodyText::pair(body, "F144", gpNum);
    TradeBodyText::pair(body, "F166", wtfs);
    TradeBodyText::pair(body, "F1292", hub.GetMachinInfo());
}

// An order goes out with exactly the values the customer confirmed or not at all: a value
// shortened on the way would place a different order than the one shown.
bool orderValuesSendable(std::string_view gpCode, std::string_view gpPrice, std::string_view featureid) {
    // Only the texts need this test, since the other order values are numbers or flags. Callers
    // run it before they start a body, so a refused order leaves nothing half built and reports
    // false.
    return TradeBodyText::sendable(gpCode) && TradeBodyText::sendable(gpPrice) && TradeBodyText::sendable(featureid);
}

}  // namespace

// Maximum-quantity queries for three indexes. True means that the packet was handed to the
// connection, not that an answer came; false means that nothing was sent. The final double kyzj is
// what separates this overload from the lookup queries below.
bool EGetData::sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                               std::string_view gpCode, std::string_view gpPrice, std::int32_t gpNum,
                               std::int32_t bsFlag, double kyzj) {
    if (reqIndex != jyreq::kMaxQuantity && reqIndex != jyreq::kCollateralMaxQuantity &&
        reqIndex != jyreq::kMaxSellQuantity)
        return false;
    if (mustDropForRelogin()) return false;
    TradeBodyText::Text body;
    appendPrefixWithFund(body, true);
    if (reqIndex == jyreq::kCollateralMaxQuantity) {
        TradeBodyText::pair(body, "FuncID", 110);
        TradeBodyText::fixed(body, "F110=7&");
        TradeBodyText::pair(body, "F140", gpCode);
        // The side is fixed at 74, the same value orderBody writes for the transfer itself. In
        // this branch bsFlag, gpPrice, gpNum and kyzj are not used.
        TradeBodyText::pair(body, "F130", 74);
        TradeBodyText::pair(body, "F514", -1);
        // HZFX is reduced to 1 or 0 by the same rule as in orderBody, so the quantity asked for
        // and the transfer sent later agree as long as HZFX is unchanged.
        TradeBodyText::pair(body, "F166", HZFX != 0 ? 1 : 0);
        TradeBodyText::pair(body, "F123", inputSave.gddm);
        counterpartPairs(*this, body);
    } else {
        TradeBodyText::pair(body, "FuncID", reqIndex == jyreq::kMaxQuantity ? 110 : 1386);
        TradeBodyText::pair(body, "F140", gpCode);
        TradeBodyText::pair(body, "F130", bsFlag);
        TradeBodyText::pair(body, "F123", inputSave.gddm);
        // F110 occurs twice in this body: here with the price mode from inputSave, and again in
        // the text from quantityTail.
        TradeBodyText::pair(body, "F110", inputSave.wtfs);
        TradeBodyText::pair(body, "F949", gpPrice);
        TradeBodyText::pairCents(body, "F301", kyzj);
        // In these queries gpNum travels as F166. In an order it travels as F144, and F166 holds
        // wtfs instead.
        TradeBodyText::pair(body, "F166", gpNum);
        if (reqIndex == jyreq::kMaxSellQuantity) {
            TradeBodyText::fixed(body, "F1217=,ZDKM,&");
            TradeBodyText::fixed(body, isCredit(*this) ? "F362=PC.Credit.Sell&" : "F362=PC.Stock.Sell&");
        }
        TradeBodyText::fixed(body, quantityTail(*this));
    }
    return sendBody(reqIndex, objIndex, session, body);
}

// Lookup queries of the order page. The price and quantity arguments are ignored, and bsFlag is
// read only for the security name.
void EGetData::sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                               std::string_view gpCode, std::string_view /*gpPrice*/, std::int32_t /*gpNum*/,
                               std::int32_t bsFlag) {
    static constexpr std::int16_t kIndexes[] = {
        jyreq::kSecurityInfo, jyreq::kSecurityName,      jyreq::kSecurityInfoAgain, jyreq::kRepaymentAmounts,
        jyreq::kFundsBalance, jyreq::kTradingParameters, jyreq::kCollateralRatio};
    // This test is what makes the default branch below correct: six of the seven indexes have a
    // case, and the one left is the collateral ratio. An index added to the list without its own
    // case would go out as a collateral-ratio query.
    if (std::find(std::begin(kIndexes), std::end(kIndexes), reqIndex) == std::end(kIndexes)) return;
    if (mustDropForRelogin()) return;
    TradeBodyText::Text body;
    appendPrefixWithFund(body, true);
    switch (reqIndex) {
    case jyreq::kSecurityInfo:
    case jyreq::kSecurityInfoAgain:
        TradeBodyText::pair(body, "FuncID", 102);
        TradeBodyText::pair(body, "F140", gpCode);
        TradeBodyText::fixed(body, "F110=0&");
        break;
    case jyreq::kSecurityName:
        TradeBodyText::pair(body, "FuncID", 1124);
        TradeBodyText::pair(body, "F140", gpCode);
        TradeBodyText::pair(body, "F130", bsFlag);
        TradeBodyText::pair(body, "F123", inputSave.gddm);
        TradeBodyText::fixed(body, nameQueryTail(*this));
        break;
    case jyreq::kRepaymentAmounts:
        TradeBodyText::pair(body, "FuncID", 110);
        // This text has no final "&", so it must stay the last thing in the body; a pair added
        // after it would run into the value of F166.
        TradeBodyText::fixed(body, "F125=0&F110=7&F130=75&F166=0");
        break;
    case jyreq::kFundsBalance:
        TradeBodyText::pair(body, "FuncID", 104);
        TradeBodyText::fixed(body, "F110=0&");
        break;
    case jyreq::kTradingParameters:
        TradeBodyText::pair(body, "FuncID", 178);
        TradeBodyText::pair(body, "F140", gpCode);
        TradeBodyText::fixed(body, "F362=MAC.Stock.Buy&F361=1,KCB,CYBXG,&");
        TradeBodyText::pair(body, "F123", inputSave.gddm);
        break;
    default:  // the collateral ratio
        TradeBodyText::pair(body, "FuncID", 140);
        TradeBodyText::fixed(body, "F113=1&");
        TradeBodyText::pair(body, "F123", inputSave.gddm);
        break;
    }
    sendBody(reqIndex, objIndex, session, body);
}

// The after-hours order. Its parameter list is the same as that of sendTradeWTData2, so the two
// cannot be overloads of one name. Every check comes before the body is started, and a false
// result means that no order left.
bool EGetData::sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                               std::string_view gpCode, std::string_view gpPrice, std::int32_t gpNum,
                               std::int32_t bsFlag, bool zqflag, std::int32_t wtfs, std::string_view featureid) {
    if (reqIndex != jyreq::kAfterHoursOrder || mustDropForRelogin()) return false;
    if (!orderValuesSendable(gpCode, gpPrice, featureid)) return false;
    TradeBodyText::Text body;
    appendPrefixWithFund(body, true);
    TradeBodyText::pair(body, "FuncID", 1384);
    TradeBodyText::pair(body, "F123", inputSave.gddm);
    orderPairs(*this, body, gpCode, gpPrice, gpNum, bsFlag, zqflag, wtfs);
    TradeBodyText::fixed(body, "F1307=SKIPTOMODEL&");
    featurePair(body, featureid);
    return sendBody(reqIndex, objIndex, session, body);
}

// Builds the order body for both sending methods. The callers must have checked the index, because
// anything other than an order or a transfer is written as a cash repayment. An absent featureid
// differs from an empty one: without it F362 is missing, while an empty one still gives
// "F362=MAC.&".
void EGetData::orderBody(platform::Secret<std::string>& body, std::int16_t reqIndex, std::string_view gpCode,
                         std::string_view gpPrice, std::int32_t gpNum, std::int32_t bsFlag, bool zqflag,
                         std::int32_t wtfs, const std::optional<std::string_view>& featureid) {
    appendPrefixWithFund(body, true);
    TradeBodyText::pair(body, "FuncID", 202);
    if (reqIndex == jyreq::kOrder) {
        TradeBodyText::pair(body, "F123", inputSave.gddm);
        TradeBodyText::pair(body, "F1302", 39);
        orderPairs(*this, body, gpCode, gpPrice, gpNum, bsFlag, zqflag, wtfs);
        if (featureid) featurePair(body, *featureid);
        seatPair(*this, body);
        TradeBodyText::fixed(body, orderTail(*this));
    } else if (reqIndex == jyreq::kCollateralTransfer) {
        TradeBodyText::pair(body, "F1302", 39);
        // Side and price are constants in a transfer, so bsFlag, zqflag and gpPrice are ignored;
        // only the code and the quantity come from the caller.
        TradeBodyText::fixed(body, "F110=7&F130=74&");
        TradeBodyText::pair(body, "F140", gpCode);
        TradeBodyText::fixed(body, "F145=0.00&F133=0&");
        TradeBodyText::pair(body, "F144", gpNum);
        TradeBodyText::fixed(body, HZFX != 0 ? "F166=1&" : "F166=0&");
        creditAccountPairs(*this, body);
        // The two forms of the transfer differ here. With a feature the body names F245 and F362;
        // without one it carries F166 a second time, now with wtfs.
        if (featureid) {
            TradeBodyText::pair(body, "F245", saveDate.DBPHZ_zhlb);
            TradeBodyText::pair(body, "F1292", GetMachinInfo());
            featurePair(body, *featureid);
        } else {
            TradeBodyText::pair(body, "F166", wtfs);
            TradeBodyText::pair(body, "F1292", GetMachinInfo());
        }
        counterpartPairs(*this, body);
        TradeBodyText::pair(body, "F123", inputSave.gddm);
    } else {  // cash repayment: the amount travels in F144
        TradeBodyText::pair(body, "F1302", 39);
        TradeBodyText::fixed(body, "F110=7&F130=75&");
        TradeBodyText::pair(body, "F133", 0);
        // The caller passes the amount to repay in gpPrice, so "1500.00" goes out as F144=1500.00.
        // The code, quantity, side and price mode arguments are not used.
        TradeBodyText::pair(body, "F144", gpPrice);
        TradeBodyText::fixed(body, "F166=0&");
        creditAccountPairs(*this, body);
        if (featureid) featurePair(body, *featureid);
        TradeBodyText::pair(body, "F123", inputSave.gddm);
    }
}

bool EGetData::sendTradeWTData2(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                                std::string_view gpCode, std::string_view gpPrice, std::int32_t gpNum,
                                std::int32_t bsFlag, bool zqflag, std::int32_t wtfs, std::string_view featureid) {
    if (reqIndex != jyreq::kOrder && reqIndex != jyreq::kCollateralTransfer && reqIndex != jyreq::kCashRepayment)
        return false;
    if (mustDropForRelogin() || !orderValuesSendable(gpCode, gpPrice, featureid)) return false;
    TradeBodyText::Text body;
    // The plain string_view becomes a filled optional here, so orders sent this way take the form
    // with a feature even when the text is empty.
    orderBody(body, reqIndex, gpCode, gpPrice, gpNum, bsFlag, zqflag, wtfs, featureid);
    return sendBody(reqIndex, objIndex, session, body);
}

// Three kinds of request share these parameters, which change meaning with the index. For
// repayment priorities only gpCode counts and carries the F1285 text. The order group takes the
// form without a feature, and the contract extension reuses the numbers as described below.
void EGetData::sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                               std::string_view gpCode, std::string_view gpPrice, std::int32_t gpNum,
                               std::int32_t bsFlag, bool zqflag, std::int32_t wtfs) {
    // Both ends of the range belong to it; the index itself goes out in the packet head, while the
    // body is built the same way for all of them.
    const bool priorities = reqIndex >= jyreq::kRepaymentPriorityFirst && reqIndex <= jyreq::kRepaymentPriorityLast;
    const bool order =
        reqIndex == jyreq::kOrder || reqIndex == jyreq::kCollateralTransfer || reqIndex == jyreq::kCashRepayment;
    if (!priorities && !order && reqIndex != jyreq::kContractExtension) return;
    if (mustDropForRelogin()) return;
    TradeBodyText::Text body;
    if (order) {
        orderBody(body, reqIndex, gpCode, gpPrice, gpNum, bsFlag, zqflag, wtfs, std::nullopt);
    } else if (priorities) {
        appendPrefixWithFund(body, true);
        TradeBodyText::pair(body, "FuncID", 170);
        TradeBodyText::fixed(body, "F113=13&");
        TradeBodyText::pair(body, "F1285", gpCode);
        TradeBodyText::fixed(body, "F110=7&");
        TradeBodyText::pair(body, "F123", inputSave.gddm);
    } else {  // contract extension
        appendPrefixWithFund(body, true);
        TradeBodyText::pair(body, "FuncID", 202);
        // The names do not fit here: wtfs is sent as F144, the key orders use for their quantity,
        // gpPrice as F142, gpCode as F146 and gpNum as F125. A caller must fill the arguments by
        // these keys.
        TradeBodyText::pair(body, "F144", wtfs);
        TradeBodyText::pair(body, "F130", bsFlag);
        TradeBodyText::pair(body, "F142", gpPrice);
        TradeBodyText::pair(body, "F146", gpCode);
        TradeBodyText::pair(body, "F125", gpNum);
        TradeBodyText::pair(body, "F1292", GetMachinInfo());
        TradeBodyText::fixed(body, "F110=7&");
        TradeBodyText::pair(body, "F123", inputSave.gddm);
    }
    sendBody(reqIndex, objIndex, session, body);
}

// Cancels a stock order, with the row's values passed on as text. An index inside the after-hours
// range uses function 1384, the same as the after-hours order, and adds F362; any other index is
// sent as an ordinary cancel with function 200, so the caller is responsible for passing a cancel
// index.
bool EGetData::sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                               std::string_view gpCode, std::string_view Wtbhs, std::string_view scflags,
                               std::string_view zhlbs, std::string_view gddms, std::string_view mmbzs) {
    if (mustDropForRelogin()) return false;
    const bool afterHours = reqIndex >= jyreq::kAfterHoursCancelFirst && reqIndex <= jyreq::kAfterHoursCancelLast;
    TradeBodyText::Text body;
    appendPrefixWithFund(body, false);  // the account type comes from the order's row
    TradeBodyText::pair(body, "FuncID", afterHours ? 1384 : 200);
    TradeBodyText::pair(body, "F123", gddms);
    TradeBodyText::pair(body, "F130", mmbzs);
    TradeBodyText::pair(body, "F125", zhlbs);
    TradeBodyText::pair(body, "F100", scflags);
    TradeBodyText::pair(body, "F140", gpCode);
    TradeBodyText::pair(body, "F146", Wtbhs);
    TradeBodyText::fixed(body, "F110=0&");
    if (afterHours) TradeBodyText::fixed(body, isCredit(*this) ? "F362=Mac.Credit.wtcd&" : "F362=Mac.Stock.KCB_wtcd&");
    return sendBody(reqIndex, objIndex, session, body);
}

}  // namespace etrade
