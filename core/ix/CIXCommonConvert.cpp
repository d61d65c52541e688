// The MIX, MOBIX and IX conversions of an IX data set.
#include "ix/CIXCommon.h"

#include "clib/IXTrace.h"
#include "ix/CIXDict.h"
#include "ix/ixfunc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Converts an IX data set to and from MOBIX, MIX and IX text. A rebuilt request follows a fixed
// order: create a growable struct, InitBuffer, add columns, write rows each closed by AddEOL, then
// SetEOR. A rebuilt answer switches field infos on, adds the definitions, appends values by
// position and sets the return data after the rows. The MIX and IX loaders parse into a second
// data set and copy across with CopyRowsFrom, except that a MIX answer is opened directly from its
// text. Savers that walk the rows put the cursor back afterwards.
constexpr WORD kSecureIds[] = {134, 135, 136, 137, 138, 158, 195, 803, 804, 822, 1104, 1105};
constexpr WORD kClientIdField = 120;

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

std::string_view TrimSpaces(std::string_view text) {
  text = SkipBlanks(text);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Lines end at any run of line feeds and carriage returns.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // A run of breaks counts as one, and a trailing break adds no empty line: "a\r\n\r\nb\r\n" gives
  // "a" and "b". Only text that starts with a break yields an empty first line. The views point
  // into the caller's text.
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    const size_t next = text.find_first_not_of("\r\n", end);
    text = next == std::string_view::npos ? std::string_view() : text.substr(next);
  }
  return lines;
}

// Keeps empty parts, unlike Lines: "a||b" gives "a", "" and "b", a trailing delimiter gives an
// empty last part, and empty text gives one empty part.
std::vector<std::string_view> Split(std::string_view text, char delimiter) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t end = text.find(delimiter);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text = text.substr(end + 1);
  }
  return parts;
}

WORD LeadingId(std::string_view text) { return static_cast<WORD>(IXParseDecimal(std::string(text).c_str())); }

// "%XX" becomes that byte; anything else stays.
std::string PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a "%" or "%4" at the very end is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(IXHexDigit(static_cast<BYTE>(text[i + 1])) * 16 +
                                      IXHexDigit(static_cast<BYTE>(text[i + 2]))));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Data lines carry the values as the IX text holds them, escaped; a value that is not a
// valid escaped text is taken as it stands.
std::string UnescapedItem(std::string_view item) {
  // The buffer is as long as the escaped item and is cut to the count IXUnescape reports.
  std::string out(item.size(), '\0');
  const int n = IXUnescape(item.data(), static_cast<int>(item.size()), reinterpret_cast<BYTE*>(out.data()),
                           static_cast<int>(out.size()));
  if (n < 0) return std::string(item);
  out.resize(static_cast<size_t>(n));
  return out;
}

// The bytes that would cut a request item or line, or read as an escape, go as "%XX".
void AppendRequestValue(std::string& out, const char* value) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (const char* p = value; *p; ++p) {
    const BYTE c = static_cast<BYTE>(*p);
    // "%" has to be escaped along with the separators, or PercentDecode would misread a literal
    // one. "5%&" goes out as "5%25%26", the high four bits giving the first digit and the low four
    // the second.
    if (c == '%' || c == '&' || c == '\r' || c == '\n') {
      out.push_back('%');
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

// The status line's fields are cut at "|": a "|" inside a message would shift them.
std::string StatusText(const char* text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '|', '/');
  return out;
}

// On entry the size is the capacity, on success it becomes the text length without a NUL. The text
// must be strictly shorter than the capacity, so 10 bytes need at least 11 even when no NUL is
// written. On failure neither the buffer nor the size is touched.
bool CopyOut(const std::string& text, LPSTR lpszOut, DWORD* pdwSize, bool bNul) {
  if (!lpszOut || !pdwSize || text.size() >= *pdwSize) return false;
  std::memcpy(lpszOut, text.data(), text.size());
  if (bNul) lpszOut[text.size()] = '\0';
  *pdwSize = static_cast<DWORD>(text.size());
  return true;
}

}  // namespace

bool CIXCommon::IsSecureFieldID(WORD wFieldID) {
  return std::find(std::begin(kSecureIds), std::end(kSecureIds), wFieldID) != std::end(kSecureIds);
}

