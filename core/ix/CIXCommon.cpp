// Construction, binding, the column table and the buffer of an IX data set.
#include "ix/CIXCommon.h"

#include "clib/IXTrace.h"
#include "ix/CIXDict.h"
#include "ix/ixfunc.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Keeps at most 31 characters plus the NUL, so a 40-character name is cut to its first 31; null
// gives an empty string. The source must not be dest itself, because dest is emptied before the
// source is measured.
void CopyName(char (&dest)[32], LPCSTR lpszName) {
  dest[0] = '\0';
  if (lpszName) {
    const size_t n = strnlen(lpszName, 31);
    std::memcpy(dest, lpszName, n);
    dest[n] = '\0';
  }
}

// A dictionary whose format word says "no structs" cannot bind a struct.
bool DictHasStructs(const CIXDict* pDict) {
  // No dictionary counts as one without structs, so callers can pass null and still get a usable
  // answer.
  if (!pDict) return false;
  const WORD low = pDict->GetFormatWord() & 0x0F;
  return low != 1 && low != 2 && low != 3;
}

}  // namespace

// Stores borrowed pointers only. No buffer or column exists until one of the binding calls
// succeeds.
CIXCommon::CIXCommon(CIXDict* pDict, CWtCache* pCache) : m_pDict(pDict), m_pCache(pCache) {}

// The cache stays null here, so a reading bind skips its cookie save unless SetCache is called
// first.
CIXCommon::CIXCommon(CIXDict* pDict, BYTE* pCookies, DWORD dwCookieCapacity, DWORD dwCookieUsed)
    : m_pDict(pDict), m_pCookies(pCookies), m_dwCookieCapacity(dwCookieCapacity), m_dwCookieUsed(dwCookieUsed) {}

CIXCommon::~CIXCommon() {
  // A buffer passed in by a caller has m_bOwned at 0 and is left for that caller to free.
  if (m_bOwned) delete[] m_pBuffer;
}

// The used count is capped at the capacity, so 300 used bytes in a 256-byte buffer are recorded as
// 256.
void CIXCommon::SetCookies(BYTE* pBuffer, DWORD dwCapacity, DWORD dwUsed) {
  m_pCookies = pBuffer;
  m_dwCookieCapacity = dwCapacity;
  m_dwCookieUsed = std::min(dwUsed, dwCapacity);
}

// Returns to the unbound state but keeps the dictionary, cache and cookie buffer, so the object
// can be bound again without setting them anew.
void CIXCommon::Reset() {
  FreeMatrix();
  if (m_bOwned) delete[] m_pBuffer;
  m_pBuffer = nullptr;
  m_bOwned = 0;
  m_dwUsed = m_dwCapacity = 0;
  m_dwCreateOpt = m_dwPkgOpt = 0;
  CopyName(m_szStructName, "0");
  ClearColumns();
  // The array and its capacity must be cleared together; with a stale capacity GrowFieldInfos
  // would report room and the next store would go through a null pointer.
  m_aFieldInfos.reset();
  m_nFieldInfoCapacity = 0;
  m_bTrailer = m_bInitialised = m_bRowOpen = 0;
  m_dwCursor = 0;
  m_dwFatalError = m_dwLastError = 0;
}

// Resetting m_dwKeysUsed frees the key area for reuse, so the column pointers into it have to go
// at the same time. The field-info array keeps its memory and only its count drops to zero.
void CIXCommon::ClearColumns() {
  m_wFieldNum = 0;
  m_dwKeysUsed = 0;
  std::fill(std::begin(m_apKeys), std::end(m_apKeys), nullptr);
  std::fill(std::begin(m_awPosToCol), std::end(m_awPosToCol), kNoColumn);
  m_nFieldInfoCount = 0;
}

// Releases the table of row and column pointers, not the text they point at, and zeroes the
// dimensions so that no index looks valid afterwards.
void CIXCommon::FreeMatrix() {
  m_ppMatrix.reset();
  m_dwMatrixRows = m_dwMatrixCols = 0;
}

