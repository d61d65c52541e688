/*
 * Reads zip archives straight from the file, one entry at a time. Open finds the end record and
 * from it the central directory, whose headers are walked through m_cur, the current entry.
 * OpenCurrentFile checks that entry's local header and builds m_pRead, from which ReadCurrentFile
 * copies or inflates data until CloseCurrentFile compares the CRC. Positions taken from the
 * archive count from its own start, so m_nLeading, the number of bytes in front of it, is added at
 * each read. Seeking and reading both go through ReadAt, so no caller relies on the file position
 * left by another.
 */
#include "docs/CUnzipFile.h"

#include "clib/ClibCompat.h"
#include "foundation/Bytes.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <span>

namespace {

constexpr DWORD kEndSignature = 0x06054B50;
constexpr DWORD kCentralSignature = 0x02014B50;
constexpr DWORD kLocalSignature = 0x04034B50;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kInputBufferSize = 16384;
// The search goes back at most this many bytes from the end of the file, the record itself
// included.
constexpr UINT64 kEndSearchSpan = 65535;
// 1024 new bytes for each step back plus the four that overlap the window before.
constexpr size_t kEndSearchWindow = 1028;
// With this bit set, the CRC and sizes follow the entry's data, so the local header need not hold
// them.
constexpr UINT64 kFlagDataDescriptor = 1u << 3;
constexpr int kMethodStored = 0;
constexpr int kMethodDeflated = 8;

// The low half is the time, the high half the date, taken as local time. 0x5A2163C5 gives 12:30:10
// on 1 January 2025: the seconds field 5 counts in twos, month 1 becomes tm_mon 0, and year 45
// after 1980 becomes tm_year 125. An all-zero value is no valid date, but mktime normalises it to
// 30 November 1979.
INT64 DosTimeToTime(DWORD dwDos) {
  std::tm t{};
  t.tm_sec = static_cast<int>(2 * (dwDos & 0x1F));
  t.tm_min = static_cast<int>((dwDos >> 5) & 0x3F);
  t.tm_hour = static_cast<int>((dwDos >> 11) & 0x1F);
  t.tm_mday = static_cast<int>((dwDos >> 16) & 0x1F);
  t.tm_mon = static_cast<int>((dwDos >> 21) & 0x0F) - 1;
  t.tm_year = static_cast<int>(80 + ((dwDos >> 25) & 0x7F));
  // Lets mktime work out whether daylight saving applied on that date.
  t.tm_isdst = -1;
  return static_cast<INT64>(std::mktime(&t));
}

}  // namespace

// ---- The archive file -------------------------------------------------------------------

CUnzipFile::CStdInFile::~CStdInFile() { Close(); }

bool CUnzipFile::CStdInFile::Open(LPCSTR lpszPath) {
  Close();
  if (!lpszPath) return false;
  // The kept path is cut to the size of m_szPath, while fopen gets the full one.
  std::snprintf(m_szPath, sizeof(m_szPath), "%s", lpszPath);
  m_fp = std::fopen(lpszPath, "rb");
  return m_fp != nullptr;
}

// Fewer bytes than asked for is a normal result at the end of the file; -1 means a read error or
// no open file. ReadAt is the one that insists on the full count.
INT64 CUnzipFile::CStdInFile::Read(void* pBuffer, size_t nBytes) {
  if (!m_fp) return -1;
  size_t n = std::fread(pBuffer, 1, nBytes, m_fp);
  if (n < nBytes && std::ferror(m_fp)) return -1;
  return static_cast<INT64>(n);
}

bool CUnzipFile::CStdInFile::Seek(INT64 nPos) { return m_fp && nPos >= 0 && fseeko(m_fp, nPos, SEEK_SET) == 0; }

INT64 CUnzipFile::CStdInFile::Length() { return m_fp ? clibFileLength(fileno(m_fp)) : -1; }

bool CUnzipFile::CStdInFile::Write(const void* pData, size_t nBytes) {
  return m_fp && std::fwrite(pData, 1, nBytes, m_fp) == nBytes;
}

