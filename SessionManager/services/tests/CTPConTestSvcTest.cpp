/*
 * Checks a service that tests a connection on a session of its own: Execute opens the session, a
 * timer repeats the connect, and a connected event ends the test and announces success on the
 * fixture's session. The tests start the service, move the fake timers second by second and queue
 * events on the test session before calling Notify. Starts after the first reuse the same session,
 * and a start that gets no client returns 1.
 */
#include "services/CTPConTestSvc.h"

#include "services/UtilityServices.h"
#include "services/tests/ServicesFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace servicetest;

class TPConTestSvcTest : public ServiceTest {
 protected:
  TPConTestSvcTest() {
    // The fourteenth field is longer than 31 characters; the ClientInfo option must hold its first
    // 31, ending in "terminal-lon".
    core_.appInfo.machineInfo =
        "f1;f2;f3;f4;f5;f6;f7;f8;f9;f10;f11;f12;f13;client-info-of-the-terminal-longer-than-31;f15";
    // Has to come before Service(), which finds the service by its registered name.
    RegisterUtilityServices(&core_);
  }

  // The bridge's way in: the service of the "HQSession" client.
  CTPConTestSvc& Service() { return *static_cast<CTPConTestSvc*>(client_->GetDataService("TPConTestSvc")); }

  FakeSession* TestSession() { return core_.sessionManager.Session("TPConTestSvc"); }

  // The test session reports a connection event whose job has the type.
  void Connected(int nJobType, int nEvent = qor::mobile::Event_Connected) {
    auto* pJob = new FakeJob("CTAJob_OpenEx", 0, nJobType);
    qor::mobile::SESSIONEVENT event{nEvent, TestSession(), pJob};
    TestSession()->RecvJob(&event, 0);
    pJob->Release();
    // Lets the service take the event off the session's queue; the tests check later that nothing
    // is left there.
    Service().Notify();
  }

  void PumpSeconds(int n) {
    for (int i = 0; i < n; ++i) core_.sessionManager.PumpSecond();
  }
};

TEST_F(TPConTestSvcTest, FirstStartOpensTheTestSessionOnce) {
  EXPECT_EQ(Service().Execute(0, nullptr, 0), 0);
  FakeSession* pTest = TestSession();
  ASSERT_NE(pTest, nullptr);
  EXPECT_TRUE(Service().IsTesting());
  // With no ClusterID set the cluster is 400; setting "512" before the first start gives "64,512".
  EXPECT_EQ(pTest->inits, std::vector<std::string>{"64,400"});
  EXPECT_EQ(pTest->notify, static_cast<qor::mobile::IMsgNotify*>(&Service()));
  EXPECT_EQ(pTest->setOpts,
            (std::vector<std::string>{"OpenJobName=CTAJob_OpenEx", "LazyTimeOut=3", "PushQueueTag=1",
                                      "ClientInfo=PhoneTest|Phone|37|client-info-of-the-terminal-lon|0|||"
                                      "|0"}));
  EXPECT_EQ(pTest->connects, 1);

  // A second start while the first runs opens nothing.
  EXPECT_EQ(Service().Execute(0, nullptr, 0), 0);
  EXPECT_EQ(pTest->connects, 1);
  EXPECT_EQ(pTest->inits.size(), 1u);
}

TEST_F(TPConTestSvcTest, ConnectsAgainEveryTenSecondsUntilConnected) {
  Service().Execute(0, nullptr, 0);
  FakeSession* pTest = TestSession();
  // The core's timers fire once more than their interval has passed.
  PumpSeconds(10);
  EXPECT_EQ(pTest->connects, 1);
  PumpSeconds(1);
  EXPECT_EQ(pTest->connects, 2);
  // The connects fall at the start, at second 11 and at second 22.
  PumpSeconds(11);
  EXPECT_EQ(pTest->connects, 3);

  Connected(2);
  EXPECT_FALSE(Service().IsTesting());
  // Had the timer gone on, it would have fired at seconds 33 and 44 and connected twice more.
  PumpSeconds(30);
  EXPECT_EQ(pTest->connects, 3);
}

