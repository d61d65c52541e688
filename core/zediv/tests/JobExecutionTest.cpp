#include "PlainPeer.h"
#include "engineserver/EngineServer.h"
#include "testsupport/WaitFor.h"
#include "zediv/CDUZodava.h"
#include "zediv/CTABinaryJob.h"
#include "zediv/CTAClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <string>

namespace {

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
  static const qor::zediv::CRTClass classRT;
  const qor::zediv::CRTClass* GetRTClass() const override { return &classRT; }

 protected:
  void BuildRequest() override {
    qor::zediv::CTAPeerBase* pPeer = GetTaPeer();
    SKEP_TRANSACTION* pTrans = pPeer->NewRequest(GetJobType(), GetOptionLength(), GetBodyLength(), 0);
    if (pTrans == nullptr) {
      CompleteWithEngineError(kNoMemory, "no request");
      return;
    }
    BYTE* pOption = nullptr;
    BYTE* pBody = nullptr;
    pPeer->GetRequestParts(pTrans, &pOption, &pBody, nullptr);
    if (GetOptionLength() > 0) std::memcpy(pOption, GetOption(), static_cast<size_t>(GetOptionLength()));
    if (GetBodyLength() > 0) std::memcpy(pBody, GetBody(), static_cast<size_t>(GetBodyLength()));
    SendTransaction(pTrans, pPeer, 0);
    GetModel()->ReleaseTransaction(pTrans);
  }
};

const qor::zediv::CRTClass EchoJob::classRT = {"EchoJob", sizeof(EchoJob), &qor::zediv::RTConstruct<EchoJob>,
                                               &CTABinaryJob::classRT};

constexpr int kCommand = 9803;
const std::string kConfig = "<DUZodava><CoreThread ThreadNum=\"2\"/><TCAPI Enable=\"NO\"/>"
                            "<ClusterGroup><Cluster ID=\"300\"/></ClusterGroup></DUZodava>";

std::string Text(IJob* pJob, LPCSTR lpszName) {
  char text[256] = {};
  pJob->Get(lpszName, text, static_cast<int>(sizeof(text)));
  return text;
}

std::string Bytes(IJob* pJob, LPCSTR lpszName) {
  LPCVOID pData = nullptr;
  int nLength = 0;
  pJob->Get(lpszName, &pData, &nLength);
  return pData != nullptr ? std::string(static_cast<const char*>(pData), static_cast<size_t>(nLength)) : "";
}

int Number(IJob* pJob, LPCSTR lpszName) {
  int nValue = -1;
  pJob->Get(lpszName, &nValue);
  return nValue;
}

class JobExecutionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pFacade = CDUZodava::CreateInstance(kConfig.c_str(), static_cast<int>(kConfig.size()), "", "");
    m_pEngine = m_pFacade->GetEngine();
    m_pEngine->SetClock([this] { return m_nNow.load(); });
    ASSERT_TRUE(m_pEngine->RegisterJobClass(RTCLASS(EchoJob)));
    ASSERT_TRUE(m_pFacade->StartupEx(nullptr, 0));
    m_pClient = dynamic_cast<CTAClient*>(m_pFacade->CreateClient("CT_INET", 300));
    ASSERT_NE(m_pClient, nullptr);
    m_pSync = static_cast<CTASkepJobQueue*>(m_pFacade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE));
    m_pQueue = static_cast<CTASkepJobQueue*>(m_pFacade->CreateJobQueue("Jobs", nullptr, nullptr, FALSE, FALSE));
  }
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
    m_pPeer = zedivtest::PlainPeer::ConnectTo(m_pEngine, m_server.port(), m_pClient->GetFamily(),
                                              m_pClient->GetFamilyVersion(), m_pClient->GetHeaderTag());
    ASSERT_NE(m_pPeer, nullptr);
    m_pClient->AttachPeer(m_pPeer, nullptr);
  }

  // A job for the client, delivered to the queue; flag 1 makes it hold itself until it completes.
  IJob* NewJob(CTASkepJobQueue* pQueue, int nFlags = 0, const std::string& body = "request") {
    CTAOriginJob* pJob = m_pEngine->NewJob(m_pClient, RTCLASS(EchoJob), kCommand, nFlags, 42);
    EXPECT_NE(pJob, nullptr);
    pJob->SetJobQueue(pQueue);
    pJob->Set("Option", static_cast<LPCVOID>("op"), 2);
    pJob->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
    return pJob->ToIJob();
  }

  void ScriptSilent() {
    engineserver::Reply reply;
    reply.silent = true;
    m_server.script(kCommand, reply);
  }

  bool WaitRequests(std::size_t n) {
    return waitFor([&] { return m_server.requests().size() >= n; });
  }

  // Moves the engine's clock past a job time-out; the timer thread notices within a tick.
  void PassTime(INT64 nMs) { m_nNow += nMs; }

  IJob* Dequeue(CTASkepJobQueue* pQueue) {
    int nError = 0;
    return pQueue->GetQueuedCompletionIJob(5000, &nError);
  }

  engineserver::EngineServer m_server;
  std::atomic<INT64> m_nNow{1'000'000};
  qor::zediv::Engine* m_pFacade = nullptr;
  CDUZodava* m_pEngine = nullptr;
  CTAClient* m_pClient = nullptr;
  zedivtest::PlainPeer* m_pPeer = nullptr;
  CTASkepJobQueue* m_pSync = nullptr;
  CTASkepJobQueue* m_pQueue = nullptr;
};

