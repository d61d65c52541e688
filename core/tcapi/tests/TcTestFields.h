#pragma once
// The text fields that the tests' dictionaries are made of: field n is "F<n>", 8 wide.

#include "ix/CIXDict.h"

#include <string>
#include <vector>

inline IXFieldInfo TcTestField(WORD wID) {
  IXFieldInfo info = {};
  info.m_wFieldID = wID;
  info.m_cType = QOR_DT_STRING;
  info.m_wWidth = 8;
  IXSetFieldDesc(info, "F" + std::to_string(wID));
  return info;
}

// Registers the fields in the dictionary; false when it refused them.
inline bool TcTestRegisterFields(CIXDict& dict, const std::vector<WORD>& ids) {
  std::vector<IXFieldInfo> infos;
  infos.reserve(ids.size());
  for (WORD id : ids) infos.push_back(TcTestField(id));
  return dict.RegisterFieldInfos(infos.data(), static_cast<int>(infos.size()), false);
}
