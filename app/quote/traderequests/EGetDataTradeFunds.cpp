// The data hub's fund and wealth-product order requests: orders, the dated request that may
// refer to an earlier order, conversion, the form request, and the cancels of orders and
// of periodic investment plans.
#include "quote/EGetData.h"

#include "quote/RequestCodes.h"
#include "quote/traderequests/TradeBodyText.h"

#include <cstddef>

namespace etrade {

namespace {

// The calling methods receive the product code first, but it is the last argument here and the
// last pair written. All three are string_views, so swapped arguments would still compile and put
// values under the wrong keys.
void productPairs(TradeBodyText::Text& body, std::string_view jjGsdm, std::string_view jjZhdm,
                  std::string_view jjCode) {
    TradeBodyText::pair(body, "F426", jjGsdm);
    TradeBodyText::pair(body, "F417", jjZhdm);
    TradeBodyText::pair(body, "F402", jjCode);
}

}  // namespace

// Builds four kinds of fund request and ignores any other index. The index decides which arguments
// count: a redemption uses WTValue, SHFS and WTFlag, a dividend-mode change only FHFS, and the two
// purchases WTValue, tjr, WTFlag and SFFS. The three product texts go into every body, and the
// caller gets no result.
void EGetData::sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                               std::string_view jjCode, std::string_view jjGsdm, std::string_view jjZhdm,
                               std::string_view WTValue, std::int32_t /*WTNum*/, std::int32_t SFFS, std::int32_t SHFS,
                               std::int32_t FHFS, std::int32_t WTFlag, std::string_view tjr) {
    if (reqIndex != jyreq::kFundBuy && reqIndex != jyreq::kFundRedeem && reqIndex != jyreq::kFundDividendMode &&
        reqIndex != jyreq::kFundBuyF1223)
        return;
    // The request is discarded here, not kept for after the new login, so the caller has to send
    // it again. It also stops short of sendBody and so does not count as the customer's activity.
    if (mustDropForRelogin()) return;
    TradeBodyText::Text body;
    appendPrefixWithFund(body, false);
    // Purchases and redemptions share function 2100 and differ only in the pairs that follow. The
    // same WTValue, say "500", goes out as F404=500 in a redemption but as F405=500 in a purchase.
    TradeBodyText::pair(body, "FuncID", reqIndex == jyreq::kFundDividendMode ? 2114 : 2100);
    productPairs(body, jjGsdm, jjZhdm, jjCode);
    if (reqIndex == jyreq::kFundRedeem) {
        TradeBodyText::pair(body, "F400", WTFlag);
        TradeBodyText::pair(body, "F404", WTValue);
        TradeBodyText::pair(body, "F468", SHFS);
        // The date is taken from the hub's wall clock when the body is built; the caller has no
        // argument for it.
        TradeBodyText::pair(body, "F409", TradeBodyText::localDate(m_wallClock->now()));
    } else if (reqIndex == jyreq::kFundDividendMode) {
        TradeBodyText::pair(body, "F408", FHFS);
    } else {
        TradeBodyText::pair(body, "F405", WTValue);
        TradeBodyText::pair(body, "F485", tjr);
        TradeBodyText::pair(body, "F400", WTFlag);
        TradeBodyText::pair(body, "F429", SFFS);
        // Apart from the index in the packet head, this pair is the only difference between the
        // two purchase requests.
        if (reqIndex == jyreq::kFundBuyF1223) TradeBodyText::fixed(body, "F1223=0&");
    }
    sendBody(reqIndex, objIndex, session, body);
}

