#pragma once
// The keys of synchronised items: "zoz" is "zoz_1", "blockset.cfg" is "blockset.cfg_2", an
// item of unknown type "<name>_3", any other "<name>_<type>"; with a non-zero type a name
// ending in "_" and one character is a key already. Stateless.

#include <string>

namespace userdata {

std::string MakeSyncDataKey(const std::string& strName, int nDataType);

}  // namespace userdata
