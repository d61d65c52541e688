// Reading an IX data set: values by column, id or key, the return line, attachments,
// nested data sets and the value matrix.
#include "ix/CIXCommon.h"

#include "clib/ClibCodePage.h"
#include "clib/IXTrace.h"
#include "ix/ixfunc.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// Reads values out of a data set held as bar-separated text in m_pBuffer. Ids and keys are turned
// into a column, the column into a position, and the raw read fetches the bytes there. ReadText
// adds the NUL and the change back to GBK, and the numeric getters parse its text. Return-line
// reads go by position and skip the column mapping. Nested sets are copied into a buffer that
// their target owns. ConvertMatrix cuts the body in place, so reads that rely on the separators
// belong before it and GetMatrixValue after it.
const BYTE* CIXCommon::GetAttachPtr() const {
  const DWORD trailer = GetTrailerSize();
  // The trailer is a NUL, the attachment, four length bytes and an end byte, and the + 1 steps
  // over the NUL. With 100 bytes used and a trailer of 16, the attachment starts at offset 85.
  return trailer ? m_pBuffer + m_dwUsed - trailer + 1 : nullptr;
}

DWORD CIXCommon::GetAttachLen() const {
  const DWORD trailer = GetTrailerSize();
  // The six bytes taken off are the NUL, the four length bytes and the end byte, so a trailer of
  // 16 holds 10 attachment bytes.
  return trailer ? trailer - 6 : 0;
}

bool CIXCommon::GetItemRawBinaryValueByExtIndex(int nColumn, BYTE* pOut, WORD wCapacity, DWORD* pdwLength,
                                                bool bDecipher, bool bBase64, int nLine, bool bConvert) const {
  if (!pOut || wCapacity == 0) {
    m_dwLastError = 603;
    return IXTraceFailure("CIXCommon::GetItemRawBinaryValueByExtIndex:参数错误");
  }
  // Clearing the whole output before the remaining checks means that a refusal below leaves zeros,
  // not the caller's old bytes.
  std::memset(pOut, 0, wCapacity);
  if (m_dwFatalError) {
    return IXTraceFailure("CIXCommon::GetItemRawBinaryValueByExtIndex:数据集对象已经存在一个致命错误");
  }
  // A set opened for writing is refused here; PrepareRendering switches it to reading first.
  if (AccessMode() != IXCREATE_NAKED && AccessMode() != IXCREATE_READ) {
    m_dwLastError = 604;
    return IXTraceFailure("CIXCommon::GetItemRawBinaryValueByExtIndex:当前数据集禁止读取");
  }
  WORD position = 0;
  // Callers count columns in field order, while the text may hold them in another order, so the
  // raw read needs the mapped position.
  if (!ExtIndex2PhyIndex(nColumn, &position)) {
    return IXTraceFailure("CIXCommon::GetItemRawBinaryValueByExtIndex:字段不存在");
  }
  return GetItemRawBinaryValueByPhyIndex(position, wCapacity, pOut, pdwLength, bDecipher, bBase64, nLine, bConvert);
}

bool CIXCommon::GetItemRawBinaryValue(int nColumn, BYTE* pOut, WORD wCapacity, DWORD* pdwLength, bool bDecipher,
                                      bool bBase64, int nLine) const {
  return GetItemRawBinaryValueByExtIndex(nColumn, pOut, wCapacity, pdwLength, bDecipher, bBase64, nLine, false);
}

bool CIXCommon::GetItemRawBinaryValueFromID(WORD wFieldID, BYTE* pOut, WORD wCapacity, DWORD* pdwLength, bool bDecipher,
                                            bool bBase64, int nLine, bool bConvert) const {
  // A missing id returns before the shared read clears the buffer, so the first byte is cleared
  // here to leave an empty string.
  if (pOut && wCapacity) pOut[0] = 0;
  const WORD column = GetExtIndexByID(wFieldID);
  if (column == kNoColumn) return IXTraceFailure("CIXCommon::GetItemRawBinaryValueFromID:字段不存在");
  return GetItemRawBinaryValueByExtIndex(column, pOut, wCapacity, pdwLength, bDecipher, bBase64, nLine, bConvert);
}

