/*
 * Drives the service through its public options and through jobs sent on fake sessions, then
 * compares the recorded bodies, errors and queue order. A case writes the configuration, builds
 * the service, starts a stock, sends page requests and feeds an answer to the PageAll job that the
 * start sent on the quote session. Time comes from a variable the fixture owns, so the
 * three-second limit is tested to the millisecond. Tables of cases share one fake session, which
 * keeps its records; marks taken between cases separate one case from the next. The service must
 * be built after its configuration and destroyed before the timer core it points to.
 */
#include "marketdata/CPageReqPartitionSvc.h"

#include "marketdata/PageAllSplitter.h"
#include "marketdata/tests/MaintainDataFixture.h"
#include "testdoubles/PageAllBytes.h"
#include "docs/JsonNodePool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using hqbytes::Bytes;
using maintaintest::TimerCore;
using qor::mobile::test::FakeJob;
using qor::mobile::test::FakeSession;

// Milliseconds, while the session manager's clock takes seconds; the value is a multiple of 1000,
// so the division in the fixture loses nothing.
constexpr INT64 kStartMs = 1'796'950'000'000;
// The expected texts are escaped bytes, so the comparison does not depend on the encoding of this
// source.
const std::string kCancelled = "\xc7\xeb\xc7\xf3\xb3\xb7\xcf\xfa!(PageAll)";
const std::string kBadAnswer = "\xd0\xd0\xc7\xe9\xd6\xf7\xd5\xbe\xd3\xa6\xb4\xf0\xd2\xec\xb3\xa3";
const std::string kBadRequest = "\xb4\xed\xce\xf3\xc7\xeb\xc7\xf3!";

// A first-screen request body: function, market and code where the request keeps them (the
// masked quote flags its one stock at 22), and the K-line type at 26.
Bytes RequestBody(int req, int market, const std::string& code, uint16_t lineType = 0) {
  // The 48 bytes fit the widest layout exactly: for 4651 the code starts at 26 and takes 22 bytes.
  // In the other layouts the code ends at 25, which leaves 26 free for the line type.
  Bytes b(48, 0);
  hqbytes::PutU16(b, 0, static_cast<uint16_t>(req));
  const size_t at = req == 4651 ? 24 : 2;
  if (req == 4651) hqbytes::PutU16(b, 22, 1);
  hqbytes::PutU16(b, at, static_cast<uint16_t>(market));
  hqbytes::PutText(b, at + 2, code, 22);
  if (req == 4654) hqbytes::PutU16(b, 26, lineType);
  return b;
}

// The defaults describe a plain quote that the service holds after Start(), so a case names just
// the field in which it differs. Designated initializers must follow the order of the members
// here.
struct Request {
  int req = 4650;
  int market = 1;
  std::string code = "600000";
  uint16_t lineType = 0;
  int target = 0;
  std::string className = "CTAJob_Redirect";
};

class PageReqPartitionSvcTest : public ::testing::Test {
 protected:
  // Both sessions exist before a test builds the service, so the service has to find sessions that
  // are already there.
  PageReqPartitionSvcTest() {
    core_.sessionManager.SetNow(kStartMs / 1000);
    core_.CreateMBClient(16, "HQSession");
    session_ = core_.sessionManager.Session("HQSession");
    core_.CreateMBClient(16, "QuoteSession2");
    other_ = core_.sessionManager.Session("QuoteSession2");
  }
  // The service holds a pointer to core_ and a clock that captures this fixture, so it goes before
  // any member is destroyed.
  ~PageReqPartitionSvcTest() override { svc_.reset(); }

