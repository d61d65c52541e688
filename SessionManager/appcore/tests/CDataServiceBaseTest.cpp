/*
 * Drives a RecordingService against a fake session and follows a job from SendJob through the
 * session's hooks to the service's answer or failure handler. Jobs stay in a pending table until
 * their answer comes, and that table decides whether the service consumes an answer or lets it go
 * on to the session's queue. A failure the service leaves unhandled comes back to the session as a
 * local answer, in JSON or through the installed writer. Further tests cover moving the hook
 * between sessions, names and options, and a process-wide service that takes its owner from the
 * first answer, also when two answers arrive at once.
 */
#include "appcore/CDataServiceBase.h"
#include "appcore/LocalAnswerIX.h"
#include "appcore/tests/TestServices.h"
#include "testdoubles/FakeAppCore.h"

#include "docs/CJsonVariant.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace qor::mobile;
using namespace qor::mobile::test;
using svctest::RecordingService;

class CDataServiceBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The session is looked up by the client's name, so the client has to be created first.
    client_ = core_.CreateMBClient(16, "HQSession");
    session_ = core_.sessionManager.Session("HQSession");
    service_ = std::make_unique<RecordingService>(client_, &core_);
  }
  // The writer is set through a free function and would stay installed for later tests; clearing
  // it keeps one test's writer out of the next.
  void TearDown() override { SetLocalAnswerIXWriter(nullptr); }

  // The caller owns the returned job and gives it up with Release when the test is done with it.
  qor::zediv::IJob* NewJob(const char* className, INT64 nJobData = 0) {
    return session_->CreateJob(className, nJobData, 5);
  }
  // The local answers the session received, in order.
  std::vector<FakeJob*> LocalAnswers() {
    // Filters by the "Local:" prefix, since received also holds the answers to ordinary jobs. The
    // pointers carry no reference of their own, so callers must not release them.
    std::vector<FakeJob*> out;
    for (auto& event : session_->received) {
      auto* pJob = static_cast<FakeJob*>(event.pIJob);
      if (pJob && pJob->name.rfind("Local:", 0) == 0) out.push_back(pJob);
    }
    return out;
  }

  platform::test::TempDir dir_{"svcbase"};
  FakeAppCore core_{dir_.path().string()};
  IMBClient* client_ = nullptr;
  FakeSession* session_ = nullptr;
  std::unique_ptr<RecordingService> service_;
};

TEST_F(CDataServiceBaseTest, AnswersOfPendingJobsReachTheService) {
  struct Case {
    const char* className;
    const char* name;
    std::string body;
    std::string expected;
  };
  const Case cases[] = {
      {"CTAJob_Redirect", "", "quote", "CTAJob_Redirect|<null>|quote|7"},
      {"CTAJob_InetTQL", "VedoRO.Subscribe", "ix", "CTAJob_InetTQL|VedoRO.Subscribe|ix|7"},
      {"CTAJob_InetTQL", "Empty", "", "CTAJob_InetTQL|Empty||7"},
  };
  // In each expected text the last field is the number given to SendJob, here 7, which the pending
  // entry hands back with the answer. An empty Name shows up as <null> for the first case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    service_->answers.clear();
    qor::zediv::IJob* pJob = NewJob(c.className);
    pJob->Set("Name", c.name);
    EXPECT_EQ(service_->SendJob(pJob, 7), 0);
    EXPECT_EQ(service_->GetPendingCount(), 1);
    session_->Answer(pJob, 0, c.body);
    EXPECT_EQ(service_->answers, std::vector<std::string>{c.expected});
    // The entry is gone once the answer is delivered, so the same job would have to be sent again
    // to be recognised again.
    EXPECT_EQ(service_->GetPendingCount(), 0);
    EXPECT_EQ(session_->consumedBy.back(), "RecordingSvc");
    pJob->Release();
  }
  // An answer that is not the service's goes on to the session's own queue.
  service_->answers.clear();
  // This job was never passed to SendJob, so it has no pending entry. The service must leave it
  // alone, and the queue grows by one.
  qor::zediv::IJob* pOther = NewJob("CTAJob_Redirect");
  const size_t nQueued = session_->queued.size();
  session_->Answer(pOther, 0, "x");
  EXPECT_EQ(session_->queued.size(), nQueued + 1);
  EXPECT_EQ(service_->answers.size(), 0u);
  pOther->Release();
}