// ---- MOBIX --------------------------------------------------------------------------------

bool CIXCommon::LoadFromMOBIX(bool bRequest, LPCSTR lpszStruct, LPCSTR lpszText, DWORD dwLength) {
  Reset();
  std::string copy(lpszText ? lpszText : "", lpszText ? dwLength : 0);
  // Cuts the copy at the first NUL inside the given length, since the loaders below take it as a C
  // string.
  copy.resize(strnlen(copy.c_str(), copy.size()));
  return bRequest ? LoadMobixRequest(lpszStruct, copy.data()) : LoadMobixAnswer(lpszStruct, copy.data());
}

// Reads one row per line in the form "F120=abc&F121=x%26y", which sets field 120 to "abc" and
// field 121 to "x&y". The "F" is optional. Columns are added as new ids turn up, so a later line
// may widen the table.
bool CIXCommon::LoadMobixRequest(LPCSTR lpszStruct, LPSTR lpszText) {
  if (!CreateStructAs(lpszStruct, nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xB12) || !InitBuffer()) {
    return IXTraceFailure("CIXCommon::LoadFromMOBIX:创建结构失败");
  }
  for (std::string_view line : Lines(lpszText)) {
    std::vector<std::pair<WORD, std::string>> items;
    for (std::string_view item : Split(line, '&')) {
      item = SkipBlanks(item);
      const size_t equals = item.find('=');
      std::string_view key = TrimSpaces(item.substr(0, equals));
      if (!key.empty() && key.front() == 'F') key = SkipBlanks(key.substr(1));
      // Items without a key are skipped, which also covers the empty part after a trailing "&".
      if (key.empty()) continue;
      // An item without "=" still counts, with an empty value.
      std::string value = equals == std::string_view::npos ? std::string() : PercentDecode(item.substr(equals + 1));
      // Trimming follows decoding, so blanks written as "%20" at either end are dropped too.
      value = std::string(TrimSpaces(value));
      if (items.size() >= kMaxFields) return IXTraceFailure("CIXCommon::LoadFromMOBIX:字段数太多");
      items.emplace_back(LeadingId(key), std::move(value));
    }
    // The line's columns are all added before its first value is set, so the table does not change
    // halfway through a row.
    for (const auto& item : items) {
      if (GetExtIndexByID(item.first) == kNoColumn && !AddFieldDynamic(item.first, nullptr, nullptr, 0)) {
        return IXTraceFailure("CIXCommon::LoadFromMOBIX:设置字段失败");
      }
    }
    for (const auto& item : items) {
      if (!SetItemValue(item.first, item.second.c_str(), false)) {
        return IXTraceFailure("CIXCommon::LoadFromMOBIX:设置字段失败");
      }
    }
    // A line that gave no items makes no row.
    if (!items.empty() && !AddEOL()) return IXTraceFailure("CIXCommon::LoadFromMOBIX:添加行结束符失败");
  }
  if (!SetEOR()) return IXTraceFailure("CIXCommon::LoadFromMOBIX:添加请求结束符失败");
  return FinishLoad();
}

