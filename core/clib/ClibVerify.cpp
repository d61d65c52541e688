#include "clib/ClibVerify.h"

#include "clib/ClibCompat.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<BYTE> g_debugBreak{0};

constexpr int kTraceSize = 1024;

bool IsPrintable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

void Report(LPCSTR lpszFile, UINT nLine, LPCSTR lpszText, LPCSTR lpszLabel, bool bHexThread) {
  char buffer[kTraceSize];
  std::snprintf(buffer, sizeof(buffer), "FILE:%s LINE:%d EXCEPTION: %s", lpszFile ? lpszFile : "",
                static_cast<int>(nLine), lpszText ? lpszText : "");
  if (bHexThread)
    clibTrace("THREADID[%04X]%s: \t%s\n", static_cast<unsigned>(GetCurrentThreadId() & 0xFFFFFFFFu), lpszLabel, buffer);
  else
    clibTrace("THREADID[%p]%s: \t%s\n", reinterpret_cast<void*>(GetCurrentThreadId()), lpszLabel, buffer);
}

}  // namespace

void clibVerifyFailed(LPCSTR lpszFile, UINT nLine, LPCSTR lpszExpr) {
  Report(lpszFile, nLine, lpszExpr, "CLIBVERIFY", true);
}

void clibAssertFailed(LPCSTR lpszFile, UINT nLine, LPCSTR lpszExpr) {
  Report(lpszFile, nLine, lpszExpr, "ASSERT", false);
}

void clibFixMe(LPCSTR lpszFile, UINT nLine, LPCSTR lpszNote) {
  char buffer[kTraceSize];
  std::snprintf(buffer, sizeof(buffer), "FILE:%s LINE:%d FIX_ME: %s", lpszFile ? lpszFile : "", static_cast<int>(nLine),
                lpszNote ? lpszNote : "");
  clibTrace("FIXME\t%s\n", buffer);
}

void clibTrace(LPCSTR lpszFormat, ...) {
  char buffer[kTraceSize] = {0};
  va_list args;
  va_start(args, lpszFormat);
  std::vsnprintf(buffer, sizeof(buffer), lpszFormat, args);
  va_end(args);
  OutputDebugString(buffer);
}

std::string clibHexDumpLine(const void* lpData, int nLength, int nRow, bool bCharColumn) {
  const auto* data = static_cast<const unsigned char*>(lpData);
  char cell[16];
  std::snprintf(cell, sizeof(cell), "%04X   ", static_cast<unsigned>(nRow));
  std::string line = cell;
  std::string column;
  for (int i = 0; i < 16; ++i) {
    long long p = static_cast<long long>(nRow) * 16 + i;
    if (data && p < nLength) {
      unsigned char b = data[p];
      std::snprintf(cell, sizeof(cell), "%02X ", b);
      line += cell;
      column += IsPrintable(b) ? static_cast<char>(b) : '.';
    } else if (bCharColumn) {
      line += "   ";
      column += ' ';
    } else {
      break;
    }
    if (i % 8 == 7) line += "  ";
  }
  if (bCharColumn) line += column + "\r\n";
  if (line.size() > 255) line.resize(255);
  return line;
}

void clibTraceHexDump(const void* lpData, int nLength, LPCSTR lpszTitleFormat, ...) {
  char title[kTraceSize] = {0};
  va_list args;
  va_start(args, lpszTitleFormat);
  std::vsnprintf(title, sizeof(title), lpszTitleFormat, args);
  va_end(args);
  if (!lpData || nLength <= 0) return;
  int rows = (nLength + 15) / 16;
  for (int r = 0; r < rows; ++r) {
    OutputDebugString(clibHexDumpLine(lpData, nLength, r, false).c_str());
    usleep(10000);  // lets a slow debug console keep up
  }
}

BOOL clibIsValidAddress(const void* lp, UINT, BOOL) { return lp != nullptr ? TRUE : FALSE; }

void SetDebugBreak(BYTE cFlag) {
  if (g_debugBreak.exchange(cFlag) == 0) clibTrace("-----------------SetDebugBreak------------------\r\n");
}

void CatchDebugBreak() {
  if (g_debugBreak.exchange(0) != 0) {
    clibTrace("-----------------CatchDebugBreak------------------\r\n");
    std::exit(0);  // NOLINT(concurrency-mt-unsafe): ending the process is what a set break asks for
  }
}