TEST_F(TPConTestSvcTest, ConnectionAnnouncesConnectOkAndRecordsTheBestHost) {
  Service().SetOpt("ClusterID", "512");
  Service().Execute(0, nullptr, 0);
  FakeSession* pTest = TestSession();
  EXPECT_EQ(pTest->inits, std::vector<std::string>{"64,512"});
  const size_t from = session_->queued.size();

  Connected(2);
  EXPECT_EQ(Delivered(session_, from),
            std::vector<std::string>{"Local:ConnectOk:\xb7\xfe\xce\xf1\xc6\xf7\xc1\xb4\xbd\xd3\xb3\xc9\xb9\xa6"});
  EXPECT_STREQ(Service().GetTestClient()->GetQORID(), "ClientTPTest");
  EXPECT_TRUE(pTest->logined);
  // The first start does not set this option; it is added once the connection stands.
  EXPECT_EQ(pTest->setOpts.back(), "SetBestHost");
  EXPECT_TRUE(pTest->queued.empty());

  // A later start connects the same session and announces again; the cluster stays the first.
  Service().SetOpt("ClusterID", "777");
  EXPECT_EQ(Service().Execute(0, nullptr, 0), 0);
  EXPECT_EQ(pTest->connects, 2);
  EXPECT_EQ(pTest->inits.size(), 1u);
  // A reconnection counts like a first connection, so it brings the second announcement.
  Connected(2, qor::mobile::Event_ReConnected);
  EXPECT_EQ(Delivered(session_, from).size(), 2u);
}

TEST_F(TPConTestSvcTest, OtherEventsOnlyReleaseTheirJob) {
  Service().Execute(0, nullptr, 0);
  const size_t from = session_->queued.size();
  // Each event misses one of the two conditions: the first has the wrong job type, the second has
  // type 2 but is no connection. Both are still taken off the queue, and the test goes on.
  Connected(5);
  Connected(2, qor::mobile::Event_JobFail);
  Service().Notify();  // nothing queued
  EXPECT_TRUE(Service().IsTesting());
  EXPECT_TRUE(Delivered(session_, from).empty());
  EXPECT_TRUE(TestSession()->queued.empty());
}

TEST_F(TPConTestSvcTest, TimerLeavesWithTheService) {
  // A separate instance rather than the client's, so that the test can destroy it.
  auto svc = std::make_unique<CTPConTestSvc>(client_, &core_);
  svc->Execute(0, nullptr, 0);
  // Leaves only the timers killed by the destructor to be counted.
  core_.killed.clear();
  svc.reset();
  EXPECT_EQ(core_.killed.size(), 1u);
  // Goes past the eleven seconds of the interval, when a timer left behind would call into the
  // destroyed service.
  PumpSeconds(20);
}

// Makes every client creation fail, which is the one way this core differs from the usual one.
class NoClientCore : public ServiceCore {
 public:
  using ServiceCore::ServiceCore;
  qor::mobile::IMBClient* CreateMBClient(int, LPCSTR) override { return nullptr; }
};

TEST(TPConTestSvcNoClient, StartFailsWithoutATestClient) {
  platform::test::TempDir dir("tpcontest");
  NoClientCore core(dir.path().string());
  CTPConTestSvc svc(nullptr, &core);
  EXPECT_EQ(svc.Execute(0, nullptr, 0), 1);
  EXPECT_FALSE(svc.IsTesting());
  for (int i = 0; i < 10; ++i) core.sessionManager.PumpSecond();
  // A failed start must leave the service able to be started again, with the same result and no
  // timer trouble in between.
  EXPECT_EQ(svc.Execute(0, nullptr, 0), 1);
}

}  // namespace
