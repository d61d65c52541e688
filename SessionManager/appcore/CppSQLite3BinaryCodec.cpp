#include "appcore/CppSQLite3BinaryCodec.h"

#include "appcore/CppSQLite3Exception.h"

#include <array>
#include <cstring>

namespace {

constexpr unsigned char kEscape = 1;
constexpr unsigned char kQuoteChar = 39;

// The first offset (1..255, not 39) whose escape count is smallest and below |nLen|; 0 when none.
unsigned char ChooseOffset(const std::vector<unsigned char>& binary) {
  std::array<int, 256> counts{};
  for (const unsigned char x : binary) ++counts[x];
  const int nLen = static_cast<int>(binary.size());
  int nBest = nLen;
  unsigned char e = 0;
  for (int nOffset = 1; nOffset < 256; ++nOffset) {
    if (nOffset == kQuoteChar) continue;
    const int nSum = counts[nOffset] + counts[(nOffset + 1) % 256] + counts[(nOffset + kQuoteChar) % 256];
    if (nSum < nBest) {
      nBest = nSum;
      e = static_cast<unsigned char>(nOffset);
      if (nSum == 0) break;
    }
  }
  return e;
}

}  // namespace

void CppSQLite3BinaryCodec::SetBinary(const unsigned char* pBuf, int nLen) {
  m_binary.assign(pBuf, pBuf + (pBuf != nullptr && nLen > 0 ? nLen : 0));
  m_strEncoded.clear();
  m_bEncoded = false;
}

void CppSQLite3BinaryCodec::SetEncoded(const char* lpszEncoded) {
  m_strEncoded = lpszEncoded != nullptr ? lpszEncoded : "";
  m_binary.clear();
  m_bEncoded = true;
}

const char* CppSQLite3BinaryCodec::GetEncoded() {
  Encode();
  return m_strEncoded.c_str();
}

int CppSQLite3BinaryCodec::GetEncodedLength() {
  Encode();
  return static_cast<int>(m_strEncoded.size());
}

const unsigned char* CppSQLite3BinaryCodec::GetBinary() {
  Decode();
  return m_binary.data();
}

int CppSQLite3BinaryCodec::GetBinaryLength() {
  Decode();
  return static_cast<int>(m_binary.size());
}

void CppSQLite3BinaryCodec::Encode() {
  if (m_bEncoded) return;
  m_strEncoded.clear();
  if (m_binary.empty()) {
    m_strEncoded.push_back('x');  // gcc 12 at -O3 takes an assigned literal here for an overlapping copy
  } else {
    const unsigned char e = ChooseOffset(m_binary);
    m_strEncoded.reserve(m_binary.size() * 257 / 254 + 3);
    m_strEncoded.push_back(static_cast<char>(e));
    for (const unsigned char x : m_binary) {
      const auto d = static_cast<unsigned char>(x - e);
      if (d == 0 || d == kEscape || d == kQuoteChar) {
        m_strEncoded.push_back(static_cast<char>(kEscape));
        m_strEncoded.push_back(static_cast<char>(d == 0 ? 1 : d == kEscape ? 2 : 3));
      } else {
        m_strEncoded.push_back(static_cast<char>(d));
      }
    }
  }
  m_bEncoded = true;
}

void CppSQLite3BinaryCodec::Decode() {
  if (!m_bEncoded) return;
  m_binary.clear();
  // Up to the first zero byte, as a text column hands it back.
  const std::size_t nLen = std::strlen(m_strEncoded.c_str());
  if (nLen >= 2) {
    const auto e = static_cast<unsigned char>(m_strEncoded[0]);
    for (std::size_t i = 1; i < nLen; ++i) {
      auto c = static_cast<unsigned char>(m_strEncoded[i]);
      if (c == kEscape) {
        const auto next = i + 1 < nLen ? static_cast<unsigned char>(m_strEncoded[++i]) : 0;
        if (next == 1) {
          c = 0;
        } else if (next == 2) {
          c = kEscape;
        } else if (next == 3) {
          c = kQuoteChar;
        } else {
          m_binary.clear();
          throw CppSQLite3Exception(CPPSQLITE_ERROR, "Cannot decode binary");
        }
      }
      m_binary.push_back(static_cast<unsigned char>(c + e));
    }
  }
  m_bEncoded = false;
}
