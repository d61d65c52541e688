#pragma once
// Reference-counted byte string of the portable core (GBK text unless a caller says
// otherwise). The object is one pointer to its NUL-terminated text, so an array of strings
// is an array of text pointers; copies share one buffer and a shared buffer is copied only
// when one holder changes it. Buffers of up to 512 bytes come from the fixed-block
// allocators. Counts change atomically, so strings sharing a buffer may live on different
// threads; one string object is not locked.

#include "clib/ClibCompat.h"

#include <cstdarg>

// Header before every buffer's text.
struct TClibStrData {
  LONG nRefs;  // holders; -1 for a locked buffer and for the shared empty buffer
  int nDataLength;  // bytes of text, without the terminator
  int nAllocLength;  // capacity in bytes, without the terminator
  char* data() { return reinterpret_cast<char*>(this + 1); }
};
static_assert(sizeof(TClibStrData) == 12, "the header is three 32-bit fields");

// Tag of the formatting constructors.
enum STRPLH { STRPLH_FORMAT };

class TClibStr {
 public:
  TClibStr();
  TClibStr(const TClibStr& other);
  TClibStr(TClibStr&& other) noexcept;
  TClibStr(char ch, int nRepeat);
  TClibStr(LPCSTR lpsz);
  TClibStr(const unsigned char* lpsz);
  TClibStr(LPCSTR lpch, int nLength);
  TClibStr(LPCWSTR lpsz);
  TClibStr(LPCWSTR lpch, int nLength);
  TClibStr(STRPLH, LPCSTR lpszFormat, ...) __attribute__((format(printf, 3, 4)));
  TClibStr(STRPLH, int nDecimals, double dValue);
  TClibStr(STRPLH, int nValue);
  ~TClibStr();

  TClibStr& operator=(const TClibStr& other);
  TClibStr& operator=(TClibStr&& other) noexcept;
  TClibStr& operator=(LPCSTR lpsz);
  TClibStr& operator=(const unsigned char* lpsz);
  TClibStr& operator=(char ch);
  TClibStr& operator=(LPCWSTR lpsz);
  void AssignBytes(int nLength, LPCSTR lpch);
  void SetString(LPCSTR lpch, int nLength);

  int GetLength() const { return GetData()->nDataLength; }
  BOOL IsEmpty() const { return GetLength() == 0; }
  operator LPCSTR() const { return m_pchData; }
  LPCSTR GetString() const { return m_pchData; }
  char GetAt(int nIndex) const { return m_pchData[nIndex]; }
  char operator[](int nIndex) const { return m_pchData[nIndex]; }
  // Header values, for diagnostics and tests.
  LONG GetRefCount() const;
  int GetAllocLength() const { return GetData()->nAllocLength; }

  LPSTR GetBuffer(int nMinBufLength);
  void ReleaseBuffer(int nNewLength = -1);
  LPSTR GetBufferSetLength(int nNewLength);
  void FreeExtra();
  LPSTR LockBuffer();
  void UnlockBuffer();
  void SetAt(int nIndex, char ch);
  void Empty();

  TClibStr& operator+=(const TClibStr& other);
  TClibStr& operator+=(LPCSTR lpsz);
  TClibStr& operator+=(char ch);
  void AppendBytes(int nLength, LPCSTR lpch);

