/*
 * Drives the quote maintenance service through its session hooks with fake jobs, and checks what
 * it answers itself, what it stores and what it lets pass. Send presents a request as event 6 and
 * Receive its answer as event 16; pushes go in as event 23, and converter records through SetOpt.
 * A hook result of 1 keeps the job from going further, 0 lets it pass on. The fixture subscribes
 * to 600000 on market 1, and Stock gives access to the data held for it, which the tests fill and
 * read back.
 */
#include "marketdata/CHQDataMaintainSvr.h"

#include "marketdata/tests/MaintainDataFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace maintaintest;
using qor::mobile::SESSIONEVENT;

// 2026-12-11 10:00 at UTC+8.
constexpr INT64 kTen = 1'796'918'400 + 10 * 3600;

class HQDataMaintainHooksTest : public ::testing::Test {
 protected:
  HQDataMaintainHooksTest() {
    ::setenv("TZ", "CST-8", 1);  // NOLINT(concurrency-mt-unsafe): before the test starts a thread
    ::tzset();
    core_.sessionManager.SetNow(kTen);
    const std::string path = (dir_.path() / "sys.ini").string();
    cfgtest::WriteFile(path, "[Public]\r\nUseHQDataMaintain=1\r\n[HQ]\r\nHQMaintainMode=-1\r\n");
    core_.cfg = std::make_unique<CCfgINI>(qor::mobile::CfgType_INI, path.c_str(), false, true);
    client_ = core_.CreateMBClient(16, "HQSession");
    session_ = core_.sessionManager.Session("HQSession");
    // Settings, client and session exist before the service is built, and the client is set before
    // the subscription that Stock relies on.
    svc_ = std::make_unique<CHQDataMaintainSvr>(nullptr, &core_, [this] { return core_.sessionManager.Now(); });
    svc_->SetOpt("SetCurClient", client_);
    svc_->SetOpt("SubscribeStock", "600000", 1, 0);
  }
  ~HQDataMaintainHooksTest() override {
    // The service goes first, while the jobs it was given are still alive.
    svc_.reset();
    for (FakeJob* job : jobs_) job->Release();
  }

  FakeJob* NewJob(const std::string& className, int reqNo, const Bytes& body, const std::string& jobData = "") {
    auto* job = static_cast<FakeJob*>(session_->CreateJob(className.c_str(), 0, 5));
    job->reqNo = reqNo;
    job->body.assign(body.begin(), body.end());
    job->jobDataString = jobData;
    // The fixture keeps every job until its destructor, so a test can look at the body after the
    // hook has returned.
    jobs_.push_back(job);
    return job;
  }

  int Send(FakeJob* job) {
    SESSIONEVENT event{6, session_, job};
    return svc_->OnSendBefore(session_, &event);
  }

  int Receive(FakeJob* job, const Bytes& body, int nEvent = 16) {
    // The answer replaces the request in the same field, so whatever the service needs from the
    // request it must have taken during Send.
    job->body.assign(body.begin(), body.end());
    SESSIONEVENT event{nEvent, session_, job};
    return svc_->OnRecvAfter(session_, &event);
  }

  // Needs 600000 to be subscribed, as the result is used without a null test. The reference lasts
  // no longer than the service's own hold, so tests call this anew instead of keeping it.
  CMaintainData& Stock() {
    CMaintainData* p = svc_->FindMaintainData("600000,1");
    p->Release();  // the service keeps its own
    return *p;
  }

  static Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

  // Declared before core_, which is constructed with its path.
  platform::test::TempDir dir_{"hqhooks"};
  TimerCore core_{dir_.path().string()};
  qor::mobile::IMBClient* client_ = nullptr;
  FakeSession* session_ = nullptr;
  std::unique_ptr<CHQDataMaintainSvr> svc_;
  std::vector<FakeJob*> jobs_;
};

