/*
 * Stands in for an engine client: it records the names of options set on it and reports addresses,
 * host and cluster from its own fields. The object counts its references and deletes itself on the
 * last release, while a global counter tracks live instances so that leaks show.
 */
#include "testdoubles/ScriptedClient.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qor::mobile::test {

namespace {

std::atomic<int> g_nLiveScriptedClients{0};

// Client texts are copied without a terminator: (LPSTR buffer, int* room in, copied out).
void CopyClientText(const std::string& strText, va_list args) {
  LPSTR lpBuffer = va_arg(args, LPSTR);
  int* pnLength = va_arg(args, int*);
  if (!lpBuffer || !pnLength) return;
  const size_t nCopy = std::min(strText.size(), static_cast<size_t>(std::max(*pnLength, 0)));
  // The length goes back with the text, as the engine answers a text option.
  std::memcpy(lpBuffer, strText.data(), nCopy);
  *pnLength = static_cast<int>(nCopy);
}

}  // namespace

ScriptedClient::ScriptedClient(std::string strType, int nClusterId)
    : m_strType(std::move(strType)), m_nClusterId(nClusterId) {
  ++g_nLiveScriptedClients;
}

ScriptedClient::~ScriptedClient() { --g_nLiveScriptedClients; }

int ScriptedClient::LiveCount() { return g_nLiveScriptedClients.load(); }

void ScriptedClient::_release() {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
  if (m_nRefs.fetch_sub(1) == 1) delete this;
}

int ScriptedClient::_set(LPCSTR lpszName, va_list) {
  if (!lpszName) return -1;
  std::lock_guard<std::mutex> guard(m_lock);
  // Only the name is kept; the option's value in the argument list is not read.
  m_sets.emplace_back(lpszName);
  return 0;
}

int ScriptedClient::_get(LPCSTR lpszName, va_list args) {
  if (!lpszName) return -1;
  if (std::strcmp(lpszName, "EthernetIp") == 0) {
    CopyClientText(ethernetIp, args);
  } else if (std::strcmp(lpszName, "InternetIp") == 0) {
    CopyClientText(internetIp, args);
  } else if (std::strcmp(lpszName, "HostID") == 0 || std::strcmp(lpszName, "ClusterID") == 0) {
    int* pn = va_arg(args, int*);
    // A null target is tolerated and still answers 0.
    if (pn) *pn = std::strcmp(lpszName, "HostID") == 0 ? hostId.load() : m_nClusterId;
  } else {
    return -1;
  }
  return 0;
}

std::vector<std::string> ScriptedClient::SetNames() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_sets;
}

}  // namespace qor::mobile::test
