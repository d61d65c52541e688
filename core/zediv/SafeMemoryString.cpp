/*
 * Enciphers a text in place in m_data and hands out deciphered copies. The constructor fixes the
 * key; SetData pads and enciphers, and GetData copies the stored bytes to the caller's buffer and
 * deciphers them there, which leaves m_data enciphered. Both work from m_nLength, a multiple of 24
 * in which 0 means that nothing is stored.
 */
#include "zediv/SafeMemoryString.h"

#include "foundation/Secret.h"
#include "zediv/CZedivLog.h"

#include <cstring>

namespace qor::zediv {

namespace {

// The key: at most the first 8 bytes of the text, then zero bytes.
CDesContext MakeContext(LPCSTR lpszKey) {
  unsigned char key[8] = {};
  if (lpszKey != nullptr) std::memcpy(key, lpszKey, strnlen(lpszKey, sizeof(key)));
  CDesContext context(key, static_cast<int>(sizeof(key)), 3);
  platform::secureWipe(key, sizeof(key));
  return context;
}

}  // namespace

SafeMemoryString::SafeMemoryString(LPCSTR lpszKey) : m_des(MakeContext(lpszKey)) {}

SafeMemoryString::~SafeMemoryString() { platform::secureWipe(m_data, sizeof(m_data)); }

void SafeMemoryString::SetData(LPCSTR lpszText) {
  const size_t nText = lpszText != nullptr ? strnlen(lpszText, kDataSize) : 0;
  // Rounds up to whole blocks: 25 bytes become 48. A text with no terminator in the first 1024
  // bytes counts as 1024, pads to 1032 and is refused.
  const size_t nPadded = (nText + kBlock - 1) / kBlock * kBlock;
  platform::secureWipe(m_data, sizeof(m_data));
  m_nLength = 0;
  if (nPadded > static_cast<size_t>(kMaxStored)) {
    ZedivLogPrintf(5, "SafeMemoryString::SetData, CDes3.Encrypt failed");
    return;
  }
  std::memcpy(m_data, lpszText, nText);
  if (nPadded > 0 && !m_des.Encrypt(m_data, static_cast<int>(nPadded))) {
    platform::secureWipe(m_data, sizeof(m_data));
    ZedivLogPrintf(5, "SafeMemoryString::SetData, CDes3.Encrypt failed");
    return;
  }
  m_nLength = static_cast<int>(nPadded);
}

void SafeMemoryString::GetData(LPSTR lpBuffer, int* pnSize) {
  if (lpBuffer == nullptr || pnSize == nullptr || m_nLength == 0 || *pnSize < m_nLength) return;
  auto* p = reinterpret_cast<unsigned char*>(lpBuffer);
  std::memcpy(p, m_data, static_cast<size_t>(m_nLength));
  if (!m_des.Decrypt(p, m_nLength)) {
    ZedivLogPrintf(5, "SafeMemoryString::GetData, CDes3.Decrypt failed");
    return;
  }
  // A text filling every stored byte has its terminator only when the buffer has room.
  const int nText = static_cast<int>(strnlen(lpBuffer, static_cast<size_t>(m_nLength)));
  // A 24-character text in a 24-byte buffer leaves no room for the zero, so the plain text is
  // wiped again; 25 bytes are enough.
  if (nText == m_nLength) {
    if (*pnSize <= m_nLength) {
      platform::secureWipe(p, static_cast<size_t>(m_nLength));
      return;
    }
    lpBuffer[nText] = '\0';
  }
  *pnSize = nText;
}

}  // namespace qor::zediv
