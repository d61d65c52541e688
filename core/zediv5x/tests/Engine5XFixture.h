/*
 * Gives each test its own engine, facade and 5X client, built by StartEngine and taken down by
 * TearDown. Tests call StartEngine themselves because the settings differ from test to test and
 * are fixed when the engine is created.
 */
#pragma once
// An engine with the 5X layer registered, a cluster and, when asked, its TC interface on; a
// temporary home so the TC client model reads and writes nothing outside.

#include "tcapi/tests/TcTestHome.h"
#include "zediv/CDUZodava.h"
#include "zediv5x/CTAClient5X.h"
#include "zediv5x/Zediv5xRegistration.h"

#include <gtest/gtest.h>

#include <string>

namespace zediv5xtest {

inline std::string EngineConfigText(bool bTcApi, bool bByEPID) {
  return std::string("<DUZodava><CoreThread ThreadNum=\"2\"/><TCAPI Enable=\"") + (bTcApi ? "YES" : "NO") +
      "\"/><Balance ByEPID=\"" + (bByEPID ? "YES" : "NO") +
      "\"/><ClusterGroup><Cluster ID=\"300\"/></ClusterGroup></DUZodava>";
}

class Engine5XFixture : public ::testing::Test {
 protected:
  void StartEngine(bool bTcApi, bool bByEPID = false) {
    // Must come before CreateInstance, because the engine picks up its TC client model while it is
    // being made.
    qor::zediv::RegisterZediv5X();
    const std::string config = EngineConfigText(bTcApi, bByEPID);
    m_pFacade = qor::zediv::CDUZodava::CreateInstance(config.c_str(), static_cast<int>(config.size()),
                                                      m_home.HomeDir().c_str(), "");
    ASSERT_NE(m_pFacade, nullptr);
    m_pEngine = m_pFacade->GetEngine();
    ASSERT_TRUE(m_pFacade->StartupEx(nullptr, 0));
    m_pClient = dynamic_cast<qor::zediv::CTAClient5X*>(m_pFacade->CreateClient("CT_5X", 300));
    ASSERT_NE(m_pClient, nullptr);
  }

  void TearDown() override {
    // Still null when a test did not start an engine or its creation failed.
    if (m_pFacade == nullptr) return;
    m_pFacade->ShutdownEx(5);
    // The client goes after the shutdown has ended its work, but before the engine is cleared up.
    if (m_pClient != nullptr) m_pClient->Release();
    m_pFacade->ClearupEx();
    m_pFacade->Release();
  }

  // Declared first and so destroyed last; TearDown has released the engine before the directory
  // goes.
  TcTestHome m_home;
  qor::zediv::Engine* m_pFacade = nullptr;
  qor::zediv::CDUZodava* m_pEngine = nullptr;
  qor::zediv::CTAClient5X* m_pClient = nullptr;
};

}  // namespace zediv5xtest
