#pragma once
// The core's default hosts: for each engine cluster a preferred host, or balancing over
// the cluster's hosts instead. A choice is checked against the engine configuration
// ("DUZodava/ClusterGroup" of zediv.xml), kept in "ZedivSet/HostSet/<cluster>" of
// "datacache.json" in the tmp path once the core is initialised, loaded from there at
// start-up, and handed to every session on that cluster ("UseBalance" or "HostID").
//
// The table has its own lock, so readers on other threads are safe; the sessions are told
// without it, on the caller's thread (the main thread).

#include "appcore/IAppCore.h"

#include <map>
#include <mutex>
#include <string>

class CDefHostTable {
 public:
  // False when refused: an empty cluster id, or a cluster the engine lists with a host it
  // does not list (or none) and no balancing. Accepted choices for listed clusters are
  // saved when bSave is set (the core is initialised).
  bool SetDefHost(qor::mobile::IAppCore* pICore, LPCSTR lpszClusterID, LPCSTR lpszHostID, bool bUseBalance, bool bSave);
  bool GetDefHost(LPCSTR lpszClusterID, LPSTR lpszHost, int nSize, bool* pbUseBalance) const;
  // Every member of "ZedivSet/HostSet" in "datacache.json", in member order, without saving.
  void Load(qor::mobile::IAppCore* pICore);

 private:
  enum class Check { kRefused, kUnlisted, kListed };
  static Check CheckWithEngine(qor::mobile::IAppCore* pICore, LPCSTR lpszClusterID, LPCSTR lpszHostID,
                               bool bUseBalance);
  static void Save(qor::mobile::IAppCore* pICore, LPCSTR lpszClusterID, LPCSTR lpszHostID, bool bUseBalance);
  static void TellSessions(qor::mobile::IAppCore* pICore, LPCSTR lpszClusterID, LPCSTR lpszHostID, bool bUseBalance);

  mutable std::mutex m_lock;
  std::map<std::string, std::string> m_hosts;  // cluster id -> "host,balance"
};
