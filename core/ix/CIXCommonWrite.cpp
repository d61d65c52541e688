// Writing an IX data set: request cells into row skeletons, answer values appended in
// column order, the header lines, the return line with its fatal-error form, attachments
// and restore points.
#include "ix/CIXCommon.h"

#include "clib/ClibCodePage.h"
#include "clib/IXTrace.h"
#include "ix/CWtCache.h"
#include "ix/CWtCookies.h"
#include "ix/ixfunc.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds the text of a data set in m_pBuffer. A request opens a row as a run of bars and replaces
// cells by id or key; an answer appends encoded values in turn, each closed by a bar. AddEOL ends
// a row, and the header lines are inserted in front afterwards, by SetEOR for requests and
// SetReturn3 for answers. An attachment goes last, behind the text. Errors that spoil the content
// stay in m_dwFatalError and block later writes until CommitOrRestore rolls back or
// WriteFatalAnswer replaces the content.
constexpr DWORD kMaxValue = 65535;
// CanWrite also takes 0, for operations that requests and answers share.
constexpr int kKindRequest = 1;
constexpr int kKindAnswer = 2;

// The reasons of a fatal-error answer go to peers, so they are code page 936 bytes:
// 数据字典缓冲区溢出! 加密失败! BASE64编码错误! 转义字编码错误! 堆栈溢出! 插入过长数据!
// 返回信息溢出! 返回附件溢出! and 其他致命错误! for anything else.
LPCSTR FatalText(DWORD dwCode) {
  switch (dwCode) {
  case 1: return "\xca\xfd\xbe\xdd\xd7\xd6\xb5\xe4\xbb\xba\xb3\xe5\xc7\xf8\xd2\xe7\xb3\xf6!";
  case 2: return "\xca\xfd\xbe\xdd\xd7\xd6\xb5\xe4\xbc\xd3\xc3\xdc\xca\xa7\xb0\xdc!";
  case 3:
    return "\xca\xfd\xbe\xdd\xd7\xd6\xb5\xe4"
           "BASE64\xb1\xe0\xc2\xeb\xb4\xed\xce\xf3!";
  case 4: return "\xca\xfd\xbe\xdd\xd7\xd6\xb5\xe4\xd7\xaa\xd2\xe5\xd7\xd6\xb1\xe0\xc2\xeb\xb4\xed\xce\xf3!";
  case 5: return "\xca\xfd\xbe\xdd\xd7\xd6\xb5\xe4\xb6\xd1\xd5\xbb\xd2\xe7\xb3\xf6!";
  case 6: return "\xca\xfd\xbe\xdd\xd7\xd6\xb5\xe4\xb2\xe5\xc8\xeb\xb9\xfd\xb3\xa4\xca\xfd\xbe\xdd!";
  case 7: return "\xca\xfd\xbe\xdd\xd7\xd6\xb5\xe4\xb7\xb5\xbb\xd8\xd0\xc5\xcf\xa2\xd2\xe7\xb3\xf6!";
  case 8: return "\xca\xfd\xbe\xdd\xd7\xd6\xb5\xe4\xb7\xb5\xbb\xd8\xb8\xbd\xbc\xfe\xd2\xe7\xb3\xf6!";
  // SetReturn3 passes 0 when the header lines fail without a recorded fatal error, and that ends
  // here.
  default: return "\xc6\xe4\xcb\xfb\xd6\xc2\xc3\xfc\xb4\xed\xce\xf3!";
  }
}

// A GBK text as UTF-8 for data sets that carry UTF-8 values.
std::string ToUtf8(LPCSTR lpszText) {
  const int length = static_cast<int>(std::strlen(lpszText));
  if (length == 0) return {};
  // The first call only measures, the second fills. A failed conversion yields an empty string,
  // which callers cannot tell from empty input.
  const int size = clibGbkToUtf8(lpszText, length, nullptr, 0);
  std::string out(static_cast<size_t>(std::max(size, 0)), '\0');
  if (size > 0) clibGbkToUtf8(lpszText, length, out.data(), size);
  return out;
}

std::string Escaped(const void* pBytes, DWORD dwLength) {
  // Sized for two output characters per input byte plus spare room: 10 bytes get 22.
  std::string out(2 * static_cast<size_t>(dwLength) + 2, '\0');
  const int n =
      IXEscape(static_cast<const BYTE*>(pBytes), static_cast<int>(dwLength), out.data(), static_cast<int>(out.size()));
  // Twice the length and the NUL always hold the escaped text.
  out.resize(static_cast<size_t>(n < 0 ? 0 : n));
  return out;
}

}  // namespace

// Gate of the writing methods. A fatal error is tested first and leaves m_dwLastError alone, so
// the earlier reason survives; a wrong mode or a wrong kind of set records 604. lpszOp only names
// the operation in the trace.
bool CIXCommon::CanWrite(LPCSTR lpszOp, int nKind) {
  if (m_dwFatalError) return IXTraceFailure("CIXCommon::%s:数据集对象已经存在一个致命错误", lpszOp);
  if (AccessMode() != IXCREATE_WRITE) {
    m_dwLastError = 604;
    return IXTraceFailure("CIXCommon::%s:数据集禁止写入", lpszOp);
  }
  if ((nKind == kKindRequest && !IsRequest()) || (nKind == kKindAnswer && IsRequest())) {
    m_dwLastError = 604;
    return IXTraceFailure("CIXCommon::%s:对应类型的数据集不支持该方法", lpszOp);
  }
  return true;
}

// ---- Request cells ---------------------------------------------------------------------------

bool CIXCommon::InitLineStruct() {
  if (m_wFieldNum == 0) {
    m_dwLastError = 601;
    return IXTraceFailure("CIXCommon::InitLineStruct:字段数为0");
  }
  char bars[kMaxFields];
  std::memset(bars, '|', sizeof bars);
  if (!AppendBytes(bars, m_wFieldNum)) return IXTraceFailure("CIXCommon::InitLineStruct:缓冲区不足");
  m_bRowOpen = 1;
  return true;
}