// Only the low six bits can change, and set wins over clear: options 0x02 with set 0x01 and clear
// 0x0F become 0x01. The data set is not bound again by this.
bool CIXCommon::ModifyCreateOpt(DWORD dwSet, DWORD dwClear) {
  m_dwCreateOpt = (m_dwCreateOpt & ~(dwClear & 0x3F)) | (dwSet & 0x3F);
  return true;
}

// Limited to bits 8 to 15, so the version and kind nibbles stay as binding left them: 0x912 with
// set 0x1000 and clear 0x100 becomes 0x1812.
bool CIXCommon::ModifyPkgOpt(DWORD dwSet, DWORD dwClear) {
  m_dwPkgOpt = (m_dwPkgOpt & ~(dwClear & 0xFF00)) | (dwSet & 0xFF00);
  return true;
}

// ---- Binding ------------------------------------------------------------------------------

bool CIXCommon::CreateStructAs(WORD wStructID, BYTE* pBuffer, DWORD dwUsed, DWORD dwCapacity, DWORD dwCreate,
                               DWORD dwPkg) {
  char name[32];
  std::snprintf(name, sizeof name, "%d", wStructID);
  return CreateStructAs(static_cast<LPCSTR>(name), pBuffer, dwUsed, dwCapacity, dwCreate, dwPkg);
}

// Every other binding call ends here. It replaces buffer, options and columns first and sets
// m_bInitialised only on a successful path, so a failure after the first check leaves the new
// buffer attached but the set uninitialised.
bool CIXCommon::CreateStructAs(LPCSTR lpszName, BYTE* pBuffer, DWORD dwUsed, DWORD dwCapacity, DWORD dwCreate,
                               DWORD dwPkg) {
  // Tested before anything is touched, so a refused buffer leaves the previous binding intact. A
  // growable set may start with no buffer at all, with capacity and used length 0.
  if (!(dwCreate & IXCREATE_GROWABLE) && (!pBuffer || dwCapacity == 0)) {
    return IXTraceFailure("CIXCommon::CreateStructAs:缓冲区太小");
  }
  FreeMatrix();
  // The old owned buffer is freed before the new pointer is stored, so pBuffer must not point into
  // it. From here on the buffer belongs to the caller, hence m_bOwned = 0 below.
  if (m_bOwned) delete[] m_pBuffer;
  m_dwCreateOpt = dwCreate;
  m_dwPkgOpt = dwPkg;
  CopyName(m_szStructName, lpszName);
  m_pBuffer = pBuffer;
  m_dwCapacity = pBuffer ? dwCapacity : 0;
  m_dwUsed = pBuffer ? std::min(dwUsed, m_dwCapacity) : 0;
  ClearColumns();
  m_bInitialised = m_bRowOpen = 0;
  m_dwCursor = 0;
  m_dwFatalError = m_dwLastError = 0;
  m_bOwned = 0;

  // The mode is the low nibble alone, so growable or hex-escape bits do not disturb the
  // comparisons below: 0x11 still means reading.
  const DWORD mode = AccessMode();
  if (mode == IXCREATE_NAKED || mode == IXCREATE_READ) {
    static const char kHead[] = "IX,";
    if (m_dwUsed >= 3 && std::memcmp(m_pBuffer, kHead, 3) == 0) {
      if (!ParseHeader(m_bTrailer != 0)) return false;
    } else {
      // Text without the "IX," head is taken as version 1 whatever the caller asked for; the kind
      // survives, so 0x20 becomes 0x21.
      m_dwPkgOpt = (m_dwPkgOpt & ~IXPKGOPT_VERSION_MASK) | 1;
    }
    // Callers may count the closing NUL in the length, as GetIXSize does. One such byte is dropped
    // so that m_dwUsed covers text only.
    if (m_dwUsed > 0 && m_pBuffer[m_dwUsed - 1] == 0) --m_dwUsed;
    m_bTrailer = 1;
  }
  if (DataVersion() == 2) {
    if (mode == IXCREATE_NAKED) {
      m_bInitialised = 1;
      return true;
    }
    if (mode == IXCREATE_WRITE) {
      // With dynamic columns the set starts empty and columns are added later, so no dictionary is
      // needed. Otherwise the columns must come from a struct in the dictionary.
      if (m_dwPkgOpt & IXPKGOPT_DYNAMIC) {
        m_bInitialised = 1;
        return true;
      }
      if (!DictHasStructs(m_pDict)) return IXTraceFailure("CIXCommon::CreateStructAs:字典定义为空");
      if (!BindFromDictionary(false)) return false;
      m_bInitialised = 1;
      return true;
    }
    if (mode != IXCREATE_READ) return IXTraceFailure("CIXCommon::CreateStructAs:打开模式不正确");
    // The order matters: the tag line supplies the columns, the reverse index is built from them,
    // and only then may the dictionary rearrange them.
    if (!ParseFieldTagLine()) return false;
    if (!InitReverseIdxs()) return false;
    if (m_pDict && !RemapReceivedColumns()) return IXTraceFailure("CIXCommon::CreateStructAs:RemapStructInfo错误");
    m_bInitialised = 1;
  } else if (DataVersion() == 1) {
    if (mode == IXCREATE_NAKED) {
      m_bInitialised = 1;
      return true;
    }
    if (mode != IXCREATE_READ && mode != IXCREATE_WRITE) {
      return IXTraceFailure("CIXCommon::CreateStructAs:打开模式不正确");
    }
    if (!DictHasStructs(m_pDict)) return IXTraceFailure("CIXCommon::CreateStructAs:当前正在使用2X数据集,但字典未定义");
    // Field mapping is allowed for reading only; a version 1 writer gets the struct's own columns.
    if (!BindFromDictionary(mode == IXCREATE_READ)) return false;
    m_bInitialised = 1;
    if (mode == IXCREATE_WRITE) return true;
  } else {
    return IXTraceFailure("CIXCommon::CreateStructAs:数据版本不支持");
  }
  // Reading mode: remember the answer's cache fields, then stand on the first row.
  if (m_pCache && Kind() == IXPKGOPT_ANSWER) SaveCookiesFields(false);
  if (IsRowsEmpty()) return true;
  HardSeekTo(GetHeaderLineCount());
  return true;
}