TEST_F(HQDataMaintainHooksTest, RequestsAreAnsweredLocallyRegisteredOrPassedOn) {
  const Bytes chart =
      hqbytes::MinuteChartBytes({{570, 10.0f, 10.0f, 5, 0}, {571, 10.0f, 10.0f, 5, 0}, {572, 1, 1, 1, 0}});
  // Puts a chart in place so that the plain chart request can be answered without the server; the
  // cases after the first show which marks on the same request prevent that.
  Stock().SetZST(Ptr(hqbytes::MinuteChartRequestBytes(1, "600000")), Ptr(chart), Len(chart));
  const Bytes zreq = hqbytes::MinuteChartRequestBytes(1, "600000");
  Bytes zreqPaged = zreq;
  // A nonzero byte 26 asks for another page than the held chart, so the request must go on to the
  // server.
  zreqPaged[26] = 1;
  const Bytes tick100 = hqbytes::TickRequestBytes(1, "600000", 0, 100, 0);
  Bytes kreq = hqbytes::KLineRequestBytes(1, "600000");
  kreq[26] = 4;
  // Market 0 with 000001 is not subscribed, so this request passes on, though changed on its way.
  const Bytes qreqOther = hqbytes::QuoteRequestBytes(0, "000001");
  const Bytes queueReq = hqbytes::QuoteRequestBytes(1, "600000");
  const struct {
    std::string name;
    std::string className;
    int reqNo;
    Bytes body;
    std::string jobData;
    int result;
    bool delivered;  // handed back as an answer
  } cases[] = {
      {"held chart", "CTAJob_Redirect", 4653, zreq, "", 1, true},
      {"self-sent", "CTAJob_Redirect", 4653, zreq, R"({"SelfSend":"1"})", 0, false},
      {"paged chart request", "CTAJob_Redirect", 4653, zreqPaged, "", 0, false},
      {"cache refresh", "CTAJob_Redirect", 4653, zreq, R"({"CacheReq":1})", 0, false},
      {"no update", "CTAJob_Redirect", 4653, zreq, R"({"NoUpdate":1})", 0, false},
      {"no tick list held", "CTAJob_Redirect", 4655, tick100, "", 0, false},
      {"tagged K-line none held", "CTAJob_Redirect", 4654, kreq, R"({"OperType":"GetFXT"})", 0, false},
      {"tagged queue none held", "CTAJob_Redirect", 4671, queueReq, R"({"OperType":"GetQueue"})", 1, true},
      {"quote of another stock", "CTAJob_Redirect", 4650, qreqOther, "", 0, false},
      {"not a quote job", "CTAJob_InetTQL", 4653, zreq, "", 0, false},
      {"unknown function", "CTAJob_Redirect", 4999, zreq, "", 0, false},
  };
  for (const auto& c : cases) {
    // The list of received events grows from case to case, so each case compares with its own
    // starting size.
    const size_t before = session_->received.size();
    FakeJob* job = NewJob(c.className, c.reqNo, c.body, c.jobData);
    EXPECT_EQ(Send(job), c.result) << c.name;
    EXPECT_EQ(session_->received.size() > before, c.delivered) << c.name;
    if (c.name == "held chart") {
      EXPECT_EQ(AsBytes(job->body), chart);
    } else if (c.name == "tagged queue none held") {
      // A tagged queue request is answered even when no queue is held, with an empty body, unlike
      // the tagged K-line request, which passes on.
      EXPECT_TRUE(job->body.empty());
    } else if (c.name == "quote of another stock") {
      EXPECT_EQ(job->body[26], 1);  // asks for the book as well
    }
  }
}