// Adds a field to the layout while the first row is being written. Callers must have checked that
// m_wFieldNum is below kMaxFields, since the arrays are indexed here without a test.
bool CIXCommon::AppendCellColumn(WORD wFieldID, LPCSTR lpszKey, LPCSTR lpszOp) {
  // The row must first hold the bars of the existing fields; otherwise the new bar would take the
  // place of the first one.
  if (!m_bRowOpen && m_wFieldNum > 0 && !InitLineStruct()) return false;
  // The new column's slot joins the row being written (its value follows).
  if (DataVersion() == 2 && !AppendBytes("|", 1)) return IXTraceFailure("CIXCommon::%s:缓冲区不足", lpszOp);
  const WORD column = m_wFieldNum++;
  m_aRefs[column] = {0, wFieldID, 0};
  m_apKeys[column] = nullptr;
  // An added column goes at the end, so its column and its position are the same number.
  m_awColToPos[column] = m_awPosToCol[column] = column;
  if (lpszKey) StoreKey(column, lpszKey);
  m_bRowOpen = 1;
  return true;
}

bool CIXCommon::SetItemRawBinaryValueByID(WORD wFieldID, const void* pValue, WORD wLength, bool bEncipher, bool bBase64,
                                          bool bConvert) {
  // Tested ahead of the id check so that an earlier fatal error is what gets reported and
  // m_dwLastError is not overwritten.
  if (m_dwFatalError) return IXTraceFailure("CIXCommon::SetItemRawBinaryValueByID:数据集对象已经存在一个致命错误");
  if (wFieldID == 0) {
    m_dwLastError = 604;
    return IXTraceFailure("CIXCommon::SetItemRawBinaryValueByID:字段ID为0");
  }
  if (!CanWrite("SetItemRawBinaryValueByID", kKindRequest)) return false;
  WORD column = GetExtIndexByID(wFieldID);
  if (column == kNoColumn) {
    // A new field needs the dynamic option and a cursor still at 0. AddEOL moves the cursor, so
    // once a row is finished the layout is fixed and the rows keep the same number of cells.
    if (!(m_dwPkgOpt & IXPKGOPT_DYNAMIC) || m_dwCursor != 0 || m_wFieldNum >= kMaxFields) {
      m_dwLastError = 600;
      return IXTraceFailure("CIXCommon::SetItemRawBinaryValueByID:字段不存在");
    }
    if (!AppendCellColumn(wFieldID, nullptr, "SetItemRawBinaryValueByID")) return false;
    // AppendCellColumn has already raised the count, so the new column is the last one.
    column = static_cast<WORD>(m_wFieldNum - 1);
  } else if (!m_bRowOpen && !InitLineStruct()) {
    return IXTraceFailure("CIXCommon::SetItemRawBinaryValueByID:初始化行失败");
  }
  return SetItemRawBinaryValueByExtIndex(column, pValue, wLength, bEncipher, bBase64, bConvert);
}

bool CIXCommon::SetItemRawBinaryValueByKey(LPCSTR lpszKey, const void* pValue, WORD wLength, bool bEncipher,
                                           bool bBase64, bool bConvert) {
  if (m_dwFatalError) return IXTraceFailure("CIXCommon::SetItemRawBinaryValueByKey:数据集对象已经存在一个致命错误");
  if (!lpszKey) {
    m_dwLastError = 604;
    return IXTraceFailure("CIXCommon::SetItemRawBinaryValueByKey:参数不正确");
  }
  if (!CanWrite("SetItemRawBinaryValueByKey", kKindRequest)) return false;
  if (!(m_dwPkgOpt & IXPKGOPT_KEYS)) {
    m_dwLastError = 604;
    return IXTraceFailure("CIXCommon::SetItemRawBinaryValueByKey:对应类型的数据集不支持该方法");
  }
  WORD column = GetExtIndexByKey(lpszKey);
  if (column == kNoColumn) {
    // The NUL is counted because the key area stores it too.
    const size_t keyLength = std::strlen(lpszKey) + 1;
    if (!(m_dwPkgOpt & IXPKGOPT_DYNAMIC) || m_dwCursor != 0 || m_wFieldNum >= kMaxFields ||
        m_dwKeysUsed + keyLength > kKeyAreaSize) {
      m_dwLastError = 600;
      return IXTraceFailure("CIXCommon::SetItemRawBinaryValueByKey:字段太多");
    }
    // Fields added by key get a running id that starts at 1: with two fields present, the third
    // gets id 3.
    if (!AppendCellColumn(static_cast<WORD>(m_wFieldNum + 1), lpszKey, "SetItemRawBinaryValueByKey")) return false;
    column = static_cast<WORD>(m_wFieldNum - 1);
  } else if (!m_bRowOpen && !InitLineStruct()) {
    return IXTraceFailure("CIXCommon::SetItemRawBinaryValueByKey:字段初始化失败");
  }
  return SetItemRawBinaryValueByExtIndex(column, pValue, wLength, bEncipher, bBase64, bConvert);
}

// Encodes the value aside, finds the cell in the text and swaps its content, so setting a cell
// twice keeps the last value. It makes no access check itself; the id and key variants have passed
// CanWrite and opened the row before calling it.
bool CIXCommon::SetItemRawBinaryValueByExtIndex(int nColumn, const void* pValue, WORD wLength, bool bEncipher,
                                                bool bBase64, bool bConvert) {
  // The work area allows four output bytes per input byte plus 256. Lengths up to 1024 share the
  // fixed 4352, which is the same formula at 1024; 2000 bytes get 8256.
  const DWORD areaSize = wLength > 1024 ? DWORD{wLength} * 4 + 256 : 4352;
  std::vector<char> area(areaSize);
  DWORD written = 0;
  DWORD kind = 0;
  if (!IXTryEncode(static_cast<const BYTE*>(pValue), wLength, bEncipher, bBase64, bConvert, area.data(), areaSize,
                   &written, nullptr, &kind)) {
    // An encoding failure is fatal for the whole set, with the encoder's kind as the code. The
    // text itself has not been touched yet.
    m_dwFatalError = kind;
    return IXTraceFailure("CIXCommon::SetItemRawBinaryValueByExtIndex:编码失败");
  }
  WORD position = 0;
  if (!ExtIndex2PhyIndex(nColumn, &position)) {
    return IXTraceFailure("CIXCommon::SetItemRawBinaryValueByExtIndex:字段不存在");
  }
  DWORD start = 0;
  DWORD end = 0;
  if (!FindFieldByPhyIndex(position, &start, &end, -1)) {
    m_dwLastError = 601;
    return IXTraceFailure("CIXCommon::SetItemRawBinaryValueByExtIndex:字段不存在");
  }
  return ReplaceToBuffer(start, end, area.data(), written);
}

