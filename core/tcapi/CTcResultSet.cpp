/*
 * Gathers the answer pages of one call in a single heap buffer and lets a caller walk the rows.
 * Reset comes first, then MergeAnswer once per page; between pages HasMorePages and
 * GetPagePosition drive the next request. m_ix is a reading view laid over the buffer, so it is
 * reset before the buffer is replaced or merged into, and opened again afterwards. Field reads go
 * through the row cursor, which each merge puts back before the first row.
 */
#include "tcapi/CTcResultSet.h"

#include "clib/ClibNumberText.h"
#include "clib/ClibVerify.h"
#include "tcapi/TcTextCopy.h"
#include "tcapi/TextNumber.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The number of a data set's struct name ("1001"); -1 for a name that is not a number.
long StructIdOf(const CIXCommon& ix) {
  // An empty name leaves pEnd at the start and "12a" leaves it on the letter, so both give -1,
  // which can never equal a function id plus one.
  const char* pszName = ix.GetStructName();
  char* pEnd = nullptr;
  const long n = std::strtol(pszName, &pEnd, 10);
  return pEnd != pszName && *pEnd == 0 ? n : -1;
}

}  // namespace

// The buffer is zeroed, so the content reads as an empty string from the start; the initial used
// length of 1 counts that terminator.
CTcResultSet::CTcResultSet() : m_pszContent(new char[kInitialSize]()) {}

CTcResultSet::~CTcResultSet() = default;

// The buffer keeps whatever size it has grown to. The no-paging flag is cleared here, so
// SetNoPaging has to follow Reset, not precede it.
void CTcResultSet::Reset(int nCallKind, BYTE cTag, WORD wFuncID, const CTcParameterSet* pParams) {
  m_nCallKind = nCallKind;
  m_cTag = cTag;
  m_wFuncID = wFuncID;
  m_params.CopyFrom(pParams);
  m_ix.Reset();
  m_nReturnNo = 0;
  m_szErrmsg[0] = 0;
  m_nTotalRows = 0;
  m_bNoPaging = 0;
  m_szNextPageID[0] = 0;
  // The empty merged text the data set's page merge recognises.
  std::memcpy(m_pszContent.get(), "\r\n", 3);
  m_dwContentOffset = 0;
  // Two characters plus the terminating zero: the merged text's length includes its terminator.
  m_dwUsedLength = 3;
  m_nMergedRows = 0;
  m_nCursor = -1;
}

bool CTcResultSet::SetRawAnswer(int nCallKind, WORD wFuncID, int nReturnNo, const void* pData, DWORD dwLength) {
  if (dwLength > 0 && !pData) return false;
  // Equality also forces a new buffer, because a zero is written after the data: 65536 bytes need
  // 65537.
  if (dwLength >= m_dwAllocLength) {
    std::unique_ptr<char[]> pBigger(new (std::nothrow) char[static_cast<size_t>(dwLength) + 1]());
    if (!pBigger) return false;
    m_ix.Reset();  // it may still read the old buffer
    m_pszContent = std::move(pBigger);
    m_dwAllocLength = dwLength + 1;
  }
  m_nCallKind = nCallKind;
  m_cTag = 255;
  m_wFuncID = wFuncID;
  m_nReturnNo = nReturnNo;
  m_dwContentOffset = 0;
  if (dwLength == 0) {
    m_dwUsedLength = 0;
    return true;
  }
  std::memmove(m_pszContent.get(), pData, dwLength);  // pData may be this set's own content
  m_pszContent[dwLength] = 0;
  // Unlike the merged text, a raw answer's length leaves out the terminator.
  m_dwUsedLength = dwLength;
  return true;
}