// Fills the column table from the struct whose decimal id is the bound name. The field count must
// be set before the two Init calls, since both loop over it.
bool CIXCommon::BindFromDictionary(bool bAllowMap) {
  IXFieldRef refs[kMaxFields];
  WORD positions[kMaxFields];
  int count = 0;
  const WORD structId = static_cast<WORD>(IXParseDecimal(m_szStructName));
  if (!m_pDict->GetStructInfoWithMap(structId, kMaxFields, refs, positions, &count, bAllowMap) || count < 0 ||
      count > kMaxFields) {
    return IXTraceFailure("CIXCommon::CreateStructAs:GetStructInfoWithMap错误");
  }
  for (int i = 0; i < count; ++i) {
    m_aRefs[i] = {refs[i].m_wStructID, refs[i].m_wFieldID, 0};
    m_awColToPos[i] = positions[i];
  }
  m_wFieldNum = static_cast<WORD>(count);
  std::fill(std::begin(m_apKeys), std::end(m_apKeys), nullptr);
  if (!InitReverseIdxs()) return IXTraceFailure("CIXCommon::CreateStructAs:InitReverseIdxs错误");
  if (!InitFieldInfosFromDict()) return IXTraceFailure("CIXCommon::CreateStructAs:InitFieldInfosFromDict错误");
  return true;
}