  // printf-style; numbers are written the same in every locale ("3.14", never "3,14").
  void Format(LPCSTR lpszFormat, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(LPCSTR lpszFormat, va_list args) __attribute__((format(printf, 2, 0)));

  TClibStr ToUtf8(UINT nCodePage) const;
  TClibStr FromUtf8(UINT nCodePage) const;
  void AssignFromUtf8(LPCSTR lpUtf8, int nLength, UINT nCodePage);

  // Unchanged on failure.
  BOOL LoadFromFile(LPCSTR lpszPath);
  // Writes a temporary file beside the target and renames it over the target (see
  // platform::FileIO::writeAtomically), so a failed write leaves the old file whole and
  // returns FALSE. A device or other non-regular file is written in place.
  BOOL SaveToFile(LPCSTR lpszPath) const;

  // ---- Substrings, search and editing ----
  TClibStr Mid(int nFirst, int nCount) const;
  TClibStr Mid(int nFirst) const;
  TClibStr Left(int nCount) const;
  TClibStr Right(int nCount) const;
  TClibStr SpanIncluding(LPCSTR lpszCharSet) const;
  TClibStr SpanExcluding(LPCSTR lpszCharSet) const;

  int Find(char ch) const;
  int Find(char ch, int nStart) const;
  int Find(LPCSTR lpszSub) const;
  int Find(LPCSTR lpszSub, int nStart) const;
  int ReverseFind(char ch) const;
  int FindOneOf(LPCSTR lpszCharSet) const;

  BOOL ExtractToken(char chSep, TClibStr& strToken, BOOL bKeepIfNoSep = FALSE);
  BOOL ExtractToken(LPCSTR lpszSep, TClibStr& strToken, BOOL bKeepIfNoSep = FALSE);
  BOOL ExtractLastToken(char chSep, TClibStr& strToken);

  void MakeUpper();
  void MakeLower();
  void SwapCase();

  void TrimLeft();
  void TrimLeft(char chTarget);
  void TrimLeft(LPCSTR lpszTargets);
  void TrimRight();
  void TrimRight(char chTarget);
  void TrimRight(LPCSTR lpszTargets);

  int Insert(int nIndex, char ch);
  int Insert(int nIndex, LPCSTR lpsz);
  int Delete(int nIndex, int nCount = 1);
  int Replace(char chOld, char chNew);
  int Replace(LPCSTR lpszOld, LPCSTR lpszNew);
  int Remove(char chRemove);

  friend TClibStr operator+(const TClibStr& a, const TClibStr& b);
  friend TClibStr operator+(const TClibStr& a, LPCSTR b);
  friend TClibStr operator+(LPCSTR a, const TClibStr& b);
  friend TClibStr operator+(const TClibStr& a, char b);
  friend TClibStr operator+(char a, const TClibStr& b);

 private:
  TClibStrData* GetData() const { return reinterpret_cast<TClibStrData*>(m_pchData) - 1; }
  bool IsEmptyBuffer() const;
  bool IsShared() const { return GetRefCount() > 1; }
  // A fresh buffer of count 1 and length n (text undefined); false (reported) when memory
  // is exhausted, leaving the string empty.
  bool AllocBuffer(int nLength);
  void Init();
  static void ReleaseData(TClibStrData* pData);
  void DropBuffer();
  void MakeBufferPrivate();
  void PrepareForOverwrite(int nLength);
  // Replaces the buffer by one for nLength bytes holding the first nCopy bytes of the old
  // text; the old buffer is released after the copy. False when memory is exhausted.
  bool Reallocate(int nLength, int nCopy);
  void JoinInto(int nLen1, LPCSTR lpsz1, int nLen2, LPCSTR lpsz2);
  void SetLengthInPlace(int nLength);
  template <typename IsTarget>
  void TrimLeftWhere(IsTarget isTarget);
  template <typename IsTarget>
  void TrimRightWhere(IsTarget isTarget);

  char* m_pchData;
};
static_assert(sizeof(TClibStr) == sizeof(char*), "a string is one text pointer");

BOOL operator==(const TClibStr& a, const TClibStr& b);
BOOL operator==(const TClibStr& a, LPCSTR b);
BOOL operator!=(const TClibStr& a, const TClibStr& b);

// h = h * 33 + byte (as a signed byte), shifted right by nShift mod 32.
DWORD HashKey(const TClibStr& key, int nShift = 0);

const TClibStr& clibGetEmptyString();

// Element operations for the containers.
void ConstructElements(TClibStr* pElements, int nCount);
void DestructElements(TClibStr* pElements, int nCount);
void CopyElements(TClibStr* pDest, const TClibStr* pSrc, int nCount);
void AssignElements(TClibStr* pDest, const char** ppSrc, int nCount);
BOOL CompareElements(const TClibStr* pElement1, const TClibStr* pElement2);

// Hex lines of nSize bytes, (nWidth - 1) / 3 bytes per line (all on one line for widths
// below 4): the hex part padded to its full width, " - ", the printable characters, "\r\n".
TClibStr clibFormatHexDump(const void* lpData, int nSize, int nWidth);
