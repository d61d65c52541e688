/*
 * Runs a short link, which carries a caller's request from the main session over a session of its
 * own and hands the answer back in the caller's job. A test creates the link, then caches a
 * request until the connection is up or sends it at once. It feeds connection and answer events
 * into the link's session and lets the link take them through Notify. The outcome is read from the
 * main session's queue, the caller's job and the events the owner recorded.
 */
#include "services/CShortLink.h"

#include "services/tests/ServicesFixture.h"

namespace {

using namespace servicetest;

// These texts are compared byte for byte with the caller's errInfo, so they are spelled as GBK
// bytes that don't depend on the encoding of this source.
const std::string kBusy = "\xd7\xb4\xcc\xac\xd2\xec\xb3\xa3,\xc7\xe5\xc0\xed\xd3\xa6\xb4\xf0";  // 状态异常,清理应答
const std::string kConnectFailed = "\xb6\xcc\xc1\xb4\xbd\xd3\xc1\xac\xbd\xd3\xca\xa7\xb0\xdc";  // 短链接连接失败
const std::string kDestroyed =
    "\xb4\xa6\xc0\xed\xd2\xec\xb3\xa3,\xb6\xd4\xcf\xf3\xce\xf6\xb9\xb9";  // 处理异常,对象析构

// Stands in for the link's owner: it supplies the main session and a clock that stands still, and
// keeps the numbers of the reported events in the order they came.
class RecordingOwner : public IShortLinkOwner {
 public:
  void OnTPLinkAns(CShortLink*, qor::mobile::SESSIONEVENT* pEvent) override { events.push_back(pEvent->nEvent); }
  qor::mobile::ISession* GetMainSession() override { return main; }
  INT64 NowMs() override { return nowMs; }

  qor::mobile::ISession* main = nullptr;
  INT64 nowMs = 1'800'000'000'000;
  std::vector<int> events;
};

class ShortLinkTest : public ServiceTest {
 protected:
  ShortLinkTest() {
    owner_.main = session_;
    // The fourteenth field, CLIENTINFO, is the one that has to turn up in the session's ClientInfo
    // option.
    core_.appInfo.machineInfo = "a;b;c;d;e;f;g;h;i;j;k;l;m;CLIENTINFO;o";
    link_ = CShortLinkPtr(new CShortLink(&owner_, &core_));
    link_->SetLinkInfo("12", "oid", "1000");
  }

  // The 3 at the end of the name is the first argument of Create, so this finds the session only
  // after a Create with 3.
  FakeSession* LinkSession() { return core_.sessionManager.Session("XXXXXX_ShortLink_3"); }

  // A caller's redirect on the main session.
  FakeJob* CallerJob(int nReqNo = 4650) {
    auto* pJob = static_cast<FakeJob*>(session_->CreateJob("CTAJob_Redirect", 0, 5));
    pJob->Set("ReqNo", nReqNo);
    pJob->Set("Target", 1);
    pJob->Set("Body", static_cast<LPCVOID>("REQ"), 3);
    return pJob;
  }

  // Delivers a session event of the link's session the way the session does: queued, then
  // the link told.
  void Deliver(int nEvent, qor::zediv::IJob* pIJob) {
    qor::mobile::SESSIONEVENT event{nEvent, LinkSession(), pIJob};
    LinkSession()->RecvJob(&event, 0);
    link_->Notify();
  }

