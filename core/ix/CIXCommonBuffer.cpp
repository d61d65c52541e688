// The buffer of an IX data set: growth, insertion, line ends, the cursor and the parsing of
// a received header. Every search is bounded by the used length: a received text need not
// end with a NUL.
#include "ix/CIXCommon.h"
#include "ix/ixfunc.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Growth allocates this much beyond the bytes asked for, so a run of small appends reallocates
// rarely: a first request for 100 bytes gives a capacity of 66660.
constexpr DWORD kGrowSlack = 66560;
constexpr DWORD kGrowMargin = 1024;

}  // namespace

// LF wins when both option bits are set, and CR LF is the default when neither is. LineEndLength
// must keep agreeing with this choice, because callers add it to the index FindLineEnd returns.
const char* CIXCommon::LineEnd() const {
  if (m_dwPkgOpt & IXPKGOPT_LF) return "\n";
  if (m_dwPkgOpt & IXPKGOPT_CR) return "\r";
  return "\r\n";
}

DWORD CIXCommon::LineEndLength() const { return (m_dwPkgOpt & (IXPKGOPT_LF | IXPKGOPT_CR)) ? 1 : 2; }

// Returns the index of the first byte of the next line end in [dwFrom, dwLimit), or -1. The whole
// line end must lie below dwLimit.
long CIXCommon::FindLineEnd(DWORD dwFrom, DWORD dwLimit) const {
  if (!m_pBuffer || dwFrom >= dwLimit) return -1;
  const char* end = LineEnd();
  const BYTE* p = m_pBuffer + dwFrom;
  const BYTE* const limit = m_pBuffer + dwLimit;
  // memchr scans many bytes at a time, a two-byte memmem one by one: rows are found by their
  // first line-end byte, then the second is checked.
  for (;;) {
    const auto* hit = static_cast<const BYTE*>(std::memchr(p, end[0], static_cast<size_t>(limit - p)));
    if (!hit) return -1;
    if (LineEndLength() == 1) return static_cast<long>(hit - m_pBuffer);
    // A CR in the last byte before the limit has no second byte to check, so reading hit[1] would
    // pass the limit.
    if (hit + 1 == limit) return -1;
    if (hit[1] == static_cast<BYTE>(end[1])) return static_cast<long>(hit - m_pBuffer);
    // A CR without its LF is ordinary data: in "a\rb\r\n" the search passes index 1 and returns 3.
    p = hit + 1;
  }
}

// ---- Buffer ----------------------------------------------------------------------------------

bool CIXCommon::InitBuffer() {
  // A fatal error set by a failed insert or encode blocks reuse here; ClearBuffer is what lifts
  // it.
  if (m_dwFatalError) return IXTraceFailure("CIXCommon::InitBuffer:数据集对象已经存在一个致命错误");
  if (AccessMode() != IXCREATE_WRITE) {
    m_dwLastError = 604;
    return IXTraceFailure("CIXCommon::InitBuffer:数据集禁止写入");
  }
  if (m_pBuffer && m_dwCapacity) m_pBuffer[0] = 0;
  m_dwUsed = 0;
  if (IsRequest() && DataVersion() == 2 && (m_dwPkgOpt & IXPKGOPT_DYNAMIC)) ClearColumns();
  m_bRowOpen = 0;
  m_dwCursor = 0;
  m_dwFatalError = m_dwLastError = 0;
  return true;
}

// dwNeeded counts the whole text with its closing NUL, not just the added bytes. A fixed buffer
// must be strictly larger, so with a capacity of 100 InsertToBuffer accepts at most 98 bytes of
// text. A growable buffer may be replaced here, after which pointers from GetLinePtr or
// GetContentPtr are stale.
bool CIXCommon::EnsureBuffer(DWORD dwNeeded) {
  if (!(m_dwCreateOpt & IXCREATE_GROWABLE)) return dwNeeded < m_dwCapacity;
  if (static_cast<UINT64>(dwNeeded) + kGrowMargin < m_dwCapacity) return true;
  if (m_dwCapacity >= kMaxGrowth) return IXTraceFailure("CIXCommon::EnsureBuffer:数据太大");
  const UINT64 wanted = std::max<UINT64>(UINT64{dwNeeded} + kGrowSlack, UINT64{m_dwUsed} + 1);
  if (wanted > 0xFFFFFFFFu) return IXTraceFailure("CIXCommon::EnsureBuffer:数据太大");
  BYTE* grown = new (std::nothrow) BYTE[wanted];
  if (!grown) return IXTraceFailure("CIXCommon::EnsureBuffer:内存分配失败");
  if (m_dwUsed) std::memcpy(grown, m_pBuffer, m_dwUsed);
  grown[m_dwUsed] = 0;
  // A buffer the object does not own is left to its owner; from here on the object owns the new
  // one and must free it.
  if (m_bOwned) delete[] m_pBuffer;
  m_pBuffer = grown;
  m_bOwned = 1;
  m_dwCapacity = static_cast<DWORD>(wanted);
  return true;
}

