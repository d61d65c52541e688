/*
 * Serves single keys straight from an INI file through the profile calls, keeping no copy of the
 * values in memory. Getters and setters take m_csLock and pass through ReadKey or WriteKey, so a
 * value written by one call is read from the file by the next. Setters announce a change before
 * they write it. Numbers travel as text, and whole-file access goes through the base class's load
 * and save instead of the profile calls.
 */
#include "appcore/CCfgINI.h"

#include "appcore/CfgValueText.h"
#include "appcore/XLog.h"

#include "clib/CAutoLock.h"
#include "clib/CProfileAccess.h"
#include "clib/ClibFileFind.h"

#include <vector>

using qor::mobile::CfgType_INI;
using qor::mobile::CfgType_Json;

namespace {

constexpr int kDone = 1;
// Counts the terminator, so string and integer reads see at most 4095 characters of a value.
constexpr DWORD kValueSize = 4096;
constexpr LPCSTR kMissing = "\xc5\xe4\xd6\xc3\xce\xc4\xbc\xfe(%s)\xb2\xbb\xb4\xe6\xd4\xda";  // 配置文件(%s)不存在
constexpr LPCSTR kNoDelete =
    "INI\xc5\xe4\xd6\xc3\xb2\xbb\xc4\xdc\xc9\xbe\xb3\xfd\xca\xfd\xbe\xdd";  // INI配置不能删除数据
constexpr LPCSTR kNoCount = "INI\xc5\xe4\xd6\xc3\xbb\xf1\xc8\xa1\xcc\xf5\xca\xfd";  // INI配置获取条数
// 配置文件(%s)不支持ReloadCfg, 配置文件(%s)不支持FlushCfg
constexpr LPCSTR kNoReload = "\xc5\xe4\xd6\xc3\xce\xc4\xbc\xfe(%s)\xb2\xbb\xd6\xa7\xb3\xd6ReloadCfg";
// The literal is split because F is a hexadecimal digit: joined, the escape before it would
// swallow the F of FlushCfg. The R of ReloadCfg needs no such split.
constexpr LPCSTR kNoFlush = "\xc5\xe4\xd6\xc3\xce\xc4\xbc\xfe(%s)\xb2\xbb\xd6\xa7\xb3\xd6"
                            "FlushCfg";

}  // namespace

// A missing file is only logged; the object is built all the same.
CCfgINI::CCfgINI(int nType, LPCSTR lpszPath, bool bEncrypt, bool bNoSave)
    : CLocalCfgBase(nType, lpszPath, bEncrypt, bNoSave) {
  if (!clibFileExists(m_szPath)) MLOG_WARN(0, kMissing, m_szPath);
}

// The size includes the terminator and must be at least 1, so 16 yields up to 15 characters. The
// result ends at the first zero byte.
std::string CCfgINI::ReadKey(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, DWORD nSize) {
  std::vector<char> buffer(nSize, '\0');
  GetPrivateProfileString(lpszSection, lpszKey, lpszDefault, buffer.data(), nSize, m_szPath);
  return buffer.data();
}

// The profile call takes a null value as an order to remove the key, so null is turned into an
// empty text and the key stays.
void CCfgINI::WriteKey(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue) {
  WritePrivateProfileString(lpszSection, lpszKey, lpszValue ? lpszValue : "", m_szPath);
}

// The key is kept with an empty value, which GetIntDef then treats like a missing key and answers
// with its default.
int CCfgINI::DeleteKey(LPCSTR lpszSection, LPCSTR lpszKey, bool) {
  CAutoLock lock(&m_csLock);
  NotifyDelete(this, lpszSection, lpszKey);
  WriteKey(lpszSection, lpszKey, "");
  return 0;
}

int CCfgINI::AddArrayItem(LPCSTR, LPCSTR, bool) {
  MLOG_MUST(m_CFGType != CfgType_Json, "m_CFGType!=CfgType_Json");
  return 0;
}

// Announces the deletion and logs that this kind cannot delete data; the file stays as it is.
void CCfgINI::DeleteData(LPCSTR lpszSection, LPCSTR lpszKey, int, bool) {
  CAutoLock lock(&m_csLock);
  MLOG_MUST(m_CFGType == CfgType_INI, "m_CFGType==CfgType_INI");
  NotifyDelete(this, lpszSection, lpszKey);
  MLOG_WARN(0, "%s", kNoDelete);
}

