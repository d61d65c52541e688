/*
 * Answers the provider operations that have out values: each clears or fills the non-null ones and
 * reports that SSL is unavailable.
 */
#include "net/CSSLProviderAPI.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kNotSupported[] = "ssl not support";

}  // namespace

void SSLWriteNotSupported(LPSTR lpszText, int nSize) {
  if (lpszText == nullptr || nSize <= 0) return;
  // One byte is kept for the terminator: a size of 8 copies 7 characters and yields "ssl not",
  // while 16 or more holds all 15.
  const int nLength = std::min<int>(nSize - 1, static_cast<int>(sizeof(kNotSupported) - 1));
  std::memcpy(lpszText, kNotSupported, static_cast<std::size_t>(nLength));
  lpszText[nLength] = 0;
}

int CSSLProviderAPI::Handshake(void*, void*, void*, BYTE* pbDone) {
  if (pbDone != nullptr) *pbDone = 0;
  return SSL_API_NOT_SUPPORTED;
}

int CSSLProviderAPI::IsHandshakeDone(BYTE* pbDone) {
  if (pbDone != nullptr) *pbDone = 0;
  return SSL_API_NOT_SUPPORTED;
}

int CSSLProviderAPI::Encrypt(void*, void*, void*, void*, void*, void*, LONG* pnOut) {
  if (pnOut != nullptr) *pnOut = 0;
  return SSL_API_NOT_SUPPORTED;
}

int CSSLProviderAPI::Decrypt(void*, void*, void*, void*, void*, void*, LONG* pnOut) {
  if (pnOut != nullptr) *pnOut = 0;
  return SSL_API_NOT_SUPPORTED;
}

int CSSLProviderAPI::Pending(void*, void*, void*, void*, void*, LONG* pnOut) {
  if (pnOut != nullptr) *pnOut = 0;
  return SSL_API_NOT_SUPPORTED;
}

// Returns 0 rather than the not-supported code, so the refusal shows only in the text.
int CSSLProviderAPI::GetErrorText(void*, LPSTR lpszText, int nSize) {
  SSLWriteNotSupported(lpszText, nSize);
  return 0;
}

// The refusal travels through pnResult; the return value 0 says only that the query itself was
// answered.
int CSSLProviderAPI::GetLastResult(LONG* pnResult, LPSTR lpszText, int nSize) {
  if (pnResult != nullptr) *pnResult = SSL_API_NOT_SUPPORTED;
  SSLWriteNotSupported(lpszText, nSize);
  return 0;
}
