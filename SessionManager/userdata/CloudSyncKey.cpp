#include "userdata/CloudSyncKey.h"

#include "userdata/UserDataNames.h"

namespace userdata {

std::string MakeSyncDataKey(const std::string& strName, int nDataType) {
  // A name already carrying its type character is a key.
  if (nDataType != 0 && strName.size() >= 2 && strName[strName.size() - 2] == '_') return strName;
  if (EqualsNoCase(strName, "zoz")) return "zoz_1";
  if (EqualsNoCase(strName, "blockset.cfg")) return "blockset.cfg_2";
  if (nDataType == -1) return strName + "_3";
  return strName + "_" + std::to_string(nDataType);
}

}  // namespace userdata