TEST_F(HQDataMaintainHooksTest, RegisteredAnswersBecomeFirstDataAfterTheirLengthIsChecked) {
  const Bytes zreq = hqbytes::MinuteChartRequestBytes(1, "600000");
  const Bytes chart = hqbytes::MinuteChartBytes({{570, 10.0f, 10.0f, 5, 0}});
  // The SelfSend mark keeps the request from being answered out of held data, so its answer comes
  // back through Receive.
  FakeJob* job = NewJob("CTAJob_Redirect", 4653, zreq, R"({"SelfSend":"1"})");
  EXPECT_EQ(Send(job), 0);
  Bytes broken = chart;
  // One byte less than the single chart record needs.
  broken.pop_back();
  EXPECT_EQ(Receive(job, broken), 1);  // rejected: no further hook sees it
  Bytes out;
  // A length of 0 shows that the rejected answer left no chart behind.
  EXPECT_EQ(Stock().FetchZST(nullptr, out), 0);
  job = NewJob("CTAJob_Redirect", 4653, zreq, R"({"SelfSend":"1"})");
  Send(job);
  EXPECT_EQ(Receive(job, chart), 0);
  EXPECT_EQ(Stock().FetchZST(nullptr, out), Len(chart));
  // An answer of a job never registered passes through untouched.
  FakeJob* stranger = NewJob("CTAJob_Redirect", 4653, zreq);
  // The same broken body gives 1 above and 0 here: the length is checked only for jobs that went
  // through Send.
  EXPECT_EQ(Receive(stranger, broken), 0);
}

TEST_F(HQDataMaintainHooksTest, FirstQuoteSynchronisesTheClock) {
  // The local clock stands at 10:00:00 and the server's 10 seconds ahead. A quote time of 9:00:00
  // is too old, so the offset is 10; a quote time of 10:00:05 is only 5 seconds behind the server
  // and gives 5.
  const struct {
    INT64 serverAhead;
    uint32_t quoteTime;
    int offset;
  } cases[] = {
      {10, 90000, 10},  // quote time far behind the server: the server clock holds
      {10, 100005, 5},  // at most 59 s behind on the same day: the quote time holds
  };
  for (const auto& c : cases) {
    // Subscribing anew drops the earlier quote, so the next answer is a first quote again.
    svc_->SetOpt("UnSubscribeStock", "600000", 1);
    svc_->SetOpt("SubscribeStock", "600000", 1, 0);
    session_->serverTimeDiff = c.serverAhead;
    FakeJob* job = NewJob("CTAJob_Redirect", 4650, hqbytes::QuoteRequestBytes(1, "600000"));
    Send(job);
    hqbytes::QuoteAnswer a;
    a.quotes[0].time = c.quoteTime;
    a.book.resize(5);
    EXPECT_EQ(Receive(job, hqbytes::QuoteAnswerBytes(a)), 0);
    EXPECT_EQ(svc_->GetClockOffset(), c.offset) << c.quoteTime;
    Bytes out;
    EXPECT_GT(Stock().FetchHQInfo(nullptr, out), 0);
  }
}

TEST_F(HQDataMaintainHooksTest, PushIsAppliedOnceAndCopiedToEveryView) {
  // Two views subscribe to the same stock, so one push has to reach both of them.
  svc_->SetOpt("MoreSubscribeStock", "A", R"([{"CODE":"000001","SC":0,"LX":0}])");
  svc_->SetOpt("MoreSubscribeStock", "B", R"([{"CODE":"000001","SC":0,"LX":0}])");
  core_.sessionManager.PumpSecond();
  core_.sessionManager.PumpSecond();
  core_.sessionManager.PumpSecond();
  hqbytes::Snapshot s;
  s.market = 0;
  s.code = "000001";
  s.book.resize(5);
  const Bytes body = hqbytes::PushBody(hqbytes::SnapshotBytes(s));
  FakeJob* push = NewJob("CTAJob_Push", 0, {});
  push->pushType = 111;
  push->pushBody.assign(body.begin(), body.end());
  const size_t before = session_->received.size();
  SESSIONEVENT event{23, session_, push};
  // The original push is held back; the views get copies that carry the same event, type and
  // bytes.
  EXPECT_EQ(svc_->OnRecvAfter(session_, &event), 1);
  std::vector<std::string> views;
  for (size_t i = before; i < session_->received.size(); ++i) {
    auto* copy = static_cast<FakeJob*>(session_->received[i].pIJob);
    EXPECT_EQ(session_->received[i].nEvent, 23);
    EXPECT_EQ(copy->pushType, 111);
    EXPECT_EQ(AsBytes(copy->body), body);
    views.push_back(copy->jobDataString);
  }
  // The view subscribed last comes first. Comparing the whole list also catches a missing or a
  // second copy.
  EXPECT_EQ(views, (std::vector<std::string>{R"({"ViewID": "B"})", R"({"ViewID": "A"})"}));
  // A push shorter than its levels is consumed but changes nothing; other types pass.
  Bytes shortBody = hqbytes::PushBody(hqbytes::SnapshotBytes(s));
  shortBody[0] = 90;
  push->pushBody.assign(shortBody.begin(), shortBody.end());
  EXPECT_EQ(svc_->OnRecvAfter(session_, &event), 1);
  // Only the type changes, the body is still the short one, so the type alone makes the hook let
  // it pass.
  push->pushType = 113;
  EXPECT_EQ(svc_->OnRecvAfter(session_, &event), 0);
}

