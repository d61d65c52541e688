/*
 * Runs jobs through a real engine against a scripted server in the same process. A test usually
 * connects, scripts the reply for kEchoCommand, makes a job and calls Execute; the job's
 * BuildRequest sends the request, and the finished job comes back through a queue. With "Sync" the
 * calling thread waits inside Execute, while jobs on "Jobs" are fetched with Dequeue. Job
 * time-outs follow m_nNow, which moves only when a test calls PassTime, whereas queue waits and
 * server delays use real time.
 */
#include "PackingPeer.h"
#include "engineserver/EngineServer.h"
#include "testsupport/WaitFor.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTABinaryJob.h"
#include "zediv/CTAClient.h"
#include "net/NetErrors.h"

#include "JobReads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using zedivtest::Bytes;
using zedivtest::Number;
using zedivtest::Text;

using platform::test::waitFor;
using qor::zediv::CDUZodava;
using qor::zediv::CTABinaryJob;
using qor::zediv::CTAClient;
using qor::zediv::CTAOriginJob;
using qor::zediv::CTASkepJobQueue;
using qor::zediv::IJob;

// 作业已取消, 作业已超时, 连接未建立, 不允许该操作。
const std::string kCancelled = "\xd7\xf7\xd2\xb5\xd2\xd1\xc8\xa1\xcf\xfb";
const std::string kTimedOut = "\xd7\xf7\xd2\xb5\xd2\xd1\xb3\xac\xca\xb1";
const std::string kNotConnected = "\xc1\xac\xbd\xd3\xce\xb4\xbd\xa8\xc1\xa2";
const std::string kNotAllowed = "\xb2\xbb\xd4\xca\xd0\xed\xb8\xc3\xb2\xd9\xd7\xf7\xa1\xa3";

// Sends its option and body under the command given as its job type.
class EchoJob : public CTABinaryJob {
 public:
  // This record is what the engine is given to register the class and to make jobs of it through
  // RTCLASS. It is defined after the class because it needs the complete type for its size and
  // constructor function.
  static const qor::zediv::CRTClass classRT;
  const qor::zediv::CRTClass* GetRTClass() const override { return &classRT; }

 protected:
  void BuildRequest() override {
    qor::zediv::CTAPeerBase* pPeer = GetTaPeer();
    // The request is allocated with the exact option and body lengths, and its parts are then
    // filled in place. The lengths must therefore not change between here and the copies below.
    SKEP_TRANSACTION* pTrans = pPeer->NewRequest(GetJobType(), GetOptionLength(), GetBodyLength(), 0);
    if (pTrans == nullptr) {
      // Without a transaction there is nothing to send, so the job has to be completed here;
      // returning alone would leave its waiter without a result.
      CompleteWithEngineError(kNoMemory, "no request");
      return;
    }
    BYTE* pOption = nullptr;
    BYTE* pBody = nullptr;
    pPeer->GetRequestParts(pTrans, &pOption, &pBody, nullptr);
    // An empty part is skipped because memcpy needs valid pointers even for zero bytes.
    if (GetOptionLength() > 0) std::memcpy(pOption, GetOption(), static_cast<size_t>(GetOptionLength()));
    if (GetBodyLength() > 0) std::memcpy(pBody, GetBody(), static_cast<size_t>(GetBodyLength()));
    SendTransaction(pTrans, pPeer, 0);
    // The transaction is released here whether or not the send succeeded; a failure isn't looked
    // at in this method.
    GetModel()->ReleaseTransaction(pTrans);
  }
};

const qor::zediv::CRTClass EchoJob::classRT = {"EchoJob", sizeof(EchoJob), &qor::zediv::RTConstruct<EchoJob>,
                                               &CTABinaryJob::classRT};

// Cannot build its request. Before clearing its buffers after that, it gives a completion
// that escaped the send step's hold a moment to reach the job: the job must not be done
// until the step is over.
class RefusingJob : public CTABinaryJob {
 public:
  static const qor::zediv::CRTClass classRT;
  const qor::zediv::CRTClass* GetRTClass() const override { return &classRT; }
  // Both flags are atomic because the engine may run the send step on one of its own threads while
  // the test thread reads them.
  std::atomic<bool> m_bDoneInStep{false};
  std::atomic<bool> m_bCleared{false};

