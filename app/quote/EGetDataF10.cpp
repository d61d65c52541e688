// Company data of the hub: title lists (4211) and title texts (4212).
#include "quote/EGetData.h"

#include "quote/F10Codec.h"

namespace etrade {

Bytes QuoteRequests::getF10CFGReq_ALL(std::string_view code, std::int32_t setcode) {
    return F10Codec::titlesRequest(code, setcode);
}

// The titles go into the caller's vector; whether earlier entries survive is decided by the codec,
// not here.
void QuoteRequests::getF10CFGAsn_ALL(const HqResultData& result, std::vector<F10Title_Unit>& titles) {
    F10Codec::decodeTitles(wire::answerBody(result), titles);
}

// Offset and length pass through unchanged and nothing is remembered between calls, so a caller
// reading a text in pieces keeps its own position.
Bytes QuoteRequests::getF10TxtReqEx(std::string_view code, std::int32_t setcode, std::int32_t which,
                                    std::string_view path, std::int32_t nOffset, std::int32_t nLength) {
    return F10Codec::textRequest(code, setcode, which, path, nOffset, nLength);
}

std::string QuoteRequests::getF10TxtAsnEx(const HqResultData& result) {
    return F10Codec::decodeText(wire::answerBody(result));
}

// The buffer is passed on as writable memory, so it must hold len bytes that the caller may
// modify.
bool QuoteRequests::cleanHalfCharacter(std::uint8_t* buffer, std::size_t len) {
    return F10Codec::cleanHalfCharacter(buffer, len);
}

}  // namespace etrade
