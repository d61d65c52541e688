/*
 * Formats trace lines and writes them to a chosen stream, or to standard error when none is set,
 * and appends communication messages to a log file. The check reporters build their text first and
 * pass it through the trace routine, so the one switch silences them too. The switch and the
 * stream are separate atomics that may be changed from another thread while tracing goes on.
 */
#include "clib/IXTrace.h"

#include "clib/CGlobalDirInitilizer.h"
#include "clib/ClibCompat.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <string>

namespace {
constexpr char kCommLogName[] = "DEVIZI.LOG";
std::atomic<BYTE> g_traceEnabled{0};
std::atomic<FILE*> g_traceFile{nullptr};
}  // namespace

void IXSetTraceEnabled(BYTE bEnabled) { g_traceEnabled.store(bEnabled); }

BYTE IXIsTraceEnabled() { return g_traceEnabled.load(); }

// The stream is borrowed and never closed here: it must stay open for as long as it is installed.
// Null brings back the standard error route.
void IXSetTraceFile(FILE* pStream) { g_traceFile.store(pStream); }

void IXTrace(LPCSTR lpszFormat, ...) {
  if (!g_traceEnabled.load()) return;
  // Longer output is cut to 4095 characters plus the terminator.
  char buffer[4096] = {0};
  va_list args;
  va_start(args, lpszFormat);
  std::vsnprintf(buffer, sizeof(buffer), lpszFormat, args);
  va_end(args);
  // Loaded once, so that the null test and the write use the same stream even if another thread
  // replaces it in between.
  FILE* stream = g_traceFile.load();
  if (!stream) {
    // Started by the system's service launcher: there is no terminal to write to.
    if (getppid() == 1) return;
    stream = stderr;
  }
  std::fputs(buffer, stream);
  std::fflush(stream);
}

// Only reports: control returns to the caller, which has to cope with the failed condition itself.
// The expression is passed as an argument and not as the format, so a percent sign in it is
// printed as it is.
void IXVerifyFailed(LPCSTR lpszFile, UINT nLine, LPCSTR lpszExpr) {
  char buffer[1024];
  std::snprintf(buffer, sizeof(buffer), "FILE:%s LINE:%d EXCEPTION: %s", lpszFile ? lpszFile : "",
                static_cast<int>(nLine), lpszExpr ? lpszExpr : "");
  IXTrace("THREAD[%p]VERIFY: \t%s\n", reinterpret_cast<void*>(GetCurrentThreadId()), buffer);
}

void IXAssertFailed(LPCSTR lpszFile, UINT nLine, LPCSTR lpszExpr) {
  char buffer[1024];
  std::snprintf(buffer, sizeof(buffer), "FILE:%s LINE:%d EXCEPTION: %s", lpszFile ? lpszFile : "",
                static_cast<int>(nLine), lpszExpr ? lpszExpr : "");
  IXTrace("THREAD[%p]ASSERT: \t%s\n", reinterpret_cast<void*>(GetCurrentThreadId()), buffer);
}

void IXCommLog(LPCSTR lpszFormat, ...) {
  if (!g_traceEnabled.load()) return;
  // Beside the runtime library's own log, never in whatever folder the program runs in.
  clibCreatePrivateDirTree(clibGetTempDir(), 0700);
  // The name is joined on without a separator, so the folder string has to end with one.
  const std::string path = std::string(clibGetTempDir()) + kCommLogName;
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  FILE* file = fdopen(fd, "a");
  // On success the stream owns the descriptor and fclose closes both; only when fdopen fails must
  // it be closed by hand.
  if (!file) {
    close(fd);
    return;
  }
  va_list args;
  va_start(args, lpszFormat);
  std::vfprintf(file, lpszFormat, args);
  va_end(args);
  std::fclose(file);
}

void IXGetVersion(LPSTR lpszBuffer, int nSize) {
  if (!lpszBuffer || nSize <= 0) return;
  // The text is cut to fit and still terminated: a size of 3 yields "3.".
  std::snprintf(lpszBuffer, static_cast<size_t>(nSize), "%s", "3.00");
}
