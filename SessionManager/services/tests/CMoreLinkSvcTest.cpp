/*
 * Tests the service that takes over the main session's requests, limits how many are under way and
 * moves some to short-link sessions when the network is weak. Send() passes a job through the
 * session's hooks; a job the service takes is held, executed by it or copied to a link, and
 * AnswerAfter() completes it, which frees a slot and feeds the timing. Time is the fixture's
 * nowMs_, so it moves only when a test moves it. Make() must come first, as it sets the switches,
 * builds the service and then logs in.
 */
#include "services/CMoreLinkSvc.h"

#include "services/CErrorService.h"
#include "services/tests/ServicesFixture.h"

#include <algorithm>

namespace {

using namespace servicetest;

constexpr INT64 kStartMs = 1'800'000'000'000;
constexpr LPCSTR kReqLimit = R"({"HQ":{"UseReqLimit":1}})";
// Raises the window to 100, so the short-link tests don't run into the limit of five. A pattern is
// written with a dot, while the job it matches is named with a colon: "F10.*" covers "F10:Base".
constexpr LPCSTR kShortLinks = R"({"HQ":{"UseHQShortLink":1,"ShortLink":{"SendPendingNumMax":100,"DefClusterID":"1200",
  "ShortLinkFuncName":"HQ.Info,F10.*"}}})";

class MoreLinkSvcTest : public ServiceTest {
 protected:
  ~MoreLinkSvcTest() override {
    // The service goes first, so that jobs it still holds stay alive through the test's references
    // while it shuts down.
    svc_.reset();
    for (FakeJob* pJob : jobs_) pJob->Release();
  }

  CMoreLinkSvc& Make(const std::string& system) {
    core_.SetSystem(system);
    // The clock is read through the fixture at each call, so later changes to nowMs_ reach the
    // service without rebuilding it.
    svc_ = std::make_unique<CMoreLinkSvc>(nullptr, &core_, [this] { return nowMs_; });
    // The login has to follow construction: it is what makes the balance session connect.
    session_->CommitLoginSuccess();
    return *svc_;
  }

  // A job sent on the session; kept (one reference) until the test ends.
  FakeJob* Send(FakeSession* pSession, LPCSTR lpszClass = "CTAJob_Redirect", int nReqNo = 4650, int nTarget = 2,
                const std::string& code = "600000", int nMarket = 1, LPCSTR lpszName = nullptr) {
    auto* pJob = static_cast<FakeJob*>(pSession->CreateJob(lpszClass, 0, 5));
    pJob->Set("ReqNo", nReqNo);
    pJob->Set("Target", nTarget);
    if (lpszName) pJob->Set("Name", lpszName);
    // Number at byte 0, low byte first, market at 2 and code at 4, as the service reads them when
    // it looks for the requests of a stock page.
    std::string body(42, '\0');
    body[0] = static_cast<char>(nReqNo & 0xFF);
    body[1] = static_cast<char>(nReqNo >> 8);
    body[2] = static_cast<char>(nMarket);
    body.replace(4, code.size(), code);
    pJob->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
    pSession->Execute(pJob);
    jobs_.push_back(pJob);
    return pJob;
  }

  // Answers a job sent ms milliseconds ago on the main session.
  void AnswerAfter(FakeJob* pJob, INT64 ms, int nErrType = 0) {
    // The clock moves before the answer, so ms is the job's full age only if nothing moved the
    // clock since it was sent.
    nowMs_ += ms;
    session_->Answer(pJob, nErrType, "A");
  }

  int Sent() {
    int n = 0;
    // Counts sends made by the service. A job it lets through shows up in the session's executed
    // list instead and adds nothing here.
    for (FakeJob* pJob : jobs_) n += pJob->executions;
    return n;
  }

  int WeakInMemory() { return core_.GetMemCacheCfg()->GetInt("Network", "WeakNetwork", -1, false); }

