/*
 * Packs the login request into a fixed byte array and reads two values from the answer. Numbers
 * are written byte by byte, so the layout depends neither on the host's byte order nor on struct
 * padding. Texts go into an array that starts zeroed, which supplies their terminators.
 */
#include "services/TPMLoginBody.h"

#include <algorithm>

namespace tpmlogin {

namespace {

constexpr size_t kMachineIdAt = 0;
constexpr size_t kMachineIdRoom = 33;
constexpr size_t kVendorIdAt = 33;
constexpr size_t kAppIdAt = 37;
constexpr size_t kDeviceTokenAt = 41;
constexpr size_t kSsoTokenAt = 49;
// The request has no gaps: this last field starts at 49 and takes 65 bytes, ending at 114, which
// is kRequestSize.
constexpr size_t kSsoTokenRoom = 65;
// An offset in the answer, not the request, where byte 73 falls inside the SSO token.
constexpr size_t kRegisterFlagAt = 73;

template <typename T>
void PutLittleEndian(uint8_t* pOut, T value) {
  // Made unsigned so that shifting a negative device token brings in zeros instead of sign bits.
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  for (size_t i = 0; i < sizeof(T); ++i) {
    pOut[i] = static_cast<uint8_t>(bits & 0xFF);
    bits = static_cast<std::make_unsigned_t<T>>(bits >> 8);
  }
}

// The text with its terminating zero, cut to leave room for it.
void PutText(uint8_t* pOut, size_t nRoom, const std::string& text) {
  const size_t n = std::min(text.size(), nRoom - 1);
  std::copy_n(text.data(), n, pOut);
}

}  // namespace

std::array<uint8_t, kRequestSize> BuildRequest(const Request& request) {
  std::array<uint8_t, kRequestSize> body{};
  PutText(body.data() + kMachineIdAt, kMachineIdRoom, request.machineId);
  PutLittleEndian(body.data() + kVendorIdAt, request.dwVendorId);
  PutLittleEndian(body.data() + kAppIdAt, request.dwAppId);
  PutLittleEndian(body.data() + kDeviceTokenAt, request.nDeviceToken);
  PutText(body.data() + kSsoTokenAt, kSsoTokenRoom, request.ssoToken);
  return body;
}

bool ParseAnswer(const uint8_t* pData, size_t nLength, Answer& answer) {
  if (!pData || nLength < kAnswerMinSize) return false;
  uint64_t bits = 0;
  for (size_t i = 0; i < sizeof bits; ++i) bits |= static_cast<uint64_t>(pData[i]) << (8 * i);
  answer.nDeviceToken = static_cast<int64_t>(bits);
  answer.bRegisterDevice = pData[kRegisterFlagAt] == 1;
  return true;
}

}  // namespace tpmlogin
