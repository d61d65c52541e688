#include "clib/ClibConnRecords.h"

#include <algorithm>
#include <cstring>

namespace {

template <typename R, typename Init>
void CopyRecord(R* pTarget, const R* pSource, Init init) {
  if (!pTarget || pTarget == pSource) return;
  init(pTarget);
  if (!pSource) return;
  // Records are packed and may sit at any address: read the size by value, never by reference.
  const DWORD nSourceSize = pSource->cbSize;
  DWORD n = std::min<DWORD>(nSourceSize, sizeof(R));
  std::memcpy(pTarget, pSource, n);
  pTarget->cbSize = n;
}

}  // namespace

void clibInitConnOpt(CLIB_CONN_OPT* p) {
  if (!p) return;
  std::memset(p, 0, sizeof(*p));
  p->cbSize = sizeof(*p);
  p->bDefault = 1;
  p->nValue1 = 102;
  p->nValue2 = 0;
  p->nValue3 = 15;
  p->nValue4 = -1;
  p->nValue5 = -1;
}
void clibClearConnOpt(CLIB_CONN_OPT* p) { clibInitConnOpt(p); }
void clibCopyConnOpt(CLIB_CONN_OPT* pTarget, const CLIB_CONN_OPT* pSource) {
  CopyRecord(pTarget, pSource, clibInitConnOpt);
}

void clibInitConnText(CLIB_CONN_TEXT* p) {
  if (!p) return;
  std::memset(p, 0, sizeof(*p));
  p->cbSize = sizeof(*p);
  p->bDefault = 1;
}
void clibClearConnText(CLIB_CONN_TEXT* p) { clibInitConnText(p); }
void clibSetConnText(CLIB_CONN_TEXT* p, LPCSTR lpszText) {
  if (!p) return;
  p->bDefault = 0;
  std::memset(p->szText, 0, sizeof(p->szText));
  if (lpszText) std::strncpy(p->szText, lpszText, sizeof(p->szText) - 1);
}
void clibCopyConnText(CLIB_CONN_TEXT* pTarget, const CLIB_CONN_TEXT* pSource) {
  CopyRecord(pTarget, pSource, clibInitConnText);
  if (pTarget) pTarget->szText[sizeof(pTarget->szText) - 1] = '\0';
}

void clibInitConnFlags(CLIB_CONN_FLAGS* p) {
  if (!p) return;
  p->cbSize = sizeof(*p);
  p->bDefault = 1;
  p->nValue1 = 1;
  p->nValue2 = 1;
}
void clibClearConnFlags(CLIB_CONN_FLAGS* p) { clibInitConnFlags(p); }
void clibSetConnFlags(CLIB_CONN_FLAGS* p, std::int32_t n1, std::int32_t n2) {
  if (!p) return;
  p->nValue1 = n1;
  p->nValue2 = n2;
  p->bDefault = 0;
}
void clibCopyConnFlags(CLIB_CONN_FLAGS* pTarget, const CLIB_CONN_FLAGS* pSource) {
  CopyRecord(pTarget, pSource, clibInitConnFlags);
}

void clibInitConnPair(CLIB_CONN_PAIR* p) {
  if (!p) return;
  p->cbSize = sizeof(*p);
  p->bDefault = 1;
  p->nValue1 = -1;
  p->nValue2 = -1;
}
void clibClearConnPair(CLIB_CONN_PAIR* p) { clibInitConnPair(p); }
void clibSetConnPair(CLIB_CONN_PAIR* p, INT64 n1, INT64 n2) {
  if (!p) return;
  p->nValue1 = n1;
  p->nValue2 = n2;
  p->bDefault = 0;
}
void clibCopyConnPair(CLIB_CONN_PAIR* pTarget, const CLIB_CONN_PAIR* pSource) {
  CopyRecord(pTarget, pSource, clibInitConnPair);
}
