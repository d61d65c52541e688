#pragma once
// The exchange that asks a quote host for the client's public address: a fixed 16-byte
// request (command 4072) and an answer of a 16-byte head (body length at offset 12, form at
// offset 14) and a zero-terminated text body. Form 56 is "address,port", form 34 the address
// alone (port 0); other forms fail. A body length that does not fit the receive buffer (less
// its terminator) or runs past the bytes given fails.

#include "clib/ClibAddress.h"
#include "clib/ClibTypes.h"

#include <array>
#include <cstdint>
#include <span>

namespace qor::zediv {

class PublicAddressCodec {
 public:
  static constexpr int kHeadSize = 16;
  static constexpr int kReceiveBuffer = 32804;
  static constexpr int kCommand = 4072;
  static constexpr int kFormAddressPort = 56;
  static constexpr int kFormAddress = 34;

  static std::array<uint8_t, kHeadSize> BuildRequest();
  // The body length the head announces; -1 when it cannot be received into the buffer.
  static int BodyLength(std::span<const uint8_t> head);
  // Head and body together; false leaves both outputs 0.
  static bool ParseAnswer(std::span<const uint8_t> answer, CLIB_IP* pAddress, WORD* pwPort);
};

}  // namespace qor::zediv