TEST_F(CDataServiceBaseTest, PendingJobsAreHeldAndRefusedJobsForgotten) {
  qor::zediv::IJob* pJob = NewJob("CTAJob_Redirect");
  auto* pFake = static_cast<FakeJob*>(pJob);
  // Measured before sending, so the checks below count only the references that sending adds.
  const int nBase = pFake->RefCount();
  service_->SendJob(pJob, 1);
  // Sending the same job again overwrites its entry and takes no second reference.
  service_->SendJob(pJob, 2);
  EXPECT_EQ(service_->GetPendingCount(), 1);
  EXPECT_EQ(pFake->RefCount(), nBase + 1 + 2);  // the service's, and the session's two records
  session_->Answer(pJob, 0, "b");
  // The trailing 2 comes from the second SendJob: overwriting the entry replaced the number 1 as
  // well.
  EXPECT_EQ(service_->answers.back(), "CTAJob_Redirect|<null>|b|2");
  pJob->Release();

  // Makes the session refuse the next job with code 7. SendJob has to pass that code on, drop the
  // pending entry and give its reference back, because no answer will ever come to do so.
  session_->executeResult = 7;
  qor::zediv::IJob* pRefused = NewJob("CTAJob_Redirect");
  const int nRefusedBase = static_cast<FakeJob*>(pRefused)->RefCount();
  EXPECT_EQ(service_->SendJob(pRefused, 3), 7);
  EXPECT_EQ(service_->GetPendingCount(), 0);
  EXPECT_EQ(static_cast<FakeJob*>(pRefused)->RefCount(), nRefusedBase);
  pRefused->Release();
}

TEST_F(CDataServiceBaseTest, UnhandledErrorsPostExactlyOneLocalAnswer) {
  struct Case {
    bool bIX;
    bool bHandled;
    size_t nLocalAnswers;
    std::string body;
  };
  // Stands in for the real writer with readable text, so the fields handed over can be compared
  // one by one. It appends a zero byte because the JSON form of the body ends with one too.
  SetLocalAnswerIXWriter([](const LocalAnswerIXFields& f, std::string& body) {
    body = "IX|" + f.name + "|" + f.content + "|" + f.contentType + "|" + std::to_string(f.nCode) + "|" + f.errorText;
    body.push_back('\0');
    return true;
  });
  const std::string json = std::string(R"({"ErrorCode": 5,"ErrorInfo": "boom","ContentType": "0","Content": {}})");
  const Case cases[] = {
      {false, true, 0, ""},
      {false, false, 1, json + std::string(1, '\0')},
      {true, false, 1, std::string("IX|Local:RecordingSvc|{}|0|5|boom") + std::string(1, '\0')},
  };
  // The first case handles the error itself and posts nothing. The second posts the JSON body, and
  // the third posts what the writer produced for the same error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    service_->SetIXAnswer(c.bIX);
    service_->handleErrors = c.bHandled;
    // The session keeps its received events across cases, so only the growth since this point
    // belongs to the current one.
    const size_t nBefore = LocalAnswers().size();
    qor::zediv::IJob* pJob = NewJob("CTAJob_InetTQL", 11);
    pJob->Set("ErrInfo", "boom");
    service_->SendJob(pJob, 9);
    session_->Answer(pJob, 5, "");
    // The parts are the error code given to Answer, the job's ErrInfo and the number given to
    // SendJob.
    EXPECT_EQ(service_->failures.back(), "5|boom|9");
    const auto answers = LocalAnswers();
    ASSERT_EQ(answers.size() - nBefore, c.nLocalAnswers);
    if (c.nLocalAnswers == 1) {
      FakeJob* pLocal = answers.back();
      EXPECT_EQ(pLocal->className, "CTAJob_InetTQL");
      EXPECT_EQ(pLocal->name, "Local:RecordingSvc");
      EXPECT_EQ(pLocal->errType, 5);
      EXPECT_EQ(pLocal->errCode, 5);
      EXPECT_EQ(pLocal->errInfo, "boom");
      EXPECT_EQ(pLocal->body, c.body);
    }
    pJob->Release();
  }
}

