/*
 * Stores a job's option bytes and body and answers the named get and set calls on them. Each of
 * the two has a buffer the job owns and a separate view, a pointer with a length, and reads go
 * through the view alone. Setting copies into the buffer and aims the view at it, while the View
 * methods aim it at foreign memory and leave the buffer as it was.
 */
#include "zediv/CTAJob.h"

#include "zediv/CZedivLog.h"
#include "zediv/OptionText.h"

#include <cstring>

namespace qor::zediv {

namespace {

// The view is taken again after assign, which may move the buffer. pData must not point into that
// same buffer. Null or a length of 0 or less leaves both the old bytes and the old view.
void Keep(std::vector<BYTE>& buffer, const BYTE*& pView, int& nLength, const void* pData, int nNewLength) {
  if (pData == nullptr || nNewLength <= 0) return;
  const auto* p = static_cast<const BYTE*>(pData);
  buffer.assign(p, p + nNewLength);
  pView = buffer.data();
  nLength = nNewLength;
}

}  // namespace

void CTAJob::SetOption(const void* pData, int nLength) { Keep(m_option, m_pOption, m_nOptionLength, pData, nLength); }

void CTAJob::SetBody(const void* pData, int nLength) { Keep(m_body, m_pBody, m_nBodyLength, pData, nLength); }

// The views are dropped before the memory they may point into. Swapping with an empty vector gives
// the capacity back, which clear() would not do.
void CTAJob::ClearBuffers() {
  ViewOption(nullptr, 0);
  ViewBody(nullptr, 0);
  std::vector<BYTE>().swap(m_option);
  std::vector<BYTE>().swap(m_body);
}

// A length of 0 or less also sets the pointer to null, so pointer and length never disagree about
// emptiness.
void CTAJob::ViewOption(const BYTE* pData, int nLength) {
  m_pOption = nLength > 0 ? pData : nullptr;
  m_nOptionLength = nLength > 0 ? nLength : 0;
}

void CTAJob::ViewBody(const BYTE* pData, int nLength) {
  m_pBody = nLength > 0 ? pData : nullptr;
  m_nBodyLength = nLength > 0 ? nLength : 0;
}

// The buffer is read in its own statement because the order in which call arguments are evaluated
// is not fixed, and the list holds buffer first, then size.
void CTAJob::CopyText(LPCSTR lpszText, va_list args) {
  LPSTR lpBuffer = va_arg(args, LPSTR);
  CopyOptionText(lpszText, lpBuffer, va_arg(args, int));
}

// The answer 0 means the name was known, even when the bytes were ignored as empty.
int CTAJob::_set(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return -1;
  if (opt::Is(lpszName, "Option") || opt::Is(lpszName, "Body")) {
    const void* pData = va_arg(args, const void*);
    const int nLength = va_arg(args, int);
    if (opt::Is(lpszName, "Option")) {
      SetOption(pData, nLength);
    } else {
      SetBody(pData, nLength);
    }
    return 0;
  }
  if (opt::Is(lpszName, "JobType")) {
    SetJobType(va_arg(args, int));
    return 0;
  }
  if (opt::Is(lpszName, "JobDataString")) {
    SetJobDataString(va_arg(args, LPCSTR));
    return 0;
  }
  ZedivLogPrintf(5, "CTAJob::_set, 0x%p, %s", static_cast<void*>(this), lpszName);
  return -1;
}

int CTAJob::_get(LPCSTR lpszName, va_list args) {
  if (lpszName == nullptr) return -1;
  if (opt::Is(lpszName, "Option") || opt::Is(lpszName, "Body")) {
    const bool bOption = opt::Is(lpszName, "Option");
    auto** ppData = va_arg(args, const void**);
    int* pnLength = va_arg(args, int*);
    // Hands out the view itself, not a copy, so the pointer holds only until the option or body is
    // next set or cleared. Either output may be null and is then skipped.
    if (ppData != nullptr) *ppData = bOption ? GetOption() : GetBody();
    if (pnLength != nullptr) *pnLength = bOption ? GetOptionLength() : GetBodyLength();
    return 0;
  }
  if (opt::Is(lpszName, "FragNo") || opt::Is(lpszName, "JobType")) {
    int* pn = va_arg(args, int*);
    if (pn != nullptr) *pn = opt::Is(lpszName, "FragNo") ? m_nFragNo : m_nJobType;
    return 0;
  }
  if (opt::Is(lpszName, "JobDataString")) {
    CopyText(GetJobDataString(), args);
    return 0;
  }
  ZedivLogPrintf(5, "CTAJob::_get, 0x%p, %s", static_cast<void*>(this), lpszName);
  return -1;
}

}  // namespace qor::zediv
