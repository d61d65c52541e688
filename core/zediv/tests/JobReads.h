#pragma once
// Reads of a finished job's options for the tests, the engine configuration they start with
// (two workers, no TC model, cluster 300), the command the named calls travel with and a
// notice callback that counts a job's fragments.

#include "zediv/IObject.h"

#include <string>

namespace zedivtest {

// The command of the named calls: queries, the file store's calls and the account check.
constexpr int kCallCommand = 9803;

inline std::string EngineConfigText(const std::string& extra = "") {
  return "<DUZodava><CoreThread ThreadNum=\"2\"/><TCAPI Enable=\"NO\"/>" + extra +
      "<ClusterGroup><Cluster ID=\"300\"/></ClusterGroup></DUZodava>";
}

inline int Number(qor::zediv::IJob* pJob, LPCSTR lpszName) {
  int nValue = -1;
  pJob->Get(lpszName, &nValue);
  return nValue;
}

inline std::string Text(qor::zediv::IJob* pJob, LPCSTR lpszName = "ErrInfo") {
  std::string text(2048, '\0');
  pJob->Get(lpszName, text.data(), static_cast<int>(text.size()));
  text.erase(text.find('\0'));
  return text;
}

inline std::string Bytes(qor::zediv::IJob* pJob, LPCSTR lpszName) {
  LPCVOID pData = nullptr;
  int nLength = 0;
  pJob->Get(lpszName, &pData, &nLength);
  return pData != nullptr ? std::string(static_cast<const char*>(pData), static_cast<size_t>(nLength)) : "";
}

inline std::string Body(qor::zediv::IJob* pJob) { return Bytes(pJob, "Body"); }

// A "JobNotify" callback whose user value is an int counting the notices.
inline void CountFragment(void* pUser, qor::zediv::IJob*) { ++*static_cast<int*>(pUser); }

}  // namespace zedivtest