bool CIXCommon::GetItemRawBinaryValueFromKey(LPCSTR lpszKey, BYTE* pOut, WORD wCapacity, DWORD* pdwLength,
                                             bool bDecipher, bool bBase64, int nLine, bool bConvert) const {
  if (pOut && wCapacity) pOut[0] = 0;
  const WORD column = GetExtIndexByKey(lpszKey);
  if (column == kNoColumn) return IXTraceFailure("CIXCommon::GetItemRawBinaryValueFromKey:字段不存在");
  return GetItemRawBinaryValueByExtIndex(column, pOut, wCapacity, pdwLength, bDecipher, bBase64, nLine, bConvert);
}

// Common path of the text getters. bSecure turns on both deciphering and base64 decoding, the same
// pair that SetCellText applies when it writes. Null means failure, and an empty value comes back
// as an empty string.
LPSTR CIXCommon::ReadText(int nColumn, LPSTR lpszOut, WORD wCapacity, bool bSecure, int nLine, bool bConvert,
                          bool bUtf8Back) const {
  if (!lpszOut || wCapacity == 0) return nullptr;
  lpszOut[0] = '\0';
  // The id and key lookups hand their kNoColumn result straight in, so an unknown field ends here.
  if (nColumn == kNoColumn) return nullptr;
  DWORD length = 0;
  // One byte holds only the NUL, and passing a capacity of 0 on would be refused as a bad
  // argument. The read therefore goes to a scratch byte, and the caller gets an empty string if it
  // succeeds.
  if (wCapacity < 2) {
    BYTE none[1];
    if (!GetItemRawBinaryValueByExtIndex(nColumn, none, 1, &length, bSecure, bSecure, nLine, bConvert)) return nullptr;
    lpszOut[0] = '\0';
    return lpszOut;
  }
  // The read is offered one byte less than the buffer so that the NUL written at lpszOut[length]
  // still fits.
  if (!GetItemRawBinaryValueByExtIndex(nColumn, reinterpret_cast<BYTE*>(lpszOut), static_cast<WORD>(wCapacity - 1),
                                       &length, bSecure, bSecure, nLine, bConvert)) {
    return nullptr;
  }
  lpszOut[length] = '\0';
  // Secure values are skipped because TextForWriting never turned them into UTF-8.
  if (bUtf8Back && (m_dwPkgOpt & IXPKGOPT_UTF8) && !bSecure && length) {
    // This call only measures. Two common Chinese characters take 6 bytes in UTF-8 and 4 in GBK,
    // so the text normally shrinks.
    const int size = clibUtf8ToGbk(lpszOut, static_cast<int>(length), nullptr, 0);
    // Equality is refused too, because the NUL needs a byte of its own. The buffer still holds the
    // UTF-8 text at this point, so callers must go by the null return.
    if (size < 0 || size >= wCapacity) return nullptr;
    // The converted text is built aside because source and destination are the same buffer.
    std::string gbk(static_cast<size_t>(size), '\0');
    clibUtf8ToGbk(lpszOut, static_cast<int>(length), gbk.data(), size);
    std::memcpy(lpszOut, gbk.data(), gbk.size());
    lpszOut[size] = '\0';
  }
  return lpszOut;
}

LPSTR CIXCommon::GetItemValue(int nColumn, LPSTR lpszOut, WORD wCapacity, bool bSecure, int nLine) const {
  return ReadText(nColumn, lpszOut, wCapacity, bSecure, nLine, true, true);
}

LPSTR CIXCommon::GetItemValueFromID(WORD wFieldID, LPSTR lpszOut, WORD wCapacity, bool bSecure, int nLine) const {
  return ReadText(GetExtIndexByID(wFieldID), lpszOut, wCapacity, bSecure, nLine, true, true);
}

LPSTR CIXCommon::GetItemValueFromKey(LPCSTR lpszKey, LPSTR lpszOut, WORD wCapacity, bool bSecure, int nLine) const {
  return ReadText(GetExtIndexByKey(lpszKey), lpszOut, wCapacity, bSecure, nLine, true, true);
}

// Unlike GetItemValue, this leaves the text of a UTF-8 set in UTF-8 and lets the caller choose
// bConvert.
LPSTR CIXCommon::GetItemValueEx(int nColumn, LPSTR lpszOut, WORD wCapacity, bool bSecure, int nLine,
                                bool bConvert) const {
  return ReadText(nColumn, lpszOut, wCapacity, bSecure, nLine, bConvert, false);
}

