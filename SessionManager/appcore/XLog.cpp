/*
 * Writes leveled records to a plain or a ring file. Init builds the path and opens the file; for
 * each record MakeHeader builds the header without the lock, and Print hands the message to Write,
 * which locks, formats, converts to UTF-8 and calls WriteRecord. The file handle and ring position
 * are used under that one lock, while the level and the date flag are atomics. When writing a
 * message falls short the file is reopened, and a file that is not open is tried again at the next
 * record.
 */
#include "appcore/XLog.h"

#include "clib/CAutoLock.h"
#include "clib/ClibCodePage.h"
#include "clib/ClibDateTime.h"
#include "clib/ClibPath.h"

#include "foundation/TextCodec.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

XLog g_ModuleLog;
XLog g_DataCacheLog;

namespace {

constexpr LPCSTR kLevelNames[] = {"ERR ", "WARN", "NOTICE", "INFO", "DEBUG"};
// The most a ring file can hold past its size: one whole record written just below it.
constexpr DWORD kLongestRecord = XLog::kHeaderSize - 1 + XLog::kMessageSize - 1 + 1;

// The core's own texts and many a peer's are GBK, while the file is UTF-8 like every text
// file written here: a record that is not UTF-8 already is taken as GBK and converted, cut
// on a character boundary to the most a record may hold.
std::string Utf8Record(LPCSTR lpszMessage) {
  const std::string_view message(lpszMessage);
  if (platform::TextCodec::isValidUtf8(message)) return std::string(message);
  // Reserves three output bytes for each input byte, plus one, so that the conversion has room;
  // the cut to the record's limit follows afterwards.
  std::string text(message.size() * 3 + 1, '\0');
  const int nText =
      clibGbkToUtf8(message.data(), static_cast<int>(message.size()), text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(nText > 0 ? nText : 0));
  text.resize(platform::TextCodec::utf8BoundaryPrefix(text, XLog::kMessageSize - 1));
  return text;
}

}  // namespace

// Init, Open and Write call other locking methods while they hold the lock, so it has to admit its
// owning thread again.
XLog::XLog() : m_pfnNow(&clibGetCurrentTimeMs) { clibInitCriticalSection(TRUE, &m_csLock); }

XLog::XLog(int nLevel, LPCSTR lpszFolder, LPCSTR lpszFileName, bool bDateInName) : XLog() {
  Init(nLevel, lpszFolder, lpszFileName, bDateInName, 0);
}

XLog::~XLog() {
  Close();
  DeleteCriticalSection(&m_csLock);
}

void XLog::Init(int nLevel, LPCSTR lpszFolder, LPCSTR lpszFileName, bool bDateInName, DWORD dwMaxSize) {
  CAutoLock lock(&m_csLock);
  m_bDateInName.store(bDateInName, std::memory_order_relaxed);
  m_dwMaxSize = dwMaxSize;
  SetLevel(nLevel);
  char szFolder[256] = {};
  clibSafeFormat(szFolder, sizeof szFolder, "%s", lpszFolder ? lpszFolder : "");
  const size_t nFolder = strlen(szFolder);
  // Drops one trailing separator, because the path format below puts its own '/' after the folder.
  if (nFolder > 0 && (szFolder[nFolder - 1] == '/' || szFolder[nFolder - 1] == '\\')) szFolder[nFolder - 1] = 0;
  char szDate[32] = {};
  if (bDateInName) clibDateToText(clibTimeToDate(static_cast<time_t>(m_pfnNow() / 1000)), szDate, sizeof szDate);
  clibSafeFormat(m_szPath, sizeof m_szPath, "%s/%s%s", szFolder, szDate, lpszFileName ? lpszFileName : "");
  // Close must come first: Open does nothing while a file is open, so records would go on to the
  // old path.
  Close();
  Open(false);
}

void XLog::Close() {
  CAutoLock lock(&m_csLock);
  if (m_pFile) fclose(m_pFile);
  m_pFile = nullptr;
}

void XLog::Open(bool bReopen) {
  CAutoLock lock(&m_csLock);
  if (bReopen) Close();
  if (m_pFile || m_szPath[0] == 0) return;
  if (m_dwMaxSize == 0) {
    m_pFile = fopen(m_szPath, "ab");
    return;
  }
  // A ring needs "rb+" because append mode would send every write to the end whatever fseek asked
  // for. That mode cannot create a file, so a missing one is made with "ab", which never
  // truncates, and then opened again.
  m_pFile = fopen(m_szPath, "rb+");
  if (!m_pFile) {
    if (FILE* pCreate = fopen(m_szPath, "ab")) fclose(pCreate);
    m_pFile = fopen(m_szPath, "rb+");
    if (!m_pFile) return;
  }
  ReadRingPosition();
}

// Takes up the position left in the file's header. A short read, as on a newly made file, or
// missing '#' marks leave m_dwPosition as it was.
void XLog::ReadRingPosition() {
  char header[kRingHeaderSize] = {};
  if (fseek(m_pFile, 0, SEEK_SET) != 0) return;
  if (fread(header, 1, sizeof header, m_pFile) != sizeof header) return;
  if (header[0] != '#' || header[1] != '#' || header[30] != '#' || header[31] != '#') return;
  // The 28 digits have no terminator in the file; the 29th byte supplies the zero that strtoull
  // needs.
  char digits[29] = {};
  memcpy(digits, header + 2, 28);
  char* pEnd = nullptr;
  const unsigned long long nValue = strtoull(digits, &pEnd, 10);
  // A position no run can have written would make the next record land far beyond the
  // ring; such a header counts as damaged and the ring starts over.
  const bool bPlausible = pEnd != digits && nValue <= static_cast<unsigned long long>(m_dwMaxSize) + kLongestRecord;
  // The longest record is 127 + 3071 + 1 = 3199 bytes, so with a maximum size of 4096 a position
  // up to 7295 is accepted and 7296 becomes 0.
  m_dwPosition = bPlausible ? static_cast<DWORD>(nValue) : 0;
}

