// The list-quote family of the hub: bodies of 4652, 4651 and 4603, answers of 4604, 4603,
// 4651/4652 and 4618, the index test, and the price decimals the decoders take from the
// client state's security-category rules.
#include "quote/EGetData.h"

#include "quote/QuoteListCodec.h"
#include "quote/SecurityKind.h"

namespace etrade {

// With a client state both code and setcode decide. Without one the code alone does, so setcode
// then has no effect and a quote can still be decoded before the client state exists.
std::int32_t EGetData::priceDecimals(std::string_view code, std::int32_t setcode) const {
    return clientinfos ? clientinfos->GetPriceDecimals(code, setcode) : ClientInfo::KindPriceDecimals(code);
}

namespace {
// The returned function holds a reference to the hub, not a copy, so it must not outlive it. The
// decoders below receive it as a temporary for one call.
PriceDecimals hubDecimals(const EGetData& hub) {
    return [&hub](std::string_view code, std::int32_t setcode) { return hub.priceDecimals(code, setcode); };
}
}  // namespace

Bytes QuoteRequests::getMultiCurrStockDataReqEx(std::int32_t domain, std::int32_t coltType, std::int32_t startXH,
                                                std::int32_t wantNum, std::int32_t sortType) {
    return QuoteListCodec::listRequest(domain, coltType, startXH, wantNum, sortType);
}

// A member of the hub, unlike the request builders, because decoding needs the price decimals.
// Both rows and totalNum are handed to the decoder to fill.
void EGetData::getMultiCurrStockDataAsn(std::vector<SinHqInfo>& rows, std::int32_t& totalNum,
                                        const HqResultData& result) const {
    QuoteListCodec::decodeList(wire::answerBody(result), rows, totalNum, hubDecimals(*this));
}

Bytes QuoteRequests::getCombHQReq(std::string_view items, std::int16_t wantNum) {
    return QuoteListCodec::combRequest(items, wantNum);
}

Bytes QuoteRequests::getCombHQReq3(std::string_view code, std::int32_t setcode, std::int16_t wantNum) {
    return QuoteListCodec::combRequestOne(code, setcode, wantNum);
}

// Pairs with getCombHQAns, which decodes the short form; getCombHQReq builds its body with a
// different codec call.
Bytes QuoteRequests::getCombHQReq2(std::string_view items, std::int16_t wantNum) {
    return QuoteListCodec::shortCombRequest(items, wantNum);
}

void EGetData::getCombHQAns(std::vector<SinHqInfo>& rows, const HqResultData& result) const {
    QuoteListCodec::decodeShortComb(wire::answerBody(result), rows, hubDecimals(*this));
}

// Takes no decimals function, unlike the other list decoders here, and so needs no hub.
void QuoteRequests::getCombHQAnsNew(std::vector<SinHqInfo>& rows, std::int32_t& totalNum, const HqResultData& result) {
    QuoteListCodec::decodeExtended(wire::answerBody(result), rows, totalNum);
}

// Uses the masked decoder, so an answer must reach the method that fits its layout; nothing here
// checks which one it has.
void EGetData::getCombHQMaskAns(std::vector<SinHqInfo>& rows, const HqResultData& result) const {
    QuoteListCodec::decodeMasked(wire::answerBody(result), rows, hubDecimals(*this));
}

bool QuoteRequests::testZS(std::string_view code, std::int32_t setcode) {
    return QuoteListCodec::testZS(code, setcode);
}

bool QuoteRequests::isKCBPHFlag(const TickInfo& tick) { return SecurityKind::isAfterHours(tick); }

// Gives the same result as GetBreedTypeStr3 for the same arguments, since both make one call to
// SecurityKind; a change to one alone would make them differ.
std::string QuoteRequests::GetBreedTypeStr2(std::int16_t setcode, std::string_view zqdm) {
    return SecurityKind::breedType(setcode, zqdm);
}

std::string QuoteRequests::GetBreedTypeStr3(std::int16_t setcode, std::string_view zqdm) {
    return SecurityKind::breedType(setcode, zqdm);
}

}  // namespace etrade
