/*
 * Builds and searches the in-memory tables of field definitions and struct layouts, together with
 * a second pair of tables for mapped fields and structs. Fields go in first, because registering a
 * struct looks up each field it references and fails on an undefined one. Field registration
 * splits by batch size into a record-by-record path and a sorted merge, both ending in the same
 * table. The lookups are linear scans that return an index or a pointer into a table, so a later
 * registration, reset or compaction can leave such a pointer dangling. Mapped entries are
 * consulted before the registered ones when the caller asks for them and mapping is on.
 */
#include "ix/CIXDict.h"

#include "clib/ClibAscii.h"
#include "clib/IXTrace.h"
#include "ix/ixfunc.h"

#include <algorithm>
#include <cstring>
#include <new>

using clib::detail::AsciiLower;

namespace {

// The bound is inclusive: a batch of 100 still does one table scan per record, while 101 records
// go to the sorted merge.
constexpr int kSmallBatch = 100;

// Compares byte by byte after lowering ASCII letters; captions of different length are unequal
// without looking at their bytes.
bool SameDescNoCase(const IXFieldInfo& a, const IXFieldInfo& b) {
  const std::string_view x = IXFieldDesc(a);
  const std::string_view y = IXFieldDesc(b);
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (AsciiLower(x[i]) != AsciiLower(y[i])) return false;
  }
  return true;
}

// A text for the trace: the caption up to its end.
std::string DescText(const IXFieldInfo& info) { return std::string(IXFieldDesc(info)); }

}  // namespace

// Gives the slot a fresh array and frees the old one, so a caller must not pass on references that
// live in the slot being reassigned. info.m_pFieldRefs is a plain alias of the array owned by
// refs; it stays right when the slot is moved, since a move hands over the heap array without
// relocating it. nCount must fit a WORD, which callers ensure.
bool CIXDict::StructSlot::Assign(WORD wStructID, int nCount) {
  info.m_wStructID = wStructID;
  // The trailing () zeroes the entries, which matters when a caller stops filling halfway; nothrow
  // turns a failed allocation into the null tested below.
  refs.reset(nCount > 0 ? new (std::nothrow) IXFieldRef[static_cast<size_t>(nCount)]() : nullptr);
  const bool ok = nCount <= 0 || refs;
  if (!ok) IXVerifyFailed("IXStdImplV2", __LINE__, "pStructInfo->m_pFieldRefs != NULL");
  // The count falls to 0 on failure so that loops over m_wFieldNum never touch the null array.
  info.m_wFieldNum = ok ? static_cast<WORD>(nCount) : 0;
  info.m_pFieldRefs = refs.get();
  return ok;
}

CIXDict::CIXDict(WORD wVersion, WORD wBuild) : m_wVersion(wVersion), m_wBuild(wBuild) {}

CIXDict::CIXDict(LPCSTR lpszDate, LPCSTR lpszTime) {
  // The parsers return decimal-packed numbers that are split by division: 20210413 gives 2021, 4
  // and 13, and 92651 gives 9, 26 and 51.
  const DWORD date = IXParseBuildDate(lpszDate);
  const DWORD time = IXParseBuildTime(lpszTime);
  const DWORD stamp = IXMakeLocalTimeNoDst(static_cast<int>(date / 10000), static_cast<int>(date / 100 % 100),
                                           static_cast<int>(date % 100), static_cast<int>(time / 10000),
                                           static_cast<int>(time / 100 % 100), static_cast<int>(time % 100));
  m_wVersion = HIWORD(stamp);
  m_wBuild = LOWORD(stamp);
}

CIXDict::CIXDict(LPCSTR lpszTimestamp) {
  const DWORD stamp = IXParseDateTime(lpszTimestamp);
  m_wVersion = HIWORD(stamp);
  m_wBuild = LOWORD(stamp);
}

CIXDict::~CIXDict() = default;

void CIXDict::Reset(bool bAlsoMapper) {
  // Destroying the slots frees their reference arrays too, so struct and field pointers handed out
  // earlier are dead after this.
  m_aStructs.clear();
  m_aFieldInfo.clear();
  if (bAlsoMapper) ResetMapper();
}