LPSTR CIXCommon::GetItemValue4X(int nColumn, LPSTR lpszOut, WORD wCapacity, bool b4X) const {
  if (!b4X) return GetItemValue(nColumn, lpszOut, wCapacity, false, -1);
  if (!lpszOut || wCapacity == 0) return nullptr;
  char digits[1024] = {};
  // A failed read is decoded as an empty string, so with b4X set a missing field does not give
  // null by itself; the result is whatever IXDecode4X returns.
  if (!GetItemValue(nColumn, digits, sizeof digits, false, -1)) digits[0] = '\0';
  return IXDecode4X(digits, lpszOut, wCapacity);
}

LPSTR CIXCommon::GetItemValue4XFromID(WORD wFieldID, LPSTR lpszOut, WORD wCapacity, bool b4X) const {
  return GetItemValue4X(GetExtIndexByID(wFieldID), lpszOut, wCapacity, b4X);
}

LPSTR CIXCommon::GetItemValue4XFromKey(LPCSTR lpszKey, LPSTR lpszOut, WORD wCapacity, bool b4X) const {
  return GetItemValue4X(GetExtIndexByKey(lpszKey), lpszOut, wCapacity, b4X);
}

// Returns 255 on failure, which a stored 255 also gives. Larger numbers keep their low eight bits,
// so 300 reads as 44.
BYTE CIXCommon::GetItemByteValue(int nColumn, int nLine) const {
  char text[260] = {};
  if (!GetItemValue(nColumn, text, sizeof text, false, nLine)) return 255;
  return static_cast<BYTE>(IXParseDecimal(text) & 0xFF);
}

BYTE CIXCommon::GetItemByteValueFromID(WORD wFieldID, int nLine) const {
  return GetItemByteValue(GetExtIndexByID(wFieldID), nLine);
}

BYTE CIXCommon::GetItemByteValueFromKey(LPCSTR lpszKey, int nLine) const {
  return GetItemByteValue(GetExtIndexByKey(lpszKey), nLine);
}

// Returns -1 on failure, which a stored -1 also gives. The cast keeps the low 32 bits: 4294967295,
// as SetItemFlagValue writes it, reads as -1, and casting that to DWORD restores the flag value.
LONG CIXCommon::GetItemLongValue(int nColumn, int nLine) const {
  char text[260] = {};
  if (!GetItemValue(nColumn, text, sizeof text, false, nLine)) return -1;
  return static_cast<LONG>(static_cast<int32_t>(IXParseDecimal(text)));
}

LONG CIXCommon::GetItemLongValueFromID(WORD wFieldID, int nLine) const {
  return GetItemLongValue(GetExtIndexByID(wFieldID), nLine);
}

LONG CIXCommon::GetItemLongValueFromKey(LPCSTR lpszKey, int nLine) const {
  return GetItemLongValue(GetExtIndexByKey(lpszKey), nLine);
}

// ---- Return line -----------------------------------------------------------------------------

bool CIXCommon::ReadReturnField(int nField, LPSTR lpszOut, WORD wCapacity, bool bConvert) const {
  if (!IsAnswer() || !lpszOut || wCapacity == 0) return false;
  lpszOut[0] = '\0';
  int line = 0;
  // In version 2 the return line follows the version line; otherwise it is the first line, at
  // offset 0. The value passed on is a byte offset, not a row number: a 20-byte version line with
  // a two-byte line end gives 22.
  if (DataVersion() == 2) {
    const long end = FindLineEnd(0, m_dwUsed);
    line = end < 0 ? -1 : static_cast<int>(end + LineEndLength());
  }
  DWORD length = 0;
  if (!GetItemRawBinaryValueByPhyIndex(nField, static_cast<WORD>(wCapacity - 1), reinterpret_cast<BYTE*>(lpszOut),
                                       &length, false, false, line, bConvert)) {
    lpszOut[0] = '\0';
    return false;
  }
  lpszOut[length] = '\0';
  return true;
}

// Returns -1 when the set is no answer, has no line after its headers or has no readable code. A
// peer may also send -1 as its code, so the value alone does not tell these apart.
int CIXCommon::GetReturnNo() const {
  char text[260];
  if (!IsAnswer() || GetLineOffset(GetHeaderLineCount()) < 0) return -1;
  if (!ReadReturnField(0, text, sizeof text, false)) return -1;
  return static_cast<int>(IXParseDecimal(text));
}

