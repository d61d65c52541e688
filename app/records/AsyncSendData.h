#pragma once

#include "records/Bytes.h"

#include <cstdint>

namespace etrade {

// One request waiting in a channel's send queue. The head of the queue is the request in
// flight; the channel removes it once `bsended` is set and its answer (or time-out) arrived.
struct AsyncSendData {
    // Window and request index travel in 16-bit fields of the request head, so only their
    // low 16 bits are kept (70000 -> 4464, 40000 -> -25536).
    AsyncSendData(std::int32_t objIndex, std::int32_t reqIndex, Bytes data);

    std::int16_t nobjIndex = 0;  // registry index of the sending view
    std::int16_t nreqIndex = 0;  // the sender's own request index, echoed with the answer
    bool bsended = false;  // the bytes have been written to the connection
    Bytes senddata;  // the complete bytes to write (head + body, or HTTP request)
};

// Keeps the low 16 bits of a 32-bit index as a signed 16-bit value.
std::int16_t lowIndex16(std::int32_t value);

}  // namespace etrade