// The choice rests on bByKey, not on the pointer, so a null key is refused as a bad key instead of
// being taken for id 0.
bool CIXCommon::SetCellRaw(const Cell& cell, const void* pValue, WORD wLength, bool bEncipher, bool bBase64,
                           bool bConvert) {
  return cell.bByKey ? SetItemRawBinaryValueByKey(cell.lpszKey, pValue, wLength, bEncipher, bBase64, bConvert)
                     : SetItemRawBinaryValueByID(cell.wFieldID, pValue, wLength, bEncipher, bBase64, bConvert);
}

// Prepares a text value for the raw writers, whose length parameter is a WORD. Null counts as an
// empty string, and a text that is too long sets fatal error 6.
bool CIXCommon::TextForWriting(LPCSTR lpszValue, bool bSecure, std::string& strOut, LPCSTR lpszOp) {
  strOut = lpszValue ? lpszValue : "";
  // Secure values are enciphered as they are; UTF-8 sets carry their other texts as UTF-8.
  if ((m_dwPkgOpt & IXPKGOPT_UTF8) && !bSecure) strOut = ToUtf8(strOut.c_str());
  // Measured after the conversion, because UTF-8 can be longer: 30000 common Chinese characters
  // are 60000 bytes in GBK and 90000 in UTF-8. The longest text accepted is 65534 bytes, so the
  // callers' casts to WORD lose nothing.
  if (strOut.size() < kMaxValue) return true;
  m_dwFatalError = 6;
  return IXTraceFailure("CIXCommon::%s:字段太长", lpszOp);
}

bool CIXCommon::SetCellText(const Cell& cell, LPCSTR lpszValue, bool bSecure) {
  std::string text;
  if (!TextForWriting(lpszValue, bSecure, text, "SetItemValue")) return false;
  // bSecure is passed twice, for enciphering and for base64, which is how ReadText undoes it.
  if (!SetCellRaw(cell, text.data(), static_cast<WORD>(text.size()), bSecure, bSecure, true)) {
    return IXTraceFailure("CIXCommon::SetItemValue:设置字段错误");
  }
  return true;
}

bool CIXCommon::SetCell4X(const Cell& cell, LPCSTR lpszValue, bool b4X) {
  // Declared outside the if because lpszValue may point into it when SetCellText runs.
  char digits[1024];
  if (b4X) lpszValue = IXEncode4X(lpszValue, digits, sizeof digits);
  if (!SetCellText(cell, lpszValue, false)) return IXTraceFailure("CIXCommon::SetItemValue4X:设置字段失败");
  return true;
}

bool CIXCommon::SetCellNumber(const Cell& cell, INT64 nValue) {
  // Signed and unsigned 32-bit values print alike as 64-bit ones.
  char text[24];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(nValue));
  if (!SetCellText(cell, text, false)) return IXTraceFailure("CIXCommon::SetItemLongValue:设置字段失败");
  return true;
}

bool CIXCommon::SetItemValue(WORD wFieldID, LPCSTR lpszValue, bool bSecure) {
  return SetCellText(Cell{wFieldID, nullptr, false}, lpszValue, bSecure);
}

bool CIXCommon::SetItemValue(LPCSTR lpszKey, LPCSTR lpszValue, bool bSecure) {
  return SetCellText(Cell{0, lpszKey, true}, lpszValue, bSecure);
}

bool CIXCommon::SetItemValue4X(WORD wFieldID, LPCSTR lpszValue, bool b4X) {
  return SetCell4X(Cell{wFieldID, nullptr, false}, lpszValue, b4X);
}

bool CIXCommon::SetItemValue4X(LPCSTR lpszKey, LPCSTR lpszValue, bool b4X) {
  return SetCell4X(Cell{0, lpszKey, true}, lpszValue, b4X);
}

bool CIXCommon::SetItemFlagValue(WORD wFieldID, DWORD dwValue) {
  // Widening from DWORD keeps the number positive: 0xFFFFFFFF is written as 4294967295, while
  // SetItemLongValue writes -1 as "-1".
  return SetCellNumber(Cell{wFieldID, nullptr, false}, INT64{dwValue});
}

bool CIXCommon::SetItemFlagValue(LPCSTR lpszKey, DWORD dwValue) {
  return SetCellNumber(Cell{0, lpszKey, true}, INT64{dwValue});
}

bool CIXCommon::SetItemLongValue(WORD wFieldID, LONG nValue) {
  return SetCellNumber(Cell{wFieldID, nullptr, false}, INT64{nValue});
}

bool CIXCommon::SetItemLongValue(LPCSTR lpszKey, LONG nValue) {
  return SetCellNumber(Cell{0, lpszKey, true}, INT64{nValue});
}

// Bytes skip TextForWriting, so they are not turned into UTF-8 or limited by it, and bConvert is
// off. Unlike text values, enciphering and base64 are chosen separately.
bool CIXCommon::SetItemBinaryValue(WORD wFieldID, const void* pValue, WORD wLength, bool bEncipher, bool bBase64) {
  if (!SetItemRawBinaryValueByID(wFieldID, pValue, wLength, bEncipher, bBase64, false)) {
    return IXTraceFailure("CIXCommon::SetItemBinaryValue:设置字段错误");
  }
  return true;
}