LPSTR CIXCommon::GetErrmsg(LPSTR lpszOut, WORD wCapacity) const {
  if (!ReadReturnField(1, lpszOut, wCapacity, true)) {
    IXTraceFailure("CIXCommon::GetErrmsg:错误信息字段不存在");
    return nullptr;
  }
  return lpszOut;
}

int CIXCommon::GetTotalReturn() const {
  char text[260];
  if (!ReadReturnField(2, text, sizeof text, false)) {
    IXTraceFailure("CIXCommon::GetTotalReturn:总行数字段不存在");
    return 0;
  }
  const int total = static_cast<int>(IXParseDecimal(text));
  // A version 1 answer may carry a total of 0 although a row follows. Two or more lines then count
  // as a total of 1, however many rows there are; a lone return line stays 0.
  if (total == 0 && DataVersion() == 1 && AccessMode() != IXCREATE_WRITE && m_pBuffer) {
    return GetLineCount() >= 2 ? 1 : 0;
  }
  return total;
}

LPSTR CIXCommon::GetCookies(LPSTR lpszOut, WORD wCapacity) const {
  if (!IsAnswer()) {
    IXTraceFailure("CIXCommon::GetCookies:摘要信息不存在");
    return nullptr;
  }
  // Conversion is asked for only when the structure name parses to 99; otherwise the cookies are
  // read with bConvert off.
  return ReadReturnField(3, lpszOut, wCapacity, IXParseDecimal(m_szStructName) == 99) ? lpszOut : nullptr;
}

// The id is returned as stored, with the leading P that SetReturn3 puts before it; ReadReturnData
// strips that letter.
LPSTR CIXCommon::GetNextPageID(LPSTR lpszOut, WORD wCapacity) const {
  return ReadReturnField(4, lpszOut, wCapacity, false) ? lpszOut : nullptr;
}

// Collects the return line in one object. Results of the single reads are not checked: a failed
// one leaves its zeroed buffer, which becomes an empty string, and a failed code read gives -1.
CIXCommon::ReturnData CIXCommon::ReadReturnData() const {
  // 未知错误 in code page 936: the message of a failed answer that gave none.
  static const char kUnknownError[] = "\xce\xb4\xd6\xaa\xb4\xed\xce\xf3";
  char message[260] = {};
  char cookies[260] = {};
  char nextPage[64] = {};
  ReturnData data;
  data.nCode = GetReturnNo();
  GetErrmsg(message, sizeof message);
  GetCookies(cookies, sizeof cookies);
  GetNextPageID(nextPage, sizeof nextPage);
  // Only a negative code gets the substitute message; a code of 0 with no message keeps its empty
  // text.
  data.strMessage = data.nCode < 0 && !message[0] ? kUnknownError : message;
  data.strCookies = cookies;
  // "P25" becomes "25", and an id without the letter is taken as it stands.
  data.strNextPage = nextPage[0] == 'P' ? nextPage + 1 : nextPage;
  return data;
}

// Turns a set that was just written into a readable one and returns its row count. Writes are
// refused by CanWrite afterwards.
DWORD CIXCommon::PrepareRendering() {
  if ((m_dwPkgOpt & IXPKGOPT_FIELDINFOS) && m_wFieldNum != m_nFieldInfoCount) {
    IXVerifyFailed(__FILE__, __LINE__,
                   "(GetPkgOpt()&IXPKGOPT_FIELDINFOS) == 0 || m_wFieldNum == m_aFieldInfos.GetCount()");
  }
  // The access mode sits in the low four bits; the other creation options are kept.
  m_dwCreateOpt = (m_dwCreateOpt & ~0x0Fu) | IXCREATE_READ;
  return GetRowNum();
}

// ---- Nested data sets -------------------------------------------------------------------------

void CIXCommon::FreeBuffer(CIXCommon* pTarget) {
  if (!pTarget || !pTarget->m_pBuffer) return;
  if (pTarget->m_bOwned) delete[] pTarget->m_pBuffer;
  pTarget->m_pBuffer = nullptr;
  pTarget->m_bOwned = 0;
  pTarget->m_dwCapacity = pTarget->m_dwUsed = 0;
  pTarget->m_szStructName[0] = '\0';
}

