#pragma once
// Values read from an engine job by name, for the services that take answers apart: a text
// always comes back terminated and cut to the size asked for, a missing number as 0.

#include "zediv/IObject.h"

#include <string>
#include <vector>

namespace jobvalue {

inline std::string Text(qor::zediv::IJob* pIJob, LPCSTR lpszName, int nSize) {
  std::vector<char> buffer(static_cast<size_t>(nSize > 0 ? nSize : 1), '\0');
  pIJob->Get(lpszName, buffer.data(), static_cast<int>(buffer.size()));
  buffer.back() = '\0';
  return buffer.data();
}

inline int Int(qor::zediv::IJob* pIJob, LPCSTR lpszName) {
  int nValue = 0;
  pIJob->Get(lpszName, &nValue);
  return nValue;
}

}  // namespace jobvalue