// pBytes must not point into m_pBuffer, since growth can free that memory and the shift moves its
// bytes. Both failures set m_dwFatalError as well as returning false.
bool CIXCommon::InsertToBuffer(DWORD dwOffset, const void* pBytes, DWORD dwLength) {
  if (!pBytes) {
    m_dwFatalError = 603;
    return IXTraceFailure("CIXCommon::InsertToBuffer:参数为空");
  }
  if (!EnsureBuffer(m_dwUsed + dwLength + 1)) {
    m_dwFatalError = 1;
    return IXTraceFailure("CIXCommon::InsertToBuffer:缓冲区不足");
  }
  // An offset past the end becomes an append, which also keeps the tail length below from going
  // negative.
  dwOffset = std::min(dwOffset, m_dwUsed);
  std::memmove(m_pBuffer + dwOffset + dwLength, m_pBuffer + dwOffset, m_dwUsed - dwOffset);
  std::memcpy(m_pBuffer + dwOffset, pBytes, dwLength);
  m_dwUsed += dwLength;
  m_pBuffer[m_dwUsed] = 0;
  return true;
}

// Replaces [dwStart, dwEnd) and shifts the tail to fit. With 10 bytes used, replacing [2, 5) by
// one byte moves the 5 tail bytes from 5 to 3 and leaves 8 used.
bool CIXCommon::ReplaceToBuffer(DWORD dwStart, DWORD dwEnd, const void* pBytes, DWORD dwLength) {
  if (!pBytes) {
    m_dwFatalError = 603;
    return IXTraceFailure("CIXCommon::ReplaceToBuffer:参数为空");
  }
  // The end is clamped before the start, so start <= end <= m_dwUsed holds and the removed length
  // cannot wrap.
  dwEnd = std::min(dwEnd, m_dwUsed);
  dwStart = std::min(dwStart, dwEnd);
  const DWORD removed = dwEnd - dwStart;
  if (!EnsureBuffer(m_dwUsed - removed + dwLength + 1)) {
    m_dwFatalError = 1;
    return IXTraceFailure("CIXCommon::ReplaceToBuffer:缓冲区不足");
  }
  // The tail moves first because a longer replacement would overwrite its beginning; the ranges
  // may overlap, hence memmove.
  std::memmove(m_pBuffer + dwStart + dwLength, m_pBuffer + dwEnd, m_dwUsed - dwEnd);
  std::memcpy(m_pBuffer + dwStart, pBytes, dwLength);
  m_dwUsed = m_dwUsed - removed + dwLength;
  m_pBuffer[m_dwUsed] = 0;
  return true;
}

bool CIXCommon::AppendBytes(const void* pBytes, DWORD dwLength) { return InsertToBuffer(m_dwUsed, pBytes, dwLength); }

bool CIXCommon::ClearBuffer() {
  m_dwUsed = 0;
  if (m_pBuffer && m_dwCapacity) m_pBuffer[0] = 0;
  m_dwFatalError = 0;
  return true;
}

// ---- Lines -------------------------------------------------------------------------------------

int CIXCommon::GetHeaderLineCount() const {
  int lines = DataVersion() == 2 ? 2 : 0;
  if (IsAnswer()) ++lines;
  return lines;
}

int CIXCommon::GetFieldTagLineNo() const {
  if (DataVersion() != 2) return -1;
  return IsAnswer() ? 2 : 1;
}

int CIXCommon::GetReturnLineNo() const {
  if (!IsAnswer()) return -1;
  return DataVersion() == 2 ? 1 : 0;
}

int CIXCommon::GetLineOffset(int nLine) const {
  if (!m_pBuffer || nLine < 0) return -1;
  DWORD offset = 0;
  for (int i = 0; i < nLine; ++i) {
    const long end = FindLineEnd(offset, m_dwUsed);
    if (end < 0) return -1;
    offset = static_cast<DWORD>(end) + LineEndLength();
  }
  return static_cast<int>(offset);
}

