#pragma once
// Stores bytes as a text without zero bytes (for text columns): a leading offset byte, then each
// byte shifted by the offset, with 0, 1 and 39 (the apostrophe) escaped as 1 1, 1 2, 1 3. The
// offset is chosen to need the fewest escapes. Empty data is the text "x". A bad escape throws
// CppSQLite3Exception; texts are read only up to their terminating zero.

#include <string>
#include <vector>

class CppSQLite3BinaryCodec {
 public:
  void SetBinary(const unsigned char* pBuf, int nLen);
  const unsigned char* GetBinary();
  int GetBinaryLength();

  void SetEncoded(const char* lpszEncoded);
  const char* GetEncoded();
  int GetEncodedLength();

 private:
  void Encode();
  void Decode();

  std::vector<unsigned char> m_binary;
  std::string m_strEncoded;
  bool m_bEncoded = false;
};
