/*
 * Builds field infos with test defaults, feeds fields and structs to a CIXDict, and reads the ids
 * back in index order as plain vectors that a test can compare in one step.
 */
#pragma once
// Small dictionaries for the dictionary tests.

#include "ix/CIXDict.h"

#include <string>
#include <vector>

inline IXFieldInfo MakeField(WORD wID, WORD wScope = 0, const std::string& desc = "", BYTE cType = QOR_DT_STRING) {
  IXFieldInfo info = {};
  info.m_wFieldID = wID;
  info.m_wStructID = wScope;
  info.m_cType = cType;
  info.m_cAlign = QOR_DISP_RIGHT;
  info.m_wWidth = 12;
  // An empty desc is replaced by F and the id, so field 12 is described as F12.
  IXSetFieldDesc(info, desc.empty() ? "F" + std::to_string(wID) : desc);
  return info;
}

inline bool Register(CIXDict& dict, const std::vector<IXFieldInfo>& fields, bool bReplace = false) {
  return dict.RegisterFieldInfos(fields.data(), static_cast<int>(fields.size()), bReplace);
}

inline bool RegisterIds(CIXDict& dict, WORD wStructID, const std::vector<WORD>& ids) {
  return dict.RegisterStruct(wStructID, ids.data(), static_cast<int>(ids.size()), false);
}

inline std::vector<WORD> FieldIds(const CIXDict& dict) {
  std::vector<WORD> ids;
  ids.reserve(static_cast<size_t>(dict.GetFieldCount()));
  // WORD{...} hands push_back a copy of the id instead of a reference into the info struct.
  for (int i = 0; i < dict.GetFieldCount(); ++i) ids.push_back(WORD{dict.GetFieldInfoAt(i)->m_wFieldID});
  return ids;
}

inline std::vector<WORD> StructIds(const CIXDict& dict) {
  std::vector<WORD> ids;
  ids.reserve(static_cast<size_t>(dict.GetStructCount()));
  for (int i = 0; i < dict.GetStructCount(); ++i) ids.push_back(WORD{dict.GetStructInfoAt(i)->m_wStructID});
  return ids;
}

inline std::vector<WORD> RefIds(const IXStructInfo* def) {
  std::vector<WORD> ids;
  // A null def ends the loop before its first pass and yields an empty list.
  for (WORD i = 0; def && i < def->m_wFieldNum; ++i) ids.push_back(WORD{def->m_pFieldRefs[i].m_wFieldID});
  return ids;
}
