#pragma once

#include "records/Bytes.h"

#include <cstdint>

namespace etrade {

// One quote answer, or the report that none came, as handed to a view.
//   resultStat  1  an answer arrived; resultData holds its 16-byte head and the body
//                  (already inflated when the head marked it compressed)
//               0  no answer in time, or the HTTP proxy connection failed
//              -1  the connection failed during a synchronous exchange
//              -2  the connection was broken and reconnecting failed
struct HqResultData {
    std::int32_t receiveLen = 0;  // length of resultData, 0 when there is none
    std::int32_t resultStat = 0;
    Bytes resultData;  // empty when there is no answer

    // Readers take any value above 0 as an answer and everything else as none.
    bool hasAnswer() const { return resultStat > 0; }
};

}  // namespace etrade
