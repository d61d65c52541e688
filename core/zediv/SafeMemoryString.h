#pragma once
// A text kept enciphered in memory (login passwords): triple DES in 24-byte blocks under a
// key made at run time from the owner's data (at most its first 8 bytes, zero-padded).
//
// Texts whose padded length would exceed 1,008 bytes are not stored (the stored length
// becomes 0). GetData needs room for the padded length; it writes the text and its
// terminating zero and sets the size to the text's length. The data area is wiped when the
// string goes. Used by its owner's thread.

#include "clib/CDesContext.h"
#include "clib/ClibTypes.h"

namespace qor::zediv {

class SafeMemoryString {
 public:
  static constexpr int kDataSize = 1024;
  static constexpr int kMaxStored = 1008;
  static constexpr int kBlock = 24;

  explicit SafeMemoryString(LPCSTR lpszKey);
  ~SafeMemoryString();
  SafeMemoryString(const SafeMemoryString&) = delete;
  SafeMemoryString& operator=(const SafeMemoryString&) = delete;

  void SetData(LPCSTR lpszText);
  void GetData(LPSTR lpBuffer, int* pnSize);
  int GetStoredLength() const { return m_nLength; }
  const BYTE* GetStoredBytes() const { return m_data; }

 private:
  CDesContext m_des;
  int m_nLength = 0;
  BYTE m_data[kDataSize] = {};
};

}  // namespace qor::zediv
