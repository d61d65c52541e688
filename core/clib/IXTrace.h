#pragma once
// Trace and check reporters of the IX data-set code and the session manager. All output is
// gated by one process-wide switch that is off at start.

#include "clib/ClibTypes.h"

#include <cstdio>

void IXSetTraceEnabled(BYTE bEnabled);
BYTE IXIsTraceEnabled();
void IXSetTraceFile(FILE* pStream);
void IXTrace(LPCSTR lpszFormat, ...) __attribute__((format(printf, 1, 2)));
void IXVerifyFailed(LPCSTR lpszFile, UINT nLine, LPCSTR lpszExpr);
void IXAssertFailed(LPCSTR lpszFile, UINT nLine, LPCSTR lpszExpr);
// Appends to "DEVIZI.LOG" in the runtime library's temporary folder, where its log lives
// (CGlobalDirInitilizer.h); the file is its owner's only (0600), never through a link.
void IXCommLog(LPCSTR lpszFormat, ...) __attribute__((format(printf, 1, 2)));
void IXGetVersion(LPSTR lpszBuffer, int nSize);