  // Declared before link_, so it is destroyed after the link that points to it.
  RecordingOwner owner_;
  CShortLinkPtr link_;
};

TEST_F(ShortLinkTest, CreatesItsSessionOnce) {
  ASSERT_TRUE(link_->Create(3, 7, false, true));
  FakeSession* pLink = LinkSession();
  ASSERT_NE(pLink, nullptr);
  // The second argument of Create, 7, comes back as LazyTimeOut; the "12" and "1000" of
  // SetLinkInfo come back as HostID and as the second number of the init.
  EXPECT_EQ(pLink->setOpts,
            (std::vector<std::string>{"OpenJobName=CTAJob_OpenEx", "LazyTimeOut=7", "UseJobCache=0", "PushQueueTag=1",
                                      "ClientInfo=ShortLink||44|CLIENTINFO|0||||0", "ShortLink"}));
  EXPECT_EQ(pLink->inits, std::vector<std::string>{"64,1000"});
  EXPECT_EQ(pLink->options, std::vector<std::string>{"HostID=12"});
  EXPECT_TRUE(pLink->Hooks().empty());
  // Creating again succeeds but reuses the session, which therefore is not initialised a second
  // time.
  EXPECT_TRUE(link_->Create(3, 7, false, true));
  EXPECT_EQ(pLink->inits.size(), 1u);

  CShortLinkPtr balance(new CShortLink(&owner_, &core_));
  balance->SetLinkInfo("", "", "1000");
  ASSERT_TRUE(balance->Create(0, 9, true, false));
  FakeSession* pBalance = core_.sessionManager.Session("ShortLink_Balance");
  ASSERT_NE(pBalance, nullptr);
  EXPECT_EQ(pBalance->setOpts[0], "OpenJobName=CTAJob_OpenEx");
  // The balance link was given 9 and still gets 3, unlike the first link, which took over its 7.
  // It also goes by a fixed name and sets no HostID.
  EXPECT_EQ(pBalance->setOpts[1], "LazyTimeOut=3");
  EXPECT_EQ(pBalance->options, std::vector<std::string>{"UseBalance=1"});
}

TEST_F(ShortLinkTest, APendingRequestCompletesOnTheMainSession) {
  ASSERT_TRUE(link_->Create(3, 5, false, false));
  FakeJob* pCaller = CallerJob();
  link_->SetUsed(true);
  // The job made on the link's session copies the class and type of the caller's job; the two stay
  // separate objects until the answer is carried over.
  auto* pPending = static_cast<FakeJob*>(link_->CreateJob(pCaller));
  ASSERT_NE(pPending, nullptr);
  EXPECT_EQ(pPending->className, "CTAJob_Redirect");
  EXPECT_EQ(pPending->jobType, 5);
  // The request has to wait for the connection: its fields are filled from the caller's job, but
  // executions stays 0 until the connected event arrives.
  link_->CacheRequest(pPending, pCaller);
  link_->Connect();
  EXPECT_EQ(pPending->reqNo, 4650);
  EXPECT_EQ(pPending->target, 1);
  EXPECT_EQ(pPending->body, "REQ");
  EXPECT_TRUE(link_->IsConnectPending());
  EXPECT_EQ(pPending->executions, 0);

  auto* pOpen = static_cast<FakeJob*>(LinkSession()->CreateJob("CTAJob_Open", 0, 2));
  // The connected event makes the link mark its session as logged in and send the cached job, so
  // the state moves from connect pending to send pending.
  Deliver(qor::mobile::Event_Connected, pOpen);
  EXPECT_EQ(pPending->executions, 1);
  EXPECT_TRUE(LinkSession()->logined);
  EXPECT_FALSE(link_->IsConnectPending());
  EXPECT_TRUE(link_->IsSendPending());

  LinkSession()->Answer(pPending, 0, "ANSWER");
  link_->Notify();
  // The owner hears of both events, the connection first and the answer second.
  EXPECT_EQ(owner_.events, (std::vector<int>{18, 16}));
  ASSERT_EQ(session_->queued.size(), 1u);
  // The caller gets its own job back, not the link's, with the answer's body copied in. After that
  // the link is free again for another request.
  EXPECT_EQ(session_->queued[0].pIJob, pCaller);
  EXPECT_EQ(pCaller->body, "ANSWER");
  EXPECT_EQ(pCaller->errType, 0);
  EXPECT_FALSE(link_->IsUsed());
  EXPECT_FALSE(link_->HasPending());
  pOpen->Release();
  pPending->Release();
  pCaller->Release();
}

TEST_F(ShortLinkTest, FailuresAnswerTheCallerWithTheLinkError) {
  struct Case {
    std::string what;
    std::string errInfo;
  };
  // With two requests it is the first caller that is answered as busy, while the second takes its
  // place and stays pending.
  const Case cases[] = {{"second request", kBusy}, {"connect failed", kConnectFailed}, {"error answer", "far away"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(link_->Create(3, 5, false, false));
    const size_t from = session_->queued.size();
    FakeJob* pCaller = CallerJob();
    auto* pPending = static_cast<FakeJob*>(link_->CreateJob(pCaller));
    if (c.what != "error answer") link_->CacheRequest(pPending, pCaller);
    FakeJob* pSecond = nullptr;
    FakeJob* pSecondPending = nullptr;
    if (c.what == "second request") {
      pSecond = CallerJob(4651);
      pSecondPending = static_cast<FakeJob*>(LinkSession()->CreateJob("CTAJob_Redirect", 0, 5));
      link_->CacheRequest(pSecondPending, pSecond);
      EXPECT_TRUE(link_->HasPending());
    } else if (c.what == "connect failed") {
      LinkSession()->connected = false;
      Deliver(qor::mobile::Event_JobFail, pPending);
      EXPECT_TRUE(link_->IsLinkFailed());
    } else {
      // This request skips the cache, and an error sent by the other end is passed on with its own
      // text, type 7 and code 10001. Only the body is dropped: "junk" must not reach the caller.
      link_->SendRequest(pPending, pCaller);
      pPending->Set("ErrInfo", "far away");
      pPending->Set("ErrType", 7);
      pPending->Set("ErrCode", 10001);
      pPending->Set("Body", static_cast<LPCVOID>("junk"), 4);
      Deliver(qor::mobile::Event_JobAns, pPending);
    }
    ASSERT_EQ(session_->queued.size(), from + 1);
    EXPECT_EQ(session_->queued[from].pIJob, pCaller);
    EXPECT_EQ(pCaller->errInfo, c.errInfo);
    // Failures of the link itself carry the link's fixed error type and code instead.
    const bool bLinkError = c.what != "error answer";
    EXPECT_EQ(pCaller->errType, bLinkError ? CShortLink::kLinkErrType : 7);
    EXPECT_EQ(pCaller->errCode, bLinkError ? CShortLink::kLinkErrCode : 10001);
    EXPECT_EQ(pCaller->body, "");
    for (FakeJob* pJob : {pCaller, pPending, pSecond, pSecondPending})
      if (pJob) pJob->Release();
    // Ends what the round left pending. A leftover second request would be answered as busy in the
    // next round, and the queue would grow by two instead of one.
    link_->FinishRequest(nullptr, true);
  }
}

TEST_F(ShortLinkTest, DestructionAnswersAndDestroysTheSession) {
  ASSERT_TRUE(link_->Create(3, 5, false, false));
  FakeJob* pCaller = CallerJob();
  auto* pPending = static_cast<FakeJob*>(link_->CreateJob(pCaller));
  link_->CacheRequest(pPending, pCaller);
  // Destroying the link must not leave the caller waiting: its job is answered with an error, and
  // the link's session is destroyed by name. The test's own references keep both jobs readable
  // afterwards.
  link_.Reset();
  ASSERT_EQ(session_->queued.size(), 1u);
  EXPECT_EQ(pCaller->errInfo, kDestroyed);
  EXPECT_EQ(pCaller->errCode, CShortLink::kLinkErrCode);
  EXPECT_EQ(core_.sessionManager.destroyed, std::vector<std::string>{"XXXXXX_ShortLink_3"});
  pPending->Release();
  pCaller->Release();
}

TEST_F(ShortLinkTest, EventsWithoutAJobOrOfOtherKindsChangeNothing) {
  ASSERT_TRUE(link_->Create(3, 5, false, false));
  link_->SetUsed(true);
  // Passed straight to OnTPLinkAns, since the event has no job to put through RecvJob. An answer
  // without a job and a push with one must both leave the link in use and the owner uninformed.
  qor::mobile::SESSIONEVENT empty{qor::mobile::Event_JobAns, LinkSession(), nullptr};
  link_->OnTPLinkAns(&empty);
  auto* pJob = static_cast<FakeJob*>(LinkSession()->CreateJob("CTAJob_Null", 0, 5));
  qor::mobile::SESSIONEVENT push{qor::mobile::Event_Push, LinkSession(), pJob};
  link_->OnTPLinkAns(&push);
  EXPECT_TRUE(owner_.events.empty());
  EXPECT_TRUE(link_->IsUsed());
  EXPECT_TRUE(session_->queued.empty());
  pJob->Release();
}

}  // namespace
