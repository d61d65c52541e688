/*
 * Holds a configuration as a JSON tree, backed by a file or living in memory only. m_pJson owns
 * the document, while m_jsonRoot is a separate reference to its root through which values are
 * found and stored, so TakeRoot has to follow a successful parse. Setters take m_csLock, announce
 * the change, build a detached value, pass it to Store and flush on request. Getters go through
 * Lookup, copy the value's text while the lock is held and convert it. Lookup and FlushIf call
 * methods that lock again, so m_csLock must allow nested locking by one thread.
 */
#include "appcore/CCfgJson.h"

#include "appcore/CfgJsonPath.h"
#include "appcore/CfgValueText.h"
#include "appcore/XLog.h"

#include "clib/CAutoLock.h"
#include "docs/CJson.h"
#include "docs/XmlCodePages.h"

#include <cstring>

using qor::mobile::CfgType_Json;
using qor::mobile::CfgType_MemCache;
using qor::mobile::kCfgOk;
using qor::mobile::kCfgParseFailed;

namespace {

// JSON文件%s读取解释失败,请假检查配置
constexpr LPCSTR kParseFailed =
    "JSON\xce\xc4\xbc\xfe%s\xb6\xc1\xc8\xa1\xbd\xe2\xca\xcd\xca\xa7\xb0\xdc,\xc7\xeb\xbc\xd9\xbc\xec\xb2\xe9\xc5\xe4"
    "\xd6\xc3";

// The container has no parent, so the caller owns its reference until Store consumes it.
CJsonVariant* NewContainer(int nType) { return CJsonVariant::NewChild(nullptr, nullptr, nType); }

}  // namespace

CCfgJson::CCfgJson(int nType, LPCSTR lpszPath, bool bEncrypt, bool bNoSave)
    : CLocalCfgBase(nType, lpszPath, bEncrypt, bNoSave) {
  CAutoLock lock(&m_csLock);
  MLOG_MUST(nType == CfgType_Json || nType == CfgType_MemCache, "CFGTyep==CfgType_Json||CFGTyep==CfgType_MemCache");
  // ParseLoaded parses into this object, so it must exist before the file is loaded.
  m_pJson = std::make_unique<CJson>();
  if (nType == CfgType_MemCache) {
    m_pJson->Parse("{}", 2, XMLCP_GBK, XMLCP_GBK);
  } else if (!LoadCfgFile()) {
    // A failed load is logged and construction goes on with whatever root the document has.
    MLOG_ERR(0, kParseFailed, m_szPath);
  }
  TakeRoot();
}

// Saves the file kind a last time; a destructor cannot hand a result back, so the outcome is
// dropped.
CCfgJson::~CCfgJson() {
  CAutoLock lock(&m_csLock);
  if (IsFileKind()) SaveCfgFile(nullptr);
}

// An empty file and one holding exactly "null" are read as "{}", which gives stores an object to
// work on. SetCfgText parses its text without this replacement.
bool CCfgJson::ParseLoaded(LPCSTR lpText, int nLength) {
  if (nLength == 0 || (nLength == 4 && memcmp(lpText, "null", 4) == 0)) {
    lpText = "{}";
    nLength = 2;
  }
  return m_pJson->Parse(lpText, nLength, XMLCP_GBK, XMLCP_GBK) != FALSE;
}

// Drops the reference to the former root and takes one on the current root. Without this step,
// lookups after a parse would go on using the former tree.
void CCfgJson::TakeRoot() {
  CJsonVariant::SafeRelease(m_jsonRoot);
  m_jsonRoot = CJsonVariant::AddRef(m_pJson->GetRoot());
}

// Releases pValue even when no node was found, so callers must not release or use it afterwards.
void CCfgJson::Store(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, CJsonVariant* pValue) {
  CJsonVariant* pNode = CfgJsonPath::FindNode(m_jsonRoot, lpszSection, lpszKey, nIndex, true);
  if (pNode && pValue) CJsonVariant::Assign(pNode, pValue);
  CJsonVariant::Release(pNode);
  CJsonVariant::Release(pValue);
}

CJsonVariant* CCfgJson::Lookup(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, bool bReload) {
  // The reload must come first, because it replaces m_jsonRoot and a node found earlier would
  // belong to the former tree.
  if (bReload) ReloadCfg(false);
  return CfgJsonPath::FindNode(m_jsonRoot, lpszSection, lpszKey, nIndex, false);
}

void CCfgJson::FlushIf(bool bFlush) {
  if (bFlush) FlushCfg(false);
}