// Reads a status line, then a line of field definitions, then one line per row. The status line
// has the form "status|number|message", and its first character decides how the number is used and
// whether the remaining lines are read at all.
bool CIXCommon::LoadMobixAnswer(LPCSTR lpszStruct, LPSTR lpszText) {
  if (!CreateStructAs(lpszStruct, nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xB22)) {
    return IXTraceFailure("CIXCommon::LoadFromMOBIX:创建结构失败");
  }
  // Must be on before the first AddFieldDynamic call, which stores the info record only under this
  // option.
  m_dwPkgOpt |= IXPKGOPT_FIELDINFOS;
  std::string_view text(lpszText);
  const size_t statusEnd = text.find("\r\n");
  const std::string_view status = text.substr(0, statusEnd);
  std::string_view parts[3];
  std::string_view rest = status;
  // Missing parts stay empty, and whatever follows the third bar is not part of the message.
  for (int i = 0; i < 3; ++i) {
    const size_t bar = rest.find('|');
    parts[i] = rest.substr(0, bar);
    rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
  }
  const std::string message(parts[2]);
  const long number = static_cast<long>(IXParseDecimal(std::string(parts[1]).c_str()));
  bool ok = true;
  if (!status.empty() && status.front() == 'E') {
    // The code is forced negative whatever sign the text has: "E|5|msg" gives -5, matching
    // SaveToMOBIX, which writes code -5 as "E|5|".
    ok = SetReturn3(static_cast<int>(-std::labs(number)), message.c_str(), 0, nullptr, 0, nullptr);
  } else if (!status.empty() && status.front() == 'I') {
    ok = SetReturn3(static_cast<int>(number), message.c_str(), 0, nullptr, 0, nullptr);
  } else {
    const std::vector<std::string_view> lines =
        Lines(statusEnd == std::string_view::npos ? std::string_view() : text.substr(statusEnd + 2));
    if (!lines.empty()) {
      const std::vector<std::string_view> items = Split(lines[0], '|');
      // Definitions come in threes: id, description, hidden flag. "F120|Name|0|" splits into four
      // parts and the bound stops after the first three, so the empty tail or an incomplete group
      // adds no field.
      for (size_t i = 0; i + 2 < items.size(); i += 3) {
        std::string_view id = SkipBlanks(items[i]);
        if (!id.empty() && id.front() == 'F') id.remove_prefix(1);
        IXFieldInfo info = {};
        // This one id is a word instead of a number and is mapped to field 120; the others are
        // parsed after an optional "F".
        info.m_wFieldID = id == "sKHH" ? kClientIdField : LeadingId(id);
        IXSetFieldDesc(info, SkipBlanks(items[i + 1]));
        info.m_cHidden = static_cast<BYTE>(LeadingId(SkipBlanks(items[i + 2])));
        if (!AddFieldDynamic(info.m_wFieldID, &info, nullptr, 0)) {
          return IXTraceFailure("CIXCommon::LoadFromMOBIX:添加字段定义失败");
        }
      }
    }
    for (size_t l = 1; l < lines.size(); ++l) {
      std::vector<std::string_view> items = Split(lines[l], '|');
      // A closing "|" leaves an empty last part that is not a value. Just one is dropped, so "a||"
      // still gives "a" and an empty second value, which keeps the columns aligned.
      if (!items.empty() && SkipBlanks(items.back()).empty()) items.pop_back();
      for (std::string_view item : items) {
        const std::string value = UnescapedItem(SkipBlanks(item));
        if (!AddItemValue(value.c_str(), false)) return IXTraceFailure("CIXCommon::LoadFromMOBIX:添加字段失败");
      }
      if (!AddEOL()) return IXTraceFailure("CIXCommon::LoadFromMOBIX:添加行结束符失败");
    }
    // With this status form the first part is the return code and the second is the total, not the
    // code.
    ok = SetReturn3(static_cast<int>(IXParseDecimal(std::string(parts[0]).c_str())), message.c_str(),
                    static_cast<int>(number), nullptr, 0, nullptr);
  }
  if (!ok) return IXTraceFailure("CIXCommon::LoadFromMOBIX:设置返回信息失败");
  return FinishLoad();
}

