// The column table of an IX data set: lookups, keys and columns added while writing.
#include "ix/CIXCommon.h"

#include "ix/CIXDict.h"
#include "ix/ixfunc.h"

#include <strings.h>

#include <cstring>

// Keeps the column table of an IX data set as arrays that share one column index: id and alias,
// key pointer, position maps and field info records. The lookups scan or index these arrays and
// answer 0, null, false or kNoColumn when the column is not there. The AddField overloads and
// AddFieldAsKey check that the set is being written and whether it carries field infos, then hand
// over to AddFieldDynamic. That method reuses the column of an id already in the table or appends
// a new one, and StoreKey packs the key text into one fixed area.
WORD CIXCommon::GetFieldNum() const {
  if (!Initialised()) {
    IXTraceFailure("CIXCommon::GetFieldNum:数据集未初始化");
    return 0;
  }
  return m_wFieldNum;
}

WORD CIXCommon::GetFieldIDAt(int nColumn) const {
  if (!Initialised()) return static_cast<WORD>(IXTraceFailure("CIXCommon::GetFieldIDAt:数据集未初始化"));
  if (nColumn < 0 || nColumn >= m_wFieldNum)
    return static_cast<WORD>(IXTraceFailure("CIXCommon::GetFieldIDAt:字段不存在"));
  return m_aRefs[nColumn].wFieldID;
}

LPCSTR CIXCommon::GetFieldKeyAt(int nColumn) const {
  if (!Initialised()) {
    IXTraceFailure("CIXCommon::GetFieldKeyAt:数据集未初始化");
    return nullptr;
  }
  if (nColumn < 0 || nColumn >= m_wFieldNum) {
    IXTraceFailure("CIXCommon::GetFieldKeyAt:字段不存在");
    return nullptr;
  }
  return m_apKeys[nColumn];
}

const IXFieldInfo* CIXCommon::GetFieldInfoAt(int nColumn) const {
  // The info count is tested apart from the column count because the records are counted
  // separately and may be fewer.
  if (!Initialised() || nColumn < 0 || nColumn >= m_wFieldNum || nColumn >= m_nFieldInfoCount) return nullptr;
  return &m_aFieldInfos[nColumn];
}

WORD CIXCommon::GetFieldAliasAt(int nColumn) const {
  if (nColumn < 0 || nColumn >= m_wFieldNum) return 0;
  // An alias of 0 means none is set, so the field id stands in: id 120 with alias 0 yields 120,
  // with alias 7 it yields 7.
  return m_aRefs[nColumn].wAlias ? m_aRefs[nColumn].wAlias : m_aRefs[nColumn].wFieldID;
}

// Linear scan in column order. AddFieldDynamic relies on the kNoColumn answer to tell a new id
// from one it must update.
WORD CIXCommon::GetExtIndexByID(WORD wFieldID) const {
  for (int c = 0; c < m_wFieldNum; ++c) {
    if (m_aRefs[c].wFieldID == wFieldID) return static_cast<WORD>(c);
  }
  return kNoColumn;
}

WORD CIXCommon::GetExtIndexByKey(LPCSTR lpszKey) const {
  if (!lpszKey) return kNoColumn;
  for (int c = 0; c < m_wFieldNum; ++c) {
    // Keys compare without regard to case, and a column whose key pointer is null can never match.
    if (m_apKeys[c] && strcasecmp(m_apKeys[c], lpszKey) == 0) return static_cast<WORD>(c);
  }
  return kNoColumn;
}

const IXFieldInfo* CIXCommon::GetFieldInfoByID(WORD wFieldID) const {
  const WORD column = GetExtIndexByID(wFieldID);
  if (!Initialised() || column == kNoColumn || column >= m_nFieldInfoCount) return nullptr;
  return &m_aFieldInfos[column];
}

bool CIXCommon::ExtIndex2PhyIndex(int nColumn, WORD* pwPosition) const {
  if (nColumn < 0 || nColumn >= m_wFieldNum) {
    m_dwLastError = 601;
    return IXTraceFailure("CIXCommon::ExtIndex2PhyIndex:数据列不存在");
  }
  // The out pointer may be null when the caller only wants to know whether the column exists.
  if (pwPosition) *pwPosition = m_awColToPos[nColumn];
  return true;
}

// Appends the key to the shared area and points the column at it. Space is not taken back, so
// giving a known column a new key uses fresh bytes; a null key clears the pointer and uses none.
bool CIXCommon::StoreKey(int nColumn, LPCSTR lpszKey) {
  if (!lpszKey) {
    m_apKeys[nColumn] = nullptr;
    return true;
  }
  const size_t length = std::strlen(lpszKey) + 1;
  // The length includes the closing NUL, so "ABC" takes 4 bytes. The test runs before the copy,
  // and a refused key leaves area and pointer as they were.
  if (m_dwKeysUsed + length > kKeyAreaSize) return false;
  std::memcpy(m_szKeys + m_dwKeysUsed, lpszKey, length);
  m_apKeys[nColumn] = m_szKeys + m_dwKeysUsed;
  m_dwKeysUsed += static_cast<DWORD>(length);
  return true;
}

