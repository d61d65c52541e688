#pragma once
// One of the three tables a TC server sends with its server information: fixed-size records
// kept as received (whole records only; a remainder is dropped) with the MD5 digest of the
// kept bytes, which the next server-information request carries so the server can tell what
// the client already has.
//
// The third table maps prefixes of texts to a kind, a value and two bytes: the record whose
// pattern is the longest prefix of a text wins, the first of equal length; an empty pattern
// matches every text.

#include "clib/ClibTypes.h"

#include <array>
#include <span>
#include <vector>

struct TC_PREFIX_VALUES {
  BYTE bKind = 0;
  WORD wValue = 2;
  BYTE bByte38 = 0;
  BYTE bByte39 = 255;
};

class TcServerTable {
 public:
  static constexpr DWORD kFirstRecord = 48;
  static constexpr DWORD kSecondRecord = 43;
  static constexpr DWORD kThirdRecord = 48;

  explicit TcServerTable(DWORD dwRecordSize) : m_dwRecordSize(dwRecordSize) {}

  // Keeps the whole records of the bytes and their digest.
  void Assign(std::span<const uint8_t> bytes);
  // Takes the bytes only when they are a whole number of records; otherwise the table is
  // emptied and false answered.
  bool AssignExact(std::span<const uint8_t> bytes);
  void Clear();

  DWORD RecordSize() const { return m_dwRecordSize; }
  DWORD Count() const { return static_cast<DWORD>(m_records.size() / m_dwRecordSize); }
  BYTE* Record(DWORD i) { return m_records.data() + static_cast<size_t>(i) * m_dwRecordSize; }
  const BYTE* Record(DWORD i) const { return m_records.data() + static_cast<size_t>(i) * m_dwRecordSize; }
  std::span<const uint8_t> Bytes() const { return m_records; }
  const std::array<BYTE, 16>& Digest() const { return m_digest; }

  // Third table: the text field at [nOffset, nOffset + nSize) of every record converted in
  // place between code pages, kept NUL-terminated.
  void ConvertTexts(DWORD dwOffset, DWORD dwSize, UINT nFrom, UINT nTo);
  int FindPrefix(LPCSTR lpszText) const;
  bool FindPrefixEntry(LPCSTR lpszText, BYTE abRecord[48]) const;
  bool FindPrefixValues(LPCSTR lpszText, TC_PREFIX_VALUES* pValues) const;

 private:
  DWORD m_dwRecordSize;
  std::vector<BYTE> m_records;
  std::array<BYTE, 16> m_digest{};
};
