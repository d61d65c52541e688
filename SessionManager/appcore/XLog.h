#pragma once
// The leveled text log of the portable core. A record is one line: the header
// "[date/time][thread][level][code][source:line]:", the message (cut to 3071 bytes) and a
// line feed, flushed at once. The file is either a plain file that grows by appending, or
// a ring of about maxSize bytes behind a 32-byte header ("##", the next write position as
// 28 decimal digits, "##") that lets a later run go on where the last one stopped.
//
// Any thread may log: each logger writes a record whole under its own lock, so records of
// different threads never interleave. The level is read without the lock, so dropped
// records cost no formatting. Nothing is reported to callers: a file that cannot be opened
// drops the record and the next record tries again.

#include "clib/ClibCompat.h"
#include "clib/ClibSafeFormat.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

enum : int { XLOG_ERR = 0, XLOG_WARN = 1, XLOG_NOTICE = 2, XLOG_INFO = 3, XLOG_DEBUG = 4 };

class XLog {
 public:
  static constexpr int kHeaderSize = 128;
  static constexpr int kMessageSize = 3072;
  static constexpr int kRingHeaderSize = 32;
  // Milliseconds since 1970; tests replace the wall clock with their own.
  using TimeSourceMs = INT64 (*)();

  XLog();
  XLog(int nLevel, LPCSTR lpszFolder, LPCSTR lpszFileName, bool bDateInName);
  virtual ~XLog();
  XLog(const XLog&) = delete;
  XLog& operator=(const XLog&) = delete;

  // Sets the logger up and opens its file: "<folder>/<date><name>", the date ("%04d-%02d-%02d",
  // from the day of this call) only with bDateInName. A maxSize of 0 appends, any other
  // makes the file a ring.
  void Init(int nLevel, LPCSTR lpszFolder, LPCSTR lpszFileName, bool bDateInName, DWORD dwMaxSize);
  void Open(bool bReopen);
  // The header of a record into the buffer (cut to nSize - 1); a level outside 0-4 gives
  // the empty text and leaves the buffer alone.
  LPSTR MakeHeader(int nLevel, int nCode, int nLine, LPCSTR lpszSourcePath, LPSTR lpszBuffer, WORD nSize);
  void Print(int nLevel, LPCSTR lpszHeader, LPCSTR lpszFormat, ...) CLIB_PRINTF(4, 5);
  void Write(int nLevel, LPCSTR lpszHeader, LPCSTR lpszFormat, va_list args) CLIB_PRINTF(4, 0);

  int GetLevel() const { return m_nLevel.load(std::memory_order_relaxed); }
  void SetLevel(int nLevel) { m_nLevel.store(nLevel, std::memory_order_relaxed); }
  LPCSTR GetPath() const { return m_szPath; }
  DWORD GetPosition();
  bool IsOpen();
  void SetTimeSource(TimeSourceMs pfnNow) { m_pfnNow = pfnNow; }

 private:
  void Close();
  void ReadRingPosition();
  void WriteRecord(LPCSTR lpszHeader, LPCSTR lpszMessage);
  bool WritePieces(LPCSTR lpszHeader, LPCSTR lpszMessage, size_t nMessage);

  std::atomic<int> m_nLevel{0};
  FILE* m_pFile = nullptr;
  char m_szPath[256] = {};
  // Read by every header, which takes no lock; the log can be set up again (Init) while
  // other threads write to it.
  std::atomic<bool> m_bDateInName{false};
  DWORD m_dwMaxSize = 0;
  DWORD m_dwPosition = 0;
  CRITICAL_SECTION m_csLock;
  TimeSourceMs m_pfnNow;
};

// The module log ("DataModule.log") and the request cache's log ("DataCache.log").
extern XLog g_ModuleLog;
extern XLog g_DataCacheLog;

void InitModuleLog(int nLevel, LPCSTR lpszFolder, LPCSTR lpszFileName, bool bDateInName, DWORD dwMaxSize);
void SetModuleLogLevel(int nLevel);

// One record at a logging site: the level test first, so that nothing is formatted for a
// dropped record.
#define XLOG_AT(log, level, code, ...)                                                                                 \
  do {                                                                                                                 \
    XLog& xlogTarget_ = (log);                                                                                         \
    if (xlogTarget_.GetLevel() >= (level)) {                                                                           \
      char szXLogHeader_[XLog::kHeaderSize] = {};                                                                      \
      xlogTarget_.MakeHeader((level), (code), __LINE__, __FILE__, szXLogHeader_, XLog::kHeaderSize);                   \
      xlogTarget_.Print((level), szXLogHeader_, __VA_ARGS__);                                                          \
    }                                                                                                                  \
  } while (0)

#define MLOG_ERR(code, ...) XLOG_AT(g_ModuleLog, XLOG_ERR, code, __VA_ARGS__)
#define MLOG_WARN(code, ...) XLOG_AT(g_ModuleLog, XLOG_WARN, code, __VA_ARGS__)
#define MLOG_NOTICE(code, ...) XLOG_AT(g_ModuleLog, XLOG_NOTICE, code, __VA_ARGS__)
#define MLOG_INFO(code, ...) XLOG_AT(g_ModuleLog, XLOG_INFO, code, __VA_ARGS__)
#define MLOG_DEBUG(code, ...) XLOG_AT(g_ModuleLog, XLOG_DEBUG, code, __VA_ARGS__)

// A failed precondition: logged with its text and the operation goes on.
#define MLOG_MUST(cond, text)                                                                                          \
  do {                                                                                                                 \
    if (!(cond)) MLOG_ERR(-1, "%s %s", text, "Must be True");                                                          \
  } while (0)