// The value is replaced by an empty object and the key remains: deleting "a" from {"a":1,"b":2}
// leaves {"a":{},"b":2} and answers 2, the section's entry count afterwards.
int CCfgJson::DeleteKey(LPCSTR lpszSection, LPCSTR lpszKey, bool bFlush) {
  CAutoLock lock(&m_csLock);
  NotifyDelete(this, lpszSection, lpszKey);
  Store(lpszSection, lpszKey, -1, NewContainer(JT_OBJECT));
  FlushIf(bFlush);
  CJsonVariant* pSection = CfgJsonPath::FindSection(m_jsonRoot, lpszSection, false);
  const int nCount = CJsonVariant::GetCount(pSection);
  CJsonVariant::Release(pSection);
  return nCount;
}

// If the section itself is an array, an empty row is appended and its index returned: with 3 rows
// present the count becomes 4 and the answer is 3. Otherwise a new table [[]] is assigned at the
// key, replacing its former value, and the answer is 0.
int CCfgJson::AddArrayItem(LPCSTR lpszSection, LPCSTR lpszKey, bool bFlush) {
  CAutoLock lock(&m_csLock);
  NotifyDelete(this, lpszSection, lpszKey);
  int nRow = 0;
  CJsonVariant* pSection = CfgJsonPath::FindSection(m_jsonRoot, lpszSection, false);
  if (CJsonVariant::GetType(pSection) == JT_ARRAY) {
    CJsonVariant* pRow = CJsonVariant::NewChild(pSection, nullptr, JT_ARRAY);
    // Gives back only the reference NewChild returned; the row stays in its parent.
    CJsonVariant::Release(pRow);
    nRow = CJsonVariant::GetCount(pSection) - 1;
  } else {
    CJsonVariant* pTable = NewContainer(JT_ARRAY);
    CJsonVariant::Release(CJsonVariant::NewChild(pTable, nullptr, JT_ARRAY));
    Store(lpszSection, lpszKey, -1, pTable);
  }
  CJsonVariant::Release(pSection);
  FlushIf(bFlush);
  return nRow;
}

void CCfgJson::DeleteData(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, bool bFlush) {
  CAutoLock lock(&m_csLock);
  NotifyDelete(this, lpszSection, lpszKey);
  // A row is emptied, not removed, so later rows keep their indexes: clearing row 1 of 3 leaves
  // row 2 at index 2. A negative index replaces the whole value with an empty object.
  Store(lpszSection, lpszKey, nIndex, NewContainer(nIndex < 0 ? JT_OBJECT : JT_ARRAY));
  FlushIf(bFlush);
}

int CCfgJson::GetDataCount(LPCSTR lpszSection, LPCSTR lpszKey, bool bReload) {
  CAutoLock lock(&m_csLock);
  CJsonVariant* pNode = Lookup(lpszSection, lpszKey, -1, bReload);
  const int nType = CJsonVariant::GetType(pNode);
  // Plain values count as 0, as do missing ones.
  const int nCount = nType == JT_OBJECT || nType == JT_ARRAY ? CJsonVariant::GetCount(pNode) : 0;
  CJsonVariant::Release(pNode);
  return nCount;
}

void CCfgJson::SetString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszValue, int nIndex, bool bFlush) {
  CAutoLock lock(&m_csLock);
  NotifyChange(this, lpszSection, lpszKey, lpszValue);
  Store(lpszSection, lpszKey, nIndex, CJsonVariant::NewString(lpszValue ? lpszValue : ""));
  FlushIf(bFlush);
}

void CCfgJson::SetInt(LPCSTR lpszSection, LPCSTR lpszKey, int nValue, int nIndex, bool bFlush) {
  CAutoLock lock(&m_csLock);
  NotifyChangeInt(this, lpszSection, lpszKey, nValue);
  Store(lpszSection, lpszKey, nIndex, CJsonVariant::NewInteger(nValue));
  FlushIf(bFlush);
}

void CCfgJson::SetFloat(LPCSTR lpszSection, LPCSTR lpszKey, float fValue, int nIndex, bool bFlush) {
  CAutoLock lock(&m_csLock);
  NotifyChangeFloat(this, lpszSection, lpszKey, fValue);
  // Widening to double exposes the float's rounding: 0.1f arrives as about 0.10000000149.
  Store(lpszSection, lpszKey, nIndex, CJsonVariant::NewDouble(6, static_cast<double>(fValue)));
  FlushIf(bFlush);
}

LPSTR CCfgJson::GetString(LPCSTR lpszSection, LPCSTR lpszKey, LPSTR lpszBuffer, WORD nSize, int nIndex, bool bReload) {
  CAutoLock lock(&m_csLock);
  CJsonVariant* pNode = Lookup(lpszSection, lpszKey, nIndex, bReload);
  const std::string text = CfgVisibleText(CJsonVariant::AsStr(pNode).GetString());
  CJsonVariant::Release(pNode);
  return CfgCopyText(text.c_str(), lpszBuffer, nSize);
}

