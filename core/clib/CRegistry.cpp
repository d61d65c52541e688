#include "clib/CRegistry.h"

#include "clib/CGlobalDirInitilizer.h"
#include "clib/CProfileAccess.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD kValueBuffer = 16384;

int DigitValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 55;
  if (c >= 'a' && c <= 'z') return c - 87;
  return c - 48;
}

}  // namespace

void CRegistry::SetRegistryKey(LPCSTR lpszKey) {
  std::string key = lpszKey ? lpszKey : "";
  m_strRegistryKey = key.c_str();
  size_t cut = key.find_first_of("/\\");
  std::string company = cut == std::string::npos ? key : key.substr(0, cut);
  std::string product = cut == std::string::npos ? std::string() : key.substr(cut + 1);
  for (char& c : product)
    if (c == '/' || c == '\\') c = '-';
  m_strCompany = company.empty() ? "Unknown Company" : company.c_str();
  m_strProduct = product.empty() ? "Unknown Product" : product.c_str();
}

TClibStr CRegistry::GetProfileFileName() const {
  TClibStr name;
  name.Format("%s%s-%s.%s", clibGetHomeDir(), static_cast<LPCSTR>(m_strCompany), static_cast<LPCSTR>(m_strProduct),
              m_bLocalMachine ? "lm.ini" : "cu.ini");
  return name;
}

BOOL CRegistry::WriteText(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue) {
  clibCreatePrivateDirTree(clibGetHomeDir(), 0700);
  return WritePrivateProfileString(lpszSection, lpszEntry, lpszValue, GetProfileFileName());
}

BOOL CRegistry::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue) {
  return WriteText(lpszSection, lpszEntry, lpszValue);
}

BOOL CRegistry::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue) {
  clibCreatePrivateDirTree(clibGetHomeDir(), 0700);
  return WritePrivateProfileInt(lpszSection, lpszEntry, nValue, GetProfileFileName());
}

BOOL CRegistry::WriteProfileStringArray(LPCSTR lpszSection, LPCSTR lpszEntry, const TClibArray<TClibStr>& values) {
  std::string joined;
  for (int i = 0; i < values.GetSize(); ++i) {
    if (i) joined += ';';
    joined += static_cast<LPCSTR>(values[i]);
  }
  return WriteText(lpszSection, lpszEntry, joined.c_str());
}

BOOL CRegistry::WriteProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, const BYTE* pData, UINT nLength) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * static_cast<size_t>(nLength));
  for (UINT i = 0; pData && i < nLength; ++i) {
    text += kHex[pData[i] >> 4];
    text += kHex[pData[i] & 15];
  }
  return WriteText(lpszSection, lpszEntry, text.c_str());
}

BOOL CRegistry::WriteProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, const TClibArray<BYTE>& data) {
  return WriteProfileBinary(lpszSection, lpszEntry, data.GetData(), static_cast<UINT>(data.GetSize()));
}

TClibStr CRegistry::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault) {
  std::vector<char> buf(kValueBuffer);
  DWORD n =
      GetPrivateProfileString(lpszSection, lpszEntry, lpszDefault, buf.data(), kValueBuffer, GetProfileFileName());
  if (n == 0) return TClibStr(lpszDefault ? lpszDefault : "");
  return TClibStr(buf.data());
}

UINT CRegistry::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault) {
  return GetPrivateProfileInt(lpszSection, lpszEntry, nDefault, GetProfileFileName());
}

BOOL CRegistry::GetProfileStringArray(LPCSTR lpszSection, LPCSTR lpszEntry, TClibArray<TClibStr>& out) {
  TClibStr value = GetProfileString(lpszSection, lpszEntry, "");
  std::string text = static_cast<LPCSTR>(value);
  if (text.empty()) return TRUE;
  size_t at = 0;
  for (;;) {
    size_t semi = text.find(';', at);
    std::string piece = text.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
    out.SetAtGrow(out.GetSize(), piece.c_str());
    if (semi == std::string::npos) break;
    at = semi + 1;
  }
  return TRUE;
}

BOOL CRegistry::GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, TClibArray<BYTE>& out) {
  TClibStr value = GetProfileString(lpszSection, lpszEntry, "");
  int len = value.GetLength();
  if (len == 0 || len % 2 != 0) return FALSE;
  LPCSTR p = value;
  out.SetSize(len / 2);
  for (int i = 0; i < len / 2; ++i)
    out[i] = static_cast<BYTE>(DigitValue(p[2 * i]) << 4 | (DigitValue(p[2 * i + 1]) & 15));
  return TRUE;
}

BOOL CRegistry::GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, BYTE* pOut, UINT nLength, const BYTE* pDefault) {
  if (!pOut) return FALSE;
  TClibArray<BYTE> data;
  if (GetProfileBinary(lpszSection, lpszEntry, data) && static_cast<UINT>(data.GetSize()) == nLength) {
    std::memcpy(pOut, data.GetData(), nLength);
    return TRUE;
  }
  if (pDefault)
    std::memcpy(pOut, pDefault, nLength);
  else
    std::memset(pOut, 0, nLength);
  return FALSE;
}

UINT CRegistry::GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, BYTE* pOut, UINT nCapacity) {
  TClibArray<BYTE> data;
  if (!GetProfileBinary(lpszSection, lpszEntry, data)) return 0;
  UINT n = static_cast<UINT>(data.GetSize());
  if (n > nCapacity || !pOut) return 0;
  std::memcpy(pOut, data.GetData(), n);
  return n;
}