  // An empty value writes the section without the key, which tests the default. The configuration
  // is replaced before the service is constructed, so the service sees the new one. Call NextCase
  // first when a service exists: make_unique builds the new one before the assignment destroys the
  // old one.
  CPageReqPartitionSvc& Make(const std::string& use = "1") {
    const std::string path = (dir_.path() / "sys.ini").string();
    cfgtest::WriteFile(path, use.empty() ? "[HQ]\r\n" : "[HQ]\r\nUsePageAllHQ=" + use + "\r\n");
    core_.cfg = std::make_unique<CCfgINI>(qor::mobile::CfgType_INI, path.c_str(), false, true);
    // The clock reads nowMs_ at each call, so a test moves time just by assigning to it.
    svc_ = std::make_unique<CPageReqPartitionSvc>(nullptr, &core_, [this] { return nowMs_; });
    return *svc_;
  }

  // In these tests 0 means that a PageAll request went out for this start; 1 covers switched off,
  // a failed send, unreadable parameters and a start while another request is out.
  int Start(const char* params = "", int serverType = 0, const char* code = "600000", int market = 1) {
    return svc_->SetOpt("OneStockStart", code, market, serverType, params);
  }

  // The PageAll jobs the quote session sent, oldest first.
  std::vector<FakeJob*> PageAllJobs() const {
    std::vector<FakeJob*> jobs;
    // Starting at the mark keeps the jobs of earlier table cases out of the count. Resends are
    // listed as jobs of their own.
    for (size_t i = executedMark_; i < session_->executed.size(); ++i)
      if (session_->executed[i]->reqNo == CPageReqPartitionSvc::kPageAllFuncID) jobs.push_back(session_->executed[i]);
    return jobs;
  }

  // Sends a request on the session; true when the service held it.
  FakeJob* Send(const Request& r, FakeSession* s = nullptr) {
    // A null session means the quote session. The job itself is returned, so a test can ask Held
    // about it and read the body and error written into it later.
    s = s ? s : session_;
    auto* pJob = static_cast<FakeJob*>(s->CreateJob(r.className.c_str(), 0, 5));
    pJob->Set("ReqNo", r.req);
    pJob->Set("Target", r.target);
    const Bytes body = RequestBody(r.req, r.market, r.code, r.lineType);
    pJob->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
    s->Execute(pJob);
    // Tests go on reading the returned job after this reference is given back, so the session must
    // still hold one.
    pJob->Release();
    return pJob;
  }

  // Compares job pointers, so two requests with equal contents are told apart.
  static bool Held(FakeSession* s, FakeJob* pJob) {
    return std::find(s->stopped.begin(), s->stopped.end(), pJob) != s->stopped.end();
  }

  // What reached a session's own queue (answers no hook consumed), as request numbers or
  // local answer names.
  std::vector<std::string> Queued(const FakeSession& s) const {
    std::vector<std::string> out;
    // The mark counts entries of the quote session's queue alone; another session is listed from
    // its beginning.
    for (size_t i = &s == session_ ? queuedMark_ : 0; i < s.queued.size(); ++i) {
      auto* pJob = static_cast<FakeJob*>(s.queued[i].pIJob);
      out.push_back(pJob->name.empty() ? std::to_string(pJob->reqNo) : pJob->name);
    }
    return out;
  }

  // The next case starts with a new service; what the session recorded so far is left behind.
  void NextCase() {
    // The service goes before the marks are taken, so anything its destruction makes the session
    // record still belongs to the old case. The clock is set back because a case may have moved
    // it.
    svc_.reset();
    executedMark_ = session_->executed.size();
    queuedMark_ = session_->queued.size();
    nowMs_ = kStartMs;
  }

  // The index counts from the oldest PageAll job of the current case, so 1 is the first resend. A
  // missing job throws and fails the test.
  void AnswerPageAll(const Bytes& body, int errType = 0, size_t which = 0) {
    session_->Answer(PageAllJobs().at(which), errType, hqbytes::AsText(body));
  }