  FakeSession* LinkSession(int nIndex) {
    return core_.sessionManager.Session("XXXXXX_ShortLink_" + std::to_string(nIndex));
  }

  static void Ready(FakeSession* pSession) {
    // Sets the state by hand without a connect event, so the link counts as ready but has not been
    // told to send.
    pSession->connected = true;
    pSession->state = 5;
  }

  INT64 nowMs_ = kStartMs;
  std::unique_ptr<CMoreLinkSvc> svc_;
  std::vector<FakeJob*> jobs_;
};

TEST_F(MoreLinkSvcTest, InactiveWithoutItsSwitches) {
  Make("");
  FakeJob* pJob = Send(session_);
  EXPECT_FALSE(svc_->IsActive());
  EXPECT_EQ(session_->executed.size(), 1u);
  EXPECT_EQ(pJob->executions, 0);
  EXPECT_FALSE(session_->HasHook(svc_.get()));
  // 1 reports that the call was not taken; the active service answers 0.
  EXPECT_EQ(svc_->SetOpt("OneStockStart", "600000", 1), 1);
  EXPECT_EQ(svc_->GetWeakTimerID(), 0);
}

TEST_F(MoreLinkSvcTest, AtMostFiveRequestsAreUnderWay) {
  Make(kReqLimit);
  std::vector<FakeJob*> sent;
  sent.reserve(6);
  for (int i = 0; i < 6; ++i) sent.push_back(Send(session_));
  EXPECT_TRUE(session_->executed.empty());
  EXPECT_EQ(Sent(), 5);
  EXPECT_EQ(sent[5]->executions, 0);
  EXPECT_EQ(svc_->GetSendPendingNum(), 5);
  // The answer frees a slot and the sixth request leaves within the same call, so the count is
  // back at five.
  AnswerAfter(sent[0], 10);
  EXPECT_EQ(sent[5]->executions, 1);
  EXPECT_EQ(svc_->GetSendPendingNum(), 5);
  EXPECT_EQ(svc_->GetWaitingCount(), 0);

  // Raw commands, other sessions and the login check pass untouched.
  core_.CreateMBClient(16, "Other");
  Send(session_, "CTAJob_RAW");
  Send(core_.sessionManager.Session("Other"));
  Send(session_, "CTAJob_InetTQL", 0, 0, "", 0, "acl:CheckUser");
  // The login check is recognised in any letter case and with either a dot or a colon.
  Send(session_, "CTAJob_InetTQL", 0, 0, "", 0, "Acl.checkuser");
  EXPECT_EQ(session_->executed.size(), 3u);
  EXPECT_EQ(core_.sessionManager.Session("Other")->executed.size(), 1u);
}

TEST_F(MoreLinkSvcTest, SixteenWaitingRequestsAreWithdrawn) {
  Make(kReqLimit);
  // Five go out and sixteen wait. The sixteenth waiting request withdraws the whole waiting list,
  // not just itself, and leaves the five under way alone.
  for (int i = 0; i < 21; ++i) Send(session_);
  EXPECT_EQ(Sent(), 5);
  EXPECT_EQ(svc_->GetWaitingCount(), 0);
  ASSERT_EQ(session_->queued.size(), 16u);
  for (const auto& event : session_->queued) {
    const auto* pJob = static_cast<FakeJob*>(event.pIJob);
    EXPECT_EQ(pJob->errType, CMoreLinkSvc::kWithdrawnType);
    EXPECT_EQ(pJob->errCode, CMoreLinkSvc::kWithdrawnCode);
    EXPECT_EQ(pJob->errInfo, "\xc7\xeb\xc7\xf3\xb3\xb7\xcf\xfa!");
  }
}

