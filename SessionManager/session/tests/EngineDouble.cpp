/*
 * Stands in for the engine, its clients and its jobs, so a test can see what was asked of them and
 * answer by hand. CreateClient and CreateJob hand out doubles and also keep them in lists. Options
 * set on a job land in two maps, one of texts and one of ints, which tests read and write through
 * typed accessors. Execute does no work: it counts the call, adds the job to the engine's
 * execution list and then runs the test's hook. Jobs are reference counted, while clients live
 * until the engine double is destroyed.
 */
#include "session/tests/EngineDouble.h"

#include <algorithm>
#include <cstring>

namespace sessiontest {

namespace {

std::atomic<int> g_nLiveJobDoubles{0};

// Variable arguments carry no types, so the name alone decides how _set and _get read them. An
// option passed as a string must be listed here, or its pointer would be read as an int.
const std::set<std::string>& TextOptions() {
  static const std::set<std::string> names = {"Name", "ErrInfo", "IPV4ToIPV6", "YYS", "TFSParam"};
  return names;
}

}  // namespace

// The reference count starts at one, for the creator. Both constructor values become plain int
// options, so Has finds them from the start; nJobData is narrowed to int on the way.
JobDouble::JobDouble(EngineDouble* pEngine, std::string name, int nJobType, INT_PTR nJobData)
    : className(std::move(name)), m_pEngine(pEngine) {
  m_ints["JobType"] = nJobType;
  m_ints["JobData"] = static_cast<int>(nJobData);
  ++g_nLiveJobDoubles;
}

JobDouble::~JobDouble() { --g_nLiveJobDoubles; }

int JobDouble::LiveCount() { return g_nLiveJobDoubles.load(); }

void JobDouble::_release() {
  if (--m_nRefs == 0) delete this;
}

void JobDouble::Execute() {
  ++m_nExecutions;
  if (m_pEngine) m_pEngine->RecordExecution(this);
}

int JobDouble::_set(LPCSTR lpszName, va_list args) {
  const std::string name = lpszName ? lpszName : "";
  // Takes no argument and stores nothing, so Has never reports it; the count is atomic and needs
  // no lock.
  if (name == "AddRef") {
    ++m_nRefs;
    return 0;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  if (TextOptions().count(name)) {
    LPCSTR lpszText = va_arg(args, LPCSTR);
    m_texts[name] = lpszText ? lpszText : "";
  } else {
    m_ints[name] = va_arg(args, int);
  }
  return 0;
}

int JobDouble::_get(LPCSTR lpszName, va_list args) {
  const std::string name = lpszName ? lpszName : "";
  std::lock_guard<std::mutex> lock(m_lock);
  if (name == "ObjClsName" || TextOptions().count(name)) {
    LPSTR lpszOut = va_arg(args, LPSTR);
    const int nSize = va_arg(args, int);
    // A text that was never set is answered as an empty string with 0, whereas an int option that
    // was never set gives -1 and leaves the output untouched.
    const std::string text = name == "ObjClsName" ? className : m_texts[name];
    qor::CopyOptionText(text.c_str(), lpszOut, nSize);
    return 0;
  }
  const auto it = m_ints.find(name);
  if (it == m_ints.end()) return -1;
  if (int* pnOut = va_arg(args, int*)) *pnOut = it->second;
  return 0;
}

bool JobDouble::Has(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_ints.count(name) || m_texts.count(name);
}

int JobDouble::Int(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_lock);
  const auto it = m_ints.find(name);
  return it == m_ints.end() ? -1 : it->second;
}

std::string JobDouble::Text(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_lock);
  const auto it = m_texts.find(name);
  return it == m_texts.end() ? std::string() : it->second;
}

void JobDouble::SetInt(const std::string& name, int nValue) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_ints[name] = nValue;
}

void JobDouble::SetText(const std::string& name, const std::string& text) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_texts[name] = text;
}