 protected:
  void BuildRequest() override { CompleteWithEngineError(kNoMemory, "no request"); }
  void ResetBuffers() override {
    // The expected outcome is that this wait runs its full 50 ms and yields false. It returns
    // early with true only if the job became done while its send step was still running.
    m_bDoneInStep = platform::test::waitFor([this] { return IsDone() != FALSE; }, std::chrono::milliseconds(50));
    CTABinaryJob::ResetBuffers();
    // Set last, after the base class has cleared the buffers, so a test that sees true knows the
    // clearing is complete.
    m_bCleared = true;
  }
};

const qor::zediv::CRTClass RefusingJob::classRT = {"RefusingJob", sizeof(RefusingJob),
                                                   &qor::zediv::RTConstruct<RefusingJob>, &CTABinaryJob::classRT};

// Serves as the job type, which EchoJob sends as its command, and as the key under which replies
// are scripted. Both sides must use the same number for a script to apply.
constexpr int kEchoCommand = 9803;

class JobExecutionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string config = zedivtest::EngineConfigText();
    m_pFacade = CDUZodava::CreateInstance(config.c_str(), static_cast<int>(config.size()), "", "");
    m_pEngine = m_pFacade->GetEngine();
    // The clock is replaced before startup, so no engine thread starts on another time. The
    // function reads this fixture's counter, which TearDown respects by shutting the engine down
    // before the fixture goes.
    m_pEngine->SetClock([this] { return m_nNow.load(); });
    ASSERT_TRUE(m_pEngine->RegisterJobClass(RTCLASS(EchoJob)));
    ASSERT_TRUE(m_pEngine->RegisterJobClass(RTCLASS(RefusingJob)));
    ASSERT_TRUE(m_pFacade->StartupEx(nullptr, 0));
    // The client starts without a peer. Tests that need a connection call Connect, and the one for
    // a missing connection relies on this state.
    m_pClient = dynamic_cast<CTAClient*>(m_pFacade->CreateClient("CT_INET", 300));
    ASSERT_NE(m_pClient, nullptr);
    // The two queues differ in the last argument: TRUE makes Execute wait for the job, FALSE
    // leaves finished jobs in the queue to be fetched.
    m_pSync = static_cast<CTASkepJobQueue*>(m_pFacade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE));
    m_pQueue = static_cast<CTASkepJobQueue*>(m_pFacade->CreateJobQueue("Jobs", nullptr, nullptr, FALSE, FALSE));
  }
  // The order matters: the connection is detached, closed and dropped while the engine still runs,
  // then the engine is stopped. Queues and client are released after the stop but before
  // ClearupEx, and the facade goes last because the earlier steps are made through it or on
  // objects it created.
  void TearDown() override {
    if (m_pPeer != nullptr) {
      m_pClient->DetachPeer();
      m_pPeer->Close(0, 0, nullptr, TRUE);
      m_pPeer->DelRefCaller();
    }
    m_pFacade->ShutdownEx(5);
    m_pSync->Release();
    m_pQueue->Release();
    m_pClient->Release();
    m_pFacade->ClearupEx();
    m_pFacade->Release();
  }

  void Connect() {
    // The peer takes family, version and header tag from the client, so both agree on the message
    // format before they are attached.
    m_pPeer = zedivtest::PackingPeer::ConnectTo(m_pEngine, m_server.port(), m_pClient->GetFamily(),
                                                m_pClient->GetFamilyVersion(), m_pClient->GetHeaderTag());
    ASSERT_NE(m_pPeer, nullptr);
    m_pClient->AttachPeer(m_pPeer, nullptr);
  }

  // A job for the client, delivered to the queue; flag 1 makes it hold itself until it completes.
  IJob* NewJob(CTASkepJobQueue* pQueue, int nFlags = 0, const std::string& body = "request") {
    // The last argument, 42, is the caller's own value, which the job gives back as "JobData".
    CTAOriginJob* pJob = m_pEngine->NewJob(m_pClient, RTCLASS(EchoJob), kEchoCommand, nFlags, 42);
    EXPECT_NE(pJob, nullptr);
    pJob->SetJobQueue(pQueue);
    pJob->Set("Option", static_cast<LPCVOID>("op"), 2);
    pJob->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
    return pJob->ToIJob();
  }

  // Scripts the reply and runs one synchronous job; the caller releases it.
  IJob* RunScripted(const engineserver::Reply& reply) {
    // The reply has to be scripted before Execute, since the server may see the request before
    // Execute returns.
    m_server.script(kEchoCommand, reply);
    IJob* pJob = NewJob(m_pSync);
    pJob->Execute();
    return pJob;
  }

  void ScriptSilent() {
    engineserver::Reply reply;
    // The server still records the request but sends no answer, so the job stays pending until it
    // is cancelled or timed out.
    reply.silent = true;
    m_server.script(kEchoCommand, reply);
  }

  bool WaitRequests(std::size_t n) {
    // The server's list grows over the whole test, so n counts from its start and not from the
    // last job. Waiting for it makes sure that a following Cancel or PassTime meets a job whose
    // request is already out.
    return waitFor([&] { return m_server.requests().size() >= n; });
  }

  // Moves the engine's clock past a job time-out; the timer thread notices within a tick.
  void PassTime(INT64 nMs) { m_nNow += nMs; }

  IJob* Dequeue(CTASkepJobQueue* pQueue) {
    int nError = 0;
    // Waits up to 5 seconds of real time. If nothing arrives the result is null and the error is
    // dropped, so callers compare the pointer with the job they expect.
    return pQueue->GetQueuedCompletionIJob(5000, &nError);
  }

  engineserver::EngineServer m_server;
  // Atomic because the engine's threads read it while the test thread advances it.
  std::atomic<INT64> m_nNow{1'000'000};
  qor::zediv::Engine* m_pFacade = nullptr;
  CDUZodava* m_pEngine = nullptr;
  CTAClient* m_pClient = nullptr;
  zedivtest::PackingPeer* m_pPeer = nullptr;
  CTASkepJobQueue* m_pSync = nullptr;
  CTASkepJobQueue* m_pQueue = nullptr;
};

