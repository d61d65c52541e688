/*
 * Drives the manager with a scripted engine and session doubles through its start, session
 * registry, hooks, job routing, event queue and shutdown. A typical test starts the manager,
 * creates doubles by name and lets the engine complete jobs on a client; deliveries are checked
 * only after WaitIdle. Ownership is followed through reference counts and the number of live jobs,
 * so the Release calls in the tests are part of what is being checked. The doubles write their
 * exits and destructions to the shared log_, from which the shutdown tests read what happened.
 */
#include "session/CQORSSManager.h"

#include "ManagerFixture.h"
#include "testdoubles/IXAnswerBuilder.h"
#include "testdoubles/ScriptedJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using qor::mobile::SESSIONEVENT;
using qor::mobile::test::ScriptedAnswer;
using sessiontest::ManagedSessionDouble;

class CQORSSManagerTest : public sessiontest::ManagerFixture {};

// A refused configuration gives 10; an engine that does not start or lacks either queue gives 11.
// GetLastError repeats the answer of Init.
TEST_F(CQORSSManagerTest, InitAnswersByWhatTheEngineAllows) {
  struct Case {
    const char* name;
    bool bRefuseConfig;
    bool bFailStartup;
    bool bFailDefaultQueue;
    bool bFailSyncQueue;
    int nResult;
  };
  const Case cases[] = {
      {"started", false, false, false, false, 0},
      {"configuration refused", true, false, false, false, 10},
      {"engine does not start", false, true, false, false, 11},
      {"no default queue", false, false, true, false, 11},
      {"no sync queue", false, false, false, true, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the manager, which is handed its address, so the engine is destroyed after
    // it.
    qor::mobile::test::ScriptedEngine engine;
    engine.failStartup = c.bFailStartup;
    engine.failDefaultQueue = c.bFailDefaultQueue;
    engine.failCreateQueue = c.bFailSyncQueue;
    // Answering null here is how a refused configuration looks to the manager.
    CQORSSManager manager(&core_, ManagedSessionDouble::Maker(log_), [&](LPCSTR, int, LPCSTR) -> qor::zediv::IEngine* {
      return c.bRefuseConfig ? nullptr : &engine;
    });
    EXPECT_EQ(manager.Init("<DUZodava/>"), c.nResult);
    EXPECT_EQ(manager.GetLastError(), c.nResult);
    if (c.nResult == 0) {
      EXPECT_EQ(manager.GetDUZodava(), &engine);
      EXPECT_EQ(manager.GetTAClient(), &engine.DefaultQueue());
      ASSERT_NE(manager.GetSyncObject(), nullptr);
      manager.Uninit();
      EXPECT_EQ(engine.Releases(), 1);
    } else {
      // Nothing of a failed start is kept: no engine, no queues.
      EXPECT_EQ(manager.GetDUZodava(), nullptr);
      EXPECT_EQ(manager.GetTAClient(), nullptr);
      EXPECT_EQ(manager.GetSyncObject(), nullptr);
      // A refusal leaves no engine to release; in the other failures the manager already had one
      // and gives it back exactly once.
      EXPECT_EQ(engine.Releases(), c.bRefuseConfig ? 0 : 1);
    }
  }
}

TEST_F(CQORSSManagerTest, CreatingTwiceGivesTheSameSessionAndOffersTheHooksAgain) {
  StartManager();
  ManagedSessionDouble* pFirst = Create("HQSession");
  ASSERT_NE(pFirst, nullptr);
  EXPECT_EQ(pFirst->RefCount(), 2);  // one per registry map, none for the caller
  // The name is already registered, so the same object comes back, with its count still at 2 and
  // the number of sessions at 1.
  ManagedSessionDouble* pSecond = Create("HQSession");
  EXPECT_EQ(pSecond, pFirst);
  EXPECT_EQ(pFirst->RefCount(), 2);
  EXPECT_EQ(manager_->GetSessionCount(), 1);
  EXPECT_EQ(manager_->FindSession("HQSession"), pFirst);
  EXPECT_EQ(manager_->FindSession("Other"), nullptr);
  EXPECT_EQ(manager_->FindSessionByClient(pFirst->Client()), pFirst);
  EXPECT_EQ(manager_->FindSessionByClient(nullptr), nullptr);
}

// A hook that does nothing; the tests compare only addresses. Both hooks added below answer the
// same name and type and are still kept apart, so a hook's identity is its address, not its name.
class NamedHook : public qor::mobile::IEventHook {
 public:
  LPCSTR GetHookName() override { return "hook"; }
  int GetHookType() override { return qor::mobile::HookType_Normal; }
  int OnSessionLoginSuccess(qor::mobile::ISession*) override { return 0; }
  int OnSessionTime(qor::mobile::ISession*) override { return 0; }
  int OnSessionExit(qor::mobile::ISession*) override { return 0; }
  int OnSendBefore(qor::mobile::ISession*, SESSIONEVENT*) override { return 0; }
  int OnRecvAfter(qor::mobile::ISession*, SESSIONEVENT*) override { return 0; }
};

// A hook reaches the sessions already there when it is added, and later sessions when they are
// created, in the order of adding.
TEST_F(CQORSSManagerTest, HooksReachEveryRegisteredAndLaterSession) {
  StartManager();
  NamedHook first, second;
  ManagedSessionDouble* pEarly = Create("HQSession");
  EXPECT_EQ(manager_->AddEventHook(&first), 0);
  EXPECT_EQ(manager_->AddEventHook(&first), 0);  // once only
  EXPECT_EQ(pEarly->Hooks(), (std::vector<qor::mobile::IEventHook*>{&first}));
  manager_->AddEventHook(&second);
  ManagedSessionDouble* pLate = Create("TPSerSession");
  // Created with false, this session ends up without hooks although two are registered by now.
  ManagedSessionDouble* pBare = Create("Bare", false);
  EXPECT_EQ(pLate->Hooks(), (std::vector<qor::mobile::IEventHook*>{&first, &second}));
  EXPECT_TRUE(pBare->Hooks().empty());
  // Removal works in both places: the two sessions lose the hook at once, and the manager's own
  // list loses it too, so "After" is offered only the second.
  manager_->RemoveEventHook(&first);
  EXPECT_EQ(pEarly->Hooks(), (std::vector<qor::mobile::IEventHook*>{&second}));
  EXPECT_EQ(pLate->Hooks(), (std::vector<qor::mobile::IEventHook*>{&second}));
  ManagedSessionDouble* pAfter = Create("After");
  EXPECT_EQ(pAfter->Hooks(), (std::vector<qor::mobile::IEventHook*>{&second}));
  NamedHook stranger;
  manager_->RemoveEventHook(&stranger);  // not in the list: nothing changes
  EXPECT_EQ(pAfter->Hooks(), (std::vector<qor::mobile::IEventHook*>{&second}));
}

// Two jobs finish on the quote client and one on the trade client, so the counts 2 and 1 show that
// the client alone decides the receiver. The default queue must be empty afterwards.
TEST_F(CQORSSManagerTest, FinishedJobsGoToTheSessionOwningTheirClient) {
  StartManager();
  ManagedSessionDouble* pQuote = Create("HQSession");
  ManagedSessionDouble* pTrade = Create("TPSerSession");
  auto* pQuoteClient = static_cast<qor::zediv::IClient*>(pQuote->Client());
  auto* pTradeClient = static_cast<qor::zediv::IClient*>(pTrade->Client());
  qor::mobile::test::IXAnswer answer{"ZOZ:QueryVer", {"Ver"}, {{"12"}}, 0, ""};
  engine_.Complete(pQuoteClient, "CTAJob_InetTQL", {0, 0, "", qor::mobile::test::IXAnswerBuilder::IX(answer)});
  engine_.Complete(pTradeClient, "CTAJob_InetTQL", {});
  engine_.Complete(pQuoteClient, "CTAJob_RAW", {});
  engine_.WaitIdle();
  EXPECT_EQ(pQuote->Received(), 2);
  EXPECT_EQ(pTrade->Received(), 1);
  EXPECT_EQ(engine_.DefaultQueue().Count(), 0);
  SESSIONEVENT event{};
  // Events come out oldest first, so this is the job completed with a body, not the later
  // CTAJob_RAW. The popped event carries a job reference that the test has to release.
  ASSERT_TRUE(pQuote->PopEvent(&event));
  EXPECT_EQ(event.nEvent, qor::mobile::Event_JobAns);
  const void* pBody = nullptr;
  int nLength = 0;
  event.pIJob->Get("Body", &pBody, &nLength);
  // The text is built from pointer and length, so the body need not end in a zero.
  EXPECT_NE(std::string(static_cast<const char*>(pBody), static_cast<size_t>(nLength)).find("Ver"), std::string::npos);
  event.pIJob->Release();
}

TEST_F(CQORSSManagerTest, RoutingFollowsASessionToItsNewClient) {
  StartManager();
  ManagedSessionDouble* pQuote = Create("HQSession");
  ManagedSessionDouble* pTrade = Create("TPSerSession");
  auto* pFirst = static_cast<qor::zediv::IClient*>(pQuote->Client());
  // One answer is routed before the client changes, so a route remembered from it would show up
  // below as a wrong second delivery.
  engine_.Complete(pFirst, "CTAJob_InetTQL", {});
  engine_.WaitIdle();
  ASSERT_EQ(pQuote->Received(), 1);
  // The old client comes back with a reference that the test releases at the end. It therefore
  // stays alive while a late answer is completed on it and while it is looked up.
  qor::zediv::IClient* pOld = pQuote->ReplaceClient();
  engine_.Complete(pOld, "CTAJob_InetTQL", {});  // a late answer of the old link: nobody's
  engine_.WaitIdle();
  EXPECT_EQ(pQuote->Received(), 1);
  engine_.Complete(static_cast<qor::zediv::IClient*>(pQuote->Client()), "CTAJob_InetTQL", {});
  engine_.WaitIdle();
  EXPECT_EQ(pQuote->Received(), 2);
  EXPECT_EQ(manager_->FindSessionByClient(pOld), nullptr);
  // Once the session is gone its clients route nowhere, even a client another session
  // never had.
  auto* pCurrent = static_cast<qor::zediv::IClient*>(pQuote->Client());
  // The session's own reference goes when it is destroyed; this one keeps the client usable for
  // the completion and lookup that follow.
  static_cast<qor::mobile::test::ScriptedClient*>(pCurrent)->AddRef();
  manager_->DestroySession("HQSession");
  engine_.Complete(pCurrent, "CTAJob_InetTQL", {});
  engine_.WaitIdle();
  EXPECT_EQ(manager_->FindSessionByClient(pCurrent), nullptr);
  // The answer without an owner must not fall to the session that remains.
  EXPECT_EQ(pTrade->Received(), 0);
  pCurrent->Release();
  pOld->Release();
}

TEST_F(CQORSSManagerTest, AJobOfNoSessionIsLoggedAndReleased) {
  StartManager();
  Create("HQSession");
  // Counted before any job is completed: the same number after WaitIdle means that both jobs
  // without a session were released.
  const int nJobsBefore = qor::mobile::test::ScriptedJob::LiveCount();
  qor::zediv::IClient* pOrphan = engine_.CreateClient("CT_INET", 0);
  engine_.Complete(pOrphan, "CTAJob_InetTQL", {7, 10001, "timed out", ""});
  engine_.Complete(pOrphan, "CTAJob_Time", {});
  engine_.WaitIdle();
  EXPECT_EQ(qor::mobile::test::ScriptedJob::LiveCount(), nJobsBefore);
  pOrphan->Release();
  const std::string strLog = ModuleLog();
  // glibc prints a null pointer as (nil) for %p, which here stands for the missing session.
  EXPECT_NE(strLog.find("MSG QORSession=(nil);Client="), std::string::npos) << strLog;
  EXPECT_NE(strLog.find(";ObjClsName=CTAJob_InetTQL"), std::string::npos);
  EXPECT_NE(strLog.find("ObjClsName=CTAJob_InetTQL,ErrType=7,ErrCode=10001,ErrInfo=timed out"), std::string::npos);
  EXPECT_EQ(strLog.find("ObjClsName=CTAJob_Time"), std::string::npos);  // timer jobs pass without a line
}

// A link the engine closed on request ends its jobs with 2:6; whether or not a session still
// owns the client, they are noted, while every other failure stays an error.
TEST_F(CQORSSManagerTest, JobsEndedByALinkClosedOnRequestAreNotErrors) {
  struct Case {
    const char* name;
    const char* lpszClass;
    int nErrType;
    int nErrCode;
    bool bError;
  };
  // Type and code must both match: 2:21 and 2:20 share the type, 4:6 shares the code, and all
  // three stay errors. The class does not matter, since CTAJob_Closed appears on both sides.
  const Case cases[] = {
      {"waiting when the link was closed", "CTAJob_Redirect", 2, 6, false},
      {"the closing notice of that link", "CTAJob_Closed", 2, 6, false},
      {"link closed by the server", "CTAJob_Closed", 1, 17007, true},
      {"silent link closed", "CTAJob_Closed", 2, 21, true},
      {"timed out", "CTAJob_Redirect", 2, 20, true},
      {"server error with code 6", "CTAJob_InetTQL", 4, 6, true},
  };
  StartManager();
  ManagedSessionDouble* pSession = Create("HQSession");
  auto* pOwned = static_cast<qor::zediv::IClient*>(pSession->Client());
  qor::zediv::IClient* pOrphan = engine_.CreateClient("CT_INET", 0);
  int nCase = 0;
  for (const Case& c : cases) {
    for (qor::zediv::IClient* pClient : {pOwned, pOrphan}) {
      SCOPED_TRACE(std::string(c.name) + (pClient == pOrphan ? ", no session" : ", session"));
      // The log keeps the lines of earlier rounds, so a running number, 0 to 11 over the six cases
      // and two clients, makes each text unique and the search finds this round's line.
      const std::string info = "[case " + std::to_string(nCase++) + "]";
      engine_.Complete(pClient, c.lpszClass, {c.nErrType, c.nErrCode, info, ""});
      engine_.WaitIdle();
      const std::string log = ModuleLog();
      const size_t nAt = log.find(std::string("ObjClsName=") + c.lpszClass + ",ErrType=" + std::to_string(c.nErrType) +
                                  ",ErrCode=" + std::to_string(c.nErrCode) + ",ErrInfo=" + info + "\n");
      ASSERT_NE(nAt, std::string::npos) << log;
      // Goes back from the match to the newline before it; the text between is the start of the
      // same log line, where the level stands. Without an earlier newline the line begins at 0.
      const size_t nEnd = log.rfind('\n', nAt);
      const size_t nBegin = nEnd == std::string::npos ? 0 : nEnd + 1;
      const std::string line = log.substr(nBegin, nAt - nBegin);
      EXPECT_EQ(line.find("[ERR ]") != std::string::npos, c.bError) << line;
      EXPECT_EQ(line.find("[NOTICE]") != std::string::npos, !c.bError) << line;
    }
  }
  // Twelve jobs were completed but only six of them on the session's client, so six is the full
  // number.
  EXPECT_EQ(pSession->Received(), static_cast<int>(std::size(cases)));  // each still reaches its session
  pOrphan->Release();
}

TEST_F(CQORSSManagerTest, PoppingAnEventOfAnUnregisteredSessionStillHandsOverItsJob) {
  StartManager();
  ManagedSessionDouble* pSession = Create("HQSession");
  qor::zediv::IClient* pClient = static_cast<qor::zediv::IClient*>(pSession->Client());
  qor::zediv::IJob* pJob = engine_.CreateJob(pClient, "CTAJob_InetTQL", 5, 0, 0, nullptr);
  ASSERT_NE(pJob, nullptr);
  auto* pScripted = static_cast<qor::mobile::test::ScriptedJob*>(pJob);
  // The record only borrows the job here. Each push takes a reference of its own, which is why two
  // pushes of one record bring the count from 1 to 3.
  SESSIONEVENT pushed{qor::mobile::Event_JobAns, pSession, pJob};
  manager_->PushJobMsg(&pushed);
  manager_->PushJobMsg(&pushed);
  EXPECT_EQ(pScripted->RefCount(), 3);  // the creator's and the queue's two
  SESSIONEVENT popped{};
  // Popping hands the queue's reference to the caller; the Release below brings the count from 3
  // to 2.
  EXPECT_NE(manager_->PopJobMsg(&popped), 0);
  EXPECT_EQ(popped.pIJob, pJob);
  popped.pIJob->Release();
  pSession->AddRef();  // keeps the double for the check below
  manager_->DestroySession("HQSession");
  SESSIONEVENT orphan{};
  // The session is no longer registered, so the answer is 0, yet the event is still taken from the
  // queue and its reference handed over. Ignoring the record because of the 0 would leak the job.
  EXPECT_EQ(manager_->PopJobMsg(&orphan), 0);
  EXPECT_EQ(orphan.pIJob, pJob);  // the record is filled: the caller releases its job
  EXPECT_EQ(orphan.pISession, pSession);
  orphan.pIJob->Release();
  EXPECT_EQ(pScripted->RefCount(), 1);
  SESSIONEVENT none{};
  // An empty queue also answers 0. Only pIJob tells the two apart: null means there was nothing to
  // pop.
  EXPECT_EQ(manager_->PopJobMsg(&none), 0);
  EXPECT_EQ(none.pIJob, nullptr);
  pJob->Release();
  pSession->Release();
}

// A session already exiting is destroyed without a second exit call, a running one is exited
// first, and a name that is not registered changes nothing.
TEST_F(CQORSSManagerTest, DestroyingDrainsTheSessionAndSkipsTheExitOfAnExitingOne) {
  StartManager();
  ManagedSessionDouble* pExiting = Create("Exiting");
  ManagedSessionDouble* pRunning = Create("Running");
  pExiting->state = kSessionStateExiting;
  engine_.Complete(static_cast<qor::zediv::IClient*>(pRunning->Client()), "CTAJob_InetTQL", {});
  engine_.WaitIdle();
  // Taken after WaitIdle, so the answer waiting in "Running" is among the live jobs and its
  // release shows as one less.
  const int nJobsBefore = qor::mobile::test::ScriptedJob::LiveCount();
  manager_->DestroySession("Exiting");
  manager_->DestroySession("Running");
  manager_->DestroySession("Unknown");
  EXPECT_EQ(manager_->GetSessionCount(), 0);
  EXPECT_EQ(qor::mobile::test::ScriptedJob::LiveCount(), nJobsBefore - 1);  // the queued answer went
  const std::vector<std::string> lines = log_->Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "exit Exiting release engine up"), 0);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "exit Running release engine up"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "destroyed Exiting"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "destroyed Running"), lines.end());
}

