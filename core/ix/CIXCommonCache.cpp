// The answer side of the field cache and the cookie buffer, and the merging of answer
// pages into one buffer.
#include "ix/CIXCommon.h"

#include "ix/CWtCache.h"
#include "ix/ixfunc.h"

#include <cstring>
#include <string_view>
#include <vector>

int CIXCommon::StoreCacheValue(WORD wFieldID, const BYTE* pValue, DWORD dwLength, bool bRepeat) {
  if (m_pCache && !m_pCache->SetValue(wFieldID, pValue, static_cast<WORD>(dwLength))) return 3;
  if (!m_pCookies) return 0;
  DWORD at = 0;
  while (at < m_dwCookieUsed) {
    if (m_dwCookieUsed - at < 4) return 2;
    const WORD id = static_cast<WORD>(m_pCookies[at] | (m_pCookies[at + 1] << 8));
    const WORD length = static_cast<WORD>(m_pCookies[at + 2] | (m_pCookies[at + 3] << 8));
    if (id == wFieldID) return bRepeat ? -1 : 1;
    at += 4 + length;
  }
  if (at != m_dwCookieUsed || UINT64{m_dwCookieUsed} + 4 + dwLength > m_dwCookieCapacity || dwLength > 0xFFFF) {
    return 2;
  }
  BYTE* p = m_pCookies + m_dwCookieUsed;
  p[0] = static_cast<BYTE>(wFieldID);
  p[1] = static_cast<BYTE>(wFieldID >> 8);
  p[2] = static_cast<BYTE>(dwLength);
  p[3] = static_cast<BYTE>(dwLength >> 8);
  if (dwLength) std::memcpy(p + 4, pValue, dwLength);
  m_dwCookieUsed += 4 + dwLength;
  return 0;
}

bool CIXCommon::SaveCacheFields(bool bRepeat) {
  if (AccessMode() != IXCREATE_NAKED && AccessMode() != IXCREATE_READ) {
    return IXTraceFailure("CIXCommon::SaveCacheFields:当前数据集禁止读取");
  }
  if (!IsAnswer()) return IXTraceFailure("CIXCommon::SaveCacheFields:对应类型的数据集不支持该方法");
  if (!m_pCache && !m_pCookies) return IXTraceFailure("CIXCommon::SaveCacheFields:缓存实例或缓冲区为空");
  std::vector<BYTE> value(8194);
  for (int c = 0; c < m_wFieldNum && c < m_nFieldInfoCount; ++c) {
    if (!m_aFieldInfos[c].m_cCache) continue;
    DWORD length = 0;
    std::fill(value.begin(), value.end(), 0);
    if (!GetItemRawBinaryValueByExtIndex(c, value.data(), static_cast<WORD>(value.size()), &length, false, false, -1,
                                         false)) {
      return IXTraceFailure("CIXCommon::SaveCacheFields:读取字段失败");
    }
    switch (StoreCacheValue(m_aFieldInfos[c].m_wFieldID, value.data(), length, bRepeat)) {
    case 1: return IXTraceFailure("CIXCommon::SaveCacheFields:缓存字段重复");
    case 2: return IXTraceFailure("CIXCommon::SaveCacheFields:缓存字段异常");
    case 3: return IXTraceFailure("CIXCommon::SaveCacheFields:保存缓存字段失败");
    default: break;
    }
  }
  return true;
}

bool CIXCommon::SaveCookiesFields(bool bRepeat) {
  if (AccessMode() != IXCREATE_NAKED && AccessMode() != IXCREATE_READ) {
    return IXTraceFailure("CIXCommon::SaveCookiesFields:当前数据集禁止读取");
  }
  if (!IsAnswer()) return IXTraceFailure("CIXCommon::SaveCookiesFields:对应类型的数据集不支持该方法");
  if (!m_pCache && !m_pCookies) return IXTraceFailure("CIXCommon::SaveCookiesFields:缓存实例或缓冲区为空");
  char text[2050] = {};
  if (!ReadReturnField(3, text, sizeof text, false)) text[0] = '\0';
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string idText(pair.substr(0, equals));
    const WORD id = static_cast<WORD>(IXParseDecimal(idText.c_str()));
    const std::string_view value = pair.substr(equals + 1);
    switch (
        StoreCacheValue(id, reinterpret_cast<const BYTE*>(value.data()), static_cast<DWORD>(value.size()), bRepeat)) {
    case 1: return IXTraceFailure("CIXCommon::SaveCookiesFields:缓存字段ID重复");
    case 2: return IXTraceFailure("CIXCommon::SaveCookiesFields:缓存结构异常");
    case 3: return IXTraceFailure("CIXCommon::SaveCookiesFields:保存缓存字典失败");
    default: break;
    }
  }
  return true;
}