void CUnzipFile::CStdInFile::Close() {
  if (m_fp) std::fclose(m_fp);
  m_fp = nullptr;
}

// ---- The read state of an open entry ----------------------------------------------------

struct CUnzipFile::ReadState {
  // Compressed input. stream.next_in points into this buffer between reads, so it must not be
  // resized or refilled while avail_in is above zero. The state copies what it needs from the
  // entry's headers, so moving m_cur to another entry does not disturb a read in progress.
  std::vector<BYTE> buffer = std::vector<BYTE>(kInputBufferSize);
  z_stream stream{};
  // Set once inflateInit2 has succeeded; stored entries leave it false and so skip inflateEnd.
  bool bStreamInit = false;
  bool bStreamEnded = false;
  UINT64 nNextCompressedPos = 0;  // without the leading bytes
  UINT64 nExtraPos = 0;
  UINT64 nExtraSize = 0;
  UINT64 nExtraRead = 0;
  DWORD dwCrc = 0;
  DWORD dwExpectedCrc = 0;
  // Compressed bytes not yet fetched from the file; those waiting in the buffer are already taken
  // off.
  UINT64 nCompressedLeft = 0;
  UINT64 nUncompressedLeft = 0;
  UINT64 nUncompressedTotal = 0;
  int nMethod = 0;
  UINT64 nLeading = 0;
};

// zlib's allocator, with the CUnzipFile as opaque pointer, so the object must stay at its address
// while a stream is open. The product is formed in size_t to keep it from wrapping at 32 bits. A
// null result makes zlib report a memory error.
void* CUnzipFile::ZAlloc(void* pOpaque, unsigned int nItems, unsigned int nSize) {
  auto* self = static_cast<CUnzipFile*>(pOpaque);
  void* p = clibMalloc(static_cast<size_t>(nItems) * nSize, "", 0);
  if (p && self->m_bTrackAllocs) self->m_lstZBlocks.AddTail(p);
  return p;
}

void CUnzipFile::ZFree(void* pOpaque, void* pBlock) {
  auto* self = static_cast<CUnzipFile*>(pOpaque);
  // The block leaves the list before it is freed, otherwise the destructor would free it a second
  // time. Blocks allocated without tracking are simply not found.
  if (POSITION pos = self->m_lstZBlocks.Find(pBlock)) self->m_lstZBlocks.RemoveAt(pos);
  clibFree(pBlock, "", 0);
}

// ---- Opening and closing ----------------------------------------------------------------

CUnzipFile::CUnzipFile() : m_pFile(std::make_unique<CStdInFile>()) {}

// Takes ownership of the file object, which must not be null: the other methods use it unchecked.
CUnzipFile::CUnzipFile(std::unique_ptr<CStdInFile> pFile) : m_pFile(std::move(pFile)) {}

CUnzipFile::CUnzipFile(LPCSTR lpszPath) : CUnzipFile() { Open(lpszPath); }

CUnzipFile::~CUnzipFile() {
  CUnzipFile::Close();
  // The list may be emptied only after the stream has ended, because inflateEnd still uses its
  // blocks and returns them through ZFree.
  m_pRead.reset();
  while (!m_lstZBlocks.IsEmpty()) clibFree(m_lstZBlocks.RemoveHead(), "", 0);
}

bool CUnzipFile::ReadAt(UINT64 nPos, void* pBuffer, size_t nBytes) {
  // A larger position would turn negative in the cast to INT64.
  if (nPos > static_cast<UINT64>(INT64_MAX)) return false;
  return m_pFile->Seek(static_cast<INT64>(nPos)) && m_pFile->Read(pBuffer, nBytes) == static_cast<INT64>(nBytes);
}

