#pragma once
// Size-prefixed option records that the TC client and the network framework pass between
// modules. Each starts with its own size and a default flag (1 while it holds only its
// defaults), so a copy between two versions of a record takes only the bytes both know.

#include "clib/ClibTypes.h"

#pragma pack(push, 1)
struct CLIB_CONN_OPT {
  DWORD cbSize;  // 166
  BYTE bDefault;
  std::int32_t nValue1;  // 102
  std::int32_t nValue2;  // 0
  INT64 nValue3;  // 15
  INT64 nValue4;  // -1
  INT64 nValue5;  // -1
  BYTE area[129];
};
struct CLIB_CONN_TEXT {
  DWORD cbSize;  // 517
  BYTE bDefault;
  char szText[512];
};
struct CLIB_CONN_FLAGS {
  DWORD cbSize;  // 13
  BYTE bDefault;
  std::int32_t nValue1;  // 1
  std::int32_t nValue2;  // 1
};
struct CLIB_CONN_PAIR {
  DWORD cbSize;  // 21
  BYTE bDefault;
  INT64 nValue1;  // -1
  INT64 nValue2;  // -1
};
#pragma pack(pop)

static_assert(sizeof(CLIB_CONN_OPT) == 166 && sizeof(CLIB_CONN_TEXT) == 517 && sizeof(CLIB_CONN_FLAGS) == 13 &&
              sizeof(CLIB_CONN_PAIR) == 21);

void clibInitConnOpt(CLIB_CONN_OPT* p);
void clibClearConnOpt(CLIB_CONN_OPT* p);
// Target to defaults, then the first min(source size, 166) bytes of the source over it;
// the target's size becomes the number copied. A null source leaves the defaults.
void clibCopyConnOpt(CLIB_CONN_OPT* pTarget, const CLIB_CONN_OPT* pSource);

void clibInitConnText(CLIB_CONN_TEXT* p);
void clibClearConnText(CLIB_CONN_TEXT* p);
void clibSetConnText(CLIB_CONN_TEXT* p, LPCSTR lpszText);
void clibCopyConnText(CLIB_CONN_TEXT* pTarget, const CLIB_CONN_TEXT* pSource);

void clibInitConnFlags(CLIB_CONN_FLAGS* p);
void clibClearConnFlags(CLIB_CONN_FLAGS* p);
void clibSetConnFlags(CLIB_CONN_FLAGS* p, std::int32_t n1, std::int32_t n2);
void clibCopyConnFlags(CLIB_CONN_FLAGS* pTarget, const CLIB_CONN_FLAGS* pSource);

void clibInitConnPair(CLIB_CONN_PAIR* p);
void clibClearConnPair(CLIB_CONN_PAIR* p);
void clibSetConnPair(CLIB_CONN_PAIR* p, INT64 n1, INT64 n2);
void clibCopyConnPair(CLIB_CONN_PAIR* pTarget, const CLIB_CONN_PAIR* pSource);
