#pragma once
// The output of one TC call: the IX answer pages merged into one growing text, the first
// page's return line (return code, message, total rows) and the paging state, read through
// a row cursor with typed field reads.
//
// A call prepares the set with Reset, then merges each answer page (MergeAnswer, the first
// with bFirstPage) or stores one raw answer (SetRawAnswer). A page that cannot be taken in
// (no answer, an answer of another function, no dictionary, no memory, a merge the data set
// refuses) fails the merge and leaves the earlier pages as they were. The buffer starts at
// 64 KiB and at least doubles when a page does not fit, so many pages cost linear time in
// reallocation; a page is merged without moving the pages before it (the merged text may
// start a little into the buffer), so merging costs linear time too.
//
// Reads never fail hard: outside a valid row every field read gives null, 0 or false.
// No locking: a set belongs to one job at a time.

#include "clib/ClibTypes.h"
#include "ix/CIXCommon.h"
#include "tcapi/CTcParameterSet.h"

#include <memory>

class CTcResultSet {
 public:
  static constexpr DWORD kInitialSize = 65536;
  static constexpr DWORD kGrowStep = 4096;
  static constexpr DWORD kTextSize = 260;

  CTcResultSet();
  virtual ~CTcResultSet();
  CTcResultSet(const CTcResultSet&) = delete;
  CTcResultSet& operator=(const CTcResultSet&) = delete;

  // Starts a call: the caller's values and parameters (null empties them), an empty return
  // line and an empty merged text.
  void Reset(int nCallKind, BYTE cTag, WORD wFuncID, const CTcParameterSet* pParams);
  // Keeps a raw answer as the content; false (content unchanged) when it cannot be held.
  bool SetRawAnswer(int nCallKind, WORD wFuncID, int nReturnNo, const void* pData, DWORD dwLength);
  bool MergeAnswer(CIXCommon* pAnswer, bool bFirstPage, int* pnRows);
  // Merges another set's answer as a later page; false when it has none or failed.
  bool MergeFrom(CTcResultSet* pOther, int* pnRows);

  int GetCallKind() const { return m_nCallKind; }
  BYTE GetTag() const { return m_cTag; }
  WORD GetFuncID() const { return m_wFuncID; }
  const CTcParameterSet& GetParameterSet() const { return m_params; }
  CTcParameterSet& GetParameterSet() { return m_params; }
  int GetReturnNo() const { return m_nReturnNo; }
  LPSTR GetErrmsg(LPSTR lpszBuffer, DWORD dwSize) const;
  int GetTotalRows() const { return m_nTotalRows; }
  int GetMergedRows() const { return m_nMergedRows; }
  void SetNoPaging(bool bNoPaging) { m_bNoPaging = bNoPaging ? 1 : 0; }
  bool IsNoPaging() const { return m_bNoPaging != 0; }
  LPCSTR GetNextPageID() const { return m_szNextPageID; }
  CIXCommon* GetIXCommon() { return &m_ix; }
  LPCSTR GetContent(DWORD* pdwLength) const;
  DWORD GetUsedLength() const { return m_dwUsedLength; }
  DWORD GetAllocLength() const { return m_dwAllocLength; }

  bool HasMorePages() const;
  // The position text the next page request carries.
  LPSTR GetPagePosition(LPSTR lpszBuffer, DWORD dwSize) const;
  int GetRowNum() const;
  int GetCursor() const { return m_nCursor; }

  bool Rewind();
  bool MoveNext();
  bool MoveTo(int nRow);

  int GetFieldNum() const { return m_ix.GetFieldNum(); }
  // A missing column gives id 0, type 10, display 2, width 0, hidden 1, an empty name and
  // false.
  bool GetFieldInfo(int nColumn, WORD* pwID, BYTE* pcType, BYTE* pcDisplay, WORD* pwWidth, BYTE* pcHidden,
                    LPSTR lpszName, DWORD dwNameSize) const;
  const IXFieldInfo* GetFieldInfoRecord(int nColumn) const { return m_ix.GetFieldInfoAt(nColumn); }

  // Reads of the current row.
  bool HasItem(WORD wID) const;
  LPSTR GetString(WORD wID, LPSTR lpszBuffer, WORD wSize, bool bConvert) const;
  LPSTR GetStringAt(int nColumn, LPSTR lpszBuffer, WORD wSize, bool bConvert) const;
  bool GetBinary(WORD wID, BYTE* pBuffer, DWORD* pdwLength, bool bDecipher, bool bBase64) const;
  bool GetBinaryAt(int nColumn, BYTE* pBuffer, DWORD* pdwLength, bool bDecipher, bool bBase64) const;
  const BYTE* GetAttachPtr() const { return m_ix.GetAttachPtr(); }
  DWORD GetAttachLen() const { return m_ix.GetAttachLen(); }

  // Typed reads of a field's text (decimal integers; GetFloat and GetDouble read decimals);
  // 0 outside a valid row or for an absent field.
  signed char GetChar(WORD wID) const { return static_cast<signed char>(ReadLong(wID)); }
  BYTE GetByte(WORD wID) const { return static_cast<BYTE>(ReadLong(wID)); }
  short GetShort(WORD wID) const { return static_cast<short>(ReadLong(wID)); }
  WORD GetWord(WORD wID) const { return static_cast<WORD>(ReadLong(wID)); }
  WORD GetUShort(WORD wID) const { return GetWord(wID); }
  LONG GetLong(WORD wID) const { return ReadLong(wID); }
  DWORD GetDword(WORD wID) const { return static_cast<DWORD>(ReadLong(wID)); }
  UINT GetUInt(WORD wID) const { return GetDword(wID); }
  float GetFloat(WORD wID) const { return static_cast<float>(GetDouble(wID)); }
  double GetDouble(WORD wID) const;
  bool GetBool(WORD wID, BYTE* pcValue) const;

 private:
  bool IsCursorValid() const { return m_nCursor >= 0 && m_nCursor < GetRowNum(); }
  bool ReadFieldText(WORD wID, char (&szText)[kTextSize]) const;
  LONG ReadLong(WORD wID) const;
  bool Reserve(DWORD dwNeed);

  int m_nCallKind = 0;
  BYTE m_cTag = 255;
  WORD m_wFuncID = 0;
  CTcParameterSet m_params;
  CIXCommon m_ix{nullptr, nullptr};
  int m_nReturnNo = 0;
  char m_szErrmsg[kTextSize] = {};
  int m_nTotalRows = 0;
  BYTE m_bNoPaging = 0;
  char m_szNextPageID[kTextSize] = {};
  std::unique_ptr<char[]> m_pszContent;
  DWORD m_dwContentOffset = 0;  // where the merged text starts in m_pszContent
  DWORD m_dwUsedLength = 1;
  DWORD m_dwAllocLength = kInitialSize;
  int m_nMergedRows = 0;
  int m_nCursor = -1;
};