LPSTR XLog::MakeHeader(int nLevel, int nCode, int nLine, LPCSTR lpszSourcePath, LPSTR lpszBuffer, WORD nSize) {
  static char szEmpty[1] = {0};
  // The range test also guards the index into kLevelNames. The returned empty text is one shared
  // static buffer, so callers must not write to it.
  if (nLevel < XLOG_ERR || nLevel > XLOG_DEBUG || !lpszBuffer) return szEmpty;
  const INT64 nNowMs = m_pfnNow();
  char szDate[32] = {};
  // With the date already in the file name the header leaves it out and begins "[/time]".
  if (!m_bDateInName.load(std::memory_order_relaxed))
    clibDateToText(clibTimeToDate(static_cast<time_t>(nNowMs / 1000)), szDate, sizeof szDate);
  char szTime[32] = {};
  clibTimeMsToTimeText(nNowMs, szTime, sizeof szTime);
  char szTitle[64] = {};
  clibGetFileTitle(lpszSourcePath ? lpszSourcePath : "", szTitle, sizeof szTitle);
  const DWORD dwThread = static_cast<DWORD>(GetCurrentThreadId() & 0xFFFFFFFFu);
  clibSafeFormat(lpszBuffer, nSize, "[%s/%s][%08X][%4s][%3d][%s:%4d]:", szDate, szTime, dwThread, kLevelNames[nLevel],
                 nCode, szTitle, nLine);
  return lpszBuffer;
}

void XLog::Print(int nLevel, LPCSTR lpszHeader, LPCSTR lpszFormat, ...) {
  if (nLevel > GetLevel()) return;
  va_list args;
  va_start(args, lpszFormat);
  Write(nLevel, lpszHeader, lpszFormat, args);
  va_end(args);
}

void XLog::Write(int nLevel, LPCSTR lpszHeader, LPCSTR lpszFormat, va_list args) {
  CAutoLock lock(&m_csLock);
  // Tested again under the lock, since Write can be called directly and the level may have changed
  // since Print looked.
  if (nLevel > GetLevel()) return;
  char szMessage[kMessageSize] = {};
  if (lpszFormat) clibSafeFormatV(szMessage, sizeof szMessage, lpszFormat, args);
  if (!m_pFile) Open(false);
  if (!m_pFile) return;
  WriteRecord(lpszHeader ? lpszHeader : "", Utf8Record(szMessage).c_str());
}

// Only the message's byte count decides the result; the header and line feed are not checked. The
// caller reopens the file on false, and the record is not written again.
bool XLog::WritePieces(LPCSTR lpszHeader, LPCSTR lpszMessage, size_t nMessage) {
  fwrite(lpszHeader, 1, strlen(lpszHeader), m_pFile);
  const size_t nWritten = fwrite(lpszMessage, 1, nMessage, m_pFile);
  fwrite("\n", 1, 1, m_pFile);
  fflush(m_pFile);
  return nWritten == nMessage;
}

void XLog::WriteRecord(LPCSTR lpszHeader, LPCSTR lpszMessage) {
  const size_t nMessage = strlen(lpszMessage);
  if (m_dwMaxSize == 0) {
    if (!WritePieces(lpszHeader, lpszMessage, nMessage)) Open(true);
    return;
  }
  // The record goes to the old position while the header already names the next one. From 0, a
  // 60-byte header and a 20-byte message give 0 + 60 + 20 + 1 = 81; the record starts at file
  // offset 32 and the next at 113.
  const DWORD dwStart = m_dwPosition;
  m_dwPosition = dwStart + static_cast<DWORD>(strlen(lpszHeader) + nMessage + 1);
  char szRing[64] = {};
  clibSafeFormat(szRing, sizeof szRing, "##%028u##", m_dwPosition);
  fseek(m_pFile, 0, SEEK_SET);
  fwrite(szRing, 1, kRingHeaderSize, m_pFile);
  fseek(m_pFile, static_cast<long>(kRingHeaderSize) + static_cast<long>(dwStart), SEEK_SET);
  if (!WritePieces(lpszHeader, lpszMessage, nMessage)) Open(true);
  // Wrapping happens after the write, so a record is never split, and the last one may run past
  // the maximum size. Older bytes stay in the file until later records cover them.
  if (m_dwPosition >= m_dwMaxSize) m_dwPosition = 0;
}

DWORD XLog::GetPosition() {
  CAutoLock lock(&m_csLock);
  return m_dwPosition;
}

bool XLog::IsOpen() {
  CAutoLock lock(&m_csLock);
  return m_pFile != nullptr;
}

void InitModuleLog(int nLevel, LPCSTR lpszFolder, LPCSTR lpszFileName, bool bDateInName, DWORD dwMaxSize) {
  g_ModuleLog.Init(nLevel, lpszFolder, lpszFileName, bDateInName, dwMaxSize);
}

void SetModuleLogLevel(int nLevel) { g_ModuleLog.SetLevel(nLevel); }
