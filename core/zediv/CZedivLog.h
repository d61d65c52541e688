#pragma once
// The engine's own diagnostic log: one file of "hh:mm:ss.mmm [I]text" lines, written by every
// engine class through ZedivLogPrintf / ZedivLogRaw / ZedivLogHex.
//
// Off until the first successful Open; then it stays open for the process's life. The level is
// tested before any formatting, so a skipped line costs one comparison. Lines go through one
// preallocated 1 MiB buffer under a lock; any thread may log. After the wrap size the file is
// written again from its start (it is never shortened).
//
// The file is per user: an empty path means "zediv.log" in the XDG state folder; it is created
// with mode 0600 and never opened through a symbolic link. Writing calls return true when the
// line was written or skipped by rule, false when the file write failed.

#include "clib/ClibTypes.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qor::zediv {

class CZedivLog {
 public:
  // The local wall-clock reading a line head and "@DATE" are made from.
  struct LocalTime {
    int nYear = 0, nMonth = 0, nDay = 0;
    int nHour = 0, nMinute = 0, nSecond = 0, nMilli = 0;
  };
  using Clock = std::function<LocalTime()>;

  static constexpr int kBufferSize = 1048576;
  static constexpr int kMaxText = 1048558;
  static constexpr int kMaxPrintf = 1048557;
  static constexpr int kMaxHexBytes = 524279;
  static constexpr int kHeadSize = 16;
  static constexpr UINT64 kDefaultWrap = 1073741824ULL;

  explicit CZedivLog(Clock clock = {});
  ~CZedivLog();
  CZedivLog(const CZedivLog&) = delete;
  CZedivLog& operator=(const CZedivLog&) = delete;

  // The process-wide log of the engine.
  static CZedivLog& Instance();

  // Sets level, flush flag and wrap size; opens the file when none is open yet ("@DATE" in the
  // path becomes the local date as YYYYMMDD). A second open keeps the first path.
  void Open(LPCSTR lpszPath, int nLevel, BOOL bFlush, UINT64 nWrapSize);
  void SetLevel(int nLevel);
  int GetLevel() const { return m_nLevel; }
  // False when a line of that level would be skipped (one comparison, no lock).
  bool Wants(int nLevel) const { return !Skipped(nLevel); }
  bool IsOpen() const;
  std::string GetPath() const;

  bool Printf(int nLevel, LPCSTR lpszFormat, ...) __attribute__((format(printf, 3, 4)));
  bool VPrintf(int nLevel, LPCSTR lpszFormat, va_list args) __attribute__((format(printf, 3, 0)));
  bool Raw(int nLevel, const void* pData, int nLength);
  bool Hex(int nLevel, const void* pData, int nLength);

  // The file an empty path names: $XDG_STATE_HOME (else ~/.local/state) + "/etrade/zediv.log".
  static std::string DefaultPath();
  // "@DATE" replaced by the date number of that time.
  static std::string ExpandDate(const std::string& path, const LocalTime& now);
  static LocalTime SystemLocalTime();

 private:
  bool Skipped(int nLevel) const { return nLevel > m_nLevel || m_nFd < 0; }
  void MakeHead(int nLevel, char* pHead) const;
  // Under the lock: writes head + m_buffer[0, nText) + line feed.
  bool WriteLine(const char* pHead, int nText);

  Clock m_clock;
  mutable std::mutex m_lock;
  std::atomic<int> m_nFd{-1};
  std::string m_strPath;
  std::vector<char> m_buffer;
  std::atomic<int> m_nLevel{3};
  bool m_bFlush = false;
  UINT64 m_nWrapSize = kDefaultWrap;
  UINT64 m_nWritten = 0;
};

}  // namespace qor::zediv

bool ZedivLogPrintf(int nLevel, LPCSTR lpszFormat, ...) __attribute__((format(printf, 2, 3)));
bool ZedivLogRaw(int nLevel, const void* pData, int nLength);
bool ZedivLogHex(int nLevel, const void* pData, int nLength);
