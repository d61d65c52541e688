#pragma once
// The raw login of the push channel (command 10200): its fixed 114-byte request, packed and
// little-endian, and the head of its answer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tpmlogin {

constexpr int kCmdNo = 10200;
constexpr size_t kRequestSize = 114;
// The answer's bytes read: the device token (0-7) and the registration flag (73).
constexpr size_t kAnswerMinSize = 74;

struct Request {
  std::string machineId;  // at most 32 characters are sent
  uint32_t dwVendorId = 0;
  uint32_t dwAppId = 0;
  int64_t nDeviceToken = 0;
  std::string ssoToken;  // at most 64 characters are sent
};

struct Answer {
  int64_t nDeviceToken = 0;
  bool bRegisterDevice = false;
};

std::array<uint8_t, kRequestSize> BuildRequest(const Request& request);
// False for an answer too short to hold the bytes read.
bool ParseAnswer(const uint8_t* pData, size_t nLength, Answer& answer);

}  // namespace tpmlogin
