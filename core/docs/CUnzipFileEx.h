#pragma once
// The zip reader for archives from which many entries are fetched by name: a hash index
// from entry name to central-directory position and entry index is filled while names are
// looked up, so each central header is read at most once for indexing, and the whole
// archive can be read into memory first. Everything else is as CUnzipFile.

#include "clib/TClibMap.h"
#include "clib/TClibStr.h"
#include "docs/CUnzipFile.h"

class CUnzipFileEx : public CUnzipFile {
 public:
  // The archive file with an optional memory image that then serves every read.
  class CStdInFile : public CUnzipFile::CStdInFile {
   public:
    ~CStdInFile() override;
    void SetLoadIntoMemory(bool bLoad) { m_bLoad = bLoad; }
    bool InMemory() const { return m_pImage != nullptr; }

    bool Open(LPCSTR lpszPath) override;
    INT64 Read(void* pBuffer, size_t nBytes) override;
    bool Seek(INT64 nPos) override;
    INT64 Length() override;
    // Copies into the image at the position (bounded by its end, not advancing); true
    // when anything was copied.
    bool Write(const void* pData, size_t nBytes) override;
    void Close() override;

   private:
    void DropImage();

    bool m_bLoad = false;
    BYTE* m_pImage = nullptr;
    INT64 m_nPos = 0;
    INT64 m_nSize = 0;
  };

  CUnzipFileEx();
  explicit CUnzipFileEx(LPCSTR lpszPath, BOOL bLoadIntoMemory = FALSE);
  ~CUnzipFileEx() override;

  // With bLoadIntoMemory the whole file is read into memory first; when that cannot be
  // done the file itself is read.
  BOOL Open(LPCSTR lpszPath, BOOL bLoadIntoMemory = FALSE);
  void Close() override;
  BOOL GoToFirstFile() override;
  BOOL LocateFile(LPCSTR lpszName) override;
  // Enters every entry's name into the index; the current entry stays current.
  BOOL BuildIndex();
  UINT64 GetCurrentFileSize() const { return m_cur.bValid ? m_cur.info.nUncompressedSize : 0; }
  bool IsInMemory() const;

 private:
  // Indexes from the resume point on; stops at the entry named lpszName (made current)
  // or after the last entry.
  bool Scan(LPCSTR lpszName);
  void ResetIndex();

  TClibMap<TClibStr, DWORD> m_mapPosition{1};
  TClibMap<TClibStr, DWORD> m_mapIndex{1};
  UINT64 m_nResumeIndex = 0;
  UINT64 m_nResumePos = 0;
  BYTE m_bIndexComplete = 0;
};