bool CIXCommon::SetItemBinaryValue(LPCSTR lpszKey, const void* pValue, WORD wLength, bool bEncipher, bool bBase64) {
  if (!SetItemRawBinaryValueByKey(lpszKey, pValue, wLength, bEncipher, bBase64, false)) {
    return IXTraceFailure("CIXCommon::SetItemBinaryValue:设置字段错误");
  }
  return true;
}

namespace {

// The nested data set's field ids as 16-bit little-endian words, for field 1241.
std::vector<BYTE> NestedIds(const CIXCommon& nested) {
  std::vector<BYTE> ids;
  for (int c = 0; c < nested.GetFieldNum(); ++c) {
    const WORD id = nested.GetFieldIDAt(c);
    // Low byte first, the order in which GetItemIXCommonValue joins the bytes: 1242 becomes DA 04.
    // The ids follow column order, which the reader compares too.
    ids.push_back(static_cast<BYTE>(id & 0xFF));
    ids.push_back(static_cast<BYTE>(id >> 8));
  }
  return ids;
}

}  // namespace

// Stores another data set's text in a cell. For field 1242 it also writes the structure id and the
// field ids, which let the reader bind and check the nested set without knowing its structure
// beforehand.
bool CIXCommon::SetItemIXCommonValue(WORD wFieldID, const CIXCommon* pNested) {
  // A length of 0xFFFFFFFF marks a set without usable text. Like an oversized set, it becomes a
  // fatal error of this set, not of the nested one.
  if (!pNested || pNested->GetIXLength() == 0xFFFFFFFFu) {
    m_dwFatalError = 6;
    return IXTraceFailure("CIXCommon::SetItemIXCommonValue:数据为空");
  }
  if (pNested->GetIXLength() >= kMaxValue) {
    m_dwFatalError = 6;
    return IXTraceFailure("CIXCommon::SetItemIXCommonValue:数据太大");
  }
  const WORD length = static_cast<WORD>(pNested->GetIXLength());
  const BYTE* text = pNested->GetIXBuffer() ? pNested->GetIXBuffer() : reinterpret_cast<const BYTE*>("");
  if (wFieldID == 1242) {
    const std::vector<BYTE> ids = NestedIds(*pNested);
    // Fields 1240 and 1241 are written before the text, so a dynamic request that lacks all three
    // gains them in the order 1240, 1241, 1242. The ids are raw bytes and go out as base64, which
    // the reader asks for as well.
    if (!SetItemLongValue(WORD{1240}, static_cast<LONG>(IXParseDecimal(pNested->GetStructName()))) ||
        !SetItemRawBinaryValueByID(1241, ids.data(), static_cast<WORD>(ids.size()), false, true, false)) {
      return IXTraceFailure("CIXCommon::SetItemIXCommonValue:设置字段失败");
    }
  }
  if (!SetItemRawBinaryValueByID(wFieldID, text, length, false, false, false)) {
    return IXTraceFailure("CIXCommon::SetItemIXCommonValue:设置字段失败");
  }
  return true;
}

// Writes the text alone, without structure id or field ids, so whoever reads the cell has to
// supply the structure id.
bool CIXCommon::SetItemIXCommonValue(LPCSTR lpszKey, const CIXCommon* pNested) {
  if (!pNested || pNested->GetIXLength() == 0xFFFFFFFFu) {
    m_dwFatalError = 6;
    return IXTraceFailure("CIXCommon::SetItemIXCommonValue:数据为空");
  }
  if (pNested->GetIXLength() >= kMaxValue) {
    m_dwFatalError = 6;
    return IXTraceFailure("CIXCommon::SetItemIXCommonValue:数据太大");
  }
  const BYTE* text = pNested->GetIXBuffer() ? pNested->GetIXBuffer() : reinterpret_cast<const BYTE*>("");
  if (!SetItemRawBinaryValueByKey(lpszKey, text, static_cast<WORD>(pNested->GetIXLength()), false, false, false)) {
    return IXTraceFailure("CIXCommon::SetItemIXCommonValue:设置字段错误");
  }
  return true;
}

// ---- Rows and finishing ----------------------------------------------------------------------

bool CIXCommon::AddEOLTag() {
  if (!AppendBytes(LineEnd(), LineEndLength())) return IXTraceFailure("CIXCommon::AddEOLTag:缓冲区不足");
  m_bRowOpen = 0;
  return true;
}

bool CIXCommon::AddEOL() {
  if (!CanWrite("AddEOL", 0)) return false;
  if (!AddEOLTag()) return IXTraceFailure("CIXCommon::AddEOL:AddEOLTag调用失败");
  // A data set bound for reading before keeps its trailer flag; the rows end is then the
  // used length and the cursor legitimately reaches it here.
  const long end = FindLineEnd(m_dwCursor, m_dwUsed);
  if (end < 0) return IXTraceFailure("CIXCommon::AddEOL:移动到下一行失败");
  // The cursor moves to the start of the next row: after a first row "a|b|" with a two-byte line
  // end, it goes from 0 to 6.
  m_dwCursor = static_cast<DWORD>(end) + LineEndLength();
  return true;
}

// Puts the version line at offset 0 and pushes the existing text back. Each call inserts another
// line, so it belongs once at the end of writing.
bool CIXCommon::AddVerTag() {
  if (!CanWrite("AddVerTag", 0)) return false;
  const std::string line = IXVersionLine(m_dwPkgOpt, m_szStructName, LineEnd());
  return InsertToBuffer(0, line.data(), static_cast<DWORD>(line.size()));
}