TEST_F(JobExecutionTest, SynchronousExecuteReturnsTheAnswer) {
  Connect();
  engineserver::Reply reply;
  reply.option = "answer option";
  reply.body = "answer body";
  m_server.script(kEchoCommand, reply);
  IJob* pJob = NewJob(m_pSync);
  pJob->Execute();  // returns once the job is delivered
  EXPECT_EQ(Number(pJob, "ErrType"), 0) << Text(pJob, "ErrInfo");
  EXPECT_EQ(Number(pJob, "ErrCode"), 0);
  EXPECT_EQ(Bytes(pJob, "Option"), "answer option");
  EXPECT_EQ(Bytes(pJob, "Body"), "answer body");
  EXPECT_EQ(Number(pJob, "LastCmdNo"), kEchoCommand);
  const auto requests = m_server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].option, "op");
  EXPECT_EQ(requests[0].body, "request");
  EXPECT_EQ(requests[0].compressMode, 0);
  EXPECT_EQ(m_pSync->GetCount(), 0);  // handed to the waiting caller, never queued
  pJob->Release();
}

TEST_F(JobExecutionTest, AJobThatCannotBuildItsRequestIsSeenOnlyOnceItsSendStepIsOver) {
  Connect();
  auto* pJob = static_cast<RefusingJob*>(m_pEngine->NewJob(m_pClient, RTCLASS(RefusingJob), kEchoCommand, 0, 0));
  ASSERT_NE(pJob, nullptr);
  pJob->SetJobQueue(m_pSync);
  pJob->Set("Body", static_cast<LPCVOID>("body"), 4);
  IJob* pIJob = pJob->ToIJob();
  // No reply is scripted because no request leaves: BuildRequest completes the job with an error.
  // The completion has to be held back until ResetBuffers is through, otherwise this call could
  // return while the engine still works on the job.
  pIJob->Execute();
  EXPECT_FALSE(pJob->m_bDoneInStep.load());
  EXPECT_TRUE(pJob->m_bCleared.load());  // nothing else touches the job once its waiter has it
  EXPECT_EQ(Text(pIJob, "ErrInfo"), "no request");
  EXPECT_EQ(Bytes(pIJob, "Body"), "");
  pIJob->Release();
}

