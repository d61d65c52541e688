// The combined single-stock request of the hub (function 4617).
#include "quote/EGetData.h"

namespace etrade {

namespace {
// Gathers the eight numbers that both request forms share. Seven adjacent parameters have the same
// type as setcode, so the compiler accepts two swapped arguments without a word; a caller has to
// keep exactly this order.
CombDataCodec::Request makeRequest(std::int32_t setcode, std::int32_t flags, std::int32_t period, std::int32_t mulNum,
                                   std::int32_t startxh, std::int32_t recNum, std::int32_t tickStartx,
                                   std::int32_t tickWantnum) {
    CombDataCodec::Request r;
    r.setcode = setcode;
    r.flags = flags;
    r.period = period;
    r.mulNum = mulNum;
    r.startxh = startxh;
    r.recNum = recNum;
    r.tickStartx = tickStartx;
    r.tickWantnum = tickWantnum;
    return r;
}
}  // namespace

// The long form carries wParam and lParam after the shared fields. They bypass makeRequest because
// the request record has no place for them.
Bytes QuoteRequests::getCombDataReqEx(std::string_view code, std::int32_t setcode, std::int32_t flags,
                                      std::int32_t period, std::int32_t mulNum, std::int32_t startxh,
                                      std::int32_t recNum, std::int32_t tickStartx, std::int32_t tickWantnum,
                                      std::int32_t wParam, std::int32_t lParam) {
    return CombDataCodec::request(
        code, makeRequest(setcode, flags, period, mulNum, startxh, recNum, tickStartx, tickWantnum), wParam, lParam);
}

// Takes the same fields as getCombDataReqEx without the two trailing parameters, and goes through
// a different encoder entry instead of passing zeros for them.
Bytes QuoteRequests::getCombDataReq(std::string_view code, std::int32_t setcode, std::int32_t flags,
                                    std::int32_t period, std::int32_t mulNum, std::int32_t startxh, std::int32_t recNum,
                                    std::int32_t tickStartx, std::int32_t tickWantnum) {
    return CombDataCodec::shortRequest(
        code, makeRequest(setcode, flags, period, mulNum, startxh, recNum, tickStartx, tickWantnum));
}

void EGetData::getCombDataAns(const HqResultData& result, CombDataResult& dict, std::int32_t period,
                              std::string_view zqlb) const {
    // The decoder gets the number of price decimals through a callback, since that depends on code
    // and setcode and is answered by this object. The lambda captures this, so it may be called
    // only while the object lives.
    CombDataCodec::decode(wire::answerBody(result), result.resultStat, dict, period, zqlb,
                          [this](std::string_view code, std::int32_t setcode) { return priceDecimals(code, setcode); });
}

}  // namespace etrade
