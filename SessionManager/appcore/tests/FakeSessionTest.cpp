/*
 * Checks the session doubles that other tests rely on: the order in which hooks see sends and
 * answers, what happens when one of them stops the chain, and how the manager's pump moves time.
 * Hooks write into one shared trace, so the order across several hooks can be compared as a list.
 * The last test covers the folders and messages of the application info double.
 */
#include "testdoubles/FakeAppInfo.h"
#include "testdoubles/FakeSessionManager.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qor::mobile::test {
namespace {

// A hook that records the calls it gets and answers what the test sets.
class ScriptedHook : public IEventHook {
 public:
  // The trace is borrowed and shared between hooks, so it must outlive them; the tests declare it
  // first.
  ScriptedHook(std::string name, int nType, std::vector<std::string>* pTrace)
      : name_(std::move(name)), type_(nType), trace_(pTrace) {}
  LPCSTR GetHookName() override { return name_.c_str(); }
  int GetHookType() override { return type_; }
  int OnSessionLoginSuccess(ISession*) override { return 0; }
  int OnSessionTime(ISession*) override {
    trace_->push_back("time:" + name_);
    return 0;
  }
  int OnSessionExit(ISession*) override { return 0; }
  int OnSendBefore(ISession*, SESSIONEVENT* pEvent) override {
    trace_->push_back("send:" + name_ + ":" + std::to_string(pEvent->nEvent));
    // Any answer but 0 ends the chain at this hook.
    return sendAnswer;
  }
  int OnRecvAfter(ISession*, SESSIONEVENT* pEvent) override {
    trace_->push_back("recv:" + name_ + ":" + std::to_string(pEvent->nEvent));
    return recvAnswer;
  }
  int sendAnswer = 0;
  int recvAnswer = 0;

 private:
  std::string name_;
  int type_;
  std::vector<std::string>* trace_;
};

TEST(FakeSessionTest, HooksByTypeSendsForwardAnswersBackward) {
  FakeSessionManager manager;
  std::vector<std::string> trace;
  ScriptedHook a0("a0", 0, &trace), b2("b2", 2, &trace), c1("c1", 1, &trace), d0("d0", 0, &trace);
  FakeSession* pSession = static_cast<FakeSession*>(manager.CreateSession("S", false));
  // Added out of type order on purpose. The list grows as a0; a0 b2; a0 c1 b2; a0 d0 c1 b2; the
  // second a0 changes nothing.
  for (IEventHook* pHook : std::vector<IEventHook*>{&a0, &b2, &c1, &d0, &a0}) pSession->AddSessionEventHook(pHook);
  // c1 goes before b2 (type 2 = 1 + 1), d0 before c1; a0 is kept once.
  EXPECT_EQ(pSession->Hooks(), (std::vector<IEventHook*>{&a0, &d0, &c1, &b2}));

  qor::zediv::IJob* pJob = pSession->CreateJob("CTAJob_Redirect", 5, 5);
  c1.sendAnswer = 1;
  // A stopped send still returns 0; only stoppedBy and the empty executed list show that the job
  // did not go out.
  EXPECT_EQ(pSession->Execute(pJob), 0);
  EXPECT_EQ(trace, (std::vector<std::string>{"send:a0:6", "send:d0:6", "send:c1:6"}));
  EXPECT_EQ(pSession->stoppedBy, std::vector<std::string>{"c1"});
  EXPECT_TRUE(pSession->executed.empty());

  trace.clear();
  c1.recvAnswer = 1;
  pSession->Answer(pJob, 0, "body");
  // Answers run through the list from its end: b2 lets this one pass, c1 consumes it, and d0 and
  // a0 are not asked.
  EXPECT_EQ(trace, (std::vector<std::string>{"recv:b2:16", "recv:c1:16"}));
  EXPECT_EQ(pSession->consumedBy, std::vector<std::string>{"c1"});
  EXPECT_TRUE(pSession->queued.empty());

  // Unconsumed answers are queued; other events skip the hooks.
  trace.clear();
  c1.recvAnswer = 0;
  SESSIONEVENT connected{Event_Connected, pSession, pJob};
  pSession->RecvJob(&connected, 0);
  EXPECT_TRUE(trace.empty());
  SESSIONEVENT popped{};
  ASSERT_TRUE(pSession->PopEvent(&popped));
  EXPECT_EQ(popped.nEvent, Event_Connected);
  // The popped event carries a reference of its own, released apart from the one CreateJob gave
  // the test.
  popped.pIJob->Release();
  pJob->Release();
}

TEST(FakeSessionTest, PumpAdvancesTheClockAndTicksHooks) {
  FakeSessionManager manager;
  std::vector<std::string> trace;
  ScriptedHook hook("h", 0, &trace);
  // The hook is given to the manager before any session exists, and the pump's tick must still
  // reach it.
  manager.AddEventHook(&hook);
  auto* pSession = static_cast<FakeSession*>(manager.CreateSession("S", true));
  int nTasks = 0;
  manager.AddPumpTask([&nTasks] { ++nTasks; });
  manager.SetNow(100);
  manager.PumpSecond();
  EXPECT_EQ(manager.Now(), 101);
  EXPECT_EQ(trace, std::vector<std::string>{"time:h"});
  EXPECT_EQ(nTasks, 1);
  char szNow[32] = {};
  pSession->serverTimeDiff = 9;
  pSession->GetOpt("ServerNow", szNow);
  // The server's time is the pumped clock plus the difference: 101 + 9.
  EXPECT_STREQ(szNow, "110");
}

TEST(FakeSessionTest, AppInfoFoldersLieBelowHome) {
  platform::test::TempDir dir("appinfo");
  FakeAppInfo info(dir.path().string());
  EXPECT_EQ(std::string(info.GetLogPath()), (dir.path() / "home" / "log").string() + "/");
  EXPECT_EQ(std::string(info.GetCachePath()), std::string(info.GetTmpPath()));
  info.NotifyMessage(101, "limit");
  ASSERT_EQ(info.Messages().size(), 1u);
  EXPECT_EQ(info.Messages()[0].second, "limit");
}

}  // namespace
}  // namespace qor::mobile::test