// Gives the position of the end record's signature, counted from the start of the file. In a file
// of 5000 bytes the first window covers 3972 to 5000, the next 2948 to 3976, and so on down to
// nLowest.
bool CUnzipFile::FindEndRecord(UINT64& nPos) {
  INT64 nLength = m_pFile->Length();
  // Also catches the -1 that Length returns when no file is open.
  if (nLength < static_cast<INT64>(kEndRecordSize)) return false;
  auto nSize = static_cast<UINT64>(nLength);
  UINT64 nLowest = nSize - std::min(nSize, kEndSearchSpan);
  UINT64 nEnd = nSize;
  BYTE window[kEndSearchWindow];
  // Windows overlap by four bytes so that no signature is split between two; within a
  // window the scan runs backwards, so the record nearest the end wins.
  for (;;) {
    UINT64 nStart = nEnd - nLowest > kEndSearchWindow ? nEnd - kEndSearchWindow : nLowest;
    auto n = static_cast<size_t>(nEnd - nStart);
    if (!ReadAt(nStart, window, n)) return false;
    const platform::ByteReader found(std::span<const uint8_t>(window, n));
    // The condition lowers i before the body runs, so a window of 1028 bytes is tested from offset
    // 1024 down to 0.
    for (size_t i = n >= 4 ? n - 4 + 1 : 0; i-- > 0;) {
      if (found.at<uint32_t>(i) == kEndSignature) {
        nPos = nStart + i;
        return true;
      }
    }
    // The lowest window has been scanned. Without this exit, nEnd would be set to nStart + 4 and
    // the same few bytes searched forever.
    if (nStart == nLowest) return false;
    nEnd = nStart + 4;
  }
}

// Refused while an archive is open; Close must come first.
BOOL CUnzipFile::Open(LPCSTR lpszPath) {
  if (!IsClosed() || !lpszPath) return FALSE;
  if (!m_pFile->Open(lpszPath)) return FALSE;
  m_cur = CurrentEntry();
  UINT64 nPos = 0;
  BYTE rec[kEndRecordSize];
  const platform::ByteReader record{std::span<const uint8_t>(rec)};
  if (!FindEndRecord(nPos) || !ReadAt(nPos, rec, sizeof(rec))) return Fail(ZIPERR_BADZIP, FALSE);
  DWORD nDisk = record.at<uint16_t>(4), nCentralDisk = record.at<uint16_t>(6);
  DWORD nEntriesHere = record.at<uint16_t>(8), nEntriesTotal = record.at<uint16_t>(10);
  UINT64 nCentralSize = record.at<uint32_t>(12), nCentralOffset = record.at<uint32_t>(16);
  // Archives split over several disks are refused. The last test keeps the subtraction for
  // m_nLeading from going below zero; the sum is formed in 64 bits, so two 32-bit fields cannot
  // overflow it.
  if (nDisk != 0 || nCentralDisk != 0 || nEntriesHere != nEntriesTotal || nPos < nCentralOffset + nCentralSize)
    return Fail(ZIPERR_BADZIP, FALSE);
  m_nEntries = nEntriesHere;
  m_nCommentSize = record.at<uint16_t>(20);
  m_nEndRecordPos = nPos;
  m_nCentralSize = nCentralSize;
  m_nCentralOffset = nCentralOffset;
  // With a directory at offset 500, 200 bytes long, and the end record found at 800, the archive
  // starts 100 bytes into the file, as it does behind a self-extractor stub.
  m_nLeading = nPos - (nCentralOffset + nCentralSize);
  // The result is not passed on: an empty archive, or one whose first header is bad, still opens
  // but has no valid current entry. ExtractAll tests m_cur.bValid for this reason.
  GoToFirstFile();
  return TRUE;
}

void CUnzipFile::Close() {
  // The entry goes first, which ends its zlib stream; its CRC result is dropped here.
  if (m_pRead) CloseCurrentFile();
  m_pFile->Close();
  m_cur = CurrentEntry();
}

BOOL CUnzipFile::GetGlobalInfo(ZIPGLOBALINFO* pInfo) const {
  if (!pInfo) return FALSE;
  pInfo->nEntries = m_nEntries;
  pInfo->nCommentSize = m_nCommentSize;
  return TRUE;
}

