/*
 * Turns key-level access into calls without effect on the stored text, while whole-text access is
 * inherited from the INI kind. Nearly all overrides run CheckKind and then return a neutral value,
 * ignoring any default the caller passed.
 */
#include "appcore/CCfgOther.h"

#include "appcore/XLog.h"

#include "clib/CAutoLock.h"

using qor::mobile::CfgType_Other;

CCfgOther::CCfgOther(int nType, LPCSTR lpszPath, bool bEncrypt, bool bNoSave)
    : CCfgINI(nType, lpszPath, bEncrypt, bNoSave) {}

// The condition is false for an object of type CfgType_Other, which is how a key-level call on it
// gets flagged.
void CCfgOther::CheckKind() { MLOG_MUST(m_CFGType != CfgType_Other, "m_CFGType!=CfgType_Other"); }

int CCfgOther::DeleteKey(LPCSTR lpszSection, LPCSTR lpszKey, bool) {
  CAutoLock lock(&m_csLock);
  CheckKind();
  NotifyDelete(this, lpszSection, lpszKey);
  return 0;
}

int CCfgOther::AddArrayItem(LPCSTR, LPCSTR, bool) {
  CheckKind();
  return 0;
}

void CCfgOther::DeleteData(LPCSTR, LPCSTR, int, bool) { CheckKind(); }

int CCfgOther::GetDataCount(LPCSTR, LPCSTR, bool) {
  CheckKind();
  return 0;
}

void CCfgOther::SetString(LPCSTR, LPCSTR, LPCSTR, int, bool) { CheckKind(); }

LPSTR CCfgOther::GetString(LPCSTR, LPCSTR, LPSTR, WORD, int, bool) {
  CheckKind();
  // Cleared on each call because callers receive a writable pointer to this member. The pointer is
  // valid only as long as the object lives.
  m_szEmpty[0] = 0;
  return m_szEmpty;
}

LPSTR CCfgOther::GetStringDef(LPCSTR, LPCSTR, LPCSTR, LPSTR, WORD, int, bool) {
  CheckKind();
  m_szEmpty[0] = 0;
  return m_szEmpty;
}

void CCfgOther::SetInt(LPCSTR, LPCSTR, int, int, bool) { CheckKind(); }

int CCfgOther::GetInt(LPCSTR, LPCSTR, int, bool) {
  CheckKind();
  return 0;
}

int CCfgOther::GetIntDef(LPCSTR, LPCSTR, int, int, bool) {
  CheckKind();
  return 0;
}

void CCfgOther::SetFloat(LPCSTR, LPCSTR, float, int, bool) { CheckKind(); }

float CCfgOther::GetFloat(LPCSTR, LPCSTR, int, bool) {
  CheckKind();
  return 0.0f;
}

float CCfgOther::GetFloatDef(LPCSTR, LPCSTR, float, int, bool) {
  CheckKind();
  return 0.0f;
}
