/*
 * Turns texts into enciphered, printable ones with keys fetched from HelperKeySettings on each
 * call. Des3Base64Text works in both directions and in place, while BlowfishEndText only
 * enciphers, into a separate buffer. Both build their result in local storage first and hand it
 * over through WipeAndCopyCut, which clears the target and cuts the text to fit.
 */
#include "appcore/FixedKeyTexts.h"

#include "appcore/HelperKeySettings.h"
#include "clib/CDesContext.h"
#include "clib/ClibSafeFormat.h"
#include "clib/ClibTextCodec.h"
#include "clib/ClibVerify.h"
#include "crypto/CBlowfishContext.h"
#include "foundation/Secret.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kDes3Block = 24;
constexpr int kEndTextRoom = 1024;
constexpr int kRenderRoom = 2048;

// The whole buffer is cleared first, so nothing of what it held before stays behind the text.
void WipeAndCopyCut(LPSTR lpszOut, int nSize, const char* lpszText) {
  if (!lpszOut || nSize <= 0) return;
  std::memset(lpszOut, 0, static_cast<size_t>(nSize));
  const size_t nLength = std::min(std::strlen(lpszText), static_cast<size_t>(nSize - 1));
  std::memcpy(lpszOut, lpszText, nLength);
}

}  // namespace

int Des3Base64Text(LPSTR lpszText, int nBufLen, BOOL bEncrypt) {
  if (!lpszText || nBufLen <= 0) return 0;
  CDesContext des(HelperKeySettings::Des3Key().c_str(), 3);
  // The bounded search lets a buffer without a terminator count as text of nBufLen characters.
  const size_t nLength = strnlen(lpszText, static_cast<size_t>(nBufLen));
  if (bEncrypt) {
    const int nData = static_cast<int>((nLength + kDes3Block - 1) / kDes3Block * kDes3Block);
    if (!(nData < nBufLen)) {
      clibVerifyFailed(__FILE__, __LINE__, "cbData<nBufLen");
      platform::secureWipe(lpszText, static_cast<size_t>(nBufLen));
      return 0;
    }
    platform::Secret<std::vector<unsigned char>> data(static_cast<size_t>(nData));
    std::memcpy(data.data(), lpszText, nLength);
    des.Encrypt(data.data(), nData);
    // Exact because 24 is divisible by 3, so Base64 needs no padding characters. Ten characters
    // become 24 bytes, then 32 characters and a terminator; the caller's buffer needs 33 bytes to
    // keep them whole.
    std::vector<char> text(static_cast<size_t>(4 * (nData / 3) + 1));
    if (clibBase64Encode(data.data(), nData, text.data(), static_cast<int>(text.size())) < 0) text[0] = '\0';
    WipeAndCopyCut(lpszText, nBufLen, text.data());
    return 1;
  }
  // A terminated copy for the decoder, since the caller's buffer may have no terminator.
  const std::string base64(lpszText, nLength);
  platform::Secret<std::vector<unsigned char>> data(base64.size() + 1);
  int nData = clibBase64Decode(base64.c_str(), data.data(), static_cast<int>(data.size()));
  // Text that cannot be decoded leaves an empty buffer, and the result is still 1.
  if (nData < 0) nData = 0;
  if (nData % kDes3Block == 0) des.Decrypt(data.data(), nData);
  platform::Secret<std::vector<char>> plain(static_cast<size_t>(nData) + 1);
  std::memcpy(plain.data(), data.data(), static_cast<size_t>(nData));
  WipeAndCopyCut(lpszText, nBufLen, plain.data());
  return 1;
}

void BlowfishEndText(LPCSTR lpszText, BOOL bHex, LPSTR lpszOut, int nSize) {
  platform::Secret<std::vector<unsigned char>> data(kEndTextRoom);
  clibSafeFormat(reinterpret_cast<char*>(data.data()), kEndTextRoom, "%s_end", lpszText ? lpszText : "");
  // The buffer starts zeroed, so the bytes beyond the text serve as padding. "abc_end" has 7
  // characters and makes 8 bytes, "abcd_end" has 8 and makes 16. At most 1023 characters fit,
  // which gives 1024, exactly the room.
  const int nData = static_cast<int>(std::strlen(reinterpret_cast<const char*>(data.data()))) / 8 * 8 + 8;
  const platform::Secret<std::string> key = HelperKeySettings::BlowfishEndKey();
  CBlowfishContext blowfish(reinterpret_cast<const unsigned char*>(key.c_str()), static_cast<int>(key.size()));
  blowfish.EncryptBuffer(data.data(), nData);
  std::vector<char> rendered(kRenderRoom, '\0');
  if (bHex) {
    if (clibBinToHex(data.data(), nData, rendered.data(), kRenderRoom)[0] == '\0') rendered[0] = '\0';
  } else if (clibBase64Encode(data.data(), nData, rendered.data(), kRenderRoom) < 0) {
    rendered[0] = '\0';
  }
  WipeAndCopyCut(lpszOut, nSize, rendered.data());
}