// The mapping switch is left as it is; with it still on, lookups find nothing here and fall back
// to the registered fields.
void CIXDict::ResetMapper() {
  m_aMappedFieldInfo.clear();
  m_aMappedStructs.clear();
}

// ---- Registration -------------------------------------------------------------------------

bool CIXDict::RegisterFieldInfos(const IXFieldInfo* pInfos, int nCount, bool bReplace) {
  // An empty batch counts as an error, so callers that may have zero records must test for that
  // first.
  if (!pInfos || nCount <= 0) return IXTraceFailure("CIXDict::RegisterFieldInfos:字段参数无效");
  if (nCount <= kSmallBatch) return RegisterSmallBatch(pInfos, nCount, bReplace);
  return RegisterBulk(pInfos, nCount, bReplace);
}

// Each lookup also sees the records pushed earlier in this call, so a repeat inside the batch is
// treated like a repeat of an old record.
bool CIXDict::RegisterSmallBatch(const IXFieldInfo* pInfos, int nCount, bool bReplace) {
  m_aFieldInfo.reserve(m_aFieldInfo.size() + static_cast<size_t>(nCount));
  for (int i = 0; i < nCount; ++i) {
    const IXFieldInfo& info = pInfos[i];
    const int found = FindFieldIndex(info.m_wStructID, info.m_wFieldID);
    if (found < 0) {
      m_aFieldInfo.push_back(info);
    } else if (bReplace) {
      // Overwriting in place keeps the record's index and the table order.
      m_aFieldInfo[static_cast<size_t>(found)] = info;
    } else {
      return IXTraceFailure("CIXDict::RegisterFieldInfos:第%d个字段被重载,字段ID:%d,字段:%s", i, info.m_wFieldID,
                            DescText(info).c_str());
    }
  }
  return true;
}

// Large batches are merged through one sorted work list instead of a lookup per record, so
// new records enter in (scope, id) order after the existing ones.
bool CIXDict::RegisterBulk(const IXFieldInfo* pInfos, int nCount, bool bReplace) {
  // One entry per old or new record. nSeq is the old index for existing records and oldCount plus
  // the input index for new ones; nTarget is the record's place in the final table.
  struct Work {
    WORD wScope;
    WORD wID;
    size_t nSeq;
    size_t nTarget;
    bool bNew;
  };
  const size_t oldCount = m_aFieldInfo.size();
  std::vector<Work> work;
  // Both reservations come before any change, so running out of memory here leaves the field table
  // as it was.
  try {
    work.reserve(oldCount + static_cast<size_t>(nCount) + 128);
    m_aFieldInfo.reserve(oldCount + static_cast<size_t>(nCount));
  } catch (const std::bad_alloc&) {
    IXVerifyFailed("IXStdImplV2", __LINE__, "aMyFieldInfo.Expand(nOldFieldNum + nFieldNum)");
    return false;
  }
  for (size_t i = 0; i < oldCount; ++i) {
    work.push_back(Work{m_aFieldInfo[i].m_wStructID, m_aFieldInfo[i].m_wFieldID, i, i, false});
  }
  for (int i = 0; i < nCount; ++i) {
    work.push_back(Work{pInfos[i].m_wStructID, pInfos[i].m_wFieldID, oldCount + static_cast<size_t>(i), 0, true});
  }
  // nSeq breaks ties because std::sort is not stable: within one (scope, id) the existing record
  // comes first and the new ones follow in input order.
  std::sort(work.begin(), work.end(), [](const Work& a, const Work& b) {
    if (a.wScope != b.wScope) return a.wScope < b.wScope;
    if (a.wID != b.wID) return a.wID < b.wID;
    return a.nSeq < b.nSeq;
  });
  size_t nextFree = oldCount;
  for (size_t k = 0; k < work.size(); ++k) {
    Work& entry = work[k];
    if (!entry.bNew) continue;
    // Equal keys are neighbours after the sort, so looking at the previous entry is enough to find
    // a repeat.
    const bool duplicate = k > 0 && work[k - 1].wScope == entry.wScope && work[k - 1].wID == entry.wID;
    if (!duplicate) {
      entry.nTarget = nextFree++;
      continue;
    }
    // The table has not been resized or written yet, so this failure leaves it unchanged.
    if (!bReplace) {
      const IXFieldInfo& info = pInfos[entry.nSeq - oldCount];
      return IXTraceFailure("CIXDict::RegisterFieldInfos:第%d个字段被重载,字段ID:%d,字段:%s",
                            static_cast<int>(entry.nSeq - oldCount), info.m_wFieldID, DescText(info).c_str());
    }
    // A repeat takes over its predecessor's place. With 200 old records and none for id 7, two new
    // records for id 7 both get, say, place 200; nextFree moves on by one, not two.
    entry.nTarget = work[k - 1].nTarget;
  }
  m_aFieldInfo.resize(nextFree);
  // Entries of one key are visited in input order, so the last record of a repeated key is the one
  // that stays.
  for (const Work& entry : work) {
    if (entry.bNew) m_aFieldInfo[entry.nTarget] = pInfos[entry.nSeq - oldCount];
  }
  return true;
}