const BYTE* CIXCommon::GetLinePtr(int nLine) const {
  const int offset = GetLineOffset(nLine);
  return offset < 0 ? nullptr : m_pBuffer + offset;
}

// -1 means the line cannot be reached; a line without a line end gives 0, the same as an empty
// one.
int CIXCommon::GetLineLength(int nLine) const {
  const int offset = GetLineOffset(nLine);
  if (offset < 0) return -1;
  const long end = FindLineEnd(static_cast<DWORD>(offset), m_dwUsed);
  return end < 0 ? 0 : static_cast<int>(end - offset);
}

// The trailer is a separator byte, the attachment, its length in four little-endian bytes, and
// 0x0C. An attachment of 10 bytes therefore ends in 0A 00 00 00 0C and takes 16 bytes. Without
// m_bTrailer the result is 0, whatever the last bytes are.
DWORD CIXCommon::GetTrailerSize() const {
  if (!m_bTrailer || !m_pBuffer || m_dwUsed < 6 || m_pBuffer[m_dwUsed - 1] != 0x0C) return 0;
  const BYTE* p = m_pBuffer + m_dwUsed - 5;
  const DWORD length = DWORD{p[0]} | (DWORD{p[1]} << 8) | (DWORD{p[2]} << 16) | (DWORD{p[3]} << 24);
  // A stored length that points before the buffer start is no trailer.
  if (length == 0 || length > m_dwUsed - 6) return 0;
  return length + 6;
}

// Attachment bytes can look like line ends or bars, so row reading has to stop here rather than at
// m_dwUsed.
DWORD CIXCommon::GetRowsEnd() const { return m_dwUsed - GetTrailerSize(); }

bool CIXCommon::IsRowsEmpty() const {
  const int offset = GetLineOffset(GetHeaderLineCount());
  return offset < 0 || static_cast<DWORD>(offset) >= GetRowsEnd();
}

// A non-null result does not promise rows: it may point at the trailer or the end, so pair it with
// GetContentLength.
const BYTE* CIXCommon::GetContentPtr() const {
  const int offset = GetLineOffset(GetHeaderLineCount());
  if (offset < 0) {
    IXTraceFailure("CIXCommon::GetContentPtr:获取内容指针失败");
    return nullptr;
  }
  return m_pBuffer + offset;
}

DWORD CIXCommon::GetContentLength() const {
  const int offset = GetLineOffset(GetHeaderLineCount());
  if (offset < 0) return 0;
  const DWORD end = GetRowsEnd();
  return static_cast<DWORD>(offset) < end ? end - static_cast<DWORD>(offset) : 0;
}

DWORD CIXCommon::GetLineCount() const {
  if (!m_pBuffer) return 0;
  DWORD count = 0;
  for (long end = FindLineEnd(0, m_dwUsed); end >= 0;
       end = FindLineEnd(static_cast<DWORD>(end) + LineEndLength(), m_dwUsed)) {
    ++count;
  }
  return count;
}

// Only rows closed by a line end count. A version 2 answer with 5 line ends has 2 rows.
DWORD CIXCommon::GetRowNum() const {
  const DWORD lines = GetLineCount();
  const DWORD header = static_cast<DWORD>(GetHeaderLineCount());
  return lines > header ? lines - header : 0;
}

bool CIXCommon::HardSeekTo(int nLine) {
  if (!m_pBuffer) return IXTraceFailure("CIXCommon::HardSeekTo:缓冲区为空");
  if (nLine <= 0) {
    m_dwCursor = 0;
    return true;
  }
  DWORD offset = 0;
  for (int i = 0; i < nLine; ++i) {
    const long end = FindLineEnd(offset, m_dwUsed);
    if (end < 0) {
      // The cursor stays at the start of the unterminated last line, not at its old place.
      m_dwCursor = offset;
      return IXTraceFailure("CIXCommon::HardSeekTo:已经移动到了数据集尾部");
    }
    offset = static_cast<DWORD>(end) + LineEndLength();
  }
  m_dwCursor = offset;
  // With m_bTrailer set, landing at the end of the rows reports false without a trace, which ends
  // a read loop. Without it, the position just past the last line is a valid target.
  return !m_bTrailer || m_dwCursor < GetRowsEnd();
}