// Returns the number of bytes copied. The terminator is added only if there is room: a comment of
// 10 bytes fills a buffer of 10 without one.
int CUnzipFile::GetGlobalComment(LPSTR lpBuffer, int nSize) {
  if (!lpBuffer || nSize <= 0 || IsClosed()) return 0;
  auto n = static_cast<size_t>(std::min<UINT64>(m_nCommentSize, static_cast<UINT64>(nSize)));
  if (n && !ReadAt(m_nEndRecordPos + kEndRecordSize, lpBuffer, n)) return 0;
  if (n < static_cast<size_t>(nSize)) lpBuffer[n] = '\0';
  return static_cast<int>(n);
}

// ---- Moving between entries -------------------------------------------------------------

bool CUnzipFile::SetCurrent(UINT64 nIndex, UINT64 nCentralPos) {
  m_cur.nIndex = nIndex;
  m_cur.nCentralPos = nCentralPos;
  // Stays false until the header has been read and its signature checked, so a failed move leaves
  // no entry that could be opened.
  m_cur.bValid = false;
  ++m_nHeaderReads;
  BYTE h[kCentralHeaderSize];
  const platform::ByteReader head{std::span<const uint8_t>(h)};
  if (!ReadAt(nCentralPos + m_nLeading, h, sizeof(h)) || head.at<uint32_t>(0) != kCentralSignature) {
    m_nLastError = ZIPERR_BADZIP;
    return false;
  }
  ZIPFILEINFO& info = m_cur.info;
  info.nVersion = head.at<uint16_t>(4);
  info.nVersionNeeded = head.at<uint16_t>(6);
  info.nFlags = head.at<uint16_t>(8);
  info.nCompressionMethod = head.at<uint16_t>(10);
  info.nDosDate = head.at<uint32_t>(12);
  info.nCrc = head.at<uint32_t>(16);
  info.nCompressedSize = head.at<uint32_t>(20);
  info.nUncompressedSize = head.at<uint32_t>(24);
  info.nNameSize = head.at<uint16_t>(28);
  info.nExtraSize = head.at<uint16_t>(30);
  info.nCommentSize = head.at<uint16_t>(32);
  info.nDiskNumStart = head.at<uint16_t>(34);
  info.nInternalAttribs = head.at<uint16_t>(36);
  info.nExternalAttribs = head.at<uint32_t>(38);
  info.tModified = DosTimeToTime(static_cast<DWORD>(info.nDosDate));
  m_cur.nLocalOffset = head.at<uint32_t>(42);
  m_cur.bValid = true;
  return true;
}

bool CUnzipFile::NextCurrent() {
  // At the last entry this returns before anything changes, so the current entry stays valid.
  if (!m_cur.bValid || m_cur.nIndex + 1 >= m_nEntries) return false;
  const ZIPFILEINFO& info = m_cur.info;
  // The next header follows this one's three variable fields: from 500, with a name of 8 bytes and
  // no extra field or comment, it is at 554.
  UINT64 nNext = m_cur.nCentralPos + kCentralHeaderSize + info.nNameSize + info.nExtraSize + info.nCommentSize;
  return SetCurrent(m_cur.nIndex + 1, nNext);
}

BOOL CUnzipFile::GoToFirstFile() {
  m_cur = CurrentEntry();
  if (IsClosed() || m_nEntries == 0) return FALSE;
  return SetCurrent(0, m_nCentralOffset) ? TRUE : FALSE;
}

BOOL CUnzipFile::GoToNextFile() { return NextCurrent() ? TRUE : FALSE; }

// Names of 256 bytes or more are refused rather than cut, so LocateFile passes over them and
// cannot match on a shortened name.
bool CUnzipFile::CurrentName(char (&szName)[256]) {
  szName[0] = '\0';
  if (!m_cur.bValid || m_cur.info.nNameSize >= sizeof(szName)) return false;
  auto n = static_cast<size_t>(m_cur.info.nNameSize);
  if (n && !ReadAt(m_cur.nCentralPos + m_nLeading + kCentralHeaderSize, szName, n)) return false;
  szName[n] = '\0';
  return true;
}