namespace {

// One answer text taken apart: its first line with its line end, its rows and attachment.
struct Page {
  std::string_view firstLine;
  std::string_view rows;
  std::string_view attach;
};

// Splits [0, size) of a text (the text's NUL excluded) whose line end is lineEnd.
bool SplitPage(const BYTE* pText, DWORD dwSize, bool bTrailer, std::string_view lineEnd, Page& page) {
  std::string_view text(reinterpret_cast<const char*>(pText), dwSize);
  if (bTrailer && dwSize >= 5 && pText[dwSize - 1] == 0x0C) {
    const BYTE* p = pText + dwSize - 5;
    const DWORD length = DWORD{p[0]} | (DWORD{p[1]} << 8) | (DWORD{p[2]} << 16) | (DWORD{p[3]} << 24);
    if (length + 6 <= dwSize + 1 && dwSize >= length + 5) {
      page.attach = text.substr(dwSize - 5 - length, length);
      text = text.substr(0, dwSize - 6 - length);
    }
  }
  const size_t end = text.find(lineEnd);
  if (end == std::string_view::npos) return false;
  page.firstLine = text.substr(0, end + lineEnd.size());
  page.rows = text.substr(end + lineEnd.size());
  return true;
}

}  // namespace

bool CIXCommon::MergeTo(BYTE* pMerged, DWORD dwCapacity, DWORD* pdwSize) const {
  if (!pMerged || !pdwSize) return false;
  DWORD size = *pdwSize;
  if (size == 3 && std::memcmp(pMerged, "\r\n", 3) == 0) {
    pMerged[0] = 0;
    size = 1;
  }
  const std::string_view lineEnd(LineEnd(), LineEndLength());
  Page merged;
  if (size > 1) {
    // The merged buffer ends with its NUL, or with 0x0C and a NUL after its attachments.
    const bool trailer = size >= 6 && pMerged[size - 2] == 0x0C;
    if (!SplitPage(pMerged, trailer ? size - 1 : size - 1, trailer, lineEnd, merged)) {
      return IXTraceFailure("CIXCommon::MergeTo:原数据集存在问题");
    }
  }
  Page page;
  if (m_dwUsed && !SplitPage(m_pBuffer, m_dwUsed, true, lineEnd, page)) {
    return IXTraceFailure("CIXCommon::MergeTo:原数据集存在问题");
  }
  const bool addEnd = !page.rows.empty() &&
      (page.rows.size() < lineEnd.size() || page.rows.substr(page.rows.size() - lineEnd.size()) != lineEnd);
  const std::string_view firstLine = m_dwUsed ? page.firstLine : merged.firstLine;
  const UINT64 text = firstLine.size() + merged.rows.size() + page.rows.size() + (addEnd ? lineEnd.size() : 0);
  const UINT64 attach = merged.attach.size() + page.attach.size();
  const UINT64 total = text + 1 + (attach ? attach + 6 : 0);
  if (total > dwCapacity) return IXTraceFailure("CIXCommon::MergeTo:合并的数据集太大");
  // Build the result apart from the merged buffer, whose pieces it still reads from.
  std::vector<BYTE> out;
  out.reserve(static_cast<size_t>(total));
  out.insert(out.end(), firstLine.begin(), firstLine.end());
  out.insert(out.end(), merged.rows.begin(), merged.rows.end());
  out.insert(out.end(), page.rows.begin(), page.rows.end());
  if (addEnd) out.insert(out.end(), lineEnd.begin(), lineEnd.end());
  out.push_back(0);
  if (attach) {
    out.insert(out.end(), merged.attach.begin(), merged.attach.end());
    out.insert(out.end(), page.attach.begin(), page.attach.end());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(attach >> (8 * i)));
    out.push_back(0x0C);
    out.push_back(0);
  }
  std::memcpy(pMerged, out.data(), out.size());
  *pdwSize = static_cast<DWORD>(out.size());
  return true;
}