LPSTR CCfgJson::GetStringDef(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, LPSTR lpszBuffer, WORD nSize,
                             int nIndex, bool bReload) {
  std::string text;
  if (!ValueText(lpszSection, lpszKey, nIndex, bReload, text)) text = lpszDefault ? lpszDefault : "";
  return CfgCopyText(CfgVisibleText(text).c_str(), lpszBuffer, nSize);
}

int CCfgJson::GetInt(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, bool bReload) {
  return GetIntDef(lpszSection, lpszKey, 0, nIndex, bReload);
}

// Leaves text untouched when it returns false, so the caller picks the default. A stored empty
// string counts as present, so GetIntDef then parses it, unlike the INI kind, which would answer
// the default.
bool CCfgJson::ValueText(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, bool bReload, std::string& text) {
  CAutoLock lock(&m_csLock);
  CJsonVariant* pNode = Lookup(lpszSection, lpszKey, nIndex, bReload);
  const bool bPresent = CJsonVariant::GetType(pNode) != JT_NULL;
  if (bPresent) text = CJsonVariant::AsStr(pNode).GetString();
  CJsonVariant::Release(pNode);
  return bPresent;
}

int CCfgJson::GetIntDef(LPCSTR lpszSection, LPCSTR lpszKey, int nDefault, int nIndex, bool bReload) {
  std::string text;
  return ValueText(lpszSection, lpszKey, nIndex, bReload, text) ? CfgLeadingInt(text.c_str()) : nDefault;
}

float CCfgJson::GetFloat(LPCSTR lpszSection, LPCSTR lpszKey, int nIndex, bool bReload) {
  return GetFloatDef(lpszSection, lpszKey, 0.0f, nIndex, bReload);
}

float CCfgJson::GetFloatDef(LPCSTR lpszSection, LPCSTR lpszKey, float fDefault, int nIndex, bool bReload) {
  std::string text;
  return ValueText(lpszSection, lpszKey, nIndex, bReload, text) ? CfgLeadingFloat(text.c_str()) : fDefault;
}

int CCfgJson::GetCfgText(LPSTR lpBuffer, int nSize) {
  CAutoLock lock(&m_csLock);
  if (!lpBuffer || nSize <= 0) return 0;
  if (!m_pJson->GetRoot()) {
    // "null" needs 5 bytes with its terminator, while the returned length is 4.
    if (nSize < 5) return 0;
    memcpy(lpBuffer, "null", 5);
    return 4;
  }
  int nLength = 0;
  // One byte is held back for the terminator written below, so nLength can be at most nSize - 1.
  if (!m_pJson->SaveToBuffer(TRUE, lpBuffer, nSize - 1, &nLength, XMLCP_GBK, XMLCP_GBK)) return 0;
  lpBuffer[nLength] = 0;
  return nLength;
}

TClibStr CCfgJson::GetCfgString() {
  CAutoLock lock(&m_csLock);
  TClibStr text;
  if (m_jsonRoot) CJsonVariant::Render(m_jsonRoot, TRUE, text);
  return text;
}

int CCfgJson::SetCfgText(LPCSTR lpszText) {
  CAutoLock lock(&m_csLock);
  NotifyReset(this);
  const int nLength = lpszText ? static_cast<int>(strlen(lpszText)) : 0;
  // A parse failure returns before TakeRoot and before the save, so m_jsonRoot and the file are
  // not touched; the reset has been announced by then.
  if (!m_pJson->Parse(lpszText ? lpszText : "", nLength, XMLCP_GBK, XMLCP_GBK)) return kCfgParseFailed;
  TakeRoot();
  m_bUnparsable = false;
  if (IsFileKind() && !SaveCfgFile(nullptr)) return kCfgSaveFailed;
  return kCfgOk;
}

// The memory kind skips the load and merely takes its root again.
int CCfgJson::ReloadCfg(bool) {
  CAutoLock lock(&m_csLock);
  if (IsFileKind() && !LoadCfgFile()) return kCfgParseFailed;
  TakeRoot();
  return kCfgOk;
}

// Reports success for the memory kind, which has nothing to save.
int CCfgJson::FlushCfg(bool) {
  CAutoLock lock(&m_csLock);
  if (IsFileKind() && !SaveCfgFile(nullptr)) return kCfgSaveFailed;
  return kCfgOk;
}

void CCfgJson::ClearCfg() {
  CAutoLock lock(&m_csLock);
  m_pJson = std::make_unique<CJson>();
}