  // The order matters: core_ is built from the path of dir_, and svc_ stands last so that it is
  // destroyed before what it uses.
  platform::test::TempDir dir_{"pagereqpartition"};
  TimerCore core_{dir_.path().string()};
  FakeSession* session_ = nullptr;
  FakeSession* other_ = nullptr;
  INT64 nowMs_ = kStartMs;
  size_t executedMark_ = 0;
  size_t queuedMark_ = 0;
  std::unique_ptr<CPageReqPartitionSvc> svc_;
};

// Only the value 1 switches the service on; a missing key, 0 and 2 must all leave it without a
// hook and without a PageAll job.
TEST_F(PageReqPartitionSvcTest, SwitchedOffItSendsNothingAndHoldsNothing) {
  for (const std::string use : {"", "0", "2"}) {
    CPageReqPartitionSvc& svc = Make(use);
    EXPECT_EQ(Start(), 1) << use;
    EXPECT_EQ(svc.SetOpt("OneStockEnd", "600000", 1), 1) << use;
    EXPECT_FALSE(session_->HasHook(&svc)) << use;
    EXPECT_TRUE(PageAllJobs().empty()) << use;
    NextCase();
  }
  // No timer may be left registered either, checked once for the three values together.
  EXPECT_TRUE(core_.intervals.empty());
}

// The expected body starts as 184 zero bytes, so a byte that no field lists must be 0 in the
// request. This also proves which parameters are ignored.
TEST_F(PageReqPartitionSvcTest, ThePageAllRequestCarriesThePageTypesFields) {
  // An offset in the body, a value and its width in bytes, stored low byte first: 4679 in two
  // bytes becomes 71, 18.
  struct Field {
    size_t at;
    uint32_t value;
    size_t width;
  };
  const std::vector<Field> common = {{0, 4679, 2}, {2, 1, 2},  {26, 1, 1}, {27, 1, 1},
                                     {29, 1, 1},   {30, 1, 1}, {31, 5, 1}, {32, 1, 1}};
  // Missing fields matter as much as listed ones. The multi-day case passes tick_want 9 but lists
  // nothing at 91, so the value must not be sent; the unknown page type passes has_auction 2, and
  // byte 34 must stay 0.
  const struct {
    std::string name;
    std::string params;
    int serverType;
    int market;
    int target;
    std::vector<Field> fields;
  } cases[] = {
      {"no parameters: intraday page, 30 ticks", "", 0, 1, 0, {{33, 1, 1}, {35, 1, 1}, {91, 30, 2}}},
      {"intraday page with auction and 50 ticks",
       R"({"PageType":0,"has_auction":1,"zst_gzhgtime":1,"auction_close":1,"tick_want":50})",
       3,
       1,
       3,
       {{33, 1, 1}, {34, 1, 1}, {35, 1, 1}, {89, 1, 1}, {90, 1, 1}, {91, 50, 2}}},
      {"unknown page type fills the intraday fields",
       R"({"PageType":7,"has_auction":2})",
       0,
       2,
       1,
       {{33, 1, 1}, {35, 1, 1}, {91, 30, 2}}},
      {"multi-day page",
       R"({"PageType":1,"zst5_recentnum":5,"zst_gzhgtime":1,"tick_want":9})",
       0,
       1,
       0,
       {{37, 1, 1}, {89, 1, 1}, {104, 5, 2}}},
      {"K-line page, bars wanted 0 asks 240",
       R"({"PageType":2,"fxt_linetype":4,"fxt_mulnum":1,"fxt_wantnum":0,"fxt_TQFlag":1,"fxt_floatvolume":1,)"
       R"("fxt_bVolTQ":1,"fxt_has_ltgb":1})",
       0,
       1,
       0,
       {{36, 1, 1}, {93, 4, 2}, {95, 1, 2}, {97, 240, 2}, {99, 1, 2}, {101, 1, 1}, {102, 1, 1}, {103, 1, 1}}},
      {"K-line page with 100 bars", R"({"PageType":2,"fxt_wantnum":100})", 0, 1, 0, {{36, 1, 1}, {97, 100, 2}}},
  };
  core_.GetMemCacheCfg();  // the memory configuration keeps its own document
  // The same count must be found after the loop, so a start that keeps even one node of its parsed
  // parameters fails there.
  const int nNodes = JsonNodePool::Instance().GetNodeCount();
  for (const auto& c : cases) {
    Make();
    ASSERT_EQ(Start(c.params.c_str(), c.serverType, "600000", c.market), 0) << c.name;
    ASSERT_EQ(PageAllJobs().size(), 1u) << c.name;
    const FakeJob& job = *PageAllJobs().front();
    Bytes want(184, 0);
    hqbytes::PutText(want, 4, "600000", 22);
    // The shared fields go in first and the fields of the case after them. A count of 240 at 97
    // becomes 240 in byte 97 and 0 in byte 98.
    for (const auto& group : {common, c.fields})
      for (const Field& f : group)
        for (size_t i = 0; i < f.width; ++i) want[f.at + i] = static_cast<uint8_t>(f.value >> (8 * i));
    // Replaces the market 1 that the shared fields wrote.
    want[2] = static_cast<uint8_t>(c.market);
    if (c.serverType == 1) want[31] = 10;
    EXPECT_EQ(job.body, hqbytes::AsText(want)) << c.name;
    EXPECT_EQ(job.className, "CTAJob_Redirect") << c.name;
    EXPECT_EQ(job.jobType, 5) << c.name;
    EXPECT_EQ(job.target, c.target) << c.name;
    NextCase();
  }
  EXPECT_EQ(JsonNodePool::Instance().GetNodeCount(), nNodes) << "the parameters are given back whole";
  // Server type 1 is checked apart from the table: byte 31 changes from 5 to 10 and the job goes
  // to target 4.
  Make();
  ASSERT_EQ(Start("", 1), 0);
  EXPECT_EQ(PageAllJobs().front()->body.at(31), 10);
  EXPECT_EQ(PageAllJobs().front()->target, 4);
}