// Works on copies because the remap may reorder columns or change their number, while keys must
// stay with their field ids. Ids 10, 20 with keys "a", "b" remapped to 20, 10, 30 end with keys
// "b", "a" and null.
bool CIXCommon::RemapReceivedColumns() {
  IXFieldRef refs[kMaxFields];
  WORD positions[kMaxFields];
  LPCSTR keys[kMaxFields];
  WORD oldIds[kMaxFields];
  int count = m_wFieldNum;
  for (int c = 0; c < count; ++c) {
    refs[c] = {m_aRefs[c].wScope, m_aRefs[c].wFieldID, 0};
    positions[c] = m_awColToPos[c];
    keys[c] = m_apKeys[c];
    oldIds[c] = m_aRefs[c].wFieldID;
  }
  const int oldCount = count;
  // Field infos are handed over only when there is at least one for each received column;
  // otherwise the remap gets null.
  IXFieldInfo* infos = IsAnswer() && m_nFieldInfoCount >= count ? m_aFieldInfos.get() : nullptr;
  const WORD structId = static_cast<WORD>(IXParseDecimal(m_szStructName));
  if (!m_pDict->RemapMappedStructInfo(structId, kMaxFields, refs, positions, infos, &count)) return false;
  if (count < 0 || count > kMaxFields) return false;
  for (int c = 0; c < count; ++c) {
    if (positions[c] >= kMaxFields) return false;
    m_aRefs[c] = {refs[c].m_wStructID, refs[c].m_wFieldID, 0};
    m_awColToPos[c] = positions[c];
    m_apKeys[c] = nullptr;
    for (int k = 0; k < oldCount; ++k) {
      // The first old column with the same id supplies the key, so duplicated ids all receive the
      // key of the first.
      if (oldIds[k] == refs[c].m_wFieldID) {
        m_apKeys[c] = keys[k];
        break;
      }
    }
  }
  m_wFieldNum = static_cast<WORD>(count);
  return InitReverseIdxs();
}

// Inverts m_awColToPos; positions no column uses keep kNoColumn. If two columns share a position,
// the later one wins. A position of 128 or more fails before it can index past the table.
bool CIXCommon::InitReverseIdxs() {
  std::fill(std::begin(m_awPosToCol), std::end(m_awPosToCol), kNoColumn);
  for (int c = 0; c < m_wFieldNum; ++c) {
    if (m_awColToPos[c] >= kMaxFields) return IXTraceFailure("CIXCommon::InitReverseIdxs:字段太多");
    m_awPosToCol[m_awColToPos[c]] = static_cast<WORD>(c);
  }
  return true;
}

// Copies one field info per column, in column order, so both share an index. The lookup goes from
// the column's own scope to scope 0, trying the mapped entry before the plain one each time; a
// field found nowhere fails the binding.
bool CIXCommon::InitFieldInfosFromDict() {
  if (!m_pDict) return IXTraceFailure("CIXCommon::InitFieldInfosFromDict:未设置字典");
  m_nFieldInfoCount = 0;
  const bool mapped = AccessMode() != IXCREATE_WRITE && m_pDict->IsMappingEnabled();
  for (int c = 0; c < m_wFieldNum; ++c) {
    const WORD s = m_aRefs[c].wScope;
    const WORD f = m_aRefs[c].wFieldID;
    const IXFieldInfo* info = mapped ? m_pDict->GetMappedFieldInfo(s, f) : nullptr;
    if (!info) info = m_pDict->GetFieldInfo(s, f);
    if (!info && mapped) info = m_pDict->GetMappedFieldInfo(0, f);
    if (!info) info = m_pDict->GetFieldInfo(0, f);
    if (!info) return IXTraceFailure("CIXCommon::InitFieldInfosFromDict:字段不存在");
    if (!GrowFieldInfos()) return false;
    m_aFieldInfos[m_nFieldInfoCount++] = *info;
  }
  return true;
}

// Makes room ahead of need, for at least 2 * count + 1 entries. With the initial step of 32, the
// first call allocates 33, and at count 17 the need of 35 raises it to 67. On failure the old
// array stays in place.
bool CIXCommon::GrowFieldInfos() {
  if (m_nFieldInfoCapacity >= 2 * m_nFieldInfoCount + 1) return true;
  const int capacity = 2 * m_nFieldInfoCount + 1 + static_cast<int>(m_dwGrowStep);
  std::unique_ptr<IXFieldInfo[]> grown(new (std::nothrow) IXFieldInfo[capacity]());
  if (!grown) {
    IXVerifyFailed(__FILE__, __LINE__, "pFieldInfo");
    return false;
  }
  // Entries are copied as raw bytes, so IXFieldInfo has to remain trivially copyable.
  if (m_nFieldInfoCount) std::memcpy(grown.get(), m_aFieldInfos.get(), sizeof(IXFieldInfo) * m_nFieldInfoCount);
  m_aFieldInfos = std::move(grown);
  m_nFieldInfoCapacity = capacity;
  return true;
}