bool CIXCommon::HardSeekToNext() {
  if (!m_pBuffer) return IXTraceFailure("CIXCommon::HardSeekToNext:缓冲区为空");
  if (m_dwCursor >= GetRowsEnd()) return false;
  const long end = FindLineEnd(m_dwCursor, m_dwUsed);
  if (end < 0) return IXTraceFailure("CIXCommon::HardSeekTo:已经移动到了数据集尾部");
  m_dwCursor = static_cast<DWORD>(end) + LineEndLength();
  return !m_bTrailer || m_dwCursor < GetRowsEnd();
}

bool CIXCommon::MoveToLine(int nRow) {
  if (nRow <= 0) return HardSeekTo(0);
  return HardSeekTo(GetHeaderLineCount() + nRow - 1);
}

// Works only for rows visited in order from 1: any later number just steps to the next line, so a
// direct call with 5 does not reach row 5.
void CIXCommon::SeekRow(DWORD dwRow) {
  if (dwRow <= 1) {
    MoveToLine(1);
  } else {
    HardSeekToNext();
  }
}

bool CIXCommon::FinishLoad() {
  m_dwCreateOpt = (m_dwCreateOpt & ~0x0Fu) | IXCREATE_READ;
  // Must be set before IsRowsEmpty, which would otherwise take a trailer for rows.
  m_bTrailer = 1;
  m_dwCursor = 0;
  if (!IsRowsEmpty()) HardSeekTo(GetHeaderLineCount());
  return true;
}

// Finds the value at a 0-based position as [start, bar). Each value must be closed by a bar: in
// "1|ab|" position 1 gives 2 and 4, and position 2 is not found. Escapes are not examined, so any
// raw bar ends a value. A negative nLineOffset reads the line at the cursor.
bool CIXCommon::FindFieldByPhyIndex(int nPosition, DWORD* pdwStart, DWORD* pdwEnd, int nLineOffset) const {
  if (!m_pBuffer) return IXTraceFailure("CIXCommon::FindFieldByPhyIndex:缓冲区为空");
  if (nPosition < 0) return false;
  DWORD start = nLineOffset < 0 ? m_dwCursor : static_cast<DWORD>(nLineOffset);
  start = std::min(start, m_dwUsed);
  const long lineEnd = FindLineEnd(start, m_dwUsed);
  const DWORD limit = lineEnd < 0 ? m_dwUsed : static_cast<DWORD>(lineEnd);
  DWORD valueStart = start;
  for (int p = 0;; ++p) {
    const void* bar = valueStart < limit ? std::memchr(m_pBuffer + valueStart, '|', limit - valueStart) : nullptr;
    if (!bar) return false;
    const DWORD barAt = static_cast<DWORD>(static_cast<const BYTE*>(bar) - m_pBuffer);
    if (p == nPosition) {
      if (pdwStart) *pdwStart = valueStart;
      if (pdwEnd) *pdwEnd = barAt;
      return true;
    }
    valueStart = barAt + 1;
  }
}

// ---- Received header -------------------------------------------------------------------------

bool CIXCommon::ParseHeader(bool bTrailerStripped) {
  const DWORD scan = bTrailerStripped ? GetRowsEnd() : m_dwUsed;
  DWORD lineBits = 0;
  // One CR LF anywhere settles the line end; only without it are single LF or CR bytes considered.
  // If none is found the CR LF default stands and the search below fails.
  if (!memmem(m_pBuffer, scan, "\r\n", 2)) {
    if (std::memchr(m_pBuffer, '\n', scan)) lineBits |= IXPKGOPT_LF;
    if (std::memchr(m_pBuffer, '\r', scan)) lineBits |= IXPKGOPT_CR;
  }
  // Has to precede FindLineEnd, which picks its line end from these bits.
  m_dwPkgOpt = (m_dwPkgOpt & ~(IXPKGOPT_LF | IXPKGOPT_CR)) | lineBits;
  const long end = FindLineEnd(0, m_dwUsed);
  if (end <= 0) return IXTraceFailure("CIXCommon::CreateStructAs:版本标记不存在");
  LPCSTR cursor = reinterpret_cast<LPCSTR>(m_pBuffer);
  int remaining = static_cast<int>(end);
  LPCSTR token = nullptr;
  int length = 0;
  while (IXNextToken(cursor, remaining, ',', &token, &length)) {
    // Empty tokens and those too long for text with its NUL are skipped, not treated as errors.
    if (!token || length < 1 || length > 31) continue;
    char text[32];
    std::memcpy(text, token, static_cast<size_t>(length));
    text[length] = '\0';
    char* equals = std::strchr(text, '=');
    if (equals) *equals++ = '\0';
    if (strcasecmp(text, kIXOptionsKey) == 0) {
      if (!equals) return IXTraceFailure("CIXCommon::CreateStructAs:头信息定义(%s)错误", kIXOptionsKey);
      const DWORD dwOptions = static_cast<DWORD>(IXParseDecimal(equals));
      // The received options replace the current ones, except the line-end bits, which keep what
      // the bytes themselves showed.
      m_dwPkgOpt = (dwOptions & ~(IXPKGOPT_LF | IXPKGOPT_CR)) | lineBits;
    } else if (strcasecmp(text, "STRUCT") == 0) {
      if (!equals) return IXTraceFailure("CIXCommon::CreateStructAs:头信息定义(STRUCT)错误");
      if (*equals) {
        std::strncpy(m_szStructName, equals, 31);
        m_szStructName[31] = '\0';
      }
    }
  }
  return true;
}