TEST_F(MoreLinkSvcTest, AnswerTimesSwitchTheMode) {
  struct Case {
    std::vector<INT64> times;
    bool bWeak;
  };
  // The means noted here agree with eight values that start at 240: (7 * 240 + 300) / 8 gives 247
  // and (6 * 240 + 600) / 8 gives 255. An answer of 30 leaves the mode as it was, so {400, 30}
  // stays weak, while {400, 100} brings the mean down to 242 and ends it.
  const Case cases[] = {
      {{300}, false},  // mean 247
      {{300, 300}, true},  // mean 255
      {{400}, true},  // one answer over 350
      {{30, 30, 30}, false},  // too quick to count
      {{400, 30}, true},     {{400, 100}, false},  // mean 242, back to normal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.times));
    // The memory cache belongs to core_ and outlasts the service, so a case that ended weak would
    // leave its 1 for the next.
    core_.GetMemCacheCfg()->SetInt("Network", "WeakNetwork", 0, -1, true);
    Make(kReqLimit);
    for (INT64 ms : c.times) AnswerAfter(Send(session_), ms);
    EXPECT_EQ(svc_->IsWeakNetwork(), c.bWeak);
    EXPECT_EQ(WeakInMemory(), c.bWeak ? 1 : 0);
    // The odd start value shows that GetOpt really wrote the flag.
    BYTE bFlag = 9;
    EXPECT_EQ(svc_->GetOpt("WeakNetworkFlag", &bFlag), 0);
    EXPECT_EQ(bFlag, c.bWeak ? 1 : 0);
  }
}

TEST_F(MoreLinkSvcTest, AFailedRedirectFreesItsSlotBeforeTheErrorServiceTakesIt) {
  // Hooks may be installed in either order, and a slot would leak if the error service consumed
  // the failure before it was counted. A new error service in each pass also makes "lost" a first
  // failure again.
  for (const bool bErrorFirst : {true, false}) {
    SCOPED_TRACE(bErrorFirst);
    std::unique_ptr<CErrorService> errors;
    if (bErrorFirst) errors = std::make_unique<CErrorService>(&core_);
    Make(kReqLimit);
    if (!bErrorFirst) errors = std::make_unique<CErrorService>(&core_);
    const size_t from = session_->queued.size();
    FakeJob* pJob = Send(session_);
    EXPECT_EQ(svc_->GetSendPendingNum(), 1);
    pJob->Set("ErrInfo", "lost");
    AnswerAfter(pJob, 10, 7);
    EXPECT_EQ(svc_->GetSendPendingNum(), 0);
    ASSERT_EQ(session_->queued.size(), from + 1);
    EXPECT_EQ(static_cast<FakeJob*>(session_->queued[from].pIJob)->name, "Local:ErrorNotify");
    // Takes this pass's hook away, so the next pass starts with neither service in place.
    svc_.reset();
  }
}

