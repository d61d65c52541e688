#include "clib/ClibFileLog.h"

#include "clib/CGlobalDirInitilizer.h"
#include "clib/ClibFileWrite.h"
#include "clib/ClibVerify.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kLogName[] = "DuriZUZE.log";
constexpr size_t kMessageSize = 4096;
constexpr size_t kTitleSize = 1024;

char g_szLogPath[MAX_PATH];

std::string LogPath() {
  std::string path = g_szLogPath[0] ? std::string(g_szLogPath) : std::string(clibGetTempDir()) + kLogName;
  if (path.size() > MAX_PATH - 1) path.resize(MAX_PATH - 1);
  return path;
}

void AppendToLog(const char* text, size_t length) {
  // The default folder is made on the first message, never merely by asking for the path.
  if (!g_szLogPath[0]) clibCreatePrivateDirTree(clibGetTempDir(), 0700);
  std::string path = LogPath();
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;  // the message is lost; a log cannot report its own failure
  clibWriteAll(fd, text, length);
  close(fd);
}

std::string FormatTitle(LPCSTR lpszFormat, va_list args, int nLength) __attribute__((format(printf, 1, 0)));

std::string FormatTitle(LPCSTR lpszFormat, va_list args, int nLength) {
  char title[kTitleSize] = {};
  if (lpszFormat) std::vsnprintf(title, sizeof(title), lpszFormat, args);
  char size[32];
  std::snprintf(size, sizeof(size), ",SIZE=%d\r\n", nLength);
  return std::string(title) + size;
}

}  // namespace

void clibLogToFile(LPCSTR lpszFormat, ...) {
  va_list args;
  va_start(args, lpszFormat);
  if (!lpszFormat) {
    LPCSTR text = va_arg(args, LPCSTR);
    va_end(args);
    if (text) AppendToLog(text, std::strlen(text));
    return;
  }
  if (std::strlen(lpszFormat) >= 6 && strncasecmp(lpszFormat, "open:", 5) == 0) {
    va_end(args);
    std::snprintf(g_szLogPath, sizeof(g_szLogPath), "%s", lpszFormat + 5);
    return;
  }
  char message[kMessageSize] = {};
  // The format cannot be checked at the callers: a null one or an "open:" command takes
  // the place of a format (handled above), so the function carries no format attribute.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::vsnprintf(message, sizeof(message), lpszFormat, args);
#pragma GCC diagnostic pop
  va_end(args);
  if (n < 0) return;
  AppendToLog(message, std::strlen(message));
}

void clibLogHexDump(const void* lpData, int nLength, LPCSTR lpszTitleFormat, ...) {
  va_list args;
  va_start(args, lpszTitleFormat);
  std::string title = FormatTitle(lpszTitleFormat, args, nLength);
  va_end(args);
  clibLogToFile("%s", title.c_str());
  if (nLength <= 0 || !lpData) return;
  for (int r = 0; r < (nLength + 15) / 16; ++r) clibLogToFile("%s", clibHexDumpLine(lpData, nLength, r, true).c_str());
}

void clibLogHexDumpStr(const void* lpData, int nLength, LPCSTR lpszTitleFormat, ...) {
  va_list args;
  va_start(args, lpszTitleFormat);
  std::string text = FormatTitle(lpszTitleFormat, args, nLength);
  va_end(args);
  if (nLength > 0 && lpData)
    for (int r = 0; r < (nLength + 15) / 16; ++r) text += clibHexDumpLine(lpData, nLength, r, true);
  clibLogToFile(nullptr, text.c_str());
}

void clibGetLogFilePath(LPSTR lpszOut, int nSize) {
  if (!lpszOut || nSize <= 0) return;
  std::snprintf(lpszOut, static_cast<size_t>(nSize), "%s", LogPath().c_str());
}

void clibResetLogFilePath() { g_szLogPath[0] = '\0'; }