// Loads a nested data set into pTarget. With kNoColumn the set describes itself: field 1242 holds
// the text, 1240 the structure id and 1241 the field ids, and wStructID is ignored. With a real
// column the caller's wStructID is used and the field ids are not compared.
bool CIXCommon::GetItemIXCommonValue(WORD wColumn, WORD wStructID, bool bInherit, CIXCommon* pTarget) const {
  // The target's old buffer is freed before binding, which would destroy the source if both were
  // the same object.
  if (!pTarget || pTarget == this) return false;
  const bool compound = wColumn == kNoColumn;
  if (compound) {
    wColumn = GetExtIndexByID(1242);
    if (wColumn == kNoColumn) return IXTraceFailure("CIXCommon::GetItemIXCommonValue:读取子数据集数据失败");
  }
  // The nested text cannot be longer than this data set's text.
  const DWORD capacity = std::min<DWORD>(m_dwUsed, 0xFFFE) + 1;
  BYTE* scratch = new (std::nothrow) BYTE[capacity + 1];
  if (!scratch) return IXTraceFailure("CIXCommon::GetItemIXCommonValue:分配内存失败");
  DWORD length = 0;
  if (!GetItemRawBinaryValueByExtIndex(wColumn, scratch, static_cast<WORD>(capacity), &length, false, false, -1,
                                       false)) {
    delete[] scratch;
    return IXTraceFailure("CIXCommon::GetItemIXCommonValue:读取子数据集数据失败");
  }
  scratch[length] = 0;
  if (compound) {
    char text[260];
    const INT64 id = GetItemValueFromID(1240, text, sizeof text) ? IXParseDecimal(text) : 0xFFFF;
    // A failed read is given the same value as a stored 65535 or -1, so one test refuses them all.
    if ((id & 0xFFFF) == 0xFFFF) {
      delete[] scratch;
      return IXTraceFailure("CIXCommon::GetItemIXCommonValue:读取字段ID失败");
    }
    wStructID = static_cast<WORD>(id);
  }
  // The old text is dropped only after the new one was read, so a failed read leaves the target as
  // it was.
  FreeBuffer(pTarget);
  const bool bound =
      pTarget->CreateStructToRSRead(wStructID, scratch, length + 1, bInherit, const_cast<CIXCommon*>(this));
  // The target owns the scratch text from here on; FreeBuffer releases it.
  pTarget->m_pBuffer = scratch;
  pTarget->m_dwCapacity = length + 1;
  pTarget->m_bOwned = 1;
  // The scratch text was handed to the target before this test, so FreeBuffer releases it on
  // failure too.
  if (!bound) {
    FreeBuffer(pTarget);
    return IXTraceFailure("CIXCommon::GetItemIXCommonValue:读取子数据集失败");
  }
  if (!compound) return true;
  BYTE ids[256];
  DWORD idLength = 0;
  // Ids are two bytes each, so an odd length cannot be a list of them. The buffer takes up to 128
  // ids.
  if (!GetItemRawBinaryValueFromID(1241, ids, sizeof ids, &idLength, false, true) || idLength == 0 || idLength % 2) {
    FreeBuffer(pTarget);
    return IXTraceFailure("CIXCommon::GetItemIXCommonValue:读取子数据集字段标识失败");
  }
  bool same = idLength / 2 == pTarget->m_wFieldNum;
  for (DWORD i = 0; same && i < idLength / 2; ++i) {
    // Number, values and order must all match the target's fields. Each id has its low byte first:
    // D8 04 is 1240.
    same = static_cast<WORD>(ids[2 * i] | (ids[2 * i + 1] << 8)) == pTarget->m_aRefs[i].wFieldID;
  }
  if (!same) {
    FreeBuffer(pTarget);
    return IXTraceFailure("CIXCommon::GetItemIXCommonValue:子数据集字段序列冲突");
  }
  return true;
}

bool CIXCommon::GetItemIXCommonValueFromID(WORD wFieldID, WORD wStructID, bool bInherit, CIXCommon* pTarget) const {
  // Ids 0 and 1242 both choose the self-describing form, which GetItemIXCommonValue recognises by
  // kNoColumn.
  const WORD column = wFieldID == 0 || wFieldID == 1242 ? kNoColumn : GetExtIndexByID(wFieldID);
  return GetItemIXCommonValue(column, wStructID, bInherit, pTarget);
}

