/*
 * Serves zip entries by name through an index that grows as names are searched, optionally from an
 * archive image held in memory. The file class reads the image when there is one and otherwise
 * hands the call to its base class. LocateFile asks the two maps first and on a miss lets Scan
 * walk the central directory from the resume point, adding names as it goes. Both work by moving
 * the inherited m_cur, so a failed search has to put it back. Opening clears the index, since its
 * positions hold for one archive.
 */
#include "docs/CUnzipFileEx.h"

#include "clib/ClibCompat.h"

#include <algorithm>
#include <cstring>

// ---- The archive file with a memory image -------------------------------------------------

CUnzipFileEx::CStdInFile::~CStdInFile() { DropImage(); }

void CUnzipFileEx::CStdInFile::DropImage() {
  clibFree(m_pImage, "", 0);
  m_pImage = nullptr;
  m_nPos = m_nSize = 0;
}

bool CUnzipFileEx::CStdInFile::Open(LPCSTR lpszPath) {
  DropImage();
  if (!CUnzipFile::CStdInFile::Open(lpszPath)) return false;
  if (!m_bLoad) return true;
  INT64 nLength = CUnzipFile::CStdInFile::Length();
  if (nLength < 0) return true;
  // Memory that cannot be had, or a file that reads short, leaves reading to the file.
  auto* pImage = static_cast<BYTE*>(clibMalloc(static_cast<size_t>(nLength) + 1, "", 0));
  if (!pImage) return true;
  if (!CUnzipFile::CStdInFile::Seek(0) ||
      CUnzipFile::CStdInFile::Read(pImage, static_cast<size_t>(nLength)) != nLength) {
    clibFree(pImage, "", 0);
    return true;
  }
  // The file stays open beside the image, because IsOpen tests its handle.
  m_pImage = pImage;
  m_nSize = nLength;
  m_nPos = 0;
  return true;
}

INT64 CUnzipFileEx::CStdInFile::Read(void* pBuffer, size_t nBytes) {
  if (!m_pImage) return CUnzipFile::CStdInFile::Read(pBuffer, nBytes);
  // Seek keeps the position within 0 to m_nSize, so the difference is never negative. With 100
  // bytes and position 90, a request for 20 copies 10; at position 100 it copies none.
  auto n = static_cast<size_t>(std::min<INT64>(static_cast<INT64>(nBytes), m_nSize - m_nPos));
  std::memcpy(pBuffer, m_pImage + m_nPos, n);
  m_nPos += static_cast<INT64>(n);
  return static_cast<INT64>(n);
}

bool CUnzipFileEx::CStdInFile::Seek(INT64 nPos) {
  if (!m_pImage) return CUnzipFile::CStdInFile::Seek(nPos);
  if (nPos < 0 || nPos > m_nSize) return false;
  m_nPos = nPos;
  return true;
}

INT64 CUnzipFileEx::CStdInFile::Length() { return m_pImage ? m_nSize : CUnzipFile::CStdInFile::Length(); }

bool CUnzipFileEx::CStdInFile::Write(const void* pData, size_t nBytes) {
  if (!m_pImage) return CUnzipFile::CStdInFile::Write(pData, nBytes);
  auto n = static_cast<size_t>(std::min<INT64>(static_cast<INT64>(nBytes), m_nSize - m_nPos));
  if (n) std::memcpy(m_pImage + m_nPos, pData, n);
  return n > 0;
}

void CUnzipFileEx::CStdInFile::Close() {
  DropImage();
  CUnzipFile::CStdInFile::Close();
}

// ---- The indexed reader -------------------------------------------------------------------

CUnzipFileEx::CUnzipFileEx() : CUnzipFile(std::make_unique<CUnzipFileEx::CStdInFile>()) {}

CUnzipFileEx::CUnzipFileEx(LPCSTR lpszPath, BOOL bLoadIntoMemory) : CUnzipFileEx() { Open(lpszPath, bLoadIntoMemory); }

CUnzipFileEx::~CUnzipFileEx() {
  CUnzipFileEx::Close();
  ResetIndex();
}

bool CUnzipFileEx::IsInMemory() const { return static_cast<const CStdInFile&>(*m_pFile).InMemory(); }

void CUnzipFileEx::ResetIndex() {
  m_mapPosition.RemoveAll();
  m_mapIndex.RemoveAll();
  m_nResumeIndex = 0;
  m_nResumePos = m_nCentralOffset;
  m_bIndexComplete = 0;
}

BOOL CUnzipFileEx::Open(LPCSTR lpszPath, BOOL bLoadIntoMemory) {
  if (!IsClosed()) return FALSE;
  // A former archive's index must not answer for this one.
  ResetIndex();
  static_cast<CStdInFile&>(*m_pFile).SetLoadIntoMemory(bLoadIntoMemory != FALSE);
  return CUnzipFile::Open(lpszPath);
}

void CUnzipFileEx::Close() { CUnzipFile::Close(); }

BOOL CUnzipFileEx::GoToFirstFile() {
  m_nResumeIndex = 0;
  m_nResumePos = m_nCentralOffset;
  return CUnzipFile::GoToFirstFile();
}

// Starts at the resume entry itself, not after it. With entries a, b and c, finding b indexes a
// and b and resumes at b; a later search for c meets b again, finds it in the map and goes on to
// c. Once a walk ends without a match, or the resume entry cannot be read, m_bIndexComplete makes
// later calls return at once.
bool CUnzipFileEx::Scan(LPCSTR lpszName) {
  if (m_bIndexComplete || !SetCurrent(m_nResumeIndex, m_nResumePos)) {
    m_bIndexComplete = 1;
    return false;
  }
  char szName[256];
  do {
    if (CurrentName(szName)) {
      DWORD dwKnown = 0;
      // The first entry of a name keeps its place, so a later duplicate does not change what a
      // lookup returns.
      if (!m_mapPosition.Lookup(szName, dwKnown)) {
        m_mapPosition.SetAt(szName, static_cast<DWORD>(m_cur.nCentralPos));
        m_mapIndex.SetAt(szName, static_cast<DWORD>(m_cur.nIndex));
      }
      if (lpszName && std::strcmp(szName, lpszName) == 0) {
        m_nResumeIndex = m_cur.nIndex;
        m_nResumePos = m_cur.nCentralPos;
        return true;
      }
    }
  } while (NextCurrent());
  m_bIndexComplete = 1;
  return false;
}

BOOL CUnzipFileEx::LocateFile(LPCSTR lpszName) {
  if (!lpszName || std::strlen(lpszName) >= 256) {
    m_nLastError = ZIPERR_PARAM;
    return FALSE;
  }
  // Without a valid current entry even an indexed name is not found.
  if (!m_cur.bValid) return FALSE;
  CurrentEntry saved = m_cur;
  DWORD dwPos = 0, dwIndex = 0;
  if (m_mapPosition.Lookup(lpszName, dwPos) && m_mapIndex.Lookup(lpszName, dwIndex)) {
    if (SetCurrent(dwIndex, dwPos)) return TRUE;
    m_cur = saved;
    return FALSE;
  }
  if (Scan(lpszName)) return TRUE;
  m_cur = saved;
  return FALSE;
}

BOOL CUnzipFileEx::BuildIndex() {
  if (IsClosed()) return FALSE;
  CurrentEntry saved = m_cur;
  Scan(nullptr);
  m_cur = saved;
  return TRUE;
}
