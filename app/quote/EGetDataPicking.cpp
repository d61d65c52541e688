// Information titles (4630) and stock picking by spelling (4616) of the hub.
#include "quote/EGetData.h"

namespace etrade {

// Arguments go to the codec unchanged and unchecked; the bytes come back to the caller.
Bytes QuoteRequests::getInfoTitleDataReq(std::int16_t type, std::int32_t startx, std::int16_t wantnum,
                                         std::string_view gpcode, std::int32_t setcode, std::string_view hyStr,
                                         std::string_view flStr) {
    return InfoCodec::titleRequest(type, startx, wantnum, gpcode, setcode, hyStr, flStr);
}

// The result's status goes in beside its body, and since nothing is returned, dict is all the
// caller has to read.
void QuoteRequests::getInfoTitleDataAns(const HqResultData& result, InfoTitleResult& dict) {
    InfoCodec::decodeTitles(wire::answerBody(result), result.resultStat, dict);
}

Bytes QuoteRequests::getPYXGReq(std::string_view spell) { return InfoCodec::pickRequest(spell); }

// Unlike the titles answer, this one hands back the decoder's own verdict.
bool QuoteRequests::getPYXGAns(const HqResultData& result, PyxgResult& dict) {
    return InfoCodec::decodePicks(wire::answerBody(result), result.resultStat, dict);
}

}  // namespace etrade