// Formats the description of one field. With field infos it has eight comma-separated parts,
// otherwise the id and key, or the id alone: field 123 with key "abc" gives "123,abc".
bool CIXCommon::FormatFieldTagEntry(int nColumn, char* pszEntry, size_t nSize) const {
  const WORD id = m_aRefs[nColumn].wFieldID;
  LPCSTR key = m_apKeys[nColumn];
  const bool utf8 = (m_dwPkgOpt & IXPKGOPT_UTF8) != 0;
  std::string keyText = key ? (utf8 ? ToUtf8(key) : std::string(key)) : std::string();
  int n = 0;
  if (m_dwPkgOpt & IXPKGOPT_FIELDINFOS) {
    if (nColumn >= m_nFieldInfoCount) return IXTraceFailure("CIXCommon::AddFieldTag:字段信息异常");
    const IXFieldInfo& info = m_aFieldInfos[nColumn];
    std::string desc(IXFieldDesc(info));
    if (utf8) desc = ToUtf8(desc.c_str());
    // Only the text is emptied, not the part: the two commas stay next to each other, so the later
    // parts keep their places.
    if (!(m_dwPkgOpt & IXPKGOPT_KEYS)) keyText.clear();
    n = std::snprintf(pszEntry, nSize, "%d,%s,%s,%d,%d,%d,%d,%d", id, keyText.c_str(), desc.c_str(), info.m_cType,
                      info.m_cAlign, info.m_wWidth, info.m_cHidden, info.m_cCache);
  } else if ((m_dwPkgOpt & IXPKGOPT_KEYS) && !keyText.empty()) {
    n = std::snprintf(pszEntry, nSize, "%d,%s", id, keyText.c_str());
  } else {
    n = std::snprintf(pszEntry, nSize, "%d", id);
  }
  // snprintf returns the length it wanted, so a description that was cut short counts as a
  // failure.
  return n >= 0 && static_cast<size_t>(n) < nSize;
}

// Inserts the line that names the fields at dwOffset. The caller has to pass the start of a line,
// because the text is inserted there as it is.
bool CIXCommon::AddFieldTag(DWORD dwOffset) {
  if (!CanWrite("AddFieldTag", 0)) return false;
  if (m_wFieldNum > kMaxFields) {
    m_dwLastError = 604;
    return IXTraceFailure("CIXCommon::AddFieldTag:字段数太多");
  }
  if ((m_dwPkgOpt & IXPKGOPT_FIELDINFOS) && m_wFieldNum && m_nFieldInfoCount == 0) {
    return IXTraceFailure("CIXCommon::AddFieldTag:字段数为空");
  }
  std::string line;
  // Goes by position, not by column, so that the entries follow the order of the cells in a row.
  for (int p = 0; p < m_wFieldNum; ++p) {
    const WORD column = m_awPosToCol[p];
    if (column == kNoColumn) continue;
    char entry[260];
    char encoded[4096];
    DWORD written = 0;
    // The finished line may hold 4095 bytes including its line end, so with a two-byte line end
    // the entries and their bars share 4093. Nothing is inserted if one entry fails or does not
    // fit.
    if (!FormatFieldTagEntry(column, entry, sizeof entry) ||
        !IXTryEncode(reinterpret_cast<const BYTE*>(entry), static_cast<WORD>(std::strlen(entry)), false, false, false,
                     encoded, sizeof encoded, &written, nullptr, nullptr) ||
        line.size() + written + 1 > 4095 - LineEndLength()) {
      return IXTraceFailure("CIXCommon::AddFieldTag:标记异常");
    }
    line.append(encoded, written);
    line.push_back('|');
  }
  line.append(LineEnd());
  return InsertToBuffer(dwOffset, line.data(), static_cast<DWORD>(line.size()));
}

// Finishes a request by placing the header lines in front of its rows; sets of another version
// than 2 need none. Call it once, after the last row, since a second call would insert both lines
// again.
bool CIXCommon::SetEOR() {
  if (!CanWrite("SetEOR", kKindRequest)) return false;
  if (DataVersion() != 2) return true;
  if (!AddVerTag()) return IXTraceFailure("CIXCommon::SetEOR:调用AddVerTag失败");
  if (!AddFieldTag(static_cast<DWORD>(GetLineOffset(1))))
    return IXTraceFailure("CIXCommon::SetEOR:调用AddFieldTag失败");
  return true;
}

// The attachment comes after SetEOR because it has to stay behind the complete text. A null or
// empty attachment is skipped and still counts as success.
bool CIXCommon::SetAttachAndEOR(const void* pAttach, DWORD dwLength) {
  if (!SetEOR()) return IXTraceFailure("CIXCommon::SetAttachAndEOR:调用AddFieldTag失败");
  if (pAttach && dwLength && !AddAttach(pAttach, dwLength)) {
    return IXTraceFailure("CIXCommon::SetAttachAndEOR:调用AddAttach失败");
  }
  return true;
}

// Appends a NUL, the bytes, their length in four bytes with the low one first, and 0x0C.
// GetAttachPtr and GetAttachLen rely on these six extra bytes. A length of 300 is stored as 2C 01
// 00 00.
bool CIXCommon::AddAttach(const void* pAttach, DWORD dwLength) {
  if (!CanWrite("AddAttach", 0)) return false;
  // The sum is taken in 64 bits so that a huge length cannot wrap. Equality is refused because a
  // NUL follows the trailer: 10 bytes after 100 used ones need a capacity of at least 117. The
  // buffer is not enlarged here.
  if (!pAttach || UINT64{m_dwUsed} + dwLength + 6 >= m_dwCapacity) {
    m_dwFatalError = 8;
    return IXTraceFailure("CIXCommon::AddAttach:附件溢出");
  }
  BYTE* p = m_pBuffer + m_dwUsed;
  *p++ = 0;
  std::memcpy(p, pAttach, dwLength);
  p += dwLength;
  for (int i = 0; i < 4; ++i) *p++ = static_cast<BYTE>(dwLength >> (8 * i));
  *p = 0x0C;
  m_dwUsed += dwLength + 6;
  m_pBuffer[m_dwUsed] = 0;
  return true;
}

// ---- Answers -----------------------------------------------------------------------------------