TEST_F(CDataServiceBaseTest, SuccessfulLocalAnswerCarriesItsContent) {
  service_->SetIXAnswer(false);
  CJsonVariant* pContent = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
  CJsonVariant* pPrice = CJsonVariant::NewInteger(12);
  CJsonVariant::SetItem(pContent, "Price", pPrice);
  // Drops the test's own reference to the price; the object keeps the value, as the expected text
  // shows with "Price": 12.
  CJsonVariant::Release(pPrice);
  service_->AsyncNotify(pContent, "HQDataService", "1", 0, "", false);
  CJsonVariant::Release(pContent);
  const auto answers = LocalAnswers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]->name, "Local:HQDataService");
  EXPECT_EQ(answers[0]->body,
            std::string(R"({"ErrorCode": 0,"ErrorInfo": "","ContentType": "1","Content": {"Price": 12}})") + '\0');
  // Without an owner nothing is posted.
  RecordingService lonely(nullptr, &core_);
  // The owner is null, so there is no session to post to. The call must pass quietly, and the
  // count of local answers stays at 1.
  lonely.AsyncNotify(nullptr, nullptr, "0", 1, "x", true);
  EXPECT_EQ(LocalAnswers().size(), 1u);
}

TEST_F(CDataServiceBaseTest, HookLeavesItsSessionWhenTheServiceGoesOrMoves) {
  EXPECT_TRUE(session_->HasHook(service_.get()));
  // The same owner again adds nothing.
  EXPECT_EQ(service_->SetOpt("SetCurClient", client_), 0);
  size_t nHooks = session_->Hooks().size();
  EXPECT_EQ(nHooks, 2u);  // the client's own hook and the service's

  IMBClient* pOther = core_.CreateMBClient(16, "TQSession");
  FakeSession* pOtherSession = core_.sessionManager.Session("TQSession");
  // Changing the owner has to take the hook off the old session as well as put it on the new one;
  // otherwise the old session would keep calling the service.
  EXPECT_EQ(service_->SetOpt("SetCurClient", pOther), 0);
  EXPECT_FALSE(session_->HasHook(service_.get()));
  EXPECT_TRUE(pOtherSession->HasHook(service_.get()));
  EXPECT_EQ(service_->GetOwner(), pOther);
  EXPECT_EQ(service_->GetSession(), pOtherSession);

  // The cast makes the null travel as a client pointer. A null owner detaches the service
  // completely: no hook, no owner and no session.
  EXPECT_EQ(service_->SetOpt("SetCurClient", static_cast<IMBClient*>(nullptr)), 0);
  EXPECT_FALSE(pOtherSession->HasHook(service_.get()));
  EXPECT_EQ(service_->GetOwner(), nullptr);
  EXPECT_EQ(service_->GetSession(), nullptr);

  service_->SetOpt("SetCurClient", client_);
  EXPECT_TRUE(session_->HasHook(service_.get()));
  // Destroying an attached service must remove its hook, or the session would be left with a
  // dangling pointer. Of the two hooks only the client's own remains.
  service_.reset();
  EXPECT_EQ(session_->Hooks().size(), 1u);
}

TEST_F(CDataServiceBaseTest, NamesOptionsAndSequenceNumbers) {
  const std::string forty(40, 'n');
  RecordingService named(client_, &core_, forty.c_str());
  EXPECT_EQ(std::string(named.GetHookName()), forty);
  EXPECT_EQ(std::string(named.GetServiceName()), forty.substr(0, 31));
  named.SetIXAnswer(false);
  named.AsyncNotify(nullptr, nullptr, "0", 0, "", false);
  // The job name is cut to 31 characters including the prefix: "Local:" takes 6, so 25 of the 40
  // letters remain.
  EXPECT_EQ(LocalAnswers().back()->name, ("Local:" + forty).substr(0, 31));

  // SetOpt answers 1 for a name it does not know and 0 for one it accepts.
  EXPECT_EQ(service_->SetOpt("Unknown", 1), 1);
  EXPECT_EQ(service_->GetOpt("Unknown"), 1);
  EXPECT_EQ(service_->SetOpt("SetAnsFormat", 1), 0);
  EXPECT_EQ(service_->Execute(0, "", 0), 0);
  const int nFirst = service_->GetSeqID();
  // The number comes from a counter shared by both services, so asking them in turn gives nFirst,
  // nFirst + 1 and nFirst + 2.
  EXPECT_EQ(named.GetSeqID(), nFirst + 1);
  EXPECT_EQ(service_->GetSeqID(), nFirst + 2);
}

