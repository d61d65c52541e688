#pragma once
// A started engine with one client of cluster 300, the synchronous queue "Sync" and a
// loopback engine server; the peer the test connects is closed and dropped at the end.

#include "engineserver/EngineServer.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAPeerBase.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zedivtest {

class EngineJobFixture : public ::testing::Test {
 protected:
  // beforeStart runs between creation and start-up (to register job classes, set options).
  void StartEngine(const std::string& config, LPCSTR lpszClientType, const std::function<void()>& beforeStart = {}) {
    m_pFacade = qor::zediv::CDUZodava::CreateInstance(config.c_str(), static_cast<int>(config.size()), "", "");
    ASSERT_NE(m_pFacade, nullptr);
    m_pEngine = m_pFacade->GetEngine();
    if (beforeStart) beforeStart();
    ASSERT_TRUE(m_pFacade->StartupEx(nullptr, 0));
    m_pClient = dynamic_cast<qor::zediv::CTAClient*>(m_pFacade->CreateClient(lpszClientType, 300));
    ASSERT_NE(m_pClient, nullptr);
    m_pSync =
        static_cast<qor::zediv::CTASkepJobQueue*>(m_pFacade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE));
  }
  // The fixture takes over the caller's reference of the client's peer.
  void KeepPeer(qor::zediv::CTAPeerBase* pPeer) { m_pKeptPeer = pPeer; }
  void ClosePeer() {
    if (m_pKeptPeer == nullptr) return;
    m_pClient->DetachPeer();
    m_pKeptPeer->Close(0, 0, nullptr, TRUE);
    m_pKeptPeer->DelRefCaller();
    m_pKeptPeer = nullptr;
  }
  void TearDown() override {
    if (m_pFacade == nullptr) return;
    if (m_pClient != nullptr) ClosePeer();
    m_pFacade->ShutdownEx(5);
    if (m_pSync != nullptr) m_pSync->Release();
    if (m_pClient != nullptr) m_pClient->Release();
    m_pFacade->ClearupEx();
    m_pFacade->Release();
  }

  engineserver::EngineServer m_server;
  qor::zediv::Engine* m_pFacade = nullptr;
  qor::zediv::CDUZodava* m_pEngine = nullptr;
  qor::zediv::CTAClient* m_pClient = nullptr;
  qor::zediv::CTASkepJobQueue* m_pSync = nullptr;

 private:
  qor::zediv::CTAPeerBase* m_pKeptPeer = nullptr;
};

}  // namespace zedivtest