bool CIXCommon::AddItemRawBinaryValue(const void* pValue, WORD wLength, bool bEncipher, bool bBase64, bool bConvert) {
  if (!CanWrite("AddItemRawBinaryValue", kKindAnswer)) return false;
  if (!EnsureBuffer(m_dwUsed + 2)) {
    m_dwFatalError = 1;
    return IXTraceFailure("CIXCommon::AddItemRawBinaryValue:缓冲区不足");
  }
  DWORD written = 0;
  DWORD needed = 0;
  DWORD kind = 0;
  const BYTE* value = static_cast<const BYTE*>(pValue);
  bool done = IXTryEncode(value, wLength, bEncipher, bBase64, bConvert, reinterpret_cast<LPSTR>(m_pBuffer + m_dwUsed),
                          m_dwCapacity - m_dwUsed, &written, &needed, &kind);
  // Kind 4 with a needed size means the output did not fit. The buffer is enlarged by that size
  // and the encoding tried once more.
  if (!done && kind == 4 && needed) {
    if (!EnsureBuffer(m_dwUsed + needed)) {
      m_dwFatalError = 1;
      return IXTraceFailure("CIXCommon::AddItemRawBinaryValue:缓冲区不足");
    }
    // The target address is worked out again because enlarging may have moved m_pBuffer.
    done = IXTryEncode(value, wLength, bEncipher, bBase64, bConvert, reinterpret_cast<LPSTR>(m_pBuffer + m_dwUsed),
                       m_dwCapacity - m_dwUsed, &written, &needed, &kind);
  }
  if (!done) {
    // A failure without a kind is recorded as code 1, the overflow code that CommitOrRestore can
    // roll back.
    m_dwFatalError = kind ? kind : 1;
    // m_dwUsed has not moved, so this NUL cuts off whatever the encoder had already written.
    m_pBuffer[m_dwUsed] = 0;
    return IXTraceFailure("CIXCommon::AddItemRawBinaryValue:编码和转义失败");
  }
  m_dwUsed += written;
  // Room for the closing bar and the NUL behind it.
  if (!EnsureBuffer(m_dwUsed + 2)) {
    m_dwFatalError = 1;
    return IXTraceFailure("CIXCommon::AddItemRawBinaryValue:缓冲区不足");
  }
  m_pBuffer[m_dwUsed++] = '|';
  m_pBuffer[m_dwUsed] = 0;
  return true;
}

// Text counterpart of SetCellText for answers: the same conversion and length limit, then an
// append instead of a cell replacement.
bool CIXCommon::AddItemValue(LPCSTR lpszValue, bool bSecure) {
  std::string text;
  if (!TextForWriting(lpszValue, bSecure, text, "AddItemValue")) return false;
  if (!AddItemRawBinaryValue(text.data(), static_cast<WORD>(text.size()), bSecure, bSecure, true)) {
    return IXTraceFailure("CIXCommon::AddItemValue:添加数据错误");
  }
  return true;
}

bool CIXCommon::AddItemValue4X(LPCSTR lpszValue, bool b4X) {
  char digits[1024];
  if (b4X) lpszValue = IXEncode4X(lpszValue, digits, sizeof digits);
  if (!AddItemValue(lpszValue, false)) return IXTraceFailure("CIXCommon::AddItemValue4X:添加数据错误");
  return true;
}

bool CIXCommon::AddItemFlagValue(DWORD dwValue) {
  // The longest value, 4294967295, takes 10 characters and a NUL.
  char text[16];
  std::snprintf(text, sizeof text, "%u", dwValue);
  if (!AddItemValue(text, false)) return IXTraceFailure("CIXCommon::AddItemFlagValue:添加数据错误");
  return true;
}

bool CIXCommon::AddItemLongValue(LONG nValue) {
  // The longest value, -2147483648, takes 11 characters and a NUL.
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(nValue));
  if (!AddItemValue(text, false)) return IXTraceFailure("CIXCommon::AddItemLongValue:添加数据错误");
  return true;
}

bool CIXCommon::AddItemBinaryValue(const void* pValue, WORD wLength, bool bEncipher, bool bBase64) {
  if (!AddItemRawBinaryValue(pValue, wLength, bEncipher, bBase64, false)) {
    return IXTraceFailure("CIXCommon::AddItemBinaryValue:添加数据错误");
  }
  return true;
}

// Unless bTextOnly is set, this adds three values in a row: structure id, field ids in base64,
// then the text. The answer's layout must have three neighbouring columns in that order, or the
// values after them shift.
bool CIXCommon::AddItemIXCommonValue(const CIXCommon* pNested, bool bTextOnly) {
  if (!pNested || pNested->GetIXLength() == 0xFFFFFFFFu) {
    m_dwFatalError = 6;
    return IXTraceFailure("CIXCommon::AddItemIXCommonValue:数据为空");
  }
  if (pNested->GetIXLength() >= kMaxValue) {
    m_dwFatalError = 6;
    return IXTraceFailure("CIXCommon::AddItemIXCommonValue:数据太大");
  }
  const BYTE* text = pNested->GetIXBuffer() ? pNested->GetIXBuffer() : reinterpret_cast<const BYTE*>("");
  if (!bTextOnly) {
    const std::vector<BYTE> ids = NestedIds(*pNested);
    char structId[16];
    std::snprintf(structId, sizeof structId, "%d", static_cast<int>(IXParseDecimal(pNested->GetStructName())));
    if (!AddItemValue(structId, false) ||
        !AddItemRawBinaryValue(ids.data(), static_cast<WORD>(ids.size()), false, true, false)) {
      return IXTraceFailure("CIXCommon::AddItemIXCommonValue:添加字段失败");
    }
  }
  if (!AddItemRawBinaryValue(text, static_cast<WORD>(pNested->GetIXLength()), false, false, false)) {
    return IXTraceFailure("CIXCommon::AddItemIXCommonValue:添加字段失败");
  }
  return true;
}

// ---- Return line ---------------------------------------------------------------------------------

DWORD CIXCommon::ReturnLineOffset() const {
  if (DataVersion() != 2) return 0;
  const int offset = GetLineOffset(1);
  return offset < 0 ? m_dwUsed : static_cast<DWORD>(offset);
}