// Compares names byte by byte, case included, reading each header from the file again up to the
// match. When nothing matches, the former current entry comes back; a valid current entry is
// needed to start.
BOOL CUnzipFile::LocateFile(LPCSTR lpszName) {
  if (!lpszName || std::strlen(lpszName) >= 256) return Fail(ZIPERR_PARAM, FALSE);
  if (!m_cur.bValid) return FALSE;
  CurrentEntry saved = m_cur;
  char szName[256];
  for (bool ok = GoToFirstFile() != FALSE; ok; ok = NextCurrent()) {
    if (CurrentName(szName) && std::strcmp(szName, lpszName) == 0) return TRUE;
  }
  m_cur = saved;
  return FALSE;
}

BOOL CUnzipFile::GetCurrentFileInfo(ZIPFILEINFO* pInfo, LPSTR lpszName, int nNameSize, void* lpExtra, int nExtraSize,
                                    LPSTR lpszComment, int nCommentSize) {
  if (!m_cur.bValid) return Fail(ZIPERR_PARAM, FALSE);
  if (pInfo) *pInfo = m_cur.info;
  const ZIPFILEINFO& info = m_cur.info;
  UINT64 nPos = m_cur.nCentralPos + m_nLeading + kCentralHeaderSize;
  // Copies one field, cut to the caller's size. Text gets a terminator only when it is shorter
  // than the buffer, which is why ExtractAll passes one byte less than its zeroed array.
  auto part = [&](void* pOut, int nSize, UINT64 nFieldSize, bool bText) {
    if (!pOut || nSize <= 0) return true;
    auto n = static_cast<size_t>(std::min<UINT64>(nFieldSize, static_cast<UINT64>(nSize)));
    if (n && !ReadAt(nPos, pOut, n)) return false;
    if (bText && n < static_cast<size_t>(nSize)) static_cast<char*>(pOut)[n] = '\0';
    return true;
  };
  bool ok = part(lpszName, nNameSize, info.nNameSize, true);
  // Moves on by the full field size, even if the caller took less or nothing.
  nPos += info.nNameSize;
  // The call stands before ok so that it still runs after an earlier field has failed.
  ok = part(lpExtra, nExtraSize, info.nExtraSize, false) && ok;
  nPos += info.nExtraSize;
  ok = part(lpszComment, nCommentSize, info.nCommentSize, true) && ok;
  return ok ? TRUE : Fail(ZIPERR_BADZIP, FALSE);
}

// ---- Reading an entry -------------------------------------------------------------------

bool CUnzipFile::CheckLocalHeader(UINT64& nDataPos, UINT64& nExtraPos, UINT64& nExtraSize) {
  const ZIPFILEINFO& info = m_cur.info;
  BYTE h[kLocalHeaderSize];
  const platform::ByteReader head{std::span<const uint8_t>(h)};
  if (!ReadAt(m_cur.nLocalOffset + m_nLeading, h, sizeof(h)) || head.at<uint32_t>(0) != kLocalSignature) return false;
  DWORD nFlags = head.at<uint16_t>(6);
  if (head.at<uint16_t>(8) != info.nCompressionMethod) return false;
  if (!(nFlags & kFlagDataDescriptor) &&
      (head.at<uint32_t>(14) != info.nCrc || head.at<uint32_t>(18) != info.nCompressedSize ||
       head.at<uint32_t>(22) != info.nUncompressedSize))
    return false;
  if (head.at<uint16_t>(26) != info.nNameSize) return false;
  // Taken from the local header because its extra field may differ in length from the one in the
  // central directory. With a local offset of 200, a name of 8 bytes and an extra field of 12, the
  // extra field starts at 238 and the data at 250.
  nExtraSize = head.at<uint16_t>(28);
  nExtraPos = m_cur.nLocalOffset + kLocalHeaderSize + info.nNameSize;
  nDataPos = nExtraPos + nExtraSize;
  return true;
}