// Each case changes one property of a request or of the page. A request is held when its stock,
// market, target and job class fit and its function belongs to the page type; for a K-line the
// line type must match too.
TEST_F(PageReqPartitionSvcTest, OnlyTheCurrentStocksRequestsOfThePageAreHeldWhileThePageAllIsOut) {
  const struct {
    std::string name;
    std::string params;
    Request request;
    bool held;
  } cases[] = {
      {"quote", "", {}, true},
      {"masked quote", "", {.req = 4651}, true},
      {"minute chart on the intraday page", "", {.req = 4653}, true},
      {"tick list", "", {.req = 4655}, true},
      {"4668", "", {.req = 4668}, true},
      {"4669", "", {.req = 4669}, true},
      {"K-line on the intraday page", "", {.req = 4654}, false},
      {"multi-day chart on the intraday page", "", {.req = 4670}, false},
      {"snapshot", "", {.req = 4680}, false},
      {"another stock", "", {.code = "600001"}, false},
      {"the same code in another market", "", {.market = 0}, false},
      {"a request the level-2 source or server type 3 serves", "", {.target = 3}, false},
      {"a request for a market above 1", "", {.target = 1}, false},
      {"not a redirect job", "", {.className = "CTAJob_InetTQL"}, false},
      {"multi-day chart on its page", R"({"PageType":1})", {.req = 4670}, true},
      {"minute chart on the multi-day page", R"({"PageType":1})", {.req = 4653}, false},
      {"K-line of the PageAll line type", R"({"PageType":2,"fxt_linetype":4})", {.req = 4654, .lineType = 4}, true},
      {"K-line of another line type", R"({"PageType":2,"fxt_linetype":4})", {.req = 4654, .lineType = 5}, false},
      {"quote on an unknown page type", R"({"PageType":3})", {}, false},
  };
  for (const auto& c : cases) {
    Make();
    ASSERT_EQ(Start(c.params.c_str()), 0) << c.name;
    nowMs_ += 10'000;  // while the PageAll request is out there is no time limit
    FakeJob* pJob = Send(c.request);
    EXPECT_EQ(Held(session_, pJob), c.held) << c.name;
    // The service's own count must agree with what the session saw being stopped.
    EXPECT_EQ(svc_->GetHeldCount(), c.held ? 1u : 0u) << c.name;
    EXPECT_EQ(PageAllJobs().size(), 1u) << c.name;
    NextCase();
  }
  Make();
  Start();
  EXPECT_TRUE(Held(other_, Send({}, other_))) << "requests are held on every session";
}

