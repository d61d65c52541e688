#pragma once
// Per-application settings kept where the original kept registry keys, in a
// private-profile file in the home folder of CGlobalDirInitilizer: one file for the local
// machine ("<company>-<product>.lm.ini") and one for the current user (".cu.ini").
// Sections stand for keys and entries for values; strings, integers, string lists (joined
// with ';', not escaped) and bytes (upper-case hex) are stored as text. The home folder is
// the user's own (mode 0700) and new files are readable by their owner only (0600).

#include "clib/TClibArray.h"
#include "clib/TClibStr.h"

class CRegistry {
 public:
  CRegistry() = default;
  explicit CRegistry(BOOL bLocalMachine) : m_bLocalMachine(bLocalMachine) {}
  virtual ~CRegistry() = default;

  void SetRegistryKey(LPCSTR lpszKey);
  TClibStr GetProfileFileName() const;

  BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);
  BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);
  BOOL WriteProfileStringArray(LPCSTR lpszSection, LPCSTR lpszEntry, const TClibArray<TClibStr>& values);
  BOOL WriteProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, const BYTE* pData, UINT nLength);
  BOOL WriteProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, const TClibArray<BYTE>& data);

  TClibStr GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault);
  UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault);
  BOOL GetProfileStringArray(LPCSTR lpszSection, LPCSTR lpszEntry, TClibArray<TClibStr>& out);
  // FALSE for an empty value or one of odd length.
  BOOL GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, TClibArray<BYTE>& out);
  // TRUE only for a value of exactly nLength bytes; otherwise the default bytes (or zeros).
  BOOL GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, BYTE* pOut, UINT nLength, const BYTE* pDefault);
  // The value's byte count when it fits the capacity, else 0 (buffer untouched).
  UINT GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, BYTE* pOut, UINT nCapacity);

  TClibStr m_strRegistryKey;
  TClibStr m_strCompany;
  TClibStr m_strProduct;
  BOOL m_bLocalMachine = FALSE;
  LPCSTR m_lpszRootKey = "SOFTWARE";

 private:
  BOOL WriteText(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);
};