bool CTcResultSet::Reserve(DWORD dwNeed) {
  if (dwNeed <= m_dwAllocLength) return true;
  // At least double, so that a long run of pages is copied a bounded number of times.
  const UINT64 nStep = (static_cast<UINT64>(dwNeed) + kGrowStep) / kGrowStep * kGrowStep;
  // The larger of the rounded need and twice the old size wins. From 65536, a need of 70000 rounds
  // to 73728 and yields 131072, while 200000 rounds to 200704 and yields that. The 64-bit sums
  // cannot wrap before the cap to a DWORD.
  const UINT64 nSize = std::min<UINT64>(std::max<UINT64>(nStep, 2ull * m_dwAllocLength), 0xFFFFFFFFull);
  if (nSize < dwNeed) return false;
  // Not cleared: only the merged text is ever read, and it is copied or written in full.
  std::unique_ptr<char[]> pBigger(new (std::nothrow) char[nSize]);
  if (!pBigger) return false;
  // The text lands at the same offset in the new buffer, so m_dwContentOffset stays valid.
  std::memcpy(pBigger.get() + m_dwContentOffset, m_pszContent.get() + m_dwContentOffset, m_dwUsedLength);
  m_ix.Reset();
  m_pszContent = std::move(pBigger);
  m_dwAllocLength = static_cast<DWORD>(nSize);
  return true;
}

bool CTcResultSet::MergeAnswer(CIXCommon* pTIXCommon, bool bFirstPage, int* pnRows) {
  if (pnRows) *pnRows = 0;
  // Each failed condition ends the merge: going on would read through a missing answer or
  // dictionary, or count rows that never reached the merged text.
  if (!pTIXCommon) {
    clibVerifyFailed(__FILE__, __LINE__, "pTIXCommon != NULL");
    return false;
  }
  const long nStructID = StructIdOf(*pTIXCommon);
  // A data set is named one above its function: function 1000 accepts only the struct name "1001".
  if (nStructID != m_wFuncID + 1) {
    clibVerifyFailed(__FILE__, __LINE__, "pTIXCommon->GetStructID() == m_wFuncID + 1");
    return false;
  }
  CIXDict* pDict = pTIXCommon->GetDict();
  if (!pDict) {
    clibVerifyFailed(__FILE__, __LINE__, "pDict != NULL");
    return false;
  }
  m_ix.SetDict(pDict);
  // Return code, message and total come from the first page alone; later pages leave them
  // untouched.
  if (bFirstPage) {
    m_nReturnNo = pTIXCommon->GetReturnNo();
    char szText[kTextSize] = {};
    tctext::CopyCut(m_szErrmsg, sizeof(m_szErrmsg), pTIXCommon->GetErrmsg(szText, sizeof(szText)));
    m_nTotalRows = std::max(0, pTIXCommon->GetTotalReturn());
  }
  // Every page names the page after it; keeping the first page's id would ask for the
  // second page again and again.
  char szNext[kTextSize] = {};
  tctext::CopyCut(m_szNextPageID, sizeof(m_szNextPageID), pTIXCommon->GetNextPageID(szNext, sizeof(szNext)));

  const DWORD dwNeed = pTIXCommon->GetMergeSize(m_dwUsedLength);
  // A size smaller than the text already held cannot be a merged size, so it is refused like a
  // failed allocation.
  if (dwNeed < m_dwUsedLength || !Reserve(dwNeed)) {
    clibVerifyFailed(__FILE__, __LINE__, "m_dwAllocLength >= dwNeedLength");
    return false;
  }
  // The view must let go of the text before the merge rewrites it. The cursor falls back too, so a
  // caller reading between pages has to position it again.
  m_ix.Reset();
  m_nCursor = -1;
  // The merged text may start further in, so that earlier pages are not moved for each new one.
  if (!pTIXCommon->MergeToMovable(reinterpret_cast<LPBYTE>(m_pszContent.get()), m_dwAllocLength, &m_dwContentOffset,
                                  &m_dwUsedLength)) {
    clibVerifyFailed(__FILE__, __LINE__, "pTIXCommon->MergeTo((LPBYTE)m_pszContent, m_dwAllocLength, m_dwUsedLength)");
    return false;
  }
  if (!m_ix.CreateStructToNodeRead(static_cast<WORD>(nStructID), reinterpret_cast<const BYTE*>(GetContent(nullptr)),
                                   m_dwUsedLength)) {
    return false;
  }
  const int nRows = static_cast<int>(pTIXCommon->GetRowNum());
  if (pnRows) *pnRows = nRows;
  m_nMergedRows += nRows;
  // Without paging the announced total is replaced by the rows that actually arrived.
  if (bFirstPage && m_bNoPaging) m_nTotalRows = m_nMergedRows;
  // A negative return code gives false even though the page was merged and its rows counted.
  return m_nReturnNo >= 0;
}