TEST_F(JobExecutionTest, ThreeFragmentsCompleteTheJobOnceAfterTheLast) {
  Connect();
  engineserver::Reply reply;
  reply.option = "o";
  // Three fragments of nine bytes carry "aaa", "bbb" and "ccc". The job's own body is just the
  // first, and it is delivered once the last has arrived.
  reply.body = "aaabbbccc";
  reply.fragments = 3;
  m_server.script(kEchoCommand, reply);
  IJob* pJob = NewJob(m_pQueue, 1);
  pJob->Set("Composite", "Y");
  pJob->Execute();
  IJob* pDone = Dequeue(m_pQueue);
  ASSERT_EQ(pDone, pJob);
  EXPECT_EQ(Number(pJob, "ErrType"), 0) << Text(pJob, "ErrInfo");
  EXPECT_EQ(Bytes(pJob, "Body"), "aaa");  // the first fragment's body
  EXPECT_EQ(Bytes(pJob, "Option"), "o");
  EXPECT_EQ(Number(pJob, "LastCmdNo"), kEchoCommand);
  EXPECT_EQ(m_pQueue->GetCount(), 0);  // one completion only
  // Two releases are needed: one for the reference that came out of the queue and one for the
  // reference NewJob returned. Jobs run on "Sync" are released once, as nothing is fetched from a
  // queue.
  pDone->Release();
  pJob->Release();
}

TEST_F(JobExecutionTest, ErrorAnswersAndMissingConnections) {
  // Connect has not been called yet, so the job fails inside the engine. The failure still arrives
  // through the queue like any other completion.
  IJob* pNoPeer = NewJob(m_pQueue, 1);
  pNoPeer->Execute();
  ASSERT_EQ(Dequeue(m_pQueue), pNoPeer);
  EXPECT_EQ(Number(pNoPeer, "ErrCode"), 10005);
  EXPECT_EQ(Text(pNoPeer, "ErrInfo"), kNotConnected);
  pNoPeer->Release();
  pNoPeer->Release();

  Connect();
  engineserver::Reply refused;
  refused.errorCode = 77;
  refused.errorText = "refused";
  m_server.script(kEchoCommand, refused);
  IJob* pJob = NewJob(m_pSync);
  pJob->Execute();
  // Type 4 marks an error reported by the server, whose code and text are passed on unchanged. The
  // engine's own failures to cancel or unpack appear as type 7 elsewhere in these tests.
  EXPECT_EQ(Number(pJob, "ErrType"), 4);
  EXPECT_EQ(Number(pJob, "ErrCode"), 77);
  EXPECT_EQ(Text(pJob, "ErrInfo"), "refused");
  pJob->Release();
}

TEST_F(JobExecutionTest, CancelEndsAWaitingJobAndTheLateAnswerChangesNothing) {
  Connect();
  ScriptSilent();
  IJob* pJob = NewJob(m_pQueue, 1);
  pJob->Execute();
  // Cancelling before the request has reached the server would test a different path.
  ASSERT_TRUE(WaitRequests(1));
  pJob->Cancel();
  IJob* pDone = Dequeue(m_pQueue);
  ASSERT_EQ(pDone, pJob);
  EXPECT_EQ(Number(pJob, "ErrType"), 7);
  EXPECT_EQ(Number(pJob, "ErrCode"), 10000);
  EXPECT_EQ(Text(pJob, "ErrInfo"), kCancelled);
  pJob->Cancel();  // completed already: nothing more arrives
  int nError = 0;
  // An empty queue is reported as null with error 17010 after 50 ms, which shows that the second
  // Cancel produced no second completion.
  EXPECT_EQ(m_pQueue->GetQueuedCompletionIJob(50, &nError), nullptr);
  EXPECT_EQ(nError, 17010);
  pDone->Release();
  pJob->Release();
}