// Wraps every id as a reference of scope 0, so structs registered this way can use global fields
// only. A count of 0 or less passes null on and is refused there.
bool CIXDict::RegisterStruct(WORD wStructID, const WORD* pFieldIDs, int nCount, bool bReplace) {
  if (nCount >= 1 && !pFieldIDs) return IXTraceFailure("CIXDict::RegisterStruct:段ID参数为空,但个数非0");
  std::vector<IXFieldRef> refs;
  if (nCount > 0) refs.reserve(static_cast<size_t>(nCount));
  for (int i = 0; i < nCount; ++i) refs.push_back(IXFieldRef{0, pFieldIDs[i], 0});
  return RegisterStructAndFields(wStructID, refs.empty() ? nullptr : refs.data(), nCount, bReplace, false);
}

bool CIXDict::RegisterStructAndFields(WORD wStructID, const IXFieldRef* pRefs, int nCount, bool bReplace,
                                      bool bAllowEmpty) {
  // Ids 0, 1 and 2 are refused; 3 is the lowest that can be registered.
  if (wStructID <= 2) return IXTraceFailure("CIXDict::RegisterStructAndFields:wStructID(%d)无效", wStructID);
  // The upper limit exists because the count is stored in a WORD. With bAllowEmpty a count of 0 or
  // less registers a struct without fields.
  if ((!bAllowEmpty && (!pRefs || nCount <= 0)) || (nCount > 0 && !pRefs) || nCount > 0xFFFF)
    return IXTraceFailure("CIXDict::RegisterStructAndFields:参数无效");
  const int found = FindStructIndex(wStructID);
  if (found >= 0 && !bReplace) return IXTraceFailure("CIXDict::RegisterStructAndFields:结构%d被重复注册", wStructID);
  if (found < 0) m_aStructs.emplace_back();
  StructSlot& slot = found >= 0 ? m_aStructs[static_cast<size_t>(found)] : m_aStructs.back();
  // The old references are gone from here on: a replacement that fails in the loop below does not
  // bring the earlier definition back.
  if (!slot.Assign(wStructID, nCount > 0 ? nCount : 0)) return false;
  for (int i = 0; i < nCount; ++i) {
    const IXFieldRef& ref = pRefs[i];
    // A struct may use global fields or its own: struct 100 can reference (0, 5) or (100, 5), but
    // not (101, 5).
    if (ref.m_wStructID != 0 && ref.m_wStructID != wStructID)
      return IXTraceFailure("CIXDict::RegisterStructAndFields:结构%d定义中字段%d(%d)不合法", wStructID, ref.m_wFieldID,
                            ref.m_wStructID);
    // The scope must match exactly, so a global field 5 does not satisfy a reference to (100, 5).
    if (FindFieldIndex(ref.m_wStructID, ref.m_wFieldID) < 0)
      return IXTraceFailure("CIXDict::RegisterStructAndFields:结构%d定义中字段%d(%d)未定义", wStructID, ref.m_wFieldID,
                            ref.m_wStructID);
    slot.refs[static_cast<size_t>(i)] = ref;
  }
  return true;
}