bool CIXCommon::CreateStructToNodeWrite(LPCSTR lpszName, BYTE* pBuffer, DWORD dwCapacity) {
  // A dictionary with structs gives a version 1 request; without one it is a version 2 request
  // with the headed and dynamic options, whose columns are added by the writer.
  const DWORD pkg = DictHasStructs(m_pDict) ? 0x11 : 0x912;
  if (!CreateStructAs(lpszName, pBuffer, 0, dwCapacity, IXCREATE_WRITE, pkg)) {
    return IXTraceFailure("CIXCommon::CreateStructToNodeWrite:创建结构失败");
  }
  return true;
}

bool CIXCommon::CreateStructToNodeRead(LPCSTR lpszName, const BYTE* pBuffer, DWORD dwLength) {
  // Reading never writes into the text (ConvertMatrix takes its own copy first).
  if (!CreateStructAs(lpszName, const_cast<BYTE*>(pBuffer), dwLength, dwLength, IXCREATE_READ, 0x20)) {
    return IXTraceFailure("CIXCommon::CreateStructToNodeRead:创建结构失败");
  }
  return true;
}

// Binds as a request, so the cookie save that CreateStructAs does for answers is skipped.
bool CIXCommon::CreateStructToHostRead(LPCSTR lpszName, const BYTE* pBuffer, DWORD dwLength) {
  if (!CreateStructAs(lpszName, const_cast<BYTE*>(pBuffer), dwLength, dwLength, IXCREATE_READ, 0x10)) {
    return IXTraceFailure("CIXCommon::CreateStructToHostRead:创建结构失败");
  }
  return true;
}

bool CIXCommon::CreateStructToHostWrite(LPCSTR lpszName, BYTE* pBuffer, DWORD dwCapacity, DWORD dwRequestOptions,
                                        bool bUseDictionary) {
  // The answer follows the request's options with only the kind replaced. For version 2, 0x912
  // becomes 0x922, then 0xD22 with the headed and field-info bits, and 0x522 if the dictionary is
  // to supply the columns.
  DWORD pkg = (dwRequestOptions & ~IXPKGOPT_KIND_MASK) | IXPKGOPT_ANSWER;
  if ((dwRequestOptions & IXPKGOPT_VERSION_MASK) == 2) pkg |= 0x500;
  if (bUseDictionary) pkg &= ~IXPKGOPT_DYNAMIC;
  if (!CreateStructAs(lpszName, pBuffer, 0, dwCapacity, IXCREATE_WRITE, pkg)) {
    return IXTraceFailure("CIXCommon::CreateStructToHostWrite:创建结构失败");
  }
  return true;
}

bool CIXCommon::CreateStructToRSWrite(LPCSTR lpszName, BYTE* pBuffer, DWORD dwCapacity, bool bInherit,
                                      CIXCommon* pParent) {
  if (!pParent) return IXTraceFailure("CIXCommon::CreateStructToRSWrite:创建结构失败,父对象为空");
  // Inheriting shares the parent's borrowed pointers, but the cookie used count is a copy taken at
  // this moment.
  if (bInherit) {
    m_pDict = pParent->m_pDict;
    m_pCache = pParent->m_pCache;
    SetCookies(pParent->m_pCookies, pParent->m_dwCookieCapacity, pParent->m_dwCookieUsed);
  }
  // Record sets always get dynamic columns, and in version 2 they drop field infos: a parent with
  // 0xD22 yields 0x932.
  DWORD pkg = (pParent->m_dwPkgOpt & ~IXPKGOPT_KIND_MASK) | IXPKGOPT_RECORDSET | IXPKGOPT_DYNAMIC;
  if ((pParent->m_dwPkgOpt & IXPKGOPT_VERSION_MASK) == 2) pkg &= ~IXPKGOPT_FIELDINFOS;
  if (!CreateStructAs(lpszName, pBuffer, 0, dwCapacity, IXCREATE_WRITE, pkg)) {
    return IXTraceFailure("CIXCommon::CreateStructToRSWrite:创建结构失败");
  }
  return true;
}

