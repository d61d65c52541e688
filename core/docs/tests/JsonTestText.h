#pragma once
// A JSON value's compact rendering, as the tests compare it.

#include "clib/TClibStr.h"
#include "docs/CJsonVariant.h"

#include <string>

namespace docstest {

inline std::string Compact(CJsonVariant* h) {
  TClibStr s;
  CJsonVariant::Render(h, TRUE, s);
  return std::string(s.GetString(), static_cast<size_t>(s.GetLength()));
}

}  // namespace docstest