// Marks pairs and the ids they use first, then rebuilds both tables from the marks. Mapped tables
// are not touched.
bool CIXDict::Compact() {
  std::vector<bool> keepStruct(m_aStructs.size(), false);
  // One flag for every 16-bit value, so any id can index it without a range check.
  std::vector<bool> usedId(0x10000, false);
  auto markIds = [&usedId](const IXStructInfo& def) {
    for (WORD i = 0; i < def.m_wFieldNum; ++i) usedId[def.m_pFieldRefs[i].m_wFieldID] = true;
  };
  for (size_t a = 0; a < m_aStructs.size(); ++a) {
    const IXStructInfo& answer = m_aStructs[a].info;
    // An answer without fields drops its pair, whereas a request without fields is acceptable.
    if ((answer.m_wStructID & 1) == 0 || answer.m_wFieldNum == 0) continue;
    for (size_t r = 0; r < m_aStructs.size(); ++r) {
      const IXStructInfo& request = m_aStructs[r].info;
      // The sum is computed as int, so 65535 + 1 is 65536 and does not wrap to 0. Request 1000
      // pairs with answer 1001.
      if (request.m_wStructID + 1 != answer.m_wStructID) continue;
      keepStruct[a] = keepStruct[r] = true;
      markIds(request);
      markIds(answer);
      break;
    }
  }
  std::vector<StructSlot> structs;
  for (size_t i = 0; i < m_aStructs.size(); ++i) {
    // Moving a slot keeps its array at the same address, so the pointer copied within info remains
    // valid.
    if (keepStruct[i]) structs.push_back(std::move(m_aStructs[i]));
  }
  m_aStructs = std::move(structs);
  // Every definition of a used id stays, whatever its scope.
  std::vector<IXFieldInfo> fields;
  for (const IXFieldInfo& info : m_aFieldInfo) {
    const WORD id = info.m_wFieldID;
    // Id 0 is dropped even if a kept struct references it.
    if (id != 0 && usedId[id]) fields.push_back(info);
  }
  m_aFieldInfo = std::move(fields);
  return true;
}

// ---- Lookups --------------------------------------------------------------------------------

int CIXDict::FindFieldIndex(WORD wScope, WORD wFieldID) const {
  // Both parts must match; a scoped lookup does not fall back to the global definition.
  for (size_t i = 0; i < m_aFieldInfo.size(); ++i) {
    if (m_aFieldInfo[i].m_wStructID == wScope && m_aFieldInfo[i].m_wFieldID == wFieldID) return static_cast<int>(i);
  }
  return -1;
}

const IXFieldInfo* CIXDict::GetFieldInfo(WORD wScope, WORD wFieldID) const {
  const int index = FindFieldIndex(wScope, wFieldID);
  return index < 0 ? nullptr : &m_aFieldInfo[static_cast<size_t>(index)];
}

const IXFieldInfo* CIXDict::GetFieldInfo(WORD wScope, WORD wFieldID, bool bUseMap) const {
  if (bUseMap) {
    // A miss in the mapper falls through to the registered definition.
    if (const IXFieldInfo* mapped = GetMappedFieldInfo(wScope, wFieldID)) return mapped;
  }
  return GetFieldInfo(wScope, wFieldID);
}

// Ignores the scope, so for an id defined in several scopes the table order decides which one is
// returned.
const IXFieldInfo* CIXDict::GetFieldInfoById(WORD wFieldID) const {
  for (const IXFieldInfo& info : m_aFieldInfo) {
    if (info.m_wFieldID == wFieldID) return &info;
  }
  return nullptr;
}

const IXFieldInfo* CIXDict::GetMappedFieldInfo(WORD wScope, WORD wFieldID) const {
  if (!m_bMapping) return nullptr;
  for (const IXFieldInfo& info : m_aMappedFieldInfo) {
    if (info.m_wStructID == wScope && info.m_wFieldID == wFieldID) return &info;
  }
  return nullptr;
}

int CIXDict::FindStructIndex(WORD wStructID) const {
  for (size_t i = 0; i < m_aStructs.size(); ++i) {
    if (m_aStructs[i].info.m_wStructID == wStructID) return static_cast<int>(i);
  }
  return -1;
}

const IXStructInfo* CIXDict::GetStructInfo(WORD wStructID) const {
  const int index = FindStructIndex(wStructID);
  return index < 0 ? nullptr : &m_aStructs[static_cast<size_t>(index)].info;
}