// The other set's page is merged with bFirstPage false, so this set keeps its own return line but
// takes over the next page id. The function check in MergeAnswer still applies.
bool CTcResultSet::MergeFrom(CTcResultSet* pOther, int* pnRows) {
  if (!pOther || pOther->m_nReturnNo < 0) {
    if (pnRows) *pnRows = 0;
    return false;
  }
  return MergeAnswer(&pOther->m_ix, false, pnRows);
}

LPSTR CTcResultSet::GetErrmsg(LPSTR lpszBuffer, DWORD dwSize) const {
  if (!lpszBuffer || dwSize == 0) return nullptr;
  tctext::CopyCut(lpszBuffer, dwSize, m_szErrmsg);
  return lpszBuffer;
}

// The pointer holds only until the next merge or raw answer, which may replace the buffer or shift
// the offset.
LPCSTR CTcResultSet::GetContent(DWORD* pdwLength) const {
  if (pdwLength) *pdwLength = m_dwUsedLength;
  return m_pszContent.get() + m_dwContentOffset;
}

bool CTcResultSet::HasMorePages() const {
  if (m_bNoPaging) return false;
  // An id starting with 'P' decides alone: "P" ends the paging and "P2" continues it, whatever the
  // counts say. Otherwise 50 merged rows of 120 mean more to come.
  if (m_szNextPageID[0] == 'P') return m_szNextPageID[1] != 0;
  return m_nMergedRows < m_nTotalRows;
}

LPSTR CTcResultSet::GetPagePosition(LPSTR lpszBuffer, DWORD dwSize) const {
  if (!lpszBuffer || dwSize == 0) return nullptr;
  char szRows[16];
  if (m_bNoPaging) {
    tctext::CopyCut(lpszBuffer, dwSize, "0");
  } else if (m_nMergedRows == 0) {
    tctext::CopyCut(lpszBuffer, dwSize, "P");
  } else if (m_szNextPageID[0] != 'P') {
    std::snprintf(szRows, sizeof(szRows), "%d", m_nMergedRows);
    tctext::CopyCut(lpszBuffer, dwSize, szRows);
  } else {
    tctext::CopyCut(lpszBuffer, dwSize, m_szNextPageID);
  }
  return lpszBuffer;
}

int CTcResultSet::GetRowNum() const { return m_bNoPaging ? m_nMergedRows : std::max(m_nMergedRows, m_nTotalRows); }

bool CTcResultSet::Rewind() {
  m_nCursor = -1;
  return true;
}

bool CTcResultSet::MoveNext() {
  // GetRowNum may count announced rows, so passing this test does not prove that a row exists.
  if (m_nCursor + 1 >= GetRowNum()) return false;
  // The total may promise rows that no page brought; the data set then cannot move on.
  const bool bMoved = m_nCursor < 0 ? m_ix.MoveToLine(1) : m_ix.MoveNext();
  if (!bMoved || !m_ix.HasMoreRows()) return false;
  ++m_nCursor;
  return true;
}

// Walks from the first row on every call, so the cost grows with nRow. On failure the cursor stays
// on the last row reached.
bool CTcResultSet::MoveTo(int nRow) {
  Rewind();
  for (int i = 0; i <= nRow; ++i) {
    if (!MoveNext()) return false;
  }
  return true;
}