// The doubles note the engine's state in their exit lines, so "engine up" shows that the sessions
// were exited before the engine was released. The session already exiting has a "destroyed" line
// but no "exit" line.
TEST_F(CQORSSManagerTest, UninitEndsTheSessionsBeforeTheEngine) {
  StartManager();
  Create("HQSession");
  ManagedSessionDouble* pExiting = Create("Exiting");
  pExiting->state = kSessionStateExiting;
  ManagedSessionDouble* pTrade = Create("TPSerSession");
  qor::zediv::IJob* pJob =
      engine_.CreateJob(static_cast<qor::zediv::IClient*>(pTrade->Client()), "CTAJob_RAW", 5, 0, 0, nullptr);
  SESSIONEVENT queued{qor::mobile::Event_JobAns, pTrade, pJob};
  manager_->PushJobMsg(&queued);
  // From here the queued event holds the last reference, so the drop by one after Uninit proves
  // that the queue was emptied and its job released.
  pJob->Release();
  const int nJobsBefore = qor::mobile::test::ScriptedJob::LiveCount();
  manager_->Uninit();
  EXPECT_EQ(qor::mobile::test::ScriptedJob::LiveCount(), nJobsBefore - 1);  // queued events lost their jobs
  EXPECT_EQ(engine_.Releases(), 1);
  EXPECT_EQ(manager_->GetDUZodava(), nullptr);
  EXPECT_EQ(manager_->GetSessionCount(), 0);
  std::vector<std::string> lines = log_->Lines();
  std::vector<std::string> exits;
  for (const auto& line : lines)
    if (line.rfind("exit ", 0) == 0 || line.rfind("destroyed ", 0) == 0) exits.push_back(line);
  // Sorting leaves the order of the sessions among themselves out of the check; only the set of
  // lines counts.
  std::sort(exits.begin(), exits.end());
  EXPECT_EQ(exits,
            (std::vector<std::string>{"destroyed Exiting", "destroyed HQSession", "destroyed TPSerSession",
                                      "exit HQSession stay engine up", "exit TPSerSession stay engine up"}));
}