// The expected bodies come from the same splitter the service uses, so this checks which job gets
// which part, in what order and when, not the layout of the parts.
TEST_F(PageReqPartitionSvcTest, TheAnswerIsSplitIntoTheHeldRequestsThenViewsRefresh) {
  Make();
  ASSERT_EQ(Start(), 0);
  FakeJob* quote = Send({});
  FakeJob* ticks = Send({.req = 4655});
  // Sent on the other session, to show below that its answer still comes back through the session
  // on which the PageAll answer arrived.
  FakeJob* chart = Send({.req = 4653}, other_);
  ASSERT_EQ(svc_->GetHeldCount(), 3u);
  const Bytes answer = pageallbytes::TypicalPageAll().build();
  AnswerPageAll(answer);

  EXPECT_EQ(session_->consumedBy, std::vector<std::string>{"PageReqPartitionSvc"});
  EXPECT_EQ(svc_->GetHeldCount(), 0u);
  EXPECT_EQ(quote->body, hqbytes::AsText(PageAllSplitter::Build(4650, 0, answer, 0)));
  EXPECT_EQ(ticks->body, hqbytes::AsText(PageAllSplitter::Build(4655, 0, answer, 0)));
  EXPECT_EQ(chart->body, hqbytes::AsText(PageAllSplitter::Build(4653, 0, answer, 0)));
  EXPECT_EQ(quote->errType, 0);
  // Every held job goes back through the session of the answer, oldest first, then the
  // refresh notice follows.
  EXPECT_EQ(Queued(*session_), (std::vector<std::string>{"4650", "4655", "4653", "Local:CacheNotify"}));

  // After the answer: held and answered at once within three seconds of the start, sent
  // to the server after them.
  nowMs_ = kStartMs + 2000;
  FakeJob* late = Send({.req = 4651});
  EXPECT_TRUE(Held(session_, late));
  EXPECT_EQ(late->body, hqbytes::AsText(PageAllSplitter::Build(4651, 0, answer, 0)));
  // The notice must be last again after the late request was answered.
  EXPECT_EQ(Queued(*session_).back(), "Local:CacheNotify");
  nowMs_ = kStartMs + 2999;
  EXPECT_TRUE(Held(session_, Send({})));
  // The limit is counted from the start, not from the answer: 2999 ms is still held, 3000 ms is
  // not.
  nowMs_ = kStartMs + 3000;
  FakeJob* after = Send({});
  EXPECT_FALSE(Held(session_, after));
  EXPECT_EQ(session_->executed.back(), after);
}

// Emptying one section leaves the splitter nothing for 4668. The job's body held its request bytes
// until then, so the last check proves that they are cleared along with setting the error.
TEST_F(PageReqPartitionSvcTest, AHeldRequestWithoutAPartGetsTheBadRequestError) {
  Make();
  ASSERT_EQ(Start(), 0);
  FakeJob* pJob = Send({.req = 4668});
  pageallbytes::PageAll p = pageallbytes::TypicalPageAll();
  p.sections[6].clear();
  AnswerPageAll(p.build());
  EXPECT_EQ(pJob->errType, 101);
  EXPECT_EQ(pJob->errCode, 20003);
  EXPECT_EQ(pJob->errInfo, kBadRequest);
  EXPECT_TRUE(pJob->body.empty());
}