// Writes the forms the MOBIX loaders read. An answer becomes an "E" line for a negative code, an
// "I" line for code 0 without columns, or else a status line, a definition line and the rows. A
// request becomes one line of "F<id>=value" items per row. The whole text is built first, so a
// short buffer is refused without a partial write.
bool CIXCommon::SaveToMOBIX(bool bRequest, LPSTR lpszOut, DWORD* pdwSize) {
  if (!lpszOut || !pdwSize) return false;
  const DWORD rows = GetRowNum();
  std::string text;
  if (!bRequest) {
    char message[260] = {};
    char nextPage[260] = {};
    const int code = GetReturnNo();
    GetErrmsg(message, sizeof message);
    GetNextPageID(nextPage, sizeof nextPage);
    const std::string msg = StatusText(message);
    const std::string next = StatusText(nextPage);
    char head[64];
    if (code < 0) {
      std::snprintf(head, sizeof head, "E|%d|", -code);
      text = std::string(head) + msg + "|" + next;
    } else if (code == 0 && m_wFieldNum == 0) {
      text = "I|0|" + msg + "|" + next;
    } else {
      std::snprintf(head, sizeof head, "0|%u|", rows);
      text = std::string(head) + msg + "|" + next + "\r\n";
      for (int c = 0; c < m_wFieldNum; ++c) {
        if (c >= m_nFieldInfoCount) {
          IXVerifyFailed(__FILE__, __LINE__, "pFieldInfo != NULL");
          return false;
        }
        // Taken by reference, so the id set on the next line also changes the data set's own info
        // record, while m_aRefs keeps its id.
        IXFieldInfo& info = m_aFieldInfos[c];
        if (IXFieldDesc(info) == "sKHH") info.m_wFieldID = kClientIdField;
        char entry[64];
        std::snprintf(entry, sizeof entry, "F%d|", info.m_wFieldID);
        text += entry;
        text += StatusText(std::string(IXFieldDesc(info)).c_str());
        std::snprintf(entry, sizeof entry, "|%d|", info.m_cHidden);
        text += entry;
      }
      text += "\r\n";
      // The rows are copied as raw bytes from the end of the header lines to the end of the rows.
      // Values therefore stay escaped, which is why LoadMobixAnswer unescapes each item.
      const int start = GetLineOffset(GetHeaderLineCount());
      const DWORD end = GetRowsEnd();
      if (start >= 0 && static_cast<DWORD>(start) < end) {
        text.append(reinterpret_cast<const char*>(m_pBuffer + start), end - static_cast<DWORD>(start));
      }
    }
  } else {
    // Saved because the loop below seeks through the rows; the caller's current row is restored
    // after it.
    const DWORD cursor = m_dwCursor;
    std::vector<char> value(2048);
    for (DWORD row = 1; row <= rows; ++row) {
      SeekRow(row);
      std::string line;
      for (int c = 0; c < m_wFieldNum; ++c) {
        char id[16];
        std::snprintf(id, sizeof id, "F%d=", m_aRefs[c].wFieldID);
        line += id;
        // A cell that cannot be read leaves "F120=" with nothing after it, so the field is still
        // named in the line.
        if (GetItemValueFromID(m_aRefs[c].wFieldID, value.data(), static_cast<WORD>(value.size()))) {
          AppendRequestValue(line, value.data());
        }
        line += "&";
      }
      while (!line.empty() && line.back() == '&') line.pop_back();
      text += line + "\r\n";
    }
    m_dwCursor = cursor;
  }
  return CopyOut(text, lpszOut, pdwSize, true);
}

// ---- MIX -------------------------------------------------------------------------------------

bool CIXCommon::LoadFromMIX(bool bRequest, LPCSTR lpszStruct, LPCSTR lpszText, DWORD dwLength) {
  Reset();
  const BYTE* text = reinterpret_cast<const BYTE*>(lpszText);
  // An answer is opened straight from the text. A request is parsed into a separate set first and
  // then rebuilt here, so that CopyRowsFrom can encipher its secure fields on the way in.
  if (!bRequest) return CreateStructToHostRead(lpszStruct, text, dwLength);
  CIXCommon source(nullptr, nullptr);
  if (!source.CreateStructToHostRead(lpszStruct, text, dwLength)) {
    return IXTraceFailure("CIXCommon::CreateStructToHostRead:创建结构失败");
  }
  if (!CreateStructAs(lpszStruct, nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xB12) || !InitBuffer()) {
    return IXTraceFailure("CIXCommon::LoadFromMIX:创建结构失败");
  }
  // Columns are taken over in source order with id and key, before any row is written.
  for (int c = 0; c < source.GetFieldNum(); ++c) {
    const LPCSTR key = source.GetFieldKeyAt(c);
    if (!AddFieldDynamic(source.GetFieldIDAt(c), nullptr, key, 0)) {
      return IXTraceFailure("CIXCommon::LoadFromMIX:添加字段失败");
    }
  }
  if (!CopyRowsFrom(source, false)) return IXTraceFailure("CIXCommon::LoadFromMIX:写入字段错误");
  if (!SetEOR()) return IXTraceFailure("CIXCommon::LoadFromMIX:写入请求结束符错误");
  return true;
}