// Builds the columns from the tag line. ParseHeader must run first, as its options decide the line
// end and whether keys and field infos are read. Each tag is a comma list by fixed place:
// "101,NAME,Label" gives id 101, key NAME and description Label, with the remaining places at
// their defaults.
bool CIXCommon::ParseFieldTagLine() {
  const int offset = GetLineOffset(GetFieldTagLineNo());
  if (offset < 0 || FindLineEnd(static_cast<DWORD>(offset), m_dwUsed) < 0) {
    return IXTraceFailure("CIXCommon::CreateStructAs:字段定义信息错误");
  }
  const bool keys = (m_dwPkgOpt & IXPKGOPT_KEYS) != 0;
  const bool infos = (m_dwPkgOpt & IXPKGOPT_FIELDINFOS) != 0;
  for (int p = 0; p < 1000; ++p) {
    DWORD start = 0;
    DWORD end = 0;
    if (!FindFieldByPhyIndex(p, &start, &end, offset)) break;
    BYTE raw[4096];
    DWORD length = 0;
    if (!IXDecode(m_pBuffer + start, end - start, false, false, false, raw, sizeof raw - 1, &length)) {
      IXTraceFailure("CIXCommon::GetItemRawBinaryValueByPhyIndex:编码失败");
      break;
    }
    raw[length] = 0;
    LPSTR parts[32];
    const int count = IXSplitFields(reinterpret_cast<LPSTR>(raw), ',', false, parts, 32);
    if (count <= 0) return IXTraceFailure("CIXCommon::CreateStructAs:字段定义信息缺失");
    // Checked before either array is written, as both counts index arrays of kMaxFields.
    if (m_wFieldNum >= kMaxFields || m_nFieldInfoCount >= kMaxFields) {
      return IXTraceFailure("CIXCommon::CreateStructAs:字段太多,不支持");
    }
    const WORD id = static_cast<WORD>(IXParseDecimal(parts[0]));
    if (id == 0) return IXTraceFailure("CIXCommon::CreateStructAs:字段定义错误,ID为空");
    const int column = m_wFieldNum++;
    m_aRefs[column] = {0, id, 0};
    // In a received set a column starts at the same position it has on the line.
    m_awColToPos[column] = static_cast<WORD>(column);
    if (keys && count >= 2 && !StoreKey(column, parts[1])) {
      return IXTraceFailure("CIXCommon::CreateStructAs:字段太多,缓冲不足");
    }
    if (infos) {
      if (!GrowFieldInfos()) return IXTraceFailure("CIXCommon::CreateStructAs:添加字段信息错误");
      IXFieldInfo info = {};
      info.m_wFieldID = id;
      // The description is part 2 even when keys are not in use, so the key's place stays
      // reserved.
      IXSetFieldDesc(info, count > 2 ? parts[2] : "");
      info.m_cType = static_cast<BYTE>(count > 3 ? IXParseDecimal(parts[3]) : QOR_DT_STRING);
      info.m_cAlign = static_cast<BYTE>(count > 4 ? IXParseDecimal(parts[4]) : QOR_DISP_RIGHT);
      info.m_wWidth = static_cast<WORD>(count > 5 ? IXParseDecimal(parts[5]) : 0);
      info.m_cHidden = static_cast<BYTE>(count > 6 ? IXParseDecimal(parts[6]) : 0);
      info.m_cCache = static_cast<BYTE>(count > 7 ? IXParseDecimal(parts[7]) : 0);
      m_aFieldInfos[m_nFieldInfoCount++] = info;
    }
  }
  return true;
}
