/*
 * Builds the fixed address request and decodes its answer. ParseAnswer relies on BodyLength for
 * the announced size, then checks that the bytes are really there before it reads the text.
 */
#include "zediv/PublicAddressCodec.h"

#include "clib/ClibNumberText.h"
#include "foundation/Bytes.h"

#include <cstring>
#include <string>

namespace qor::zediv {

std::array<uint8_t, PublicAddressCodec::kHeadSize> PublicAddressCodec::BuildRequest() {
  // The command goes low byte first: 4072 is 0x0FE8, sent as E8 0F.
  return {0x0C, 0, 0, 0, 0, 0, 6, 0, 6, 0, kCommand & 0xFF, kCommand >> 8, 1, 0, 0, 0};
}

int PublicAddressCodec::BodyLength(std::span<const uint8_t> head) {
  if (head.size() < static_cast<size_t>(kHeadSize)) return -1;
  const int nBody = platform::ByteReader(head).at<uint16_t>(12);
  return nBody < kReceiveBuffer - 1 ? nBody : -1;
}

bool PublicAddressCodec::ParseAnswer(std::span<const uint8_t> answer, CLIB_IP* pAddress, WORD* pwPort) {
  // Cleared before any check, so each failing return leaves zeros. Either pointer may be null.
  if (pAddress != nullptr) std::memset(pAddress, 0, sizeof(*pAddress));
  if (pwPort != nullptr) *pwPort = 0;
  const int nBody = BodyLength(answer);
  const platform::ByteReader reader(answer);
  if (nBody < 0 || !reader.fits(kHeadSize, static_cast<uint64_t>(nBody))) return false;
  const auto body = reader.sub(kHeadSize, static_cast<uint64_t>(nBody));
  std::string text(reinterpret_cast<const char*>(body.data()), body.size());
  // Ends the text at its first zero; a body without one is used whole.
  text.resize(strnlen(text.c_str(), text.size()));
  std::string address = text;
  std::string port;
  const int nForm = reader.at<uint16_t>(14);
  if (nForm == kFormAddressPort) {
    const size_t nComma = text.find(',');
    address = text.substr(0, nComma);
    if (nComma != std::string::npos) port = text.substr(nComma + 1, text.find(',', nComma + 1) - nComma - 1);
  } else if (nForm != kFormAddress) {
    return false;
  }
  if (pAddress != nullptr) *pAddress = clibTextToIP(address.c_str());
  if (pwPort != nullptr) *pwPort = static_cast<WORD>(clibStrToLong(port.c_str()));
  return true;
}

}  // namespace qor::zediv