// Throws away everything written and leaves a short answer that reports the error: code -2, a
// message with the error number and a total of 0. Code 8 gives "-2|", the text, "(8)|0|||" and the
// line end.
bool CIXCommon::WriteFatalAnswer(DWORD dwCode) {
  m_dwUsed = 0;
  if (m_pBuffer && m_dwCapacity) m_pBuffer[0] = 0;
  // Cleared before the header lines are rebuilt, because CanWrite would refuse them while an error
  // is set. After success the data set no longer shows the error.
  m_dwFatalError = 0;
  if (DataVersion() == 2) {
    if (!AddVerTag()) return IXTraceFailure("CIXCommon::SetReturn3:调用AddVerTag失败");
    // The version line is the only content here, so the used length is exactly where the field
    // line begins.
    if (!AddFieldTag(m_dwUsed)) return IXTraceFailure("CIXCommon::SetReturn3:调用AddFieldTag失败");
  }
  char line[260];
  const int n = std::snprintf(line, sizeof line, "%-d%c%s(%d)%c%-d%c%s%c%s%c%s", -2, '|', FatalText(dwCode),
                              static_cast<int>(dwCode), '|', 0, '|', "", '|', "", '|', LineEnd());
  // A message cut short by snprintf would lose its line end, so it is refused.
  if (n < 0 || static_cast<size_t>(n) >= sizeof line) return IXTraceFailure("CIXCommon::SetReturn3:缓冲区太小");
  if (!InsertToBuffer(ReturnLineOffset(), line, static_cast<DWORD>(n))) {
    return IXTraceFailure("CIXCommon::SetReturn3:插入字段失败");
  }
  m_bTrailer = 1;
  return true;
}

// Finishes an answer: header lines first, then the return line between the version line and the
// field line. Rows may already be in place, so the total can be counted before the call. True may
// also mean that a fatal answer was written in place of the caller's values.
bool CIXCommon::SetReturn3(int nCode, LPCSTR lpszMessage, int nTotal, const BYTE* pCookies, DWORD dwCookieLength,
                           LPCSTR lpszNextPage) {
  // A growable set may start without a buffer, but a fixed one has to have it already.
  if (!(m_dwCreateOpt & IXCREATE_GROWABLE) && !m_pBuffer) return IXTraceFailure("CIXCommon::SetReturn3:缓冲区为空");
  // An error recorded while rows were added surfaces here: the partial rows are dropped and the
  // peer gets the error answer.
  if (m_dwFatalError) return WriteFatalAnswer(m_dwFatalError);
  if (DataVersion() == 2) {
    if (!AddVerTag() || !AddFieldTag(static_cast<DWORD>(std::max(GetLineOffset(1), 0)))) {
      // A recorded fatal error is reported as 7; other failures pass 0 and get the general text.
      return WriteFatalAnswer(m_dwFatalError ? 7 : 0);
    }
  }
  const std::string cookies = pCookies && dwCookieLength ? Escaped(pCookies, dwCookieLength) : std::string();
  // A next-page id is carried behind a "P".
  std::string nextPage(lpszNextPage ? 1 : 0, 'P');
  // Null leaves the field empty, while an empty id is written as a lone "P", so the stored field
  // keeps the two apart.
  if (lpszNextPage) nextPage.append(Escaped(lpszNextPage, static_cast<DWORD>(std::strlen(lpszNextPage))));
  std::string message;
  if (lpszMessage && *lpszMessage) {
    // Conversion comes before escaping so that the escaping works on the bytes actually sent.
    const std::string text = (m_dwPkgOpt & IXPKGOPT_UTF8) ? ToUtf8(lpszMessage) : std::string(lpszMessage);
    message = Escaped(text.data(), static_cast<DWORD>(text.size()));
  }
  char number[2][16];
  std::snprintf(number[0], sizeof number[0], "%-d", nCode);
  std::snprintf(number[1], sizeof number[1], "%-d", nTotal);
  // Code 0, message "ok", total 25, no cookies and a null page give "0|ok|25|||" and the line end.
  // The order is the one ReadReturnField numbers from 0 to 4.
  const std::string line =
      std::string(number[0]) + "|" + message + "|" + number[1] + "|" + cookies + "|" + nextPage + "|" + LineEnd();
  // A request has no place for a return line; the case is reported and the line is put at the end
  // of the text.
  if (IsRequest()) {
    IXVerifyFailed(__FILE__, __LINE__, "dwSummaryLineNo != (DWORD)ULONG_MAX");
    if (!AppendBytes(line.data(), static_cast<DWORD>(line.size()))) return WriteFatalAnswer(1);
    return true;
  }
  if (!InsertToBuffer(ReturnLineOffset(), line.data(), static_cast<DWORD>(line.size()))) return WriteFatalAnswer(1);
  return true;
}

bool CIXCommon::SetReturn(int nCode, LPCSTR lpszMessage, int nTotal) {
  if (!SetReturn3(nCode, lpszMessage, nTotal, nullptr, 0, nullptr)) {
    return IXTraceFailure("CIXCommon::SetReturn:设置返回信息异常");
  }
  return true;
}

// Takes the cookies as an object and passes their text and length on; a null object means no
// cookies.
bool CIXCommon::SetReturn2(int nCode, LPCSTR lpszMessage, int nTotal, const CWtCookies* pCookies, LPCSTR lpszNextPage) {
  const BYTE* text = pCookies ? reinterpret_cast<const BYTE*>(pCookies->GetText()) : nullptr;
  if (!SetReturn3(nCode, lpszMessage, nTotal, text, pCookies ? pCookies->GetLength() : 0, lpszNextPage)) {
    return IXTraceFailure("CIXCommon::SetReturn2:设置返回信息异常");
  }
  return true;
}