// The scope of info itself is not compared, so a scoped record can be matched with a global twin.
// Captions are compared last, after the cheaper attributes.
int CIXDict::FindSameGlobalField(const IXFieldInfo& info) const {
  for (size_t i = 0; i < m_aFieldInfo.size(); ++i) {
    const IXFieldInfo& other = m_aFieldInfo[i];
    if (other.m_wStructID == 0 && other.m_cType == info.m_cType && other.m_cAlign == info.m_cAlign &&
        other.m_wWidth == info.m_wWidth && other.m_cHidden == info.m_cHidden && other.m_cCache == info.m_cCache &&
        SameDescNoCase(other, info))
      return static_cast<int>(i);
  }
  return -1;
}

const IXFieldInfo* CIXDict::GetFieldInfoAt(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetFieldCount()) return nullptr;
  return &m_aFieldInfo[static_cast<size_t>(nIndex)];
}

const IXStructInfo* CIXDict::GetStructInfoAt(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetStructCount()) return nullptr;
  return &m_aStructs[static_cast<size_t>(nIndex)].info;
}

const IXFieldInfo* CIXDict::GetMappedFieldInfoAt(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetMappedFieldCount()) return nullptr;
  return &m_aMappedFieldInfo[static_cast<size_t>(nIndex)];
}

const IXStructInfo* CIXDict::GetMappedStructInfoAt(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetMappedStructCount()) return nullptr;
  return &m_aMappedStructs[static_cast<size_t>(nIndex)].def.info;
}

// Returns no length: the array has as many entries as m_wFieldNum of the mapped struct at the same
// index. A struct without fields may also yield null.
const WORD* CIXDict::GetMappedStructPositionsAt(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetMappedStructCount()) return nullptr;
  return m_aMappedStructs[static_cast<size_t>(nIndex)].positions.data();
}

const IXExtStructInfo* CIXDict::GetExtStructAt(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetExtStructCount()) return nullptr;
  return &m_aExtStructs[static_cast<size_t>(nIndex)];
}

// ---- Mapper filling ---------------------------------------------------------------------------

void CIXDict::AddMappedFieldInfo(const IXFieldInfo& info) {
  // Caps the table at 65535 entries, the most that the 16-bit count in the binary mapper can
  // express; further records are dropped silently.
  if (m_aMappedFieldInfo.size() >= 0xFFFF) return;
  m_aMappedFieldInfo.push_back(info);
}

// Bad arguments and a full table are ignored without a result, so a caller that needs to know must
// compare the count before and after.
void CIXDict::AddMappedStruct(WORD wStructID, const WORD* pFieldIDs, const WORD* pPositions, int nCount) {
  if (m_aMappedStructs.size() >= 0xFFFF || nCount < 0 || nCount > 0xFFFF || (nCount > 0 && (!pFieldIDs || !pPositions)))
    return;
  MappedSlot& slot = m_aMappedStructs.emplace_back();
  if (!slot.def.Assign(wStructID, nCount)) {
    // The half-made slot is removed so that no struct remains whose positions are missing.
    m_aMappedStructs.pop_back();
    return;
  }
  for (int i = 0; i < nCount; ++i) slot.def.refs[static_cast<size_t>(i)] = IXFieldRef{0, pFieldIDs[i], 0};
  slot.positions.assign(pPositions, pPositions + nCount);
}

// Rewrites just the caption, in place. With local page 936 and exchange page 950, export converts
// 936 to 950 and import 950 to 936; with equal pages, the default, nothing happens.
void CIXDict::ConvertDesc(IXFieldInfo& info, bool bToExchange) const {
  if (m_nLocalCodePage == m_nExchangeCodePage) return;
  if (bToExchange) {
    IXConvertGbkBig5(info.m_szDesc, IX_FIELD_DESC_SIZE, static_cast<UINT>(m_nLocalCodePage),
                     static_cast<UINT>(m_nExchangeCodePage), FALSE);
  } else {
    IXConvertGbkBig5(info.m_szDesc, IX_FIELD_DESC_SIZE, static_cast<UINT>(m_nExchangeCodePage),
                     static_cast<UINT>(m_nLocalCodePage), TRUE);
  }
}
