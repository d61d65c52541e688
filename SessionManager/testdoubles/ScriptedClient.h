#pragma once
// A client of the scripted engine: its type and cluster, the options a session sets on it
// (recorded as "name" in order) and the addresses and host it reports after a connection.

#include "zediv/IObject.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace qor::mobile::test {

class ScriptedClient : public qor::zediv::IClient {
 public:
  ScriptedClient(std::string strType, int nClusterId);
  ~ScriptedClient() override;

  int _set(LPCSTR lpszName, va_list args) override;
  int _get(LPCSTR lpszName, va_list args) override;
  void _release() override;

  void AddRef() { m_nRefs.fetch_add(1); }
  int RefCount() const { return m_nRefs.load(); }
  static int LiveCount();
  const std::string& Type() const { return m_strType; }
  int ClusterId() const { return m_nClusterId; }
  std::vector<std::string> SetNames();

  // Reported through "EthernetIp", "InternetIp" and "HostID".
  std::string ethernetIp = "127.0.0.1";
  std::string internetIp = "198.51.100.20";
  std::atomic<int> hostId{1};

 private:
  std::string m_strType;
  int m_nClusterId;
  std::atomic<int> m_nRefs{1};
  std::mutex m_lock;
  std::vector<std::string> m_sets;
};

}  // namespace qor::mobile::test