TEST_F(MoreLinkSvcTest, WeakModeSendsOverShortLinks) {
  Make(kShortLinks);
  FakeSession* pBalance = core_.sessionManager.Session("ShortLink_Balance");
  ASSERT_NE(pBalance, nullptr);
  EXPECT_EQ(pBalance->inits, std::vector<std::string>{"64,1200"});
  EXPECT_EQ(pBalance->connects, 1);  // the first login of the main session
  EXPECT_NE(svc_->GetLinkTimerID(), 0);

  // Connected main session, normal mode: everything on the main session.
  FakeJob* pMain = Send(session_, "CTAJob_Redirect", 4650, 0);
  EXPECT_EQ(pMain->executions, 1);
  EXPECT_EQ(svc_->GetShortLinkCount(), 0);

  // Main session down: redirects of targets 0 and 1 and short-link functions take a link.
  session_->connected = false;
  FakeJob* pRedirect = Send(session_, "CTAJob_Redirect", 4650, 1);
  FakeJob* pFunc = Send(session_, "CTAJob_InetTQL", 0, 0, "", 0, "F10:Base");
  FakeJob* pPlain = Send(session_, "CTAJob_InetTQL", 0, 0, "", 0, "HQ:Other");
  FakeJob* pFar = Send(session_, "CTAJob_Redirect", 4650, 2);
  // The caller's job is not executed itself; the link sends a job of its own and later passes the
  // answer back.
  EXPECT_EQ(pRedirect->executions, 0);
  EXPECT_EQ(pFunc->executions, 0);
  EXPECT_EQ(pPlain->executions, 1);
  EXPECT_EQ(pFar->executions, 1);
  ASSERT_EQ(svc_->GetShortLinkCount(), 2);
  FakeSession* pLink = LinkSession(0);
  ASSERT_NE(pLink, nullptr);
  EXPECT_EQ(pLink->connects, 1);
  EXPECT_EQ(pLink->setOpts[0], "OpenJobName=CTAJob_Open");
  EXPECT_EQ(pLink->setOpts[1], "LazyTimeOut=5");

  // The link connects, sends, and its answer completes the caller's job on the main session.
  CShortLinkPtr link = svc_->GetShortLinks()[0];
  Ready(pLink);
  auto* pOpen = static_cast<FakeJob*>(pLink->CreateJob("CTAJob_Open", 0, 2));
  qor::mobile::SESSIONEVENT connected{qor::mobile::Event_Connected, pLink, pOpen};
  // The event tells the link that it is connected, and Notify() then makes it act on that; the
  // answer below needs the same two steps.
  pLink->RecvJob(&connected, 0);
  link->Notify();
  // pOpen is one of the two. The link's own job was created before it, which is why index 0 is the
  // one to follow.
  ASSERT_EQ(pLink->created.size(), 2u);
  FakeJob* pOnLink = pLink->created[0];
  EXPECT_EQ(pOnLink->executions, 1);
  EXPECT_NE(std::find(pOnLink->sets.begin(), pOnLink->sets.end(), "NoTouch"), pOnLink->sets.end());
  nowMs_ += 100;
  pLink->Answer(pOnLink, 0, "QUOTE");
  link->Notify();
  // The answer's body has moved to the caller's job, which is then queued on the main session as
  // if it had been answered there.
  EXPECT_EQ(pRedirect->body, "QUOTE");
  EXPECT_EQ(static_cast<FakeJob*>(session_->queued.back().pIJob), pRedirect);
  EXPECT_FALSE(link->IsUsed());
  // Five went out (one on each path), the caller's answer freed its slot.
  EXPECT_EQ(svc_->GetSendPendingNum(), 4);
  pOpen->Release();
}

TEST_F(MoreLinkSvcTest, FifteenReadyLinksAreTheMostBeforeTheMainSession) {
  Make(kShortLinks);
  session_->connected = false;
  for (int i = 0; i < 15; ++i) {
    Send(session_, "CTAJob_Redirect", 4650, 0);
    // Each link is ready but still busy with its unanswered request, so the next request needs a
    // new one.
    Ready(LinkSession(i));
  }
  EXPECT_EQ(svc_->GetShortLinkCount(), 15);
  FakeJob* pSixteenth = Send(session_, "CTAJob_Redirect", 4650, 0);
  EXPECT_EQ(pSixteenth->executions, 0);
  ASSERT_EQ(svc_->GetShortLinkCount(), 16);
  Ready(LinkSession(15));
  // Sixteen links are ready now, which is over the limit, so the request goes to the main session
  // even though that is down.
  FakeJob* pSeventeenth = Send(session_, "CTAJob_Redirect", 4650, 0);
  EXPECT_EQ(pSeventeenth->executions, 1);
  EXPECT_EQ(svc_->GetShortLinkCount(), 16);
}

