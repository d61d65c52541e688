// The answer side of the field cache and the cookie buffer, and the merging of answer
// pages into one buffer.
#include "ix/CIXCommon.h"

#include "ix/CWtCache.h"
#include "ix/ixfunc.h"

#include <algorithm>
#include <cstdint>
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

// True when [p, p + n) and [q, q + m) share a byte.
bool Overlaps(const BYTE* p, DWORD n, const BYTE* q, DWORD m) {
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  const auto b = reinterpret_cast<std::uintptr_t>(q);
  return n && m && a < b + m && b < a + n;
}

void CopyPiece(BYTE* pTarget, std::string_view piece) {
  if (!piece.empty()) std::memcpy(pTarget, piece.data(), piece.size());
}

}  // namespace

bool CIXCommon::MergeTo(BYTE* pMerged, DWORD dwCapacity, DWORD* pdwSize) const {
  DWORD offset = 0;
  return MergeAt(pMerged, dwCapacity, &offset, pdwSize, false);
}

bool CIXCommon::MergeToMovable(BYTE* pBuffer, DWORD dwCapacity, DWORD* pdwOffset, DWORD* pdwSize) const {
  if (!pBuffer || !pdwOffset || !pdwSize || *pdwOffset > dwCapacity || *pdwSize > dwCapacity - *pdwOffset) {
    return false;
  }
  return MergeAt(pBuffer, dwCapacity, pdwOffset, pdwSize, true);
}

bool CIXCommon::MergeAt(BYTE* pBuffer, DWORD dwCapacity, DWORD* pdwOffset, DWORD* pdwSize, bool bMovable) const {
  if (!pBuffer || !pdwSize) return false;
  BYTE* const pMerged = pBuffer + *pdwOffset;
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
    if (!SplitPage(pMerged, size - 1, trailer, lineEnd, merged)) {
      return IXTraceFailure("CIXCommon::MergeTo:原数据集存在问题");
    }
  }
  // A page that lives inside the merged buffer would be overwritten while it is copied.
  std::vector<BYTE> pageCopy;
  const BYTE* pPage = m_pBuffer;
  if (Overlaps(m_pBuffer, m_dwUsed, pBuffer, dwCapacity)) {
    pageCopy.assign(m_pBuffer, m_pBuffer + m_dwUsed);
    pPage = pageCopy.data();
  }
  Page page;
  if (m_dwUsed && !SplitPage(pPage, m_dwUsed, true, lineEnd, page)) {
    return IXTraceFailure("CIXCommon::MergeTo:原数据集存在问题");
  }
  const bool addEnd = !page.rows.empty() &&
      (page.rows.size() < lineEnd.size() || page.rows.substr(page.rows.size() - lineEnd.size()) != lineEnd);
  const std::string_view rowEnd = addEnd ? lineEnd : std::string_view();
  const std::string_view firstLine = m_dwUsed ? page.firstLine : merged.firstLine;
  const UINT64 text = firstLine.size() + merged.rows.size() + page.rows.size() + rowEnd.size();
  const UINT64 attach = merged.attach.size() + page.attach.size();
  const UINT64 total = text + 1 + (attach ? attach + 6 : 0);
  if (total > dwCapacity) return IXTraceFailure("CIXCommon::MergeTo:合并的数据集太大");

  // Where the result starts. Pinned to the buffer's start, the rows merged so far move
  // whenever the first line changes length; movable, they stay where they are while the new
  // first line fits in front of them, and otherwise move once, leaving room for a first line
  // twice as long. An empty page keeps the merged first line, so nothing moves.
  const UINT64 rowsAt =
      merged.rows.empty() ? 0 : static_cast<UINT64>(reinterpret_cast<const BYTE*>(merged.rows.data()) - pBuffer);
  UINT64 start = *pdwOffset;
  if (bMovable && m_dwUsed) {
    if (!merged.rows.empty() && rowsAt >= firstLine.size() && rowsAt - firstLine.size() + total <= dwCapacity) {
      start = rowsAt - firstLine.size();
    } else {
      start = std::min<UINT64>(firstLine.size(), dwCapacity - total);
    }
  } else if (!bMovable) {
    start = 0;
  }
  BYTE* const pOut = pBuffer + start;
  BYTE* const pRows = pOut + firstLine.size();
  BYTE* const pAttach = pRows + merged.rows.size() + page.rows.size() + rowEnd.size() + 1;

  // The merged rows and attachments that stay are moved before anything overwrites them: the
  // attachments always move at least as far towards the end as the rows do, so the piece
  // moving towards the end goes first.
  const auto moveRows = [&] {
    if (!merged.rows.empty()) std::memmove(pRows, merged.rows.data(), merged.rows.size());
  };
  const auto moveAttach = [&] {
    if (!merged.attach.empty()) std::memmove(pAttach, merged.attach.data(), merged.attach.size());
  };
  if (!merged.rows.empty() && pRows <= reinterpret_cast<const BYTE*>(merged.rows.data())) {
    moveRows();
    moveAttach();
  } else {
    moveAttach();
    moveRows();
  }
  if (m_dwUsed) CopyPiece(pOut, firstLine);  // else the merged first line is already there
  CopyPiece(pRows + merged.rows.size(), page.rows);
  CopyPiece(pRows + merged.rows.size() + page.rows.size(), rowEnd);
  pAttach[-1] = 0;
  if (attach) {
    CopyPiece(pAttach + merged.attach.size(), page.attach);
    BYTE* p = pAttach + attach;
    for (int i = 0; i < 4; ++i) *p++ = static_cast<BYTE>(attach >> (8 * i));
    *p++ = 0x0C;
    *p = 0;
  }
  *pdwOffset = static_cast<DWORD>(start);
  *pdwSize = static_cast<DWORD>(total);
  return true;
}
