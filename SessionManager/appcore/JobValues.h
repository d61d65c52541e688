#pragma once
// Values read from an engine job by name, for the services that take answers apart: a text
// always comes back terminated and cut to the size asked for, a missing number as 0, missing
// data as no bytes. The body a service answers with is set the same way everywhere.

#include "foundation/Bytes.h"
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

inline platform::Bytes Data(qor::zediv::IJob* pIJob, LPCSTR lpszName) {
  LPCVOID pData = nullptr;
  int nLength = 0;
  pIJob->Get(lpszName, &pData, &nLength);
  if (!pData || nLength <= 0) return {};
  const auto* p = static_cast<const uint8_t*>(pData);
  return platform::Bytes(p, p + nLength);
}

inline void SetBody(qor::zediv::IJob* pIJob, const platform::Bytes& body) {
  pIJob->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
}

}  // namespace jobvalue
