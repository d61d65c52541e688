/*
 * Reads host facts from uname and gethostname into caller buffers or strings, and joins the host
 * name with the default MAC into a machine name.
 */
#include "net/SysInfo.h"

#include "clib/ClibCopyCut.h"
#include "net/NetAdapters.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/utsname.h>
#include <unistd.h>

using clib::detail::CopyCut;

void GetOSName(LPSTR lpszBuffer, int nSize) {
  utsname info{};
  uname(&info);
  CopyCut(info.sysname, lpszBuffer, nSize);
}

void GetOSVersion(LPSTR lpszBuffer, int nSize) {
  utsname info{};
  uname(&info);
  CopyCut(info.version, lpszBuffer, nSize);
}

void GetOSInfo(std::string* pastrOut[8]) {
  utsname info{};
  uname(&info);
  // All eight texts are emptied first, so old contents never survive; null entries are skipped.
  for (int i = 0; i < 8; ++i)
    if (pastrOut[i]) pastrOut[i]->clear();
  if (pastrOut[0]) *pastrOut[0] = info.sysname;
  if (pastrOut[1]) *pastrOut[1] = info.machine;
}

BOOL GetMachineName(LPSTR lpszBuffer, int nSize) {
  char szHost[260] = {};
  // Offering 259 of the 260 zeroed bytes keeps a terminator behind a cut name.
  gethostname(szHost, 259);
  BYTE abMac[6];
  GetDefaultMAC(abMac);
  char szName[300];
  std::snprintf(szName, sizeof(szName), "%s#%02X%02X%02X%02X%02X%02X", szHost, abMac[0], abMac[1], abMac[2], abMac[3],
                abMac[4], abMac[5]);
  // A long host name loses the end of its MAC here.
  szName[259] = 0;
  CopyCut(szName, lpszBuffer, nSize);
  return TRUE;
}

int SysInfoStub() { return -1; }