TEST_F(JobExecutionTest, AJobTimesOutAtItsOwnTimeOut) {
  Connect();
  ScriptSilent();
  IJob* pJob = NewJob(m_pQueue, 1);
  pJob->Set("JobTimeOut", 3000);
  pJob->Execute();
  ASSERT_TRUE(WaitRequests(1));
  // The clock stands at 2000 of 3000 ms. The 300 ms wait below is real time and gives the timer
  // thread a chance to end the job too early; the next step brings the total to 3500.
  PassTime(2000);  // not yet: the job is still running
  int nError = 0;
  EXPECT_EQ(m_pQueue->GetQueuedCompletionIJob(300, &nError), nullptr);
  PassTime(1500);
  IJob* pDone = Dequeue(m_pQueue);
  ASSERT_EQ(pDone, pJob);
  EXPECT_EQ(Number(pJob, "ErrCode"), 10001);
  EXPECT_EQ(Text(pJob, "ErrInfo"), kTimedOut);
  pDone->Release();
  pJob->Release();
}

TEST_F(JobExecutionTest, ASecondSynchronousCallIsRefusedAtOnceAndTheFirstReturnsAtItsTimeOut) {
  Connect();
  ScriptSilent();
  IJob* pFirst = NewJob(m_pSync);
  pFirst->Set("JobTimeOut", 5000);
  // Execute blocks on a synchronous queue, so the first call needs a thread of its own. Once its
  // request is at the server, the queue is known to be occupied and the second call can be made.
  auto first = std::async(std::launch::async, [pFirst] { pFirst->Execute(); });
  ASSERT_TRUE(WaitRequests(1));
  IJob* pSecond = NewJob(m_pSync);
  pSecond->Execute();  // returns at once
  EXPECT_EQ(Number(pSecond, "ErrCode"), 10006);
  EXPECT_EQ(Text(pSecond, "ErrInfo"), kNotAllowed);
  // A wait of zero only asks for the state: the first call must still be blocked after the second
  // was refused.
  EXPECT_EQ(first.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_EQ(m_server.requests().size(), 1u);  // the second sent nothing
  PassTime(6000);  // the first job's answer never comes
  // The engine time-out has passed on the test's clock, but the waiting thread needs some real
  // time to wake up, hence up to 5 seconds.
  ASSERT_EQ(first.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(Number(pFirst, "ErrCode"), 10001);
  // The queue takes synchronous calls again.
  engineserver::Reply reply;
  reply.body = "now";
  m_server.script(kEchoCommand, reply);
  IJob* pThird = NewJob(m_pSync);
  pThird->Execute();
  EXPECT_EQ(Bytes(pThird, "Body"), "now");
  for (IJob* p : {pFirst, pSecond, pThird}) p->Release();
}

// Bodies packed both ways: the job's "Compress" flag (only an upper-case 'Y' sets it) and the
// peer's request cipher shape the request; the reply's packing shapes the answer.
TEST_F(JobExecutionTest, PackedBodiesTravelBothWays) {
  Connect();
  // Both ends get the same key text, which the triple DES cases need in either direction.
  m_pPeer->SetTripleDesKey("desk3y-for-tests");
  m_server.setTripleDesKey("desk3y-for-tests");
  struct Case {
    const char* name;
    const char* compressFlag;  // null: not set
    int requestCipher;
    bool replyCompress;
    int replyCipher;
    int fragments;
  };
  const Case cases[] = {
      {"compressed request and answer", "Y", 0, true, 0, 1},
      {"lower-case y leaves the request plain", "yes", 0, false, 0, 1},
      {"Blowfish both ways", nullptr, 2, false, 2, 1},
      {"Blowfish over zlib answer", "N", 2, true, 2, 1},
      {"triple DES both ways", nullptr, 3, false, 3, 1},
      {"triple DES over zlib, three fragments", "Y", 3, true, 3, 3},
  };
  // A long run of one letter compresses well, so a packed body can't equal the plain one by
  // chance.
  const std::string request(300, 'r');
  std::string answer;
  for (int i = 0; i < 90; ++i) answer += "abc" + std::to_string(i);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engineserver::Reply reply;
    reply.option = "opt";
    reply.body = answer;
    reply.compress = c.replyCompress;
    reply.cipher = c.replyCipher;
    reply.fragments = c.fragments;
    m_server.script(kEchoCommand, reply);
    m_pPeer->SetRequestCipher(c.requestCipher);
    // The connection and the server's request list are shared by all cases, so each case checks
    // that it added exactly one request and then looks at the last.
    const std::size_t nBefore = m_server.requests().size();
    IJob* pJob = NewJob(m_pSync, 0, request);
    if (c.compressFlag != nullptr) pJob->Set("Compress", c.compressFlag);
    if (c.fragments > 1) pJob->Set("Composite", "Y");
    pJob->Execute();
    EXPECT_EQ(Number(pJob, "ErrType"), 0) << Text(pJob, "ErrInfo");
    // The first fragment is a third of the answer, rounded up. The answer has 10 * 4 + 80 * 5 =
    // 440 characters, and (440 + 2) / 3 gives 147.
    const std::string expected = c.fragments > 1 ? answer.substr(0, (answer.size() + 2) / 3) : answer;
    EXPECT_EQ(Bytes(pJob, "Body"), expected);
    EXPECT_EQ(Bytes(pJob, "Option"), "opt");
    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), nBefore + 1);
    const engineserver::Request& got = requests.back();
    const bool bCompressed = c.compressFlag != nullptr && c.compressFlag[0] == 'Y';
    ASSERT_TRUE(got.unpacked);
    EXPECT_EQ(got.clearBody, request);
    // The bytes on the wire equal the request exactly when neither packing was used. This catches
    // a request that was flagged as packed but sent plain, which the clear body alone would not
    // show.
    EXPECT_EQ(got.body == request, !bCompressed && c.requestCipher == 0);
    EXPECT_EQ(got.option, "op");
    EXPECT_EQ(got.compressMode, bCompressed ? 3 : 0);
    EXPECT_EQ(got.encryptType, c.requestCipher);
    pJob->Release();
  }
}

