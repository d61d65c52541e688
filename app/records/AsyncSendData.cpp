#include "records/AsyncSendData.h"

#include <utility>

namespace etrade {

std::int16_t lowIndex16(std::int32_t value) {
    // Conversion to a narrower signed type is modular since C++20.
    return static_cast<std::int16_t>(value);
}

AsyncSendData::AsyncSendData(std::int32_t objIndex, std::int32_t reqIndex, Bytes data)
    : nobjIndex(lowIndex16(objIndex)), nreqIndex(lowIndex16(reqIndex)), senddata(std::move(data)) {}

}  // namespace etrade
