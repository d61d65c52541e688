// Pushes on a peer the engine made: one whose key nobody registered still reaches the caller,
// as a finished plain pushing job in the default queue.
#include "ConnectedPeer.h"
#include "EngineJobFixture.h"
#include "JobReads.h"
#include "engineserver/EngineServer.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTAClient.h"
#include "zediv/CTAPeer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zedivtest::Body;
using zedivtest::Number;
using zedivtest::Text;

constexpr int kCommand = 4321;

class EnginePushTest : public zedivtest::EngineJobFixture {
 protected:
  void SetUp() override {
    StartEngine(zedivtest::EngineConfigText(), "CT_INET");
    qor::zediv::CTAPeer* pPeer = m_pEngine->NewPeer(m_pClient);
    ASSERT_NE(pPeer, nullptr);
    KeepPeer(pPeer);
    // The loopback server reads request bodies as they are sent.
    pPeer->SetBlowfishText(nullptr);
    ASSERT_TRUE(zedivtest::ConnectPeer(pPeer, m_pClient, m_server.port()));
    m_pClient->SetConnectState(qor::zediv::CTAClient::kConnected);
  }
};

TEST_F(EnginePushTest, APushNobodyRegisteredArrivesAsAPushingJob) {
  engineserver::Reply reply;
  reply.pushBefore = "pushed quote";
  reply.body = "the answer";
  m_server.script(kCommand, reply);
  qor::zediv::IJob* pRaw = m_pFacade->CreateJob(m_pClient, "CTAJob_RAW", 0, 0, 0, m_pSync);
  ASSERT_NE(pRaw, nullptr);
  pRaw->Set("CmdNo", kCommand);
  pRaw->Set("Body", static_cast<LPCVOID>("ask"), 3);
  pRaw->Execute();
  EXPECT_EQ(Number(pRaw, "ErrType"), 0) << Text(pRaw);
  EXPECT_EQ(Body(pRaw), "the answer");
  pRaw->Release();

  qor::zediv::IJobQueue* pDefault = m_pFacade->QueryJobQueue(nullptr);
  ASSERT_NE(pDefault, nullptr);
  int nError = 0;
  qor::zediv::IJob* pPush = pDefault->GetQueuedCompletionIJob(10000, &nError);
  ASSERT_NE(pPush, nullptr) << "the push was dropped";
  EXPECT_EQ(Text(pPush, "ObjClsName"), "CTAJob_Pushing");
  EXPECT_EQ(Number(pPush, "ErrType"), 0) << Text(pPush);
  EXPECT_EQ(Body(pPush), "pushed quote");
  pPush->Release();
}

}  // namespace