// Both answers have empty bodies, so the tag set on the job is all that tells the service what
// each one belongs to. A single stock uses the same "code,market" key as FindMaintainData.
TEST_F(HQDataMaintainHooksTest, SubscriptionAnswersGoToTheirTag) {
  FakeJob* mine = NewJob("CTAJob_InetTQL", 0, {});
  FakeJob* more = NewJob("CTAJob_InetTQL", 0, {});
  svc_->SetJobTag(mine, "600000,1");
  svc_->SetJobTag(more, "MoreSubscribeStock");
  const Bytes nothing;
  EXPECT_EQ(Receive(more, nothing), 1);
  // The error type is what marks the subscription as refused.
  mine->errType = 5;
  Stock();  // still mode -1
  EXPECT_EQ(Receive(mine, nothing), 1);
  EXPECT_EQ(Stock().GetMode(), 0);  // a refused subscription falls back to refresh
  EXPECT_EQ(Receive(mine, nothing), 0);  // the tag is gone
}

}  // namespace

namespace {

TEST_F(HQDataMaintainHooksTest, ConverterRecordsAreTakenOnlyWhenWhole) {
  Bytes out;
  const struct {
    size_t length;
    bool taken;
  } queues[] = {{39, false}, {40, true}};
  // The short record has to come first: once the 40-byte queue is held, FetchQueue would return it
  // whether or not the 39-byte one was taken.
  for (const auto& q : queues) {
    const Bytes rec = hqbytes::OrderQueueBytes(1, "600000", 3, 4, q.length);
    EXPECT_EQ(svc_->SetOpt("SetQueue", Ptr(rec), Len(rec), 112), 0);
    EXPECT_EQ(Stock().FetchQueue(out) > 0, q.taken) << q.length;
  }
  // A first quote, then snapshots: one cut short of its levels changes nothing.
  hqbytes::QuoteAnswer a;
  a.book.resize(5);
  const Bytes quote = hqbytes::QuoteAnswerBytes(a);
  Stock().GetNewHq(hqbytes::QuoteRequestBytes(1, "600000"), Ptr(quote), Len(quote), 4650);
  hqbytes::Snapshot s;
  s.volume = 77;
  s.book.resize(5);
  Bytes rec = hqbytes::SnapshotBytes(s);
  // One missing byte is enough to have the whole snapshot refused, including the volume of 77 that
  // arrived intact.
  rec.pop_back();
  svc_->SetOpt("SetPushHQ", Ptr(rec), Len(rec), 4680);
  Stock().FetchHQInfo(nullptr, out);
  // The volume is read at offset 132 of the held quote: 0 from the first quote here, and 77 once
  // the whole snapshot has been applied.
  EXPECT_EQ(platform::ByteReader(out).at<uint32_t>(96 + 36), 0u);
  rec = hqbytes::SnapshotBytes(s);
  svc_->SetOpt("SetPushHQ", Ptr(rec), Len(rec), 4680);
  Stock().FetchHQInfo(nullptr, out);
  EXPECT_EQ(platform::ByteReader(out).at<uint32_t>(96 + 36), 77u);
}

}  // namespace