bool CTcResultSet::GetFieldInfo(int nColumn, WORD* pwID, BYTE* pcType, BYTE* pcDisplay, WORD* pwWidth, BYTE* pcHidden,
                                LPSTR lpszName, DWORD dwNameSize) const {
  const IXFieldInfo* pInfo = m_ix.GetFieldInfoAt(nColumn);
  if (pwID) *pwID = pInfo ? pInfo->m_wFieldID : 0;
  if (pcType) *pcType = pInfo ? pInfo->m_cType : QOR_DT_STRING;
  if (pcDisplay) *pcDisplay = pInfo ? pInfo->m_cAlign : QOR_DISP_RIGHT;
  if (pwWidth) *pwWidth = pInfo ? pInfo->m_wWidth : 0;
  if (pcHidden) *pcHidden = pInfo ? pInfo->m_cHidden : 1;
  // The temporary string lives until the whole statement ends, so its c_str() is valid during the
  // copy.
  if (lpszName && dwNameSize)
    tctext::CopyCut(lpszName, dwNameSize, pInfo ? std::string(IXFieldDesc(*pInfo)).c_str() : "");
  return pInfo != nullptr;
}

bool CTcResultSet::HasItem(WORD wID) const {
  return IsCursorValid() && m_ix.GetExtIndexByID(wID) != CIXCommon::kNoColumn;
}

LPSTR CTcResultSet::GetString(WORD wID, LPSTR lpszBuffer, WORD wSize, bool bConvert) const {
  if (!IsCursorValid()) return nullptr;
  const WORD wColumn = m_ix.GetExtIndexByID(wID);
  if (wColumn == CIXCommon::kNoColumn) return nullptr;
  return m_ix.GetItemValueEx(wColumn, lpszBuffer, wSize, false, -1, bConvert);
}

LPSTR CTcResultSet::GetStringAt(int nColumn, LPSTR lpszBuffer, WORD wSize, bool bConvert) const {
  if (!IsCursorValid()) return nullptr;
  return m_ix.GetItemValueEx(nColumn, lpszBuffer, wSize, false, -1, bConvert);
}

bool CTcResultSet::GetBinary(WORD wID, BYTE* pBuffer, DWORD* pdwLength, bool bDecipher, bool bBase64) const {
  if (!IsCursorValid() || !pdwLength) return false;
  const WORD wColumn = m_ix.GetExtIndexByID(wID);
  if (wColumn == CIXCommon::kNoColumn) return false;
  return GetBinaryAt(wColumn, pBuffer, pdwLength, bDecipher, bBase64);
}

bool CTcResultSet::GetBinaryAt(int nColumn, BYTE* pBuffer, DWORD* pdwLength, bool bDecipher, bool bBase64) const {
  if (!IsCursorValid() || !pdwLength) return false;
  // On entry *pdwLength is the buffer's capacity. It is capped before narrowing, since a plain
  // cast would turn 70000 into 4464.
  const WORD wCapacity = static_cast<WORD>(std::min<DWORD>(*pdwLength, 0xFFFF));
  return m_ix.GetItemRawBinaryValue(nColumn, pBuffer, wCapacity, pdwLength, bDecipher, bBase64);
}

bool CTcResultSet::ReadFieldText(WORD wID, char (&szText)[kTextSize]) const {
  szText[0] = 0;
  return GetString(wID, szText, sizeof(szText), false) != nullptr;
}

// An absent field and a stored "0" both give 0; HasItem tells them apart. The narrower getters cut
// this value, so GetByte turns "300" into 44.
LONG CTcResultSet::ReadLong(WORD wID) const {
  char szText[kTextSize];
  return ReadFieldText(wID, szText) ? clibAtol(szText) : 0;
}

double CTcResultSet::GetDouble(WORD wID) const {
  char szText[kTextSize];
  return ReadFieldText(wID, szText) ? tcapi::textToDouble(szText) : 0;
}

// The result says whether the field could be read, not its value. *pcValue receives the number's
// low byte, so "2" gives 2, and is left alone on failure.
bool CTcResultSet::GetBool(WORD wID, BYTE* pcValue) const {
  char szText[kTextSize];
  if (!ReadFieldText(wID, szText)) return false;
  if (pcValue) *pcValue = static_cast<BYTE>(clibAtol(szText));
  return true;
}