bool CIXCommon::CreateStructToRSRead(LPCSTR lpszName, const BYTE* pBuffer, DWORD dwLength, bool bInherit,
                                     CIXCommon* pParent) {
  if (!pParent) return IXTraceFailure("CIXCommon::CreateStructToRSRead:创建结构失败,父对象为空");
  if (bInherit) {
    m_pDict = pParent->m_pDict;
    m_pCache = pParent->m_pCache;
    SetCookies(pParent->m_pCookies, pParent->m_dwCookieCapacity, pParent->m_dwCookieUsed);
  }
  // The version taken from the parent is only a starting value, since reading replaces it with 1
  // when the text has no "IX," head.
  const DWORD pkg = (pParent->m_dwPkgOpt & ~IXPKGOPT_KIND_MASK) | IXPKGOPT_RECORDSET;
  if (!CreateStructAs(lpszName, const_cast<BYTE*>(pBuffer), dwLength, dwLength, IXCREATE_READ, pkg)) {
    return IXTraceFailure("CIXCommon::CreateStructToRSRead:创建结构失败");
  }
  return true;
}

bool CIXCommon::CreateStructNaked(const BYTE* pBuffer, DWORD dwLength) {
  // A null name leaves the struct name empty. Naked mode returns before any column or dictionary
  // work, so only the buffer and header options are set up.
  if (!CreateStructAs(static_cast<LPCSTR>(nullptr), const_cast<BYTE*>(pBuffer), dwLength, dwLength, IXCREATE_NAKED,
                      0x20)) {
    return IXTraceFailure("CIXCommon::CreateStructNaked:创建结构失败");
  }
  return true;
}

namespace {

struct IdName {
  char text[32];
  // Writes the id in decimal, the form BindFromDictionary parses back. The temporary lives until
  // the end of the calling expression, long enough because CreateStructAs copies the name.
  explicit IdName(WORD wID) { std::snprintf(text, sizeof text, "%d", wID); }
};

}  // namespace

bool CIXCommon::CreateStructToNodeWrite(WORD wStructID, BYTE* pBuffer, DWORD dwCapacity) {
  return CreateStructToNodeWrite(IdName(wStructID).text, pBuffer, dwCapacity);
}

bool CIXCommon::CreateStructToNodeRead(WORD wStructID, const BYTE* pBuffer, DWORD dwLength) {
  return CreateStructToNodeRead(IdName(wStructID).text, pBuffer, dwLength);
}

bool CIXCommon::CreateStructToHostRead(WORD wStructID, const BYTE* pBuffer, DWORD dwLength) {
  return CreateStructToHostRead(IdName(wStructID).text, pBuffer, dwLength);
}

bool CIXCommon::CreateStructToHostWrite(WORD wStructID, BYTE* pBuffer, DWORD dwCapacity, DWORD dwRequestOptions,
                                        bool bUseDictionary) {
  return CreateStructToHostWrite(IdName(wStructID).text, pBuffer, dwCapacity, dwRequestOptions, bUseDictionary);
}

bool CIXCommon::CreateStructToRSWrite(WORD wStructID, BYTE* pBuffer, DWORD dwCapacity, bool bInherit,
                                      CIXCommon* pParent) {
  return CreateStructToRSWrite(IdName(wStructID).text, pBuffer, dwCapacity, bInherit, pParent);
}

// A null parent is passed on as it is and refused by the overload that takes a name.
bool CIXCommon::CreateStructToRSRead(WORD wStructID, const BYTE* pBuffer, DWORD dwLength, bool bInherit,
                                     CIXCommon* pParent) {
  return CreateStructToRSRead(IdName(wStructID).text, pBuffer, dwLength, bInherit, pParent);
}