TEST_F(MoreLinkSvcTest, IdleLinksCloseAndGoneLinksAreDropped) {
  Make(kShortLinks);
  session_->connected = false;
  Send(session_, "CTAJob_Redirect", 4650, 0);
  FakeSession* pLink = LinkSession(0);
  Ready(pLink);
  CShortLinkPtr link = svc_->GetShortLinks()[0];
  // Stands in for an answered request; a link in use would not count as idle.
  link->SetUsed(false);
  // Exactly 25 seconds of idling is still allowed; the check one second later closes the link.
  nowMs_ += 25'000;
  svc_->CheckShortLinks();
  EXPECT_FALSE(pLink->exitPending);
  nowMs_ += 1'000;
  svc_->CheckShortLinks();
  EXPECT_TRUE(pLink->exitPending);
  // Closing takes two checks: the first asks the session to exit, the next drops the link and
  // destroys the session.
  EXPECT_EQ(svc_->GetShortLinkCount(), 1);
  svc_->CheckShortLinks();
  EXPECT_EQ(svc_->GetShortLinkCount(), 0);
  EXPECT_EQ(core_.sessionManager.destroyed.front(), "XXXXXX_ShortLink_0");
}

TEST_F(MoreLinkSvcTest, FourLinkFailuresForceNormalMode) {
  Make(kShortLinks);
  AnswerAfter(Send(session_), 400);
  ASSERT_TRUE(svc_->IsWeakNetwork());
  session_->connected = false;
  Send(session_, "CTAJob_Redirect", 4650, 0);
  // The main session is needed again for the last request, which has to be answered there and not
  // on a link.
  session_->connected = true;
  FakeSession* pLink = LinkSession(0);
  CShortLinkPtr link = svc_->GetShortLinks()[0];
  auto* pEventJob = static_cast<FakeJob*>(pLink->CreateJob("CTAJob_Open", 0, 2));
  qor::mobile::SESSIONEVENT connected{qor::mobile::Event_Connected, pLink, pEventJob};
  svc_->OnTPLinkAns(link.Get(), &connected);
  pLink->connected = false;
  qor::mobile::SESSIONEVENT failed{qor::mobile::Event_JobFail, pLink, pEventJob};
  // Three failures are tolerated and the fourth ends weak mode, in the service and in the memory
  // cache.
  for (int i = 0; i < 3; ++i) svc_->OnTPLinkAns(link.Get(), &failed);
  EXPECT_TRUE(svc_->IsWeakNetwork());
  svc_->OnTPLinkAns(link.Get(), &failed);
  EXPECT_FALSE(svc_->IsWeakNetwork());
  EXPECT_EQ(WeakInMemory(), 0);
  // The ring starts again from nothing: one slow answer no longer tips the mean.
  AnswerAfter(Send(session_), 300);
  EXPECT_FALSE(svc_->IsWeakNetwork());
  pEventJob->Release();
}

TEST_F(MoreLinkSvcTest, ASingleStockPageGoesFirstInWeakMode) {
  Make(kReqLimit);
  AnswerAfter(Send(session_), 400);
  ASSERT_TRUE(svc_->IsWeakNetwork());
  std::vector<FakeJob*> window;
  window.reserve(5);
  for (int i = 0; i < 5; ++i) window.push_back(Send(session_));
  // The five requests above fill the window, so without the reset that comes with the start even
  // the page's own requests would have to wait.
  EXPECT_EQ(svc_->SetOpt("OneStockStart", "000001", 2), 0);
  FakeJob* pOther = Send(session_, "CTAJob_Redirect", 4650, 2, "600000", 1);
  // A domain request carries no stock code, yet it is let through with the page's requests.
  FakeJob* pDomain = Send(session_, "CTAJob_Redirect", 4652, 2, "", 9);
  FakeJob* pMine = Send(session_, "CTAJob_Redirect", 4650, 2, "000001", 2);
  // The window was emptied by the start: the page's requests leave, the other waits.
  EXPECT_EQ(pDomain->executions, 1);
  EXPECT_EQ(pMine->executions, 1);
  EXPECT_EQ(pOther->executions, 0);
  nowMs_ += 3'000;
  // The page is still open, so it is the timer, three seconds on, that lets the other stock's
  // request go.
  svc_->OnTimer(svc_->GetWeakTimerID());
  EXPECT_EQ(pOther->executions, 1);
  EXPECT_EQ(svc_->SetOpt("OneStockEnd"), 0);
}

}  // namespace