// Options are chosen by name: the log level and RSManager go through to the engine, while
// GetBestHost is answered from the manager's own rows.
TEST_F(CQORSSManagerTest, OptionsReachTheEngineAndTheBestHosts) {
  StartManager();
  EXPECT_EQ(manager_->SetOpt("SetLogLevel", 4), 0);
  EXPECT_EQ(engine_.LogLevel(), 4);
  int marker = 0;
  engine_.rsManager = &marker;
  void* pManager = nullptr;
  EXPECT_EQ(manager_->GetOpt("RSManager", &pManager), 0);
  EXPECT_EQ(pManager, &marker);
  int nHost = 99;
  EXPECT_EQ(manager_->GetOpt("GetBestHost", 300, &nHost), 0);
  // This differs from calling GetBestHost directly, which leaves the caller's value alone when no
  // row fits; through the option, 99 becomes 0.
  EXPECT_EQ(nHost, 0);  // no row: set to 0 and left there
  manager_->AddBestHost(300, 4);
  EXPECT_EQ(manager_->GetOpt("GetBestHost", 300, &nHost), 0);
  EXPECT_EQ(nHost, 4);
  // Unknown names also answer 0, so a caller cannot learn from the result whether an option
  // exists.
  EXPECT_EQ(manager_->SetOpt("Unknown", 1), 0);
  EXPECT_EQ(manager_->GetOpt("Unknown", &nHost), 0);
}

// The flag is checked without StartManager, so it does not depend on a started engine.
TEST_F(CQORSSManagerTest, ExitingIsAFlagThatStays) {
  MakeManager();
  EXPECT_FALSE(manager_->IsExiting());
  manager_->SetExiting();
  EXPECT_TRUE(manager_->IsExiting());
}

}  // namespace