BOOL CUnzipFile::OpenCurrentFile() {
  if (!m_cur.bValid) return Fail(ZIPERR_PARAM, FALSE);
  if (m_pRead) CloseCurrentFile();
  UINT64 nDataPos = 0, nExtraPos = 0, nExtraSize = 0;
  if (!CheckLocalHeader(nDataPos, nExtraPos, nExtraSize)) return Fail(ZIPERR_BADZIP, FALSE);
  const ZIPFILEINFO& info = m_cur.info;
  if (info.nCompressionMethod != kMethodStored && info.nCompressionMethod != kMethodDeflated)
    return Fail(ZIPERR_BADZIP, FALSE);
  // Built aside and handed to m_pRead only when complete, so a failure leaves no entry open. The
  // move passes on the pointer alone; the z_stream keeps its address, which zlib's internal state
  // refers back to.
  auto state = std::make_unique<ReadState>();
  state->nMethod = static_cast<int>(info.nCompressionMethod);
  state->dwExpectedCrc = static_cast<DWORD>(info.nCrc);
  state->nCompressedLeft = info.nCompressedSize;
  state->nUncompressedLeft = state->nUncompressedTotal = info.nUncompressedSize;
  state->nNextCompressedPos = nDataPos;
  state->nExtraPos = nExtraPos;
  state->nExtraSize = nExtraSize;
  state->nLeading = m_nLeading;
  if (state->nMethod == kMethodDeflated) {
    // The allocator fields must be set before inflateInit2, which already allocates through them.
    state->stream.zalloc = &CUnzipFile::ZAlloc;
    state->stream.zfree = &CUnzipFile::ZFree;
    state->stream.opaque = this;
    // Negative window bits select raw deflate data, as zip entries carry no zlib header or
    // checksum.
    if (inflateInit2(&state->stream, -MAX_WBITS) != Z_OK) return Fail(ZIPERR_BADZIP, FALSE);
    state->bStreamInit = true;
  }
  m_pRead = std::move(state);
  return TRUE;
}

// Returns the bytes delivered, 0 at the end, or -1 on an error. Reading 10000 bytes in pieces of
// 4096 gives 4096, 4096, 1808 and then 0.
int CUnzipFile::ReadCurrentFile(void* pBuffer, int nLength) {
  if (!m_pRead) return Fail(ZIPERR_PARAM, -1);
  if (!pBuffer || nLength <= 0) return 0;
  ReadState& rs = *m_pRead;
  auto nWant = static_cast<UINT64>(nLength);
  // Caps the output at the declared size, so a stream that would inflate to more is never followed
  // beyond it.
  if (nWant > rs.nUncompressedLeft) nWant = rs.nUncompressedLeft;
  if (nWant == 0) return 0;
  z_stream& zs = rs.stream;
  auto* pOut = static_cast<BYTE*>(pBuffer);
  UINT64 nDelivered = 0;
  while (nDelivered < nWant) {
    // Refills only when the buffer is used up, as the new data overwrites it from the start.
    if (zs.avail_in == 0 && rs.nCompressedLeft > 0) {
      auto n = static_cast<size_t>(std::min<UINT64>(rs.nCompressedLeft, kInputBufferSize));
      if (!ReadAt(rs.nNextCompressedPos + rs.nLeading, rs.buffer.data(), n)) return Fail(ZIPERR_BADZIP, -1);
      rs.nNextCompressedPos += n;
      rs.nCompressedLeft -= n;
      zs.next_in = rs.buffer.data();
      zs.avail_in = static_cast<uInt>(n);
    }
    UINT64 nProduced;
    if (rs.nMethod == kMethodStored) {
      // Stored data that ends before its declared size is damaged.
      if (zs.avail_in == 0) return Fail(ZIPERR_BADZIP, -1);
      // Stored entries use next_in and avail_in as a plain cursor over the buffer, without zlib.
      nProduced = std::min<UINT64>(nWant - nDelivered, zs.avail_in);
      std::memcpy(pOut + nDelivered, zs.next_in, static_cast<size_t>(nProduced));
      zs.next_in += nProduced;
      zs.avail_in -= static_cast<uInt>(nProduced);
    } else {
      if (rs.bStreamEnded) return Fail(ZIPERR_BADZIP, -1);
      zs.next_out = pOut + nDelivered;
      zs.avail_out = static_cast<uInt>(nWant - nDelivered);
      uInt nInBefore = zs.avail_in;
      int err = inflate(&zs, Z_SYNC_FLUSH);
      nProduced = (nWant - nDelivered) - zs.avail_out;
      bool bNoProgress = nProduced == 0 && zs.avail_in == nInBefore;
      if (err == Z_STREAM_END) {
        // Z_BUF_ERROR is harmless while more input can be fetched: the next round refills the
        // buffer. No progress with input still waiting, or with none left in the file, would
        // otherwise loop forever.
        rs.bStreamEnded = true;
      } else if ((err != Z_OK && err != Z_BUF_ERROR) || (bNoProgress && (zs.avail_in > 0 || rs.nCompressedLeft == 0))) {
        // A damaged stream, or compressed data that ends before the stream does:
        // the read ends here rather than repeating the step.
        return Fail(ZIPERR_BADZIP, -1);
      }
    }
    // Runs over the uncompressed bytes in the order delivered, so after the last one it can be
    // compared with the stored CRC.
    rs.dwCrc = static_cast<DWORD>(crc32(rs.dwCrc, pOut + nDelivered, static_cast<uInt>(nProduced)));
    rs.nUncompressedLeft -= nProduced;
    nDelivered += nProduced;
    if (rs.bStreamEnded) {
      // A stream that ends early first delivers what it had; the next call then fails because
      // bStreamEnded is set. This line covers an early end with nothing to deliver.
      if (nDelivered == 0 && rs.nUncompressedLeft > 0) return Fail(ZIPERR_BADZIP, -1);
      break;
    }
  }
  return static_cast<int>(nDelivered);
}