// Blowfish alone carries no check; a compressed body enciphered under another key does not
// inflate.
TEST_F(JobExecutionTest, AnAnswerEncipheredWithAnotherKeyFailsToUnpack) {
  Connect();
  // Only the server's key text changes, so the engine deciphers with its own and gets wrong bytes.
  // The reply must stay compressed for this to be noticed; the job then reports an error and an
  // empty body instead of garbage.
  m_server.setBlowfishText("not the engine's text");
  engineserver::Reply reply;
  reply.body = "secret answer";
  reply.compress = true;
  reply.cipher = 2;
  IJob* pJob = RunScripted(reply);
  EXPECT_EQ(Number(pJob, "ErrType"), 7);
  EXPECT_EQ(Number(pJob, "ErrCode"), 10013);
  EXPECT_EQ(Bytes(pJob, "Body"), "");
  pJob->Release();
}

TEST_F(JobExecutionTest, APushReachesThePeerAndTheJobStillGetsItsAnswer) {
  Connect();
  engineserver::Reply reply;
  // The push is sent ahead of the answer on the same connection, so the job must not take it for
  // its own reply.
  reply.pushBefore = "pushed quote";
  reply.body = "the answer";
  reply.compress = true;
  reply.cipher = 2;
  IJob* pJob = RunScripted(reply);
  EXPECT_EQ(Bytes(pJob, "Body"), "the answer");
  // The job may be finished before the push has been recorded, so the test polls for it. The
  // comparison then demands exactly one push.
  ASSERT_TRUE(waitFor([&] { return !m_pPeer->Pushes().empty(); }));
  EXPECT_EQ(m_pPeer->Pushes(), std::vector<std::string>{"pushed quote"});
  pJob->Release();
}

