/*
 * Turns formatted text, raw bytes or hex dumps into single log lines and writes them to one
 * descriptor. A writing call tests level and descriptor first, makes the line head from the clock,
 * then takes the lock, fills the shared buffer and hands over to WriteLine, which adds the line
 * feed and keeps the wrap count. Open sets the descriptor that turns all this on. The free
 * functions at the end pass their arguments to the process-wide instance.
 */
#include "zediv/CZedivLog.h"

#include "clib/ClibFileWrite.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace qor::zediv {

namespace {

// Indexed by level 0 to 5. Each non-empty name has four characters, which with the twelve of
// "hh:mm:ss.mmm" fill kHeadSize exactly; a longer name would be cut.
constexpr const char* kLevelNames[] = {"", " [E]", " [W]", " [I]", " [T]", " [D]"};
constexpr int kVersion[4] = {1, 1, 0, 10};
constexpr const char* kVersionSuffix = "";

// The per-user folders of the default path, private to the user.
void MakeParentFolders(const std::string& path) {
  // Starting at 1 skips the root slash, and the part after the last slash is not made:
  // "/a/b/x.log" gives "/a" and "/a/b". Results are ignored because the folders usually exist; a
  // real failure shows when the file is opened.
  for (size_t nAt = path.find('/', 1); nAt != std::string::npos; nAt = path.find('/', nAt + 1)) {
    ::mkdir(path.substr(0, nAt).c_str(), 0700);
  }
}

}  // namespace

// Calling an empty std::function throws, so a missing clock is replaced here and m_clock can be
// called unchecked.
CZedivLog::CZedivLog(Clock clock) : m_clock(clock ? std::move(clock) : Clock(&CZedivLog::SystemLocalTime)) {}

CZedivLog::~CZedivLog() {
  if (m_nFd >= 0) ::close(m_nFd);
}

CZedivLog& CZedivLog::Instance() {
  static CZedivLog log;
  return log;
}

CZedivLog::LocalTime CZedivLog::SystemLocalTime() {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  tm parts{};
  const time_t t = tv.tv_sec;
  ::localtime_r(&t, &parts);
  LocalTime now;
  now.nYear = parts.tm_year + 1900;
  now.nMonth = parts.tm_mon + 1;
  now.nDay = parts.tm_mday;
  now.nHour = parts.tm_hour;
  now.nMinute = parts.tm_min;
  now.nSecond = parts.tm_sec;
  now.nMilli = static_cast<int>(tv.tv_usec / 1000);
  return now;
}

std::string CZedivLog::DefaultPath() {
  const char* pszState = std::getenv("XDG_STATE_HOME");
  std::string dir;
  if (pszState != nullptr && pszState[0] == '/') {
    dir = pszState;
  } else {
    const char* pszHome = std::getenv("HOME");
    dir = std::string(pszHome != nullptr ? pszHome : "") + "/.local/state";
  }
  return dir + "/etrade/zediv.log";
}

std::string CZedivLog::ExpandDate(const std::string& path, const LocalTime& now) {
  const std::string kToken = "@DATE";
  std::string out = path;
  const size_t nAt = out.find(kToken);
  if (nAt == std::string::npos) return out;
  // 2024, 3 and 7 give 20240000 + 300 + 7 = 20240307, so month and day keep their leading zeros.
  // Only the first token in the path is replaced.
  const long nDate = static_cast<long>(now.nYear) * 10000 + now.nMonth * 100 + now.nDay;
  return out.replace(nAt, kToken.size(), std::to_string(nDate));
}

void CZedivLog::Open(LPCSTR lpszPath, int nLevel, BOOL bFlush, UINT64 nWrapSize) {
  const bool bDefault = lpszPath == nullptr || lpszPath[0] == '\0';
  const std::string path = ExpandDate(bDefault ? DefaultPath() : lpszPath, m_clock());
  if (bDefault) MakeParentFolders(path);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Set before the test for an open file, so a later Open still changes level, flushing and wrap
    // size although it keeps the file.
    m_nLevel = nLevel;
    m_bFlush = bFlush != FALSE;
    m_nWrapSize = nWrapSize;
    if (m_nFd >= 0) return;
    // O_APPEND must stay out: with it each write would go to the end and the rewind in WriteLine
    // would have no effect.
    const int nFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (nFd < 0) return;
    const off_t nEnd = ::lseek(nFd, 0, SEEK_END);
    // Text already in the file counts towards the wrap size.
    m_nWritten = nEnd > 0 ? static_cast<UINT64>(nEnd) : 0;
    m_buffer.assign(kBufferSize, '\0');
    m_strPath = path;
    m_nFd = nFd;
  }
  // Outside the locked block because VPrintf takes m_lock itself, and one thread cannot lock a
  // std::mutex twice.
  Printf(3, "zediv version v%u.%u.%u.%u%s %s,%s", kVersion[0], kVersion[1], kVersion[2], kVersion[3], kVersionSuffix,
         __DATE__, __TIME__);
}

