#pragma once
// Run-time check reporters of the runtime library. A failed check is formatted, handed to
// the debug output and then ignored: callers always continue with their next statement,
// so a check never takes the terminal down in front of a customer.

#include "clib/ClibTypes.h"

#include <string>

void clibVerifyFailed(LPCSTR lpszFile, UINT nLine, LPCSTR lpszExpr);
void clibAssertFailed(LPCSTR lpszFile, UINT nLine, LPCSTR lpszExpr);
void clibFixMe(LPCSTR lpszFile, UINT nLine, LPCSTR lpszNote);
void clibTrace(LPCSTR lpszFormat, ...) __attribute__((format(printf, 1, 2)));
void clibTraceHexDump(const void* lpData, int nLength, LPCSTR lpszTitleFormat, ...)
    __attribute__((format(printf, 3, 4)));

// TRUE for any non-null pointer; the size and access are not examined.
BOOL clibIsValidAddress(const void* lp, UINT nBytes, BOOL bReadWrite = TRUE);

void SetDebugBreak(BYTE cFlag);
// Ends the process with status 0 when a break was set; returns at once otherwise.
void CatchDebugBreak();

// One hex-dump line of 16 bytes of row nRow, the layout shared by the trace and the log:
// "%04X   " row number, "%02X " per byte with two extra spaces after every eighth, then
// (with bCharColumn) the 16-character column and "\r\n". Without the column, positions
// past the end get no filler and the line ends after the last byte.
std::string clibHexDumpLine(const void* lpData, int nLength, int nRow, bool bCharColumn);

#define CLIBVERIFY(expr)                                                                                               \
  do {                                                                                                                 \
    if (!(expr)) clibVerifyFailed("", 0, #expr);                                                                       \
  } while (0)