bool CIXCommon::AddField(LPCSTR lpszKey) {
  if (AccessMode() != IXCREATE_WRITE) {
    m_dwLastError = 604;
    return IXTraceFailure("CIXCommon::AddField:数据集禁止写入");
  }
  if (m_dwPkgOpt & IXPKGOPT_FIELDINFOS) {
    m_dwLastError = 604;
    return IXTraceFailure("CIXCommon::AddField:当前数据集支持字段信息,不支持当前操作");
  }
  const INT64 number = IXParseDecimal(lpszKey);
  // A key whose number lies in 1 to 65534 supplies the id itself, so "120" becomes field 120. Any
  // other key gets the column count plus one, which is 4 when three columns exist.
  const WORD id = number >= 1 && number <= 65534 ? static_cast<WORD>(number) : static_cast<WORD>(m_wFieldNum + 1);
  if (!AddFieldDynamic(id, nullptr, lpszKey, 0)) return IXTraceFailure("CIXCommon::AddField:添加字段失败");
  return true;
}

bool CIXCommon::AddFieldAsKey(DWORD dwNumber) {
  if (AccessMode() != IXCREATE_WRITE) {
    m_dwLastError = 604;
    return IXTraceFailure("CIXCommon::AddFieldAsKey:数据集禁止写入");
  }
  if (m_dwPkgOpt & IXPKGOPT_FIELDINFOS) {
    m_dwLastError = 604;
    return IXTraceFailure("CIXCommon::AddFieldAsKey:当前数据集支持字段信息,不支持当前操作");
  }
  char key[16];
  std::snprintf(key, sizeof key, "%u", dwNumber);
  if (!AddFieldDynamic(static_cast<WORD>(m_wFieldNum + 1), nullptr, key, 0)) {
    return IXTraceFailure("CIXCommon::AddFieldAsKey:添加字段失败");
  }
  return true;
}

bool CIXCommon::AddField(WORD wFieldID, LPCSTR lpszKey, WORD wAlias) {
  if (AccessMode() != IXCREATE_WRITE || (m_dwPkgOpt & IXPKGOPT_FIELDINFOS)) {
    m_dwLastError = 604;
    return IXTraceFailure("CIXCommon::AddField:当前数据集支持字段信息,不支持当前操作");
  }
  if (!AddFieldDynamic(wFieldID, nullptr, lpszKey, wAlias)) return IXTraceFailure("CIXCommon::AddField:添加字段失败");
  return true;
}

bool CIXCommon::AddField(const IXFieldInfo* pInfo, LPCSTR lpszKey, WORD wAlias) {
  // The reverse of the other overloads' test: here the field info option must be on, because
  // AddFieldDynamic stores the record with the column.
  if (AccessMode() != IXCREATE_WRITE || !(m_dwPkgOpt & IXPKGOPT_FIELDINFOS)) {
    m_dwLastError = 604;
    return IXTraceFailure("CIXCommon::AddField:当前数据集不支持字段信息,不支持当前操作");
  }
  if (!pInfo) {
    m_dwLastError = 604;
    return IXTraceFailure("CIXCommon::AddField:字段信息为空");
  }
  if (!AddFieldDynamic(pInfo->m_wFieldID, pInfo, lpszKey, wAlias)) {
    return IXTraceFailure("CIXCommon::AddField:添加字段失败");
  }
  return true;
}

bool CIXCommon::AddFieldDynamic(WORD wFieldID, const IXFieldInfo* pInfo, LPCSTR lpszKey, WORD wAlias) {
  if (m_dwFatalError) return IXTraceFailure("CIXCommon::AddFieldDynamic:数据集对象已经存在一个致命错误");
  if (AccessMode() != IXCREATE_WRITE) {
    m_dwLastError = 604;
    return IXTraceFailure("CIXCommon::AddFieldDynamic:数据集禁止写入");
  }
  const bool infos = (m_dwPkgOpt & IXPKGOPT_FIELDINFOS) != 0;
  if (infos) {
    if (!pInfo) return IXTraceFailure("CIXCommon::AddFieldDynamic:字段信息为空");
    if (pInfo->m_wFieldID != wFieldID) return IXTraceFailure("CIXCommon::AddFieldDynamic:字段ID冲突");
    // A new column takes its index from m_wFieldNum and its record from m_nFieldInfoCount, so both
    // must be equal or the record would describe another column.
    if (m_wFieldNum != m_nFieldInfoCount) return IXTraceFailure("CIXCommon::AddFieldDynamic:字段个数冲突");
  }
  if (!Initialised()) return IXTraceFailure("CIXCommon::AddFieldDynamic:结构未初始化");
  WORD column = GetExtIndexByID(wFieldID);
  if (column == kNoColumn) {
    if (m_wFieldNum >= kMaxFields) return IXTraceFailure("CIXCommon::AddFieldDynamic:字段数太多");
    // Room is made before any count moves, so a failure here leaves the table unchanged.
    if (!GrowFieldInfos()) return false;
    column = m_wFieldNum++;
    m_aRefs[column] = {0, wFieldID, 0};
    m_apKeys[column] = nullptr;
    // A new column starts with its position equal to its index, in both directions of the map.
    m_awColToPos[column] = column;
    m_awPosToCol[column] = column;
    m_aFieldInfos[m_nFieldInfoCount++] = IXFieldInfo{};
  }
  // From here on new and known columns are treated alike, so adding an id twice overwrites its
  // alias, key and info instead of making a second column.
  m_aRefs[column].wAlias = wAlias;
  if ((m_dwPkgOpt & IXPKGOPT_KEYS) && !StoreKey(column, lpszKey)) {
    return IXTraceFailure("CIXCommon::AddFieldDynamic:字段信息太长");
  }
  if (infos && column < m_nFieldInfoCount) m_aFieldInfos[column] = *pInfo;
  return true;
}
