#pragma once
// The records of the TC server groups and their sites. The model keeps them by value and
// hands out copies only, so a caller never holds a record that another thread changes.

#include "clib/ClibConnRecords.h"
#include "clib/ClibTypes.h"

class CTcCliModel;
struct TC_SITE_FILTER_REC;

// Answers whether the caller may use the offered site.
using TC_SITE_FILTER = BOOL (*)(CTcCliModel* pModel, void* pCaller, const TC_SITE_FILTER_REC* pSite, UINT64 u64User,
                                UINT64 u64Extra);

struct TC_SITE {
  DWORD dwGroupId = 0;
  DWORD dwSiteId = 0;
  char szName[260] = {};
  char szAddress[260] = {};
  WORD wPort = 0;
  DWORD dwValue1 = 0;
  DWORD dwValue2 = 0;
  int nAccessMode = 0;  // 0: the group's
  UINT64 u64Data1 = 0;
  UINT64 u64Data2 = 0;
};

struct TC_GROUP {
  char szName[260] = {};
  DWORD dwGroupId = 0;
  int nTag = -1;
  BYTE bGroupFlag = 0;
  int nBestSite = -1;
  INT64 tBestSite = 0;
  int nAccessMode = 1;
  TC_SITE_FILTER pfnFilter = nullptr;
  UINT64 u64FilterUser = 0;
  UINT64 u64FilterExtra = 0;
  CLIB_CONN_OPT connOpt = {};
};

// What a site filter sees of one site; the pointers stay valid for the call only.
struct TC_SITE_FILTER_REC {
  DWORD cbSize = 72;
  DWORD dwGroupId = 0;
  const TC_GROUP* pGroup = nullptr;
  BYTE bGroupFlag = 0;
  DWORD dwSiteId = 0;
  LPCSTR lpszName = nullptr;
  LPCSTR lpszAddress = nullptr;
  WORD wPort = 0;
  DWORD dwValue1 = 0;
  DWORD dwValue2 = 0;
  int nAccessMode = 0;
  UINT64 u64Data1 = 0;
  UINT64 u64Data2 = 0;
};