TEST_F(JobExecutionTest, ADelayedAnswerCountsOnlyWithinTheJobTimeOut) {
  Connect();
  engineserver::Reply reply;
  reply.body = "late";
  // The engine's clock stands still during these 20 ms, so this job can't time out however slow
  // the machine is.
  reply.delayMs = 20;  // real time; the job's time-out runs on the engine's clock
  m_server.script(kEchoCommand, reply);
  IJob* pWithin = NewJob(m_pQueue, 1);
  pWithin->Set("JobTimeOut", 3000);
  pWithin->Execute();
  ASSERT_EQ(Dequeue(m_pQueue), pWithin);
  EXPECT_EQ(Number(pWithin, "ErrType"), 0) << Text(pWithin, "ErrInfo");
  EXPECT_EQ(Bytes(pWithin, "Body"), "late");

  reply.delayMs = 60000;  // held until released
  m_server.script(kEchoCommand, reply);
  // Taken before the held reply is let go. A higher count later proves that the late answer was
  // really sent, without which the checks after it would pass for no reason.
  const std::size_t nSent = m_server.framesSent();
  IJob* pPast = NewJob(m_pQueue, 1);
  pPast->Set("JobTimeOut", 3000);
  pPast->Execute();
  // The first job's request is counted too, so the second one makes two.
  ASSERT_TRUE(WaitRequests(2));
  PassTime(3500);
  ASSERT_EQ(Dequeue(m_pQueue), pPast);
  EXPECT_EQ(Number(pPast, "ErrCode"), 10001);
  m_server.release();
  ASSERT_TRUE(waitFor([&] { return m_server.framesSent() > nSent; }));
  int nError = 0;
  EXPECT_EQ(m_pQueue->GetQueuedCompletionIJob(50, &nError), nullptr);  // the late answer changes nothing
  EXPECT_EQ(Number(pPast, "ErrCode"), 10001);
  EXPECT_EQ(Bytes(pPast, "Body"), "");
  // Each job was both made here and fetched from the queue, so each carries two references to give
  // back.
  for (IJob* p : {pWithin, pPast}) {
    p->Release();
    p->Release();
  }
}

TEST_F(JobExecutionTest, AConnectionClosedMidAnswerFailsTheJobOnce) {
  Connect();
  engineserver::Reply reply;
  reply.option = "o";
  reply.body = "aaabbbccc";
  reply.fragments = 3;
  // The server closes after one of three fragments. The job already has part of its answer, but it
  // must fail as a whole and be delivered a single time.
  reply.closeAfterFrames = 1;
  m_server.script(kEchoCommand, reply);
  IJob* pJob = NewJob(m_pQueue, 1);
  pJob->Set("Composite", "Y");
  pJob->Execute();
  ASSERT_EQ(Dequeue(m_pQueue), pJob);
  // The framework's report of the server's close: 通讯错误或者客户机错误(1:17007)。
  EXPECT_EQ(Number(pJob, "ErrType"), 1);
  EXPECT_EQ(Number(pJob, "ErrCode"), NETERR_REMOTE_CLOSED);
  EXPECT_EQ(
      Text(pJob, "ErrInfo"),
      "\xcd\xa8\xd1\xb6\xb4\xed\xce\xf3\xbb\xf2\xd5\xdf\xbf\xcd\xbb\xa7\xbb\xfa\xb4\xed\xce\xf3(1:17007)\xa1\xa3");
  int nError = 0;
  EXPECT_EQ(m_pQueue->GetQueuedCompletionIJob(50, &nError), nullptr);  // completed once
  pJob->Release();
  pJob->Release();
}

TEST_F(JobExecutionTest, JobsMadeByTheEngineGoBackToTheirHeap) {
  Connect();
  engineserver::Reply reply;
  reply.body = "x";
  m_server.script(kEchoCommand, reply);
  // Each job is released before the next is made, so later rounds can show whether a returned job
  // left the engine in order.
  for (int i = 0; i < 3; ++i) {
    IJob* pJob = NewJob(m_pSync);
    pJob->Execute();
    EXPECT_EQ(Bytes(pJob, "Body"), "x") << Number(pJob, "ErrType") << "/" << Number(pJob, "ErrCode") << " "
                                        << Text(pJob, "ErrInfo");
    INT64 nData = 0;
    pJob->Get("JobData", &nData);
    EXPECT_EQ(nData, 42);
    void* pClient = nullptr;
    pJob->Get("Client", &pClient);
    // The option yields an untyped pointer, so the comparison first converts to IClient and then
    // to void. With several base classes the address of that part can differ from the address of
    // the whole object.
    EXPECT_EQ(pClient, static_cast<void*>(static_cast<qor::zediv::IClient*>(m_pClient)));
    pJob->Release();
  }
}

}  // namespace