bool CIXCommon::GetItemIXCommonValueFromKey(LPCSTR lpszKey, WORD wStructID, bool bInherit, CIXCommon* pTarget) const {
  return GetItemIXCommonValue(GetExtIndexByKey(lpszKey), wStructID, bInherit, pTarget);
}

// ---- Matrix ---------------------------------------------------------------------------------------

bool CIXCommon::ConvertMatrix() {
  if (!Initialised()) return IXTraceFailure("CIXCommon::GetFieldNum:数据集未初始化");
  if (m_wFieldNum == 0 || m_wFieldNum >= kMaxFields) return IXTraceFailure("CIXCommon::ConvertMatrix:字段数太多");
  const DWORD rows = GetRowNum();
  if (rows == 0) return IXTraceFailure("CIXCommon::ConvertMatrix:数据行数为0");
  // An offset rather than a pointer is kept, because m_pBuffer may be replaced by the copy below.
  const int start = GetLineOffset(GetHeaderLineCount());
  if (start < 0) return IXTraceFailure("CIXCommon::ConvertMatrix:正文异常");
  // The values are cut in place; a caller's received text is left alone by working on a
  // copy the data set owns.
  if (!m_bOwned) {
    BYTE* copy = new (std::nothrow) BYTE[m_dwUsed + 1];
    if (!copy) return IXTraceFailure("CIXCommon::ConvertMatrix:正文异常");
    if (m_dwUsed) std::memcpy(copy, m_pBuffer, m_dwUsed);
    copy[m_dwUsed] = 0;
    m_pBuffer = copy;
    m_dwCapacity = m_dwUsed + 1;
    m_bOwned = 1;
  }
  // The trailing parentheses zero the table, so a cell missing from a short row stays null. The
  // size_t product avoids 32-bit overflow.
  std::unique_ptr<LPSTR[]> matrix(new (std::nothrow) LPSTR[size_t{rows} * m_wFieldNum]());
  if (!matrix) {
    IXVerifyFailed("IXStdImplV2", __LINE__, "ppszMetrix != NULL");
    return false;
  }
  const char first = LineEnd()[0];
  const bool pair = LineEndLength() == 2;
  DWORD row = 0;
  int position = 0;
  LPSTR valueStart = reinterpret_cast<LPSTR>(m_pBuffer + start);
  // The scan also ends at a NUL, which is where an attachment trailer begins.
  for (DWORD at = static_cast<DWORD>(start); at < m_dwUsed && m_pBuffer[at] && row < rows; ++at) {
    const BYTE c = m_pBuffer[at];
    if (c != '|' && c != static_cast<BYTE>(first)) continue;
    if (c == '|') {
      m_pBuffer[at] = 0;
      // Positions beyond the map or without a column are cut but not stored. In the row "7||" the
      // first cell is "7", the second an empty string, and a third column stays null.
      if (position < kMaxFields && m_awPosToCol[position] != kNoColumn) {
        matrix[size_t{row} * m_wFieldNum + m_awPosToCol[position]] = valueStart;
      }
      ++position;
      valueStart = reinterpret_cast<LPSTR>(m_pBuffer + at + 1);
      continue;
    }
    m_pBuffer[at] = 0;
    if (pair) {
      // With a two-byte line end the first byte alone is an error. The table is not published
      // then, but the body up to here has already been cut.
      if (at + 1 >= m_dwUsed || m_pBuffer[at + 1] != '\n')
        return IXTraceFailure("CIXCommon::ConvertMatrix:行分割符不正常");
      ++at;
    }
    // A value is stored when its bar is met, so nothing between the last bar and the line end
    // enters the table.
    ++row;
    position = 0;
    valueStart = reinterpret_cast<LPSTR>(m_pBuffer + at + 1);
  }
  m_ppMatrix = std::move(matrix);
  m_dwMatrixRows = rows;
  m_dwMatrixCols = m_wFieldNum;
  return true;
}

// The result points into the data set's buffer and lasts no longer than that. Null means no
// matrix, an index out of range or a cell its row did not have.
LPCSTR CIXCommon::GetMatrixValue(DWORD dwRow, DWORD dwColumn) const {
  if (!m_ppMatrix || dwRow >= m_dwMatrixRows || dwColumn >= m_dwMatrixCols) return nullptr;
  // The stride is the column count saved with the matrix: row 2, column 1 of 5 columns is element
  // 11.
  return m_ppMatrix[size_t{dwRow} * m_dwMatrixCols + dwColumn];
}
