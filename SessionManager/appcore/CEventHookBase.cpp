/*
 * Both constructors copy the hook name into a fixed member array, passing the array's size as the
 * limit, and keep the core pointer as given.
 */
#include "appcore/CEventHookBase.h"

#include "appcore/CfgValueText.h"

namespace qor::mobile {

CEventHookBase::CEventHookBase(LPCSTR lpszHookName, IAppCore* pIAppCore, int nHookType)
    : m_pIAppCore(pIAppCore), m_nHookType(nHookType) {
  CfgCopyText(lpszHookName, m_szHookName, sizeof m_szHookName);
}

CCfgHookBase::CCfgHookBase(LPCSTR lpszHookName, IAppCore* pIAppCore) : m_pIAppCore(pIAppCore) {
  CfgCopyText(lpszHookName, m_szHookName, sizeof m_szHookName);
}

}  // namespace qor::mobile
