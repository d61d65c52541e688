#pragma once
// A data set's IX text as its buffer holds it, for comparing with the expected lines.

#include "ix/CIXCommon.h"

#include <string>

namespace ixtest {

inline std::string Text(const CIXCommon& ix) {
  return std::string(reinterpret_cast<const char*>(ix.GetIXBuffer()), ix.GetIXLength());
}

}  // namespace ixtest