int ClientDouble::_set(LPCSTR lpszName, va_list args) {
  const std::string name = lpszName ? lpszName : "";
  if (name == "IdentityInfo") {
    identity.clear();
    // The reads must follow the caller's argument order and types exactly: fields 0, 1, 3, 9, 10
    // and 11 are strings, fields 2 and 4 to 8 are ints.
    for (int i = 0; i < 12; ++i) {
      const bool bText = i == 0 || i == 1 || i == 3 || i >= 9;
      if (bText) {
        LPCSTR lpszText = va_arg(args, LPCSTR);
        identity.emplace_back(lpszText ? lpszText : "");
      } else {
        identity.push_back(std::to_string(va_arg(args, int)));
      }
    }
  } else if (name == "ClusterID") {
    nClusterID = va_arg(args, int);
  } else if (name == "Separator") {
    nSeparator = va_arg(args, int);
  } else {
    return -1;
  }
  return 0;
}

int ClientDouble::_get(LPCSTR lpszName, va_list args) {
  const std::string name = lpszName ? lpszName : "";
  if (name == "EthernetIp" || name == "InternetIp") {
    const std::string& text = name == "EthernetIp" ? ethernetIp : internetIp;
    LPSTR lpBuffer = va_arg(args, LPSTR);
    int* pnLength = va_arg(args, int*);
    const size_t nCopy = std::min(text.size(), static_cast<size_t>(std::max(*pnLength, 0)));
    // The length goes back with the text, as the engine answers a text option.
    memcpy(lpBuffer, text.data(), nCopy);
    *pnLength = static_cast<int>(nCopy);
    return 0;
  }
  if (name == "HostID") {
    *va_arg(args, int*) = nHostID;
    return 0;
  }
  return -1;
}

// Only counts, so a test can still inspect a client after its release; the engine double's
// destructor deletes it.
void ClientDouble::_release() { ++nReleases; }

EngineDouble::~EngineDouble() {
  for (JobDouble* pJob : made) pJob->Release();
  for (ClientDouble* pClient : clients) delete pClient;
}

qor::zediv::IClient* EngineDouble::CreateClient(LPCSTR lpszType, int nClusterId) {
  if (refuseClients) return nullptr;
  auto* pClient = new ClientDouble(lpszType ? lpszType : "", nClusterId);
  std::lock_guard<std::mutex> lock(m_lock);
  clients.push_back(pClient);
  return pClient;
}

qor::zediv::IJob* EngineDouble::CreateJob(qor::zediv::IClient* pClient, LPCSTR lpszClass, int nValue1, int,
                                          INT_PTR nValue3, qor::zediv::IJobQueue*) {
  const std::string name = lpszClass ? lpszClass : "";
  if (!pClient || refused.count(name)) return nullptr;
  auto* pJob = new JobDouble(this, name, nValue1, nValue3);
  // The second reference belongs to the made list and is dropped in the engine's destructor, so a
  // job the caller has released can still be examined.
  pJob->Set("AddRef");
  std::lock_guard<std::mutex> lock(m_lock);
  made.push_back(pJob);
  return pJob;
}

void EngineDouble::RecordExecution(JobDouble* pJob) {
  {
    // The lock ends before the hook runs, because the hook may call Made or LastMade, which take
    // the same non-recursive mutex.
    std::lock_guard<std::mutex> lock(m_lock);
    executed.push_back(pJob);
  }
  if (onExecute) onExecute(pJob);
}

std::vector<JobDouble*> EngineDouble::Made(const std::string& className) {
  std::lock_guard<std::mutex> lock(m_lock);
  std::vector<JobDouble*> jobs;
  for (JobDouble* pJob : made)
    if (pJob->className == className) jobs.push_back(pJob);
  return jobs;
}

JobDouble* EngineDouble::LastMade(const std::string& className) {
  const std::vector<JobDouble*> jobs = Made(className);
  return jobs.empty() ? nullptr : jobs.back();
}

}  // namespace sessiontest