TEST_F(PageReqPartitionSvcTest, AnErrorAnswerFailsTheHeldRequestsAndStopsHolding) {
  pageallbytes::PageAll overflow = pageallbytes::TypicalPageAll();
  overflow.countsGiven = true;
  // The counts are set by hand while the sections stay as they were, so the last count claims more
  // data than the body holds.
  overflow.counts = {120, 0, 0, 0, 0, 5, 16, 3, 0, 2, 2, 1000};
  const struct {
    std::string name;
    int errType;
    std::string body;
    std::string errInfo;
    // Expected in both errType and errCode. The server's own error is passed on as it came, while
    // a success that cannot be split becomes -1 with a text.
    int wantType;
  } cases[] = {
      {"server error", 10001, "", "", 10001},
      {"success of only the head", 0, hqbytes::AsText(Bytes(252, 0)), kBadAnswer, -1},
      {"success whose sections run past the body", 0, hqbytes::AsText(overflow.build()), kBadAnswer, -1},
  };
  for (const auto& c : cases) {
    Make();
    ASSERT_EQ(Start(), 0) << c.name;
    FakeJob* pJob = Send({});
    session_->Answer(PageAllJobs().at(0), c.errType, c.body);
    EXPECT_EQ(pJob->errType, c.wantType) << c.name;
    EXPECT_EQ(pJob->errCode, c.wantType) << c.name;
    EXPECT_EQ(pJob->errInfo, c.errInfo) << c.name;
    EXPECT_TRUE(pJob->body.empty()) << c.name;
    EXPECT_EQ(Queued(*session_).back(), "Local:CacheNotify") << c.name;
    // The clock still stands at the start, so this shows that a failed answer ends the holding
    // before the three seconds are over.
    EXPECT_FALSE(Held(session_, Send({}))) << c.name;
    NextCase();
  }
}

TEST_F(PageReqPartitionSvcTest, WithoutAPageAllOutNothingIsHeld) {
  Make();
  // Makes the session refuse the job, so the start fails after trying to send. The attempt still
  // counts as one send.
  session_->executeResult = 7;
  EXPECT_EQ(Start(), 1);
  session_->executeResult = 0;
  EXPECT_EQ(svc_->GetSendPageAllCount(), 1u);
  EXPECT_FALSE(Held(session_, Send({}))) << "a failed send holds nothing, even within three seconds";

  NextCase();
  Make();
  // Unreadable parameters stop the start before anything is sent, unlike the refused send above.
  EXPECT_EQ(Start("not json"), 1);
  EXPECT_TRUE(PageAllJobs().empty());
  EXPECT_FALSE(Held(session_, Send({})));
}

// Ending the stock completes its waiting requests with an error, oldest first, and without the
// refresh notice that follows an answer.
TEST_F(PageReqPartitionSvcTest, OneStockEndCancelsTheHeldRequestsAndForgetsTheStock) {
  Make();
  ASSERT_EQ(Start(), 0);
  FakeJob* first = Send({});
  FakeJob* second = Send({.req = 4653});
  EXPECT_EQ(svc_->SetOpt("OneStockEnd", "600000", 1), 0);
  for (FakeJob* pJob : {first, second}) {
    EXPECT_EQ(pJob->errType, 101);
    EXPECT_EQ(pJob->errCode, 20001);
    EXPECT_EQ(pJob->errInfo, kCancelled);
    EXPECT_TRUE(pJob->body.empty());
  }
  EXPECT_EQ(Queued(*session_), (std::vector<std::string>{"4650", "4653"}));
  EXPECT_FALSE(Held(session_, Send({})));

  // The ended stock's answer is taken and dropped; a new start sends again.
  const size_t queued = session_->queued.size();
  // Answers the job of the ended stock. An unchanged queue length shows that the answer was
  // consumed and gave neither a part nor a notice.
  AnswerPageAll(pageallbytes::TypicalPageAll().build());
  EXPECT_EQ(session_->queued.size(), queued);
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(PageAllJobs().size(), 2u);
}

