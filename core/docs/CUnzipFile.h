#pragma once
// Reads zip archives: finds the end-of-central-directory record, walks the central
// directory entry by entry, checks an entry's local header and delivers its bytes, stored
// or deflated, with a CRC-32 check. ExtractAll unpacks a whole archive into a folder.
// Archives with bytes in front of them (self-extracting files) read correctly. Numbers in
// the archive are little-endian; every read is bounded by the archive's length.

#include "clib/TClibList.h"

#include <cstdio>
#include <memory>
#include <vector>

constexpr int ZIPERR_PARAM = -102;  // no current or open entry; a name of 256 bytes or more
constexpr int ZIPERR_BADZIP = -103;  // a record missing, inconsistent or damaged
constexpr int ZIPERR_CRC = -105;  // an entry read to its end does not match its CRC-32

struct ZIPGLOBALINFO {
  UINT64 nEntries;
  UINT64 nCommentSize;
};

struct ZIPFILEINFO {
  UINT64 nVersion;
  UINT64 nVersionNeeded;
  UINT64 nFlags;
  UINT64 nCompressionMethod;
  UINT64 nDosDate;  // time in the low 16 bits, date in the high 16
  UINT64 nCrc;
  UINT64 nCompressedSize;
  UINT64 nUncompressedSize;
  UINT64 nNameSize;
  UINT64 nExtraSize;
  UINT64 nCommentSize;
  UINT64 nDiskNumStart;
  UINT64 nInternalAttribs;
  UINT64 nExternalAttribs;
  INT64 tModified;  // the DOS time read as local time
};

struct z_stream_s;

class CUnzipFile {
 public:
  // The archive's bytes: a file opened "rb".
  class CStdInFile {
   public:
    CStdInFile() = default;
    CStdInFile(const CStdInFile&) = delete;
    CStdInFile& operator=(const CStdInFile&) = delete;
    virtual ~CStdInFile();

    virtual bool Open(LPCSTR lpszPath);
    // The bytes read, which may be fewer than asked at the end; -1 on an error.
    virtual INT64 Read(void* pBuffer, size_t nBytes);
    virtual bool Seek(INT64 nPos);
    virtual INT64 Length();
    virtual bool Write(const void* pData, size_t nBytes);
    virtual void Close();
    virtual bool IsOpen() const { return m_fp != nullptr; }
    LPCSTR GetPath() const { return m_szPath; }

   protected:
    char m_szPath[260] = {};
    std::FILE* m_fp = nullptr;
  };

  CUnzipFile();
  explicit CUnzipFile(LPCSTR lpszPath);
  CUnzipFile(const CUnzipFile&) = delete;
  CUnzipFile& operator=(const CUnzipFile&) = delete;
  virtual ~CUnzipFile();

  BOOL Open(LPCSTR lpszPath);
  virtual void Close();
  BOOL IsClosed() const { return !m_pFile->IsOpen(); }
  BOOL GetGlobalInfo(ZIPGLOBALINFO* pInfo) const;
  int GetGlobalComment(LPSTR lpBuffer, int nSize);

  virtual BOOL GoToFirstFile();
  BOOL GoToNextFile();
  // Makes the entry with exactly that name current (bytes compared, case matters).
  virtual BOOL LocateFile(LPCSTR lpszName);
  BOOL GetCurrentFileInfo(ZIPFILEINFO* pInfo, LPSTR lpszName, int nNameSize, void* lpExtra, int nExtraSize,
                          LPSTR lpszComment, int nCommentSize);

  BOOL OpenCurrentFile();
  // Up to nLength bytes of the open entry: the count delivered, 0 at its end, -1 when no
  // entry is open or the data is damaged.
  int ReadCurrentFile(void* pBuffer, int nLength);
  INT64 Tell();
  BOOL Eof();
  int GetLocalExtraField(void* pBuffer, int nLength);
  BOOL CloseCurrentFile();

  int GetLastError() const { return m_nLastError; }
  void SetLastError(int nCode) { m_nLastError = nCode; }
  // Central headers read so far (for checks of the indexed reader's economy).
  UINT64 GetHeaderReads() const { return m_nHeaderReads; }

  // Unpacks every entry below the folder. Fails on the first damaged entry, CRC mismatch,
  // failed write, or entry name that would leave the folder (absolute, drive prefix, "..").
  static BOOL ExtractAll(LPCSTR lpszArchive, LPCSTR lpszDirectory);
  // True for a relative name whose components never climb out of the folder.
  static bool IsSafeEntryName(LPCSTR lpszName);

 protected:
  explicit CUnzipFile(std::unique_ptr<CStdInFile> pFile);

  struct CurrentEntry {
    UINT64 nIndex = 0;
    UINT64 nCentralPos = 0;
    bool bValid = false;
    ZIPFILEINFO info{};
    UINT64 nLocalOffset = 0;
  };

  // Makes the entry at that central position current; false (and invalid) when its
  // header cannot be read.
  bool SetCurrent(UINT64 nIndex, UINT64 nCentralPos);
  bool NextCurrent();
  // The current entry's name when it is shorter than 256 bytes.
  bool CurrentName(char (&szName)[256]);
  bool ReadAt(UINT64 nPos, void* pBuffer, size_t nBytes);

  std::unique_ptr<CStdInFile> m_pFile;
  UINT64 m_nEntries = 0;
  UINT64 m_nCommentSize = 0;
  UINT64 m_nLeading = 0;
  UINT64 m_nEndRecordPos = 0;
  UINT64 m_nCentralSize = 0;
  UINT64 m_nCentralOffset = 0;
  CurrentEntry m_cur;
  int m_nLastError = 0;
  UINT64 m_nHeaderReads = 0;

 private:
  struct ReadState;
  static void* ZAlloc(void* pOpaque, unsigned int nItems, unsigned int nSize);
  static void ZFree(void* pOpaque, void* pBlock);
  bool FindEndRecord(UINT64& nPos);
  bool CheckLocalHeader(UINT64& nDataPos, UINT64& nExtraPos, UINT64& nExtraSize);
  int Fail(int nCode, int nResult) {
    m_nLastError = nCode;
    return nResult;
  }

  std::unique_ptr<ReadState> m_pRead;
  BYTE m_bTrackAllocs = 1;
  TClibList<LPVOID> m_lstZBlocks{10};
};