void CZedivLog::SetLevel(int nLevel) { m_nLevel = nLevel; }

bool CZedivLog::IsOpen() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_nFd >= 0;
}

std::string CZedivLog::GetPath() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_strPath;
}

void CZedivLog::MakeHead(int nLevel, char* pHead) const {
  const LocalTime now = m_clock();
  const char* pszName = nLevel >= 0 && nLevel <= 5 ? kLevelNames[nLevel] : "";
  char head[kHeadSize + 1] = {};
  std::snprintf(head, sizeof(head), "%02d:%02d:%02d.%03d%s", now.nHour % 100, now.nMinute % 100, now.nSecond % 100,
                now.nMilli % 1000, pszName);
  // Copies no terminator behind a full head; callers pass a zeroed array of kHeadSize + 1, which
  // supplies it.
  std::memcpy(pHead, head, kHeadSize);
}

bool CZedivLog::WriteLine(const char* pHead, int nText) {
  // Head (a level-0 head is shorter: it ends at its terminator), text and line feed.
  const size_t nHead = strnlen(pHead, kHeadSize);
  std::string line;
  line.reserve(nHead + static_cast<size_t>(nText) + 1);
  line.append(pHead, nHead);
  line.append(m_buffer.data(), static_cast<size_t>(nText));
  line.push_back('\n');
  if (!clibWriteAll(m_nFd, line.data(), line.size())) return false;
  m_nWritten += line.size();
  // Tested after the write, so the rewind never splits a line and the file can run past the wrap
  // size.
  if (m_nWritten >= m_nWrapSize) {
    ::lseek(m_nFd, 0, SEEK_SET);
    m_nWritten = 0;
  }
  if (m_bFlush) ::fdatasync(m_nFd);
  return true;
}

bool CZedivLog::Printf(int nLevel, LPCSTR lpszFormat, ...) {
  if (Skipped(nLevel)) return true;
  va_list args;
  va_start(args, lpszFormat);
  const bool bDone = VPrintf(nLevel, lpszFormat, args);
  va_end(args);
  return bDone;
}

bool CZedivLog::VPrintf(int nLevel, LPCSTR lpszFormat, va_list args) {
  if (Skipped(nLevel) || lpszFormat == nullptr) return true;
  char head[kHeadSize + 1] = {};
  MakeHead(nLevel, head);
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_nFd < 0) return true;
  const int nWanted = std::vsnprintf(m_buffer.data(), kMaxPrintf + 1, lpszFormat, args);
  if (nWanted < 0) return true;
  // vsnprintf returns the length the whole text would need, so a longer one is clipped to what the
  // buffer really holds.
  return WriteLine(head, nWanted > kMaxPrintf ? kMaxPrintf : nWanted);
}

bool CZedivLog::Raw(int nLevel, const void* pData, int nLength) {
  if (Skipped(nLevel) || pData == nullptr || nLength <= 0) return true;
  char head[kHeadSize + 1] = {};
  MakeHead(nLevel, head);
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_nFd < 0) return true;
  const int nText = nLength > kMaxText ? kMaxText : nLength;
  std::memcpy(m_buffer.data(), pData, static_cast<size_t>(nText));
  return WriteLine(head, nText);
}

bool CZedivLog::Hex(int nLevel, const void* pData, int nLength) {
  if (Skipped(nLevel) || pData == nullptr || nLength <= 0) return true;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char head[kHeadSize + 1] = {};
  MakeHead(nLevel, head);
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_nFd < 0) return true;
  const int nBytes = nLength > kMaxHexBytes ? kMaxHexBytes : nLength;
  const auto* p = static_cast<const unsigned char*>(pData);
  for (int i = 0; i < nBytes; ++i) {
    // High half first: 0x4F becomes "4F". kMaxHexBytes is half of kMaxText, so the digits of the
    // longest dump still fit.
    m_buffer[2 * static_cast<size_t>(i)] = kDigits[p[i] >> 4];
    m_buffer[2 * static_cast<size_t>(i) + 1] = kDigits[p[i] & 0x0F];
  }
  return WriteLine(head, nBytes * 2);
}

}  // namespace qor::zediv

bool ZedivLogPrintf(int nLevel, LPCSTR lpszFormat, ...) {
  auto& log = qor::zediv::CZedivLog::Instance();
  if (!log.Wants(nLevel)) return true;
  va_list args;
  va_start(args, lpszFormat);
  const bool bDone = log.VPrintf(nLevel, lpszFormat, args);
  va_end(args);
  return bDone;
}

bool ZedivLogRaw(int nLevel, const void* pData, int nLength) {
  return qor::zediv::CZedivLog::Instance().Raw(nLevel, pData, nLength);
}

bool ZedivLogHex(int nLevel, const void* pData, int nLength) {
  return qor::zediv::CZedivLog::Instance().Hex(nLevel, pData, nLength);
}