// The arguments from xgflag on select this overload. SFFS, SHFS, FHFS and WTFlag are accepted but
// do not enter the body, whereas WTNum, which the shorter overload ignores, goes out here as F449.
void EGetData::sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                               std::string_view jjCode, std::string_view jjGsdm, std::string_view jjZhdm,
                               std::string_view WTValue, std::int32_t WTNum, std::int32_t /*SFFS*/,
                               std::int32_t /*SHFS*/, std::int32_t /*FHFS*/, std::int32_t /*WTFlag*/,
                               std::string_view tjr, bool xgflag, std::string_view WTRQ, std::string_view WTBH,
                               std::string_view LSH) {
    if (reqIndex != jyreq::kFundDated && reqIndex != jyreq::kFundDatedAgain) return;
    if (mustDropForRelogin()) return;
    TradeBodyText::Text body;
    appendPrefixWithFund(body, false);
    TradeBodyText::pair(body, "FuncID", 2130);
    TradeBodyText::pair(body, "F426", jjGsdm);
    TradeBodyText::pair(body, "F417", jjZhdm);
    TradeBodyText::pair(body, "F449", WTNum);
    TradeBodyText::pair(body, "F402", jjCode);
    TradeBodyText::pair(body, "F405", WTValue);
    TradeBodyText::pair(body, "F485", tjr);
    TradeBodyText::fixed(body, "F1223=0&");
    // F113 and the block below must agree. With xgflag set the body says F113=1 and names the
    // earlier order by WTRQ, WTBH and LSH; without it the body says F113=0 and those three
    // arguments are not read.
    TradeBodyText::pair(body, "F113", xgflag ? 1 : 0);
    if (xgflag) {
        TradeBodyText::pair(body, "F142", WTRQ);
        TradeBodyText::pair(body, "F146", WTBH);
        TradeBodyText::pair(body, "F169", LSH);
    }
    // Both dates come from the shared saveDate and not from arguments, so they must be set before
    // this call; the body is complete when the method returns.
    TradeBodyText::pair(body, "F126", saveDate.nStartDate);
    TradeBodyText::pair(body, "F127", saveDate.nEndDate);
    sendBody(reqIndex, objIndex, session, body);
}

// Conversion from one product to another: OutCode goes under F402, the key the other fund requests
// use for their product code, and InCode under F407. The index is not checked, so whatever
// reqIndex the caller passes is sent with function 2104.
void EGetData::sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                               std::string_view jjGsdm, std::string_view jjzhdm, std::string_view OutCode,
                               std::string_view InCode, std::string_view ZhValue, std::int32_t SHFS,
                               std::int32_t SFFS) {
    if (mustDropForRelogin()) return;
    TradeBodyText::Text body;
    appendPrefixWithFund(body, true);
    TradeBodyText::pair(body, "FuncID", 2104);
    TradeBodyText::pair(body, "F426", jjGsdm);
    TradeBodyText::pair(body, "F417", jjzhdm);
    TradeBodyText::pair(body, "F402", OutCode);
    TradeBodyText::pair(body, "F407", InCode);
    TradeBodyText::pair(body, "F405", ZhValue);
    TradeBodyText::pair(body, "F468", SHFS);
    TradeBodyText::pair(body, "F429", SFFS);
    sendBody(reqIndex, objIndex, session, body);
}

// Both lists are read by position, and each pair is written only if its list reaches that
// position. With 5 entries in wtArray and none in selectArray, the form pairs are F426, F113,
// F122, F464, F950, F128 and F129. Inserting an entry in a caller's list shifts every later value
// to another key.
void EGetData::sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                               const std::vector<std::string>& wtArray, const std::vector<std::string>& selectArray) {
    if (mustDropForRelogin()) return;
    const std::size_t w = wtArray.size();
    const std::size_t s = selectArray.size();
    TradeBodyText::Text body;
    appendPrefixWithFund(body, false);
    TradeBodyText::pair(body, "FuncID", 2118);
    if (w >= 1) TradeBodyText::pair(body, "F426", wtArray[0]);
    // These two go together or not at all: a list of 15 entries does have index 14, yet neither
    // pair is written.
    if (w >= 16) {
        TradeBodyText::pair(body, "F125", wtArray[14]);
        TradeBodyText::pair(body, "F123", wtArray[15]);
    }
    if (w >= 14) TradeBodyText::pair(body, "F417", wtArray[13]);
    TradeBodyText::fixed(body, "F113=1&");
    if (w >= 2) {
        // One entry fills two keys. This entry and the next go through pairGb, while the other
        // list values use pair.
        TradeBodyText::pairGb(body, "F122", wtArray[1]);
        TradeBodyText::pairGb(body, "F464", wtArray[1]);
    }
    if (w >= 3) TradeBodyText::pairGb(body, "F950", wtArray[2]);
    if (w >= 4) TradeBodyText::pair(body, "F128", wtArray[3]);
    if (w >= 5) TradeBodyText::pair(body, "F129", wtArray[4]);
    if (s >= 9) TradeBodyText::pair(body, "F450", selectArray[8]);
    if (s >= 2) TradeBodyText::pair(body, "F452", selectArray[1]);
    // The table order is the order in the body, which is why F463 stands before F457. The test
    // below is index against size: with 9 entries, indexes 6 to 8 give F454 to F456 and index 9 is
    // left out.
    static constexpr std::pair<std::size_t, std::string_view> kMiddle[] = {
        {6, "F454"}, {7, "F455"}, {8, "F456"}, {9, "F463"}, {10, "F457"}};
    for (const auto& [index, key] : kMiddle)
        if (w > index) TradeBodyText::pair(body, key, wtArray[index]);
    // The choice list is read only as far as it goes (a short one leaves F458 out).
    if (w >= 4 && s >= 4) TradeBodyText::pair(body, "F458", selectArray[3]);
    if (w >= 12) TradeBodyText::pair(body, "F459", wtArray[11]);
    if (s >= 5) TradeBodyText::pair(body, "F465", selectArray[4]);
    if (s >= 6) TradeBodyText::pair(body, "F467", selectArray[5]);
    if (s >= 1) TradeBodyText::pair(body, "F952", selectArray[0]);
    if (w >= 13) TradeBodyText::pair(body, "F953", wtArray[12]);
    if (s >= 7) TradeBodyText::pair(body, "F466", selectArray[6]);
    if (s >= 8) TradeBodyText::pair(body, "F468", selectArray[7]);
    sendBody(reqIndex, objIndex, session, body);
}

