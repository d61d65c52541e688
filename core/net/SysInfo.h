#pragma once
// Host and operating-system names for machine information and logs.

#include "clib/ClibTypes.h"

#include <string>

// The kernel name and version of uname, cut to the buffer and terminated.
void GetOSName(LPSTR lpszBuffer, int nSize);
void GetOSVersion(LPSTR lpszBuffer, int nSize);
// System name and machine of uname, then six empty texts.
void GetOSInfo(std::string* pastrOut[8]);
// Host name, "#" and the default MAC as 12 upper-case hex digits (at most 259 characters).
BOOL GetMachineName(LPSTR lpszBuffer, int nSize);
int SysInfoStub();