// The second start sends nothing, yet from then on the service holds requests of the new stock.
// The answer still belongs to the first stock, so splitting it would show one stock's data under
// another's code.
TEST_F(PageReqPartitionSvcTest, ASecondStartWhileTheFirstIsOutReplacesTheStock) {
  Make();
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(Start("", 0, "000001", 0), 1);
  EXPECT_EQ(PageAllJobs().size(), 1u);
  FakeJob* pJob = Send({.market = 0, .code = "000001"});
  EXPECT_TRUE(Held(session_, pJob));
  AnswerPageAll(pageallbytes::TypicalPageAll().build());
  EXPECT_EQ(session_->consumedBy.size(), 1u) << "the first stock's answer is taken";
  // The body still equals the request as sent, so nothing was written into the waiting job.
  EXPECT_EQ(pJob->body, hqbytes::AsText(RequestBody(4650, 0, "000001"))) << "and not split for the second stock";
  EXPECT_EQ(svc_->GetHeldCount(), 1u);
}

TEST_F(PageReqPartitionSvcTest, OnAWeakNetworkThePageAllIsSentAtMostThreeTimes) {
  Make();
  EXPECT_EQ(core_.intervals.at(svc_->GetTimerID()), 3);
  // Set after the service was built, so the network state has to be read later than construction.
  core_.GetMemCacheCfg()->SetString("Network", "WeakNetwork", "1", -1, false);
  ASSERT_EQ(Start(), 0);
  FakeJob* pJob = Send({});
  // The start is the first send and two ticks resend; the other two of the four must do nothing.
  for (int tick = 0; tick < 4; ++tick) svc_->OnTimer(svc_->GetTimerID());
  EXPECT_EQ(PageAllJobs().size(), 3u);
  EXPECT_EQ(svc_->GetSendPageAllCount(), 3u);

  // During a resend an error answer is dropped and the request stays held; a success that
  // follows is split.
  session_->Answer(PageAllJobs().at(0), 10001, "");
  EXPECT_EQ(pJob->body, hqbytes::AsText(RequestBody(4650, 1, "600000")));
  EXPECT_EQ(pJob->errType, 0);
  EXPECT_EQ(svc_->GetHeldCount(), 1u);
  const Bytes answer = pageallbytes::TypicalPageAll().build();
  // Answers the second of the three sends, which shows that a resend's answer serves the request
  // held since the first.
  AnswerPageAll(answer, 0, 1);
  EXPECT_EQ(pJob->body, hqbytes::AsText(PageAllSplitter::Build(4650, 0, answer, 0)));
}

TEST_F(PageReqPartitionSvcTest, ResendsNeedAWeakNetworkAndAFailedResendReleasesTheHeld) {
  Make();
  ASSERT_EQ(Start(), 0);
  svc_->OnTimer(svc_->GetTimerID());
  EXPECT_EQ(PageAllJobs().size(), 1u) << "no resend on a good network";

  core_.GetMemCacheCfg()->SetString("Network", "WeakNetwork", "1", -1, false);
  FakeJob* pJob = Send({});
  // The resend is refused while a request waits. No answer can come any more, so the waiting job
  // is cancelled instead of being left hanging.
  session_->executeResult = 7;
  svc_->OnTimer(svc_->GetTimerID());
  EXPECT_EQ(pJob->errCode, 20001) << "nothing is out, so nothing may wait for it";
  EXPECT_EQ(svc_->GetHeldCount(), 0u);
  session_->executeResult = 0;
  EXPECT_FALSE(Held(session_, Send({})));
  svc_->OnTimer(svc_->GetTimerID());
  // The two are the start and the refused resend; the last tick added none.
  EXPECT_EQ(svc_->GetSendPageAllCount(), 2u) << "and the timer does not resend a request that is not out";
}

}  // namespace
