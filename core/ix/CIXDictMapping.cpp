// Struct retrieval for data sets: registered structs, mapped structs and the display
// reordering of extensible struct records.
#include "clib/IXTrace.h"
#include "ix/CIXDict.h"
#include "ix/ixfunc.h"

#include <cstring>

namespace {

constexpr int kMaxRemapFields = 128;

}  // namespace

// The first slot with the id wins, and the pointer is good only while m_aMappedStructs stays
// unchanged.
const CIXDict::MappedSlot* CIXDict::FindMappedStruct(WORD wStructID) const {
  for (const MappedSlot& slot : m_aMappedStructs) {
    if (slot.def.info.m_wStructID == wStructID) return &slot;
  }
  return nullptr;
}

const IXExtStructInfo* CIXDict::FindExtStruct(WORD wStructID) const {
  for (const IXExtStructInfo& ext : m_aExtStructs) {
    if (ext.m_wStructID == wStructID) return &ext;
  }
  return nullptr;
}

// Prefers the mapped layout and falls back to the registered one, whose positions are simply 0, 1,
// 2 and so on.
bool CIXDict::GetStructInfoWithMap(WORD wStructID, int nMax, IXFieldRef* pRefs, WORD* pPositions, int* pnCount,
                                   bool bUseMap) const {
  if (!pRefs) {
    IXVerifyFailed("IXStdImplV2", __LINE__, "pFieldRefs != NULL");
    return false;
  }
  if (!pPositions) {
    IXVerifyFailed("IXStdImplV2", __LINE__, "pwFieldIdxs != NULL");
    return false;
  }
  // Any failure of the mapped path falls through, including a mapped layout larger than nMax.
  if (bUseMap && MapMappedStructInfo(wStructID, nMax, pRefs, pPositions, pnCount)) return true;
  const IXStructInfo* def = GetStructInfo(wStructID);
  if (!def) return IXTraceFailure("CIXDict::GetStructInfoWithMap:结构定义不存在");
  // The count is stored before the limit check, so 40 fields with nMax 32 return false but tell
  // the caller that 40 are needed.
  if (pnCount) *pnCount = def->m_wFieldNum;
  if (def->m_wFieldNum > nMax) return IXTraceFailure("CIXDict::GetStructInfoWithMap:字段数太多");
  for (WORD i = 0; i < def->m_wFieldNum; ++i) {
    pRefs[i] = def->m_pFieldRefs[i];
    pPositions[i] = i;
  }
  return true;
}

bool CIXDict::MapMappedStructInfo(WORD wStructID, int nMax, IXFieldRef* pRefs, WORD* pPositions, int* pnCount) const {
  if (!m_bMapping) return IXTraceFailure("CIXDict::MapMappedStructInfo:当前字典禁止映射");
  const MappedSlot* slot = FindMappedStruct(wStructID);
  if (!slot) return IXTraceFailure("CIXDict::MapMappedStructInfo:结构未定义映射");
  const int count = slot->def.info.m_wFieldNum;
  if (pnCount) *pnCount = count;
  if (count > nMax) return IXTraceFailure("CIXDict::MapMappedStructInfo:字段数过多");
  if (count > 0 && (!pRefs || !pPositions)) return false;
  for (int i = 0; i < count; ++i) {
    pRefs[i] = slot->def.refs[static_cast<size_t>(i)];
    pPositions[i] = slot->positions[static_cast<size_t>(i)];
  }
  return true;
}

// Reorders the caller's arrays in place by the struct's extensible sequence. With mapping off or
// no such struct it returns true and changes nothing. On failure pRefs, pPositions and pInfos keep
// their contents.
bool CIXDict::RemapMappedStructInfo(WORD wStructID, int nMax, IXFieldRef* pRefs, WORD* pPositions, IXFieldInfo* pInfos,
                                    int* pnCount) const {
  const IXExtStructInfo* ext = m_bMapping ? FindExtStruct(wStructID) : nullptr;
  if (!ext) return true;
  if (!pRefs || !pPositions || !pnCount) return false;
  const DWORD seqLength = ext->m_dwSeqLen;
  if (seqLength > kMaxRemapFields) return IXTraceFailure("CIXDict::RemapMappedStructInfo:字段数过多");
  if (seqLength == 0) return IXTraceFailure("CIXDict::RemapMappedStructInfo:字段数为0");
  // Widening to 64 bits keeps the sums from wrapping round.
  if (static_cast<UINT64>(ext->m_dwSeqStart) + seqLength > m_aExtSequence.size() ||
      static_cast<UINT64>(ext->m_dwFieldStart) + ext->m_dwFieldNum > m_aExtFieldInfo.size())
    return IXTraceFailure("CIXDict::RemapMappedStructInfo:字段总数过多");

  // Entries past 128 are ignored, because taken and the local arrays hold 128.
  const int current = *pnCount < 0 ? 0 : (*pnCount > kMaxRemapFields ? kMaxRemapFields : *pnCount);
  IXFieldRef refs[kMaxRemapFields];
  WORD positions[kMaxRemapFields];
  bool taken[kMaxRemapFields] = {};
  int count = 0;
  auto take = [&](int k) {
    if (count >= nMax || count >= kMaxRemapFields) return false;
    refs[count] = pRefs[k];
    positions[count] = pPositions[k];
    taken[k] = true;
    ++count;
    return true;
  };
  // Fields 10, 20, 30 with sequence 30, 10 become 30, 10, and then 20 unless others are hidden.
  // Sequence ids without a free column are skipped.
  for (DWORD s = 0; s < seqLength; ++s) {
    const WORD id = m_aExtSequence[ext->m_dwSeqStart + s];
    for (int k = 0; k < current; ++k) {
      if (taken[k] || pRefs[k].m_wFieldID != id) continue;
      if (!take(k)) return IXTraceFailure("CIXDict::RemapMappedStructInfo:字段总数过多");
      break;
    }
  }
  if (!ext->m_cHideOthers) {
    for (int k = 0; k < current; ++k) {
      if (!taken[k] && !take(k)) return IXTraceFailure("CIXDict::RemapMappedStructInfo:字段总数过多");
    }
  }
  if (count == 0) {
    *pnCount = 0;
    return IXTraceFailure("CIXDict::RemapMappedStructInfo:字段数为0");
  }
  if (pInfos) {
    // Records are indexed by column position of the registered struct, so they are read
    // from a copy before the result overwrites them.
    WORD highest = 0;
    // Positions 5, 0, 2 make highest 5, so pInfos must hold at least 6 readable records even
    // though only 3 are written back.
    for (int j = 0; j < count; ++j) highest = positions[j] > highest ? positions[j] : highest;
    std::vector<IXFieldInfo> source(pInfos, pInfos + highest + 1);
    for (int j = 0; j < count; ++j) {
      pInfos[j] = source[positions[j]];
      for (DWORD f = 0; f < ext->m_dwFieldNum; ++f) {
        const IXFieldInfo& extInfo = m_aExtFieldInfo[ext->m_dwFieldStart + f];
        if (extInfo.m_wFieldID == refs[j].m_wFieldID) {
          // The extension record replaces the whole record, not just the caption.
          pInfos[j] = extInfo;
          break;
        }
      }
    }
  }
  // Written only now because take reads pRefs and pPositions while the new order is being built.
  for (int j = 0; j < count; ++j) {
    pRefs[j] = refs[j];
    pPositions[j] = positions[j];
  }
  *pnCount = count;
  return true;
}