// Copies the buffer out byte for byte. The capacity must be larger than the used length, no NUL is
// added, and the size is updated only on success.
bool CIXCommon::SaveToMIX(LPSTR lpszOut, DWORD* pdwSize) const {
  if (!lpszOut || !pdwSize || !m_pBuffer || m_dwUsed >= *pdwSize)
    return IXTraceFailure("CIXCommon::SaveToMIX:缓冲区不足");
  std::memcpy(lpszOut, m_pBuffer, m_dwUsed);
  *pdwSize = m_dwUsed;
  return true;
}

// Copies every row of a data set read in clear: request cells by id (secure ids enciphered)
// or answer values in column order.
bool CIXCommon::CopyRowsFrom(CIXCommon& source, bool bAppend) {
  // Just under 65535, the largest size that fits the WORD length parameter.
  std::vector<char> value(65530);
  const DWORD rows = source.GetRowNum();
  for (DWORD row = 1; row <= rows; ++row) {
    source.SeekRow(row);
    for (int c = 0; c < source.GetFieldNum(); ++c) {
      const WORD id = source.GetFieldIDAt(c);
      // An unreadable cell is copied as an empty string. In append mode skipping it would shift
      // the later values one column to the left.
      if (!source.GetItemValue(c, value.data(), static_cast<WORD>(value.size()))) value[0] = '\0';
      // Appending relies on this set having the same columns in the same order as the source, so
      // callers add the columns first. Setting by id does not depend on order.
      const bool ok = bAppend ? AddItemValue(value.data(), false) : SetItemValue(id, value.data(), IsSecureFieldID(id));
      if (!ok) return false;
    }
    if (!AddEOL()) return IXTraceFailure("CIXCommon::LoadFromIX:写入行结束符错误");
  }
  return true;
}

// ---- IX ----------------------------------------------------------------------------------------

bool CIXCommon::LoadFromIX(bool bRequest, CIXDict* pDict, WORD wStructID, LPCSTR lpszText, DWORD dwLength) {
  Reset();
  // Reset has already run, so a call without a dictionary still drops the earlier content.
  if (!pDict) return IXTraceFailure("CIXCommon::LoadFromIX:字典参数为空");
  CIXCommon source(pDict, static_cast<CWtCache*>(nullptr));
  const BYTE* text = reinterpret_cast<const BYTE*>(lpszText);
  const bool opened = bRequest ? source.CreateStructToHostRead(wStructID, text, dwLength)
                               : source.CreateStructToNodeRead(wStructID, text, dwLength);
  if (!opened) return IXTraceFailure("CIXCommon::LoadFromIX:创建结构失败");
  char name[16];
  // The struct is created under its number written in decimal: id 301 becomes the name "301".
  std::snprintf(name, sizeof name, "%d", wStructID);
  if (!CreateStructAs(name, nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, bRequest ? 0xB12 : 0xB22)) {
    return IXTraceFailure("CIXCommon::LoadFromIX:创建结构失败");
  }
  if (bRequest) {
    InitBuffer();
    for (int c = 0; c < source.GetFieldNum(); ++c) {
      if (!AddFieldDynamic(source.GetFieldIDAt(c), nullptr, nullptr, 0)) {
        return IXTraceFailure("CIXCommon::LoadFromIX:添加字段失败");
      }
    }
    if (!CopyRowsFrom(source, false)) return false;
    if (!SetEOR()) return IXTraceFailure("CIXCommon::LoadFromIX:写入请求结束符错误");
  } else {
    // Switched on before the columns are added, because each one brings its info record from the
    // source.
    m_dwPkgOpt |= IXPKGOPT_FIELDINFOS;
    for (int c = 0; c < source.GetFieldNum(); ++c) {
      const IXFieldInfo* info = source.GetFieldInfoAt(c);
      // Without a record the column could not be added under the field info option, so the load
      // stops.
      if (!info) return IXTraceFailure("CIXCommon::LoadFromIX:字段不存在定义");
      if (!AddFieldDynamic(info->m_wFieldID, info, nullptr, 0)) {
        return IXTraceFailure("CIXCommon::LoadFromIX:添加字段失败");
      }
    }
    if (!CopyRowsFrom(source, true)) return IXTraceFailure("CIXCommon::LoadFromIX:写入字段错误");
    std::vector<char> message(65530);
    std::vector<char> cookies(12288);
    std::vector<char> nextPage(1024);
    if (!source.GetErrmsg(message.data(), static_cast<WORD>(message.size()))) message[0] = '\0';
    if (!source.GetCookies(cookies.data(), static_cast<WORD>(cookies.size()))) cookies[0] = '\0';
    // The first character of the page id is left off when it is passed on, so "1abc" is stored as
    // "abc"; an empty id is passed as null.
    const bool hasNext = source.GetNextPageID(nextPage.data(), static_cast<WORD>(nextPage.size())) && nextPage[0];
    if (!SetReturn3(source.GetReturnNo(), message.data(), source.GetTotalReturn(),
                    reinterpret_cast<const BYTE*>(cookies.data()), static_cast<DWORD>(std::strlen(cookies.data())),
                    hasNext ? nextPage.data() + 1 : nullptr)) {
      return false;
    }
  }
  return FinishLoad();
}