int CCfgINI::GetDataCount(LPCSTR, LPCSTR, bool) {
  MLOG_MUST(m_CFGType == CfgType_INI, "m_CFGType==CfgType_INI");
  MLOG_WARN(0, "%s", kNoCount);
  return 0;
}

void CCfgINI::SetString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue, int, bool) {
  CAutoLock lock(&m_csLock);
  NotifyChange(this, lpszSection, lpszKey, lpszValue);
  WriteKey(lpszSection, lpszKey, lpszValue);
}

void CCfgINI::SetInt(LPCSTR lpszSection, LPCSTR lpszKey, int nValue, int, bool) {
  CAutoLock lock(&m_csLock);
  NotifyChangeInt(this, lpszSection, lpszKey, nValue);
  WriteKey(lpszSection, lpszKey, CfgIntText(nValue).c_str());
}

void CCfgINI::SetFloat(LPCSTR lpszSection, LPCSTR lpszKey, float fValue, int, bool) {
  CAutoLock lock(&m_csLock);
  NotifyChangeFloat(this, lpszSection, lpszKey, fValue);
  // Cut to 15 characters, which is just what GetFloat can read back with its 16-byte buffer.
  WriteKey(lpszSection, lpszKey, CfgFloatText(fValue).substr(0, 15).c_str());
}

LPSTR CCfgINI::GetString(LPCSTR lpszSection, LPCSTR lpszKey, LPSTR lpszBuffer, WORD nSize, int nIndex, bool bReload) {
  return GetStringDef(lpszSection, lpszKey, "", lpszBuffer, nSize, nIndex, bReload);
}

LPSTR CCfgINI::GetStringDef(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, LPSTR lpszBuffer, WORD nSize, int,
                            bool) {
  CAutoLock lock(&m_csLock);
  return CfgCopyText(ReadKey(lpszSection, lpszKey, lpszDefault ? lpszDefault : "", kValueSize).c_str(), lpszBuffer,
                     nSize);
}

int CCfgINI::GetInt(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, bool bReload) {
  return GetIntDef(lpszSection, lpszKey, 0, nIndex, bReload);
}

// Reading with an empty default makes a missing key and an empty value look alike, and both give
// nDefault. A stored "0" is not empty and gives 0.
int CCfgINI::GetIntDef(LPCSTR lpszSection, LPCSTR lpszKey, int nDefault, int, bool) {
  CAutoLock lock(&m_csLock);
  const std::string text = ReadKey(lpszSection, lpszKey, "", kValueSize);
  return text.empty() ? nDefault : CfgLeadingInt(text.c_str());
}

float CCfgINI::GetFloat(LPCSTR lpszSection, LPCSTR lpszKey, int, bool) {
  CAutoLock lock(&m_csLock);
  return CfgLeadingFloat(ReadKey(lpszSection, lpszKey, "0.0", 16).c_str());
}

// The default is turned into text and parsed back, so it returns with only the precision that
// CfgFloatText writes.
float CCfgINI::GetFloatDef(LPCSTR lpszSection, LPCSTR lpszKey, float fDefault, int, bool) {
  CAutoLock lock(&m_csLock);
  return CfgLeadingFloat(ReadKey(lpszSection, lpszKey, CfgFloatText(fDefault).c_str(), 32).c_str());
}

// The result is the constant 1, not a text length as in the JSON and XML kinds.
int CCfgINI::GetCfgText(LPSTR lpBuffer, int nSize) {
  CAutoLock lock(&m_csLock);
  LoadCfgFile(lpBuffer, nSize);
  return kDone;
}

TClibStr CCfgINI::GetCfgString() {
  CAutoLock lock(&m_csLock);
  std::string data;
  ReadRawFile(data);
  return TClibStr(data.data(), static_cast<int>(data.size()));
}

// Listeners are notified before the save, so a reset is announced even when the save then fails.
int CCfgINI::SetCfgText(LPCSTR lpszText) {
  CAutoLock lock(&m_csLock);
  NotifyReset(this);
  // The text as given: an empty one empties the file (re-saving the stored bytes would
  // encipher an enciphered file a second time).
  return SaveCfgText(lpszText ? lpszText : "") ? kDone : kCfgSaveFailed;
}

// Key reads go to the file each time, so there is nothing to reload; the call logs a warning and
// still reports success.
int CCfgINI::ReloadCfg(bool) {
  MLOG_WARN(0, kNoReload, m_szPath);
  return kDone;
}

int CCfgINI::FlushCfg(bool) {
  MLOG_WARN(0, kNoFlush, m_szPath);
  return kDone;
}