// The return line is written first because it is inserted near the front, while the attachment has
// to follow the finished text.
bool CIXCommon::SetAttachAndReturn(int nCode, LPCSTR lpszMessage, int nTotal, const BYTE* pCookies,
                                   DWORD dwCookieLength, LPCSTR lpszNextPage, const void* pAttach, WORD wLength) {
  if (!SetReturn3(nCode, lpszMessage, nTotal, pCookies, dwCookieLength, lpszNextPage)) {
    return IXTraceFailure("CIXCommon::SetAttachAndReturn:设置附件和返回信息失败");
  }
  // The limit leaves one byte for the NUL after the trailer. A null attachment takes the same way
  // out as one that does not fit: the answer is replaced by the error answer with code 8.
  if (pAttach && UINT64{m_dwUsed} + wLength + 6 < m_dwCapacity) {
    BYTE* p = m_pBuffer + m_dwUsed;
    *p++ = 0;
    std::memcpy(p, pAttach, wLength);
    p += wLength;
    for (int i = 0; i < 4; ++i) *p++ = static_cast<BYTE>(DWORD{wLength} >> (8 * i));
    *p = 0x0C;
    m_dwUsed += DWORD{wLength} + 6;
    m_pBuffer[m_dwUsed] = 0;
    // Records that the buffer now ends in a trailer.
    m_bTrailer = 1;
    return true;
  }
  m_dwFatalError = 8;
  // With the fatal error set, SetReturn3 goes straight to WriteFatalAnswer, and the other
  // arguments passed here are not used.
  return SetReturn3(-2, nullptr, 0, nullptr, 0, nullptr);
}

// Meant to be called after a row with the used length from before it. True means the row stays and
// another may follow. False means stop: the row was rolled back, space is running low or an error
// cannot be undone. A growable set needs none of this.
bool CIXCommon::CommitOrRestore(DWORD dwPoint) {
  if (m_dwCreateOpt & IXCREATE_GROWABLE) return true;
  if (m_dwFatalError == 1) {
    // The point has to lie before the current end, so a rollback can only shorten the text.
    if (dwPoint == 0xFFFFFFFFu || dwPoint >= m_dwUsed) return IXTraceFailure("CIXCommon::CommitOrRestore:还原点不正确");
    m_dwUsed = dwPoint;
    m_pBuffer[m_dwUsed] = 0;
    // Only overflow, code 1, is cleared. The rows before the point stay valid, so SetReturn3 can
    // still finish a normal answer with them.
    m_dwFatalError = 0;
    m_bRowOpen = 0;
    return false;
  }
  if (m_dwFatalError) return IXTraceFailure("CIXCommon::CommitOrRestore:发生非溢出类错误");
  // Stops while some room is left for the lines added at the end. With a capacity of 8192, 7167
  // used bytes pass and 7168 do not; the rows are kept in both cases.
  if (m_dwUsed + 1024 < m_dwCapacity) return true;
  return IXTraceFailure("CIXCommon::CommitOrRestore:发生非溢出类错误");
}

// ---- Cache fields of a request --------------------------------------------------------------------

bool CIXCommon::SetCacheAndCookiesItems() {
  if (!CanWrite("SetCacheAndCookiesItems", kKindRequest)) return false;
  if (!m_pCache && !m_pCookies) return IXTraceFailure("CIXCommon::SetCacheAndCookiesItems:缓存实例或缓冲区为空");
  std::vector<WORD> ids;
  if (DataVersion() == 2) {
    if (m_pCache) {
      // Version 2 takes the ids from the cache itself, while other versions use the fields whose
      // info marks them as cached.
      for (POSITION pos = m_pCache->GetFirstPosition(); pos;) ids.push_back(m_pCache->GetNextKey(pos));
    }
    if (m_pCookies && m_dwCookieUsed) {
      // A cookie record starts with four bytes, id and length, so a shorter buffer cannot hold
      // one.
      if (m_dwCookieUsed < 4) return IXTraceFailure("CIXCommon::SetCacheAndCookiesItems:缓存缓冲区异常");
      ids.push_back(static_cast<WORD>(m_pCookies[0] | (m_pCookies[1] << 8)));
    }
  } else {
    // Both counts bound the loop, since the field infos may cover fewer fields than the layout
    // has.
    for (int c = 0; c < m_wFieldNum && c < m_nFieldInfoCount; ++c) {
      if (m_aFieldInfos[c].m_cCache) ids.push_back(m_aRefs[c].wFieldID);
    }
  }
  if (ids.size() > kMaxFields) return IXTraceFailure("CIXCommon::SetCacheAndCookiesItems:缓存字段太多");
  // One buffer serves all cache reads; each value is written to its cell before the next read
  // overwrites it.
  std::vector<BYTE> value(8194);
  for (WORD id : ids) {
    WORD length = 0;
    const BYTE* bytes = nullptr;
    if (m_pCache && m_pCache->GetValue(id, static_cast<WORD>(value.size()), value.data(), &length)) {
      bytes = value.data();
    } else if (m_pCookies) {
      // Records follow one another as id, length and data, both numbers with the low byte first.
      // 05 00 03 00 and three bytes are field 5 with length 3, and the next record starts at
      // offset 7.
      for (DWORD at = 0; at < m_dwCookieUsed;) {
        if (m_dwCookieUsed - at < 4) return IXTraceFailure("CIXCommon::SetCacheAndCookiesItems:缓存缓冲区异常");
        const WORD recordId = static_cast<WORD>(m_pCookies[at] | (m_pCookies[at + 1] << 8));
        const WORD recordLength = static_cast<WORD>(m_pCookies[at + 2] | (m_pCookies[at + 3] << 8));
        // At least four bytes are known to remain, so the subtraction cannot wrap. The test keeps
        // the record's data inside the used part of the buffer.
        if (recordLength >= 8194 || recordLength > m_dwCookieUsed - at - 4) {
          return IXTraceFailure("CIXCommon::SetCacheAndCookiesItems:缓存字段太多");
        }
        if (recordId == id) {
          bytes = m_pCookies + at + 4;
          length = recordLength;
          break;
        }
        at += 4 + recordLength;
      }
    }
    // An id without a value is skipped and its cell left alone. A record of length 0 does count as
    // found and writes an empty value.
    if (!bytes) continue;
    // The bytes are stored without enciphering, base64 or text conversion. In a dynamic request an
    // id not yet in the layout can be added here, as long as the first row is still open.
    if (!SetItemRawBinaryValueByID(id, bytes, length, false, false, false)) {
      return IXTraceFailure("CIXCommon::SetCacheAndCookiesItems:设置字段失败");
    }
  }
  return true;
}