TEST_F(CDataServiceBaseTest, ProcessWideServiceBindsToTheFirstAnsweringClient) {
  RecordingService global(nullptr, &core_, "GlobalSvc", 1);
  core_.AddEventHook(&global);
  EXPECT_TRUE(session_->HasHook(&global));
  qor::zediv::IJob* pJob = NewJob("CTAJob_Redirect");
  session_->Answer(pJob, 0, "x");
  // The job was not sent by this service, yet its answer is enough to give the service an owner.
  // GetSession stays null, because binding this way does not tie the service to one session.
  EXPECT_EQ(global.GetOwner(), client_);
  EXPECT_EQ(global.GetSession(), nullptr);
  // The hook is a local object, so it has to be taken off the core before it goes out of scope.
  core_.RemoveEventHook(&global);
  pJob->Release();
}

// A core whose client lookup lets no caller on until a second one is in it too (or two
// seconds have passed): two answers then reach a process-wide service's hook at once, as
// two jobs failing with their link do on the engine's threads.
class MeetingLookupCore : public FakeAppCore {
 public:
  using FakeAppCore::FakeAppCore;
  // The wait ends as soon as callers_ reaches 2, and the time limit keeps a lone caller from
  // hanging. The lock is released before the real lookup, so both callers then run it side by
  // side. The count is not reset, so later lookups pass straight through.
  IMBClient* FindMBClientBySession(ISession* pISession) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++callers_;
      met_.notify_all();
      met_.wait_for(lock, std::chrono::seconds(2), [this] { return callers_ >= 2; });
    }
    return FakeAppCore::FindMBClientBySession(pISession);
  }

 private:
  std::mutex mutex_;
  std::condition_variable met_;
  int callers_ = 0;
};

// Reads the count through a matching AddRef and Release. AddRef returns the count including the
// new reference, so with 2 held it gives 3 and the result is 2. The value is meaningful only while
// no other thread takes or drops references.
LONG ClientReferences(IMBClient* pClient) {
  const LONG nCount = pClient->AddRef();
  pClient->Release();
  return nCount - 1;
}

TEST(CDataServiceBaseRaceTest, AnswersMeetingInAProcessWideServiceTakeTheClientOnce) {
  platform::test::TempDir dir{"svcrace"};
  MeetingLookupCore core(dir.path().string());
  IMBClient* pClient = core.CreateMBClient(16, "HQSession");
  FakeSession* pSession = core.sessionManager.Session("HQSession");
  const LONG nHeld = ClientReferences(pClient);
  {
    RecordingService global(nullptr, &core, "GlobalSvc", 1);
    qor::zediv::IJob* pJob = pSession->CreateJob("CTAJob_Redirect", 0, 5);
    // Calls the hook directly on each thread, without going through the session, so both threads
    // can be inside the service at the same moment.
    auto answer = [&] {
      SESSIONEVENT event{Event_JobAns, pSession, pJob};
      global.OnRecvAfter(pSession, &event);
    };
    std::thread first(answer);
    std::thread second(answer);
    first.join();
    second.join();
    EXPECT_EQ(global.GetOwner(), pClient);
    // Both threads can find the service without an owner. If each then took the client, the count
    // would be nHeld + 2; exactly one reference may be added.
    EXPECT_EQ(ClientReferences(pClient), nHeld + 1);
    pJob->Release();
  }
  // What the service took went with it: the client goes with the core, its session with it.
  EXPECT_EQ(ClientReferences(pClient), nHeld);
}

}  // namespace