INT64 CUnzipFile::Tell() {
  if (!m_pRead) return Fail(ZIPERR_PARAM, -1);
  return static_cast<INT64>(m_pRead->nUncompressedTotal - m_pRead->nUncompressedLeft);
}

BOOL CUnzipFile::Eof() {
  if (!m_pRead) return Fail(ZIPERR_PARAM, TRUE);
  // Goes by the declared size, not by the end of the stream, so an empty entry is at its end as
  // soon as it is opened.
  return m_pRead->nUncompressedLeft == 0;
}

// Successive calls carry on where the last one stopped, and a null buffer asks how much is left.
// For a field of 12 bytes, reading 8 returns 8, a null buffer then gives 4, and another read of 8
// returns 4.
int CUnzipFile::GetLocalExtraField(void* pBuffer, int nLength) {
  if (!m_pRead) return Fail(ZIPERR_PARAM, -1);
  ReadState& rs = *m_pRead;
  UINT64 nUnread = rs.nExtraSize - rs.nExtraRead;
  if (!pBuffer) return static_cast<int>(nUnread);
  if (nLength <= 0) return 0;
  auto n = static_cast<size_t>(std::min<UINT64>(nUnread, static_cast<UINT64>(nLength)));
  if (n && !ReadAt(rs.nExtraPos + rs.nExtraRead + rs.nLeading, pBuffer, n)) return Fail(ZIPERR_BADZIP, -1);
  rs.nExtraRead += n;
  return static_cast<int>(n);
}

BOOL CUnzipFile::CloseCurrentFile() {
  if (!m_pRead) return Fail(ZIPERR_PARAM, FALSE);
  BOOL ok = TRUE;
  // The CRC can be judged only after the whole entry has been read; closing one part way through
  // returns TRUE without a check.
  if (m_pRead->nUncompressedLeft == 0 && m_pRead->dwCrc != m_pRead->dwExpectedCrc) ok = Fail(ZIPERR_CRC, FALSE);
  // Must come before the reset, which destroys the z_stream but does not free the memory zlib
  // allocated for it.
  if (m_pRead->bStreamInit) inflateEnd(&m_pRead->stream);
  m_pRead.reset();
  return ok;
}
