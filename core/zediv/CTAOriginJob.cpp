#include "zediv/CTAOriginJob.h"

#include "zediv/CTASkepJobQueue.h"
#include "zediv/CZedivLog.h"

#include <cstdio>
#include <cstring>

namespace qor::zediv {

namespace {

bool Is(LPCSTR a, LPCSTR b) { return std::strcmp(a, b) == 0; }

}  // namespace

CTAOriginJob::CTAOriginJob(CSkepCliModel* pModel, DWORD dwFlags, UINT64 u64User)
    : CSkepJob(pModel, 0, dwFlags, u64User) {
  ZedivLogPrintf(5, "CTAOriginJob(),0x%p", static_cast<void*>(this));
}

CTAOriginJob::~CTAOriginJob() {
  ZedivLogPrintf(5, "~CTAOriginJob(),0x%p", static_cast<void*>(this));
  if (m_pQueue != nullptr) m_pQueue->DelRef();
}

std::string CTAOriginJob::GetDescription() const {
  char text[32];
  std::snprintf(text, sizeof(text), "0x%p", static_cast<const void*>(this));
  return text;
}

void CTAOriginJob::SetJobQueue(CTASkepJobQueue* pQueue) {
  if (pQueue == nullptr) return;
  pQueue->AddRef();
  if (m_pQueue != nullptr) m_pQueue->DelRef();
  m_pQueue = pQueue;
}

void CTAOriginJob::_release() {
  ZedivLogPrintf(5, "%s::_release() 0x%p, refcount=%u", GetClassName(), static_cast<void*>(this),
                 static_cast<unsigned>(GetRefCount()));
  DelRef();
}

void CTAOriginJob::SetErrorPart(const DWORD* pdwType, const DWORD* pdwCode, LPCSTR lpszText) {
  // The text is copied first: the job's own text may be the one passed back in.
  const std::string text =
      lpszText != nullptr ? std::string(lpszText, strnlen(lpszText, kErrorTextSize - 1)) : std::string(GetErrorText());
  SetJobError(pdwType != nullptr ? *pdwType : GetErrorType(), pdwCode != nullptr ? *pdwCode : GetErrorCode(), "%s",
              text.c_str());
}

int CTAOriginJob::_set(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return -1;
  if (Is(lpszName, "ErrCode") || Is(lpszName, "ErrType")) {
    const DWORD dwValue = static_cast<DWORD>(va_arg(args, int));
    SetErrorPart(Is(lpszName, "ErrType") ? &dwValue : nullptr, Is(lpszName, "ErrCode") ? &dwValue : nullptr, nullptr);
    return 0;
  }
  if (Is(lpszName, "ErrInfo")) {
    LPCSTR lpszText = va_arg(args, LPCSTR);
    SetErrorPart(nullptr, nullptr, lpszText != nullptr ? lpszText : "");
    return 0;
  }
  bool* const flags[] = {&m_bComposite, &m_bOneway, &m_bCompress, &m_bNoEncrypt};
  const char* const names[] = {"Composite", "Oneway", "Compress", "NoEncrypt"};
  for (size_t i = 0; i < 4; ++i) {
    if (!Is(lpszName, names[i])) continue;
    LPCSTR lpszText = va_arg(args, LPCSTR);
    *flags[i] = lpszText != nullptr && lpszText[0] == 'Y';
    return 0;
  }
  if (Is(lpszName, "AddRef")) {
    const LONG nCount = AddRef();
    ZedivLogPrintf(5, "%s::AddRefJobInstance() 0x%p, refcount=%u", GetClassName(), static_cast<void*>(this),
                   static_cast<unsigned>(nCount));
    return 0;
  }
  if (Is(lpszName, "JobTimeOut")) {
    m_nJobTimeout = va_arg(args, int);
    return 0;
  }
  return CTAJob::_set(lpszName, args);
}

int CTAOriginJob::_get(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return -1;
  if (Is(lpszName, "ErrCode") || Is(lpszName, "ErrType") || Is(lpszName, "JobFlag")) {
    int* pn = va_arg(args, int*);
    if (pn == nullptr) return 0;
    if (Is(lpszName, "ErrCode")) *pn = static_cast<int>(GetErrorCode());
    if (Is(lpszName, "ErrType")) *pn = static_cast<int>(GetErrorType());
    if (Is(lpszName, "JobFlag")) *pn = static_cast<int>(GetFlags());
    return 0;
  }
  if (Is(lpszName, "ErrInfo")) {
    CopyText(GetErrorText(), args);
    return 0;
  }
  if (Is(lpszName, "ObjClsName")) {
    CopyText(GetClassName(), args);
    return 0;
  }
  if (Is(lpszName, "JobData")) {
    INT64* pn = va_arg(args, INT64*);
    if (pn != nullptr) *pn = static_cast<INT64>(GetUserValue());
    return 0;
  }
  return CTAJob::_get(lpszName, args);
}

}  // namespace qor::zediv