TEST_F(JobExecutionTest, SynchronousExecuteReturnsTheAnswer) {
  Connect();
  engineserver::Reply reply;
  reply.option = "answer option";
  reply.body = "answer body";
  m_server.script(kCommand, reply);
  IJob* pJob = NewJob(m_pSync);
  pJob->Execute();  // returns once the job is delivered
  EXPECT_EQ(Number(pJob, "ErrType"), 0) << Text(pJob, "ErrInfo");
  EXPECT_EQ(Number(pJob, "ErrCode"), 0);
  EXPECT_EQ(Bytes(pJob, "Option"), "answer option");
  EXPECT_EQ(Bytes(pJob, "Body"), "answer body");
  EXPECT_EQ(Number(pJob, "LastCmdNo"), kCommand);
  const auto requests = m_server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].option, "op");
  EXPECT_EQ(requests[0].body, "request");
  EXPECT_EQ(m_pSync->GetCount(), 0);  // handed to the waiting caller, never queued
  pJob->Release();
}

TEST_F(JobExecutionTest, ThreeFragmentsCompleteTheJobOnceAfterTheLast) {
  Connect();
  engineserver::Reply reply;
  reply.option = "o";
  reply.body = "aaabbbccc";
  reply.fragments = 3;
  m_server.script(kCommand, reply);
  IJob* pJob = NewJob(m_pQueue, 1);
  pJob->Set("Composite", "Y");
  pJob->Execute();
  IJob* pDone = Dequeue(m_pQueue);
  ASSERT_EQ(pDone, pJob);
  EXPECT_EQ(Number(pJob, "ErrType"), 0) << Text(pJob, "ErrInfo");
  EXPECT_EQ(Bytes(pJob, "Body"), "aaa");  // the first fragment's body
  EXPECT_EQ(Bytes(pJob, "Option"), "o");
  EXPECT_EQ(Number(pJob, "LastCmdNo"), kCommand);
  EXPECT_EQ(m_pQueue->GetCount(), 0);  // one completion only
  pDone->Release();
  pJob->Release();
}

TEST_F(JobExecutionTest, ErrorAnswersAndMissingConnections) {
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
  m_server.script(kCommand, refused);
  IJob* pJob = NewJob(m_pSync);
  pJob->Execute();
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
  ASSERT_TRUE(WaitRequests(1));
  pJob->Cancel();
  IJob* pDone = Dequeue(m_pQueue);
  ASSERT_EQ(pDone, pJob);
  EXPECT_EQ(Number(pJob, "ErrType"), 7);
  EXPECT_EQ(Number(pJob, "ErrCode"), 10000);
  EXPECT_EQ(Text(pJob, "ErrInfo"), kCancelled);
  pJob->Cancel();  // completed already: nothing more arrives
  int nError = 0;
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
  auto first = std::async(std::launch::async, [pFirst] { pFirst->Execute(); });
  ASSERT_TRUE(WaitRequests(1));
  IJob* pSecond = NewJob(m_pSync);
  pSecond->Execute();  // returns at once
  EXPECT_EQ(Number(pSecond, "ErrCode"), 10006);
  EXPECT_EQ(Text(pSecond, "ErrInfo"), kNotAllowed);
  EXPECT_EQ(first.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_EQ(m_server.requests().size(), 1u);  // the second sent nothing
  PassTime(6000);  // the first job's answer never comes
  ASSERT_EQ(first.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(Number(pFirst, "ErrCode"), 10001);
  // The queue takes synchronous calls again.
  engineserver::Reply reply;
  reply.body = "now";
  m_server.script(kCommand, reply);
  IJob* pThird = NewJob(m_pSync);
  pThird->Execute();
  EXPECT_EQ(Bytes(pThird, "Body"), "now");
  for (IJob* p : {pFirst, pSecond, pThird}) p->Release();
}

TEST_F(JobExecutionTest, JobsMadeByTheEngineGoBackToTheirHeap) {
  Connect();
  engineserver::Reply reply;
  reply.body = "x";
  m_server.script(kCommand, reply);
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
    EXPECT_EQ(pClient, static_cast<void*>(static_cast<qor::zediv::IClient*>(m_pClient)));
    pJob->Release();
  }
}

}  // namespace
