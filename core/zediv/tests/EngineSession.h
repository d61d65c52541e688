#pragma once
// An engine for job tests: started from a one-cluster configuration with the given job
// classes registered, one INET client on cluster 300 whose current peer is an engine peer
// connected to a loopback server, and a synchronous queue "Sync" that new jobs are bound
// to, so Execute returns once the job is delivered. Torn down in the order the engine needs.

#include "zediv/CDUZodava.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAPeer.h"
#include "zediv/tests/LoopbackConnect.h"

#include <initializer_list>
#include <string>

namespace zedivtest {

// A number option of a job (-1 when unknown) and its error text.
inline int JobNumber(qor::zediv::IJob* pJob, LPCSTR lpszName) {
  int nValue = -1;
  pJob->Get(lpszName, &nValue);
  return nValue;
}

inline std::string JobErrInfo(qor::zediv::IJob* pJob) {
  char text[256] = {};
  pJob->Get("ErrInfo", text, static_cast<int>(sizeof(text)));
  return text;
}

// Detaches the client's current peer, if it has one, and closes it.
inline void CloseCurrentPeer(qor::zediv::CTAClient* pClient) {
  qor::zediv::CTAPeerBase* pPeer = pClient->GetCurrentPeer();
  if (pPeer == nullptr) return;
  pClient->DetachPeer();
  pPeer->Close(0, 0, nullptr, TRUE);
  pPeer->DelRefCaller();
}

class EngineSession {
 public:
  EngineSession(const std::string& home, WORD wPort, std::initializer_list<const qor::zediv::CRTClass*> classes) {
    static const std::string kConfig = "<DUZodava><CoreThread ThreadNum=\"2\"/><TCAPI Enable=\"NO\"/>"
                                       "<ClusterGroup><Cluster ID=\"300\"/></ClusterGroup></DUZodava>";
    m_pFacade =
        qor::zediv::CDUZodava::CreateInstance(kConfig.c_str(), static_cast<int>(kConfig.size()), home.c_str(), "");
    m_pEngine = m_pFacade->GetEngine();
    // Classes of the job class table are registered by the engine itself already.
    for (const auto* pClass : classes) m_pEngine->RegisterJobClass(pClass);
    m_bReady = m_pFacade->StartupEx(nullptr, 0) && m_bReady;
    m_pClient = dynamic_cast<qor::zediv::CTAClient*>(m_pFacade->CreateClient("CT_INET", 300));
    m_pSync =
        static_cast<qor::zediv::CTASkepJobQueue*>(m_pFacade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE));
    if (m_pClient == nullptr) {
      m_bReady = false;
      return;
    }
    m_pPeer = new qor::zediv::CTAPeer(m_pEngine);
    m_pPeer->SetFamily(m_pClient->GetFamily(), m_pClient->GetFamilyVersion(), m_pClient->GetHeaderTag());
    m_bReady = ConnectLoopback(m_pPeer, wPort) && m_bReady;
    m_pPeer->SetClient(m_pClient);
    m_pClient->AttachPeer(m_pPeer, nullptr);
  }

  ~EngineSession() {
    if (m_pClient != nullptr) {
      m_pClient->DetachPeer();
      m_pPeer->Close(0, 0, nullptr, TRUE);
      m_pPeer->DelRefCaller();
    }
    m_pFacade->ShutdownEx(5);
    if (m_pSync != nullptr) m_pSync->Release();
    if (m_pClient != nullptr) m_pClient->Release();
    m_pFacade->ClearupEx();
    m_pFacade->Release();
  }

  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  bool IsReady() const { return m_bReady; }
  qor::zediv::CDUZodava* Engine() const { return m_pEngine; }
  qor::zediv::CTAClient* Client() const { return m_pClient; }

  // A job of the class for the client, delivered to "Sync"; null when it cannot be made.
  template <typename Job>
  Job* NewJob() {
    auto* pJob = dynamic_cast<Job*>(m_pEngine->NewJob(m_pClient, RTCLASS(Job), 0, 0, 0));
    if (pJob != nullptr) pJob->SetJobQueue(m_pSync);
    return pJob;
  }

 private:
  qor::zediv::Engine* m_pFacade = nullptr;
  qor::zediv::CDUZodava* m_pEngine = nullptr;
  qor::zediv::CTAClient* m_pClient = nullptr;
  qor::zediv::CTAPeer* m_pPeer = nullptr;
  qor::zediv::CTASkepJobQueue* m_pSync = nullptr;
  bool m_bReady = true;
};

}  // namespace zedivtest