// Cancels an order with function 2102. The overloads that take only texts after the session are
// told apart by their number: seven select this one, thirteen the plan cancel below, six the
// cancel of a stock order. Adding or dropping a text in a call can therefore pick another request
// without a compile error.
void EGetData::sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                               std::string_view jjCode, std::string_view jjGsdm, std::string_view jjZhdm,
                               std::string_view WTDate, std::string_view WTNumber, std::string_view WTValue,
                               std::string_view WTIndex) {
    if (mustDropForRelogin()) return;
    TradeBodyText::Text body;
    appendPrefixWithFund(body, true);
    TradeBodyText::pair(body, "FuncID", 2102);
    TradeBodyText::pair(body, "F123", inputSave.gddm);
    productPairs(body, jjGsdm, jjZhdm, jjCode);
    TradeBodyText::pair(body, "F142", WTDate);
    TradeBodyText::pair(body, "F404", WTNumber);
    TradeBodyText::pair(body, "F405", WTValue);
    TradeBodyText::pair(body, "F146", WTIndex);
    // The key is sent with an empty value rather than left out.
    TradeBodyText::fixed(body, "F429=&");
    sendBody(reqIndex, objIndex, session, body);
}

// Cancels a periodic plan with function 2132. The arguments are thirteen texts in a row, so the
// compiler cannot notice two that are exchanged; check the order against the keys below. WTBH goes
// out as F146 between the two dates KSRQ and ZZRQ.
void EGetData::sendTradeWTData(std::int16_t reqIndex, std::int16_t objIndex, std::uint64_t session,
                               std::string_view jjCode, std::string_view jjGsdm, std::string_view jjZhdm,
                               std::string_view WTBH, std::string_view WTLX, std::string_view MYKKRQ,
                               std::string_view KSRQ, std::string_view ZZRQ, std::string_view JYJE,
                               std::string_view LSH, std::string_view QMTJ, std::string_view MODE,
                               std::string_view WTRQ) {
    if (mustDropForRelogin()) return;
    TradeBodyText::Text body;
    appendPrefixWithFund(body, false);
    TradeBodyText::pair(body, "FuncID", 2132);
    productPairs(body, jjGsdm, jjZhdm, jjCode);
    TradeBodyText::pair(body, "F234", WTLX);
    TradeBodyText::pair(body, "F449", MYKKRQ);
    TradeBodyText::pair(body, "F126", KSRQ);
    TradeBodyText::pair(body, "F146", WTBH);
    TradeBodyText::pair(body, "F127", ZZRQ);
    TradeBodyText::pair(body, "F405", JYJE);
    TradeBodyText::pair(body, "F169", LSH);
    // The number is used only for this choice; F234 above carries WTLX as the caller gave it. For
    // 1 or 2 the body includes QMTJ as F1227, and for other numbers the pair is absent.
    const std::int32_t kind = answerNumber(WTLX);
    if (kind == 1 || kind == 2) TradeBodyText::pair(body, "F1227", QMTJ);
    TradeBodyText::pair(body, "F1228", MODE);
    TradeBodyText::pair(body, "F142", WTRQ);
    TradeBodyText::fixed(body, "F429=&");
    sendBody(reqIndex, objIndex, session, body);
}

}  // namespace etrade