// Builds a second data set for the numbered struct, copies rows and return data into it and hands
// out its buffer without a NUL. No columns are added here, so the target's columns are those it
// has once CreateStructAs is done.
bool CIXCommon::SaveToIX(bool bRequest, CIXDict* pDict, WORD wStructID, LPSTR lpszOut, DWORD* pdwSize) {
  if (!lpszOut || !pdwSize || *pdwSize == 0) return IXTraceFailure("CIXCommon::SaveToIX:创建结构失败");
  const DWORD rows = GetRowNum();
  CIXCommon target(pDict, static_cast<CWtCache*>(nullptr));
  char name[16];
  std::snprintf(name, sizeof name, "%d", wStructID);
  if (!target.CreateStructAs(name, nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, bRequest ? 0x11 : 0x21)) {
    return IXTraceFailure("CIXCommon::SaveToIX:创建结构失败");
  }
  const DWORD cursor = m_dwCursor;
  std::vector<char> value(2048);
  // Answers are appended by position, so an unreadable cell must still write an empty value.
  // Requests are set by id, and fields the target does not have are left out.
  auto copyRows = [&](bool bAppend) {
    for (DWORD row = 1; row <= rows; ++row) {
      SeekRow(row);
      for (int c = 0; c < m_wFieldNum; ++c) {
        const WORD id = m_aRefs[c].wFieldID;
        // Secure fields are read with the secure flag on and written to the target with it off,
        // the reverse of CopyRowsFrom.
        if (!GetItemValueFromID(id, value.data(), static_cast<WORD>(value.size()), IsSecureFieldID(id))) {
          value[0] = '\0';
        }
        if (bAppend) {
          target.AddItemValue(value.data(), false);
        } else if (target.GetExtIndexByID(id) != kNoColumn) {
          target.SetItemValue(id, value.data(), false);
        }
      }
      target.AddEOL();
    }
  };
  bool ok = true;
  if (bRequest) {
    target.InitBuffer();
    copyRows(false);
    ok = target.SetEOR();
  } else {
    char message[260] = {};
    char nextPage[32] = {};
    char cookies[2048] = {};
    const int code = GetReturnNo();
    GetErrmsg(message, sizeof message);
    GetNextPageID(nextPage, sizeof nextPage);
    GetCookies(cookies, sizeof cookies);
    // Rows are sent only with return code 0; with another code the answer carries just the return
    // data.
    if (code == 0) copyRows(true);
    ok = target.SetReturn3(code, message, GetTotalReturn(), reinterpret_cast<const BYTE*>(cookies),
                           static_cast<DWORD>(std::strlen(cookies)), nextPage[0] ? nextPage + 1 : nullptr);
  }
  m_dwCursor = cursor;
  if (!ok) return IXTraceFailure("CIXCommon::SaveToIX:写入请求结束符错误");
  const std::string text(reinterpret_cast<const char*>(target.GetIXBuffer()), target.GetIXLength());
  if (!CopyOut(text, lpszOut, pdwSize, false)) return IXTraceFailure("CIXCommon::SaveToIX:缓冲区不足");
  return true;
}
