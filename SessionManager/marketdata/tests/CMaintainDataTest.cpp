/*
 * Checks the life of a CMaintainData outside the merging of quotes: its mode and timers, its
 * reference count, what its setters keep and its fetchers return, and the requests and notices it
 * sends. Make creates the stock in data_, Pump lets fake time pass so that timers fire, and the
 * fakes in owner_ and core_ record jobs, notices, tags and timers for comparison. These records
 * add up within a test, so tests clear them or remember a starting index. A test that destroys its
 * stock must also clear data_, which would otherwise point at a dead object.
 */
#include "marketdata/CMaintainData.h"

#include "marketdata/tests/MaintainDataFixture.h"
#include "testdoubles/HeldTimerPass.h"
#include "ix/ixfunc.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using hqbytes::Bytes;
using qor::mobile::test::FakeJob;
using qor::mobile::test::FakeSession;
using namespace maintaintest;
using qor::mobile::test::HeldTimerPass;

// Values 1, 2 and -1 select their own modes; an empty or unknown value such as 7 falls back to
// mode 0. The mode in turn fixes the set of timers: three in modes 0 and 2, two in mode 1 and one
// in mode -1.
TEST_F(MaintainDataTest, ModeComesFromTheConfigurationAndPicksTheTimers) {
  const struct {
    std::string value;
    int mode;
    std::vector<int> intervals;  // in the order they are started
  } cases[] = {
      {"", 0, {10, 1, 2}}, {"0", 0, {10, 1, 2}},  {"7", 0, {10, 1, 2}},
      {"1", 1, {2, 2}},    {"2", 2, {10, 2, 60}}, {"-1", -1, {2}},
  };
  for (const auto& c : cases) {
    core_.intervals.clear();
    core_.killed.clear();
    CMaintainData& d = Make(c.value);
    EXPECT_EQ(d.GetMode(), c.mode) << c.value;
    std::vector<int> seen;
    // Only the intervals are compared. The timer ids are left out, so the test does not depend on
    // their values.
    for (const auto& [id, seconds] : core_.intervals) seen.push_back(seconds);
    EXPECT_EQ(seen, c.intervals) << c.value;
    EXPECT_TRUE(data_->Release());
    data_ = nullptr;
    // Destroying the stock must kill as many timers as it started; one left running would call
    // into a dead object.
    EXPECT_EQ(core_.killed.size(), c.intervals.size()) << c.value;
  }
}

TEST_F(MaintainDataTest, ReferencesDestroyOnTheLastRelease) {
  CMaintainData& d = Make("-1");
  // Make leaves one reference, so AddRef returns 2. Release returns true only when it drops the
  // last one and the stock is gone.
  EXPECT_EQ(d.AddRef(), 2);
  EXPECT_FALSE(d.Release());
  EXPECT_TRUE(d.Release());
  data_ = nullptr;
}

TEST_F(MaintainDataTest, SettersTakeTheFirstChartAndTickListUntilTheFlagsAreCleared) {
  CMaintainData& d = Make("-1");
  const Bytes attach = hqbytes::AttachBytes({1, 20261211, 93000});
  const Bytes req = hqbytes::MinuteChartRequestBytes(1, "600000");
  const Bytes first = hqbytes::MinuteChartBytes({{570, 10.0f, 10.0f, 5, 0}}, &attach);
  const Bytes second = hqbytes::MinuteChartBytes({{570, 11.0f, 10.0f, 5, 0}, {571, 11.0f, 10.0f, 5, 0}});
  Bytes out;
  EXPECT_EQ(d.FetchZST(nullptr, out), 0);
  d.SetZST(Ptr(req), Ptr(first), Len(first));
  // This answer is ignored because a chart is already held. ClearSetFlags below drops the held
  // chart, so fetching gives 0 until the next SetZST.
  d.SetZST(Ptr(req), Ptr(second), Len(second));
  EXPECT_EQ(d.FetchZST(nullptr, out), Len(first));
  EXPECT_EQ(out, first);
  d.ClearSetFlags();
  EXPECT_EQ(d.FetchZST(nullptr, out), 0);
  d.SetZST(Ptr(req), Ptr(second), Len(second));
  EXPECT_EQ(d.FetchZST(nullptr, out), Len(second));

  // K-lines always replace; masked quotes only by one at least as long.
  const Bytes k1 = hqbytes::KLineBytes({{20261210, 1, 2, 0.5f, 1, 10}});
  const Bytes k2 = hqbytes::KLineBytes({});
  d.SetFXT(nullptr, Ptr(k1), Len(k1));
  // An empty K-line answer replaces a held bar too, so the length that comes back is the shorter
  // one.
  d.SetFXT(nullptr, Ptr(k2), Len(k2));
  EXPECT_EQ(d.FetchFXT(nullptr, out), Len(k2));
  const Bytes m3 = hqbytes::MaskedQuoteBytes(0x7, 0, {1, 2, 3});
  const Bytes m1 = hqbytes::MaskedQuoteBytes(0x1, 0, {9});
  const Bytes m3b = hqbytes::MaskedQuoteBytes(0x7, 0, {4, 5, 6});
  const Bytes mreq(10, 1);
  // The one-value answer is shorter than the held three-value one and is ignored. The last has the
  // same length and replaces it.
  const struct {
    const Bytes* answer;
    const Bytes* held;
  } steps[] = {{&m3, &m3}, {&m1, &m3}, {&m3b, &m3b}};
  for (const auto& s : steps) {
    d.SetCombHQ(Ptr(mreq), Len(mreq), Ptr(*s.answer), Len(*s.answer));
    EXPECT_EQ(d.FetchCombHQ(nullptr, out), Len(*s.held));
    EXPECT_EQ(out, *s.held);
  }
}

TEST_F(MaintainDataTest, CopyAndFetchTickTrimToTheRequest) {
  CMaintainData& d = Make("-1");
  std::vector<hqbytes::TickRow> rows;
  for (uint32_t i = 0; i < 100; ++i) rows.push_back({34200 + i, 10.0f, i + 1, 0, 1});
  const Bytes attach = hqbytes::AttachBytes({0, 20261211, 100000});
  const Bytes list = hqbytes::TickListBytes(rows, &attach, 20261211);
  const Bytes req = hqbytes::TickRequestBytes(1, "600000", 0, 20, 0);
  Bytes small(10, 0xAA);
  EXPECT_EQ(d.CopyTick(nullptr, small.data(), Len(small)), 0);
  d.SetTick(Ptr(req), Ptr(list), Len(list));
  // A buffer that is too small is left untouched, and the length needed is returned. A caller can
  // learn the size from this call and then call again with enough room.
  EXPECT_EQ(d.CopyTick(nullptr, small.data(), Len(small)), Len(list));
  EXPECT_EQ(small, Bytes(10, 0xAA));
  Bytes whole(list.size());
  EXPECT_EQ(d.CopyTick(nullptr, whole.data(), Len(whole)), Len(list));
  EXPECT_EQ(whole, list);

  const struct {
    uint16_t wanted;
    uint8_t attach;
    size_t rows;
    bool withAttach;
  } cases[] = {{20, 0, 20, false}, {20, 1, 20, true}, {100, 0, 100, true}, {500, 0, 100, true}};
  for (const auto& c : cases) {
    const Bytes want = hqbytes::TickRequestBytes(1, "600000", 0, c.wanted, c.attach);
    Bytes out;
    const int n = d.FetchTick(Ptr(want), Len(want), out);
    // A tick answer is a 39-byte header, 18 bytes a row and, if wanted, a 120-byte attachment.
    // Twenty rows give 39 + 360 = 399 bytes, or 519 with the attachment.
    const size_t expected = 39 + 18 * c.rows + (c.withAttach ? 120 : 0);
    ASSERT_EQ(static_cast<size_t>(n), expected) << c.wanted;
    const platform::ByteReader r(out);
    EXPECT_EQ(r.at<uint16_t>(29), c.rows);
    // Trimming drops the oldest rows. With 20 of 100 wanted, the first row left carries 34200 + 80
    // = 34280. Asking for 500 returns the 100 that are held.
    EXPECT_EQ(r.at<uint32_t>(39), 34200 + 100 - c.rows);  // the last rows
    EXPECT_EQ(r.at<uint8_t>(28), c.withAttach ? 1 : 0);
  }
}

TEST_F(MaintainDataTest, QueueIsHeldAndAnnounced) {
  CMaintainData& d = Make("-1");
  Bytes out;
  EXPECT_EQ(d.FetchQueue(out), 0);
  const Bytes q = hqbytes::OrderQueueBytes(1, "600000", 3, 4);
  d.SetQueue(Ptr(q), Len(q));
  EXPECT_EQ(d.FetchQueue(out), Len(q));
  EXPECT_EQ(owner_.notices, std::vector<std::string>{"QueueUpdate:600000,1"});
}

TEST_F(MaintainDataTest, TimersSendTheirModesRequestsOnThePump) {
  // In mode 0 the one-second timer fires at 2, 4, 6, 8, 10 and 12 s and the ten-second one at 11
  // s, so the single 4650 falls before the last 4680. In mode 1 only one of the two timers sends
  // requests, at 3, 6, 9 and 12 s. The single timer of mode -1 sends none.
  const struct {
    std::string mode;
    int serverType;
    std::vector<int> sent;  // after 12 seconds with a quote held
  } cases[] = {
      // Interval 2 fires every 3 s, 1 every 2 s, 10 every 11 s.
      {"1", 0, {4650, 4650, 4650, 4650}},
      {"0", 1, {4680, 4680, 4680, 4680, 4680, 4650, 4680}},
      {"-1", 0, {}},
  };
  for (const auto& c : cases) {
    // The fake client keeps the jobs of earlier cases, so each case looks only at those added
    // after this point.
    const size_t from = owner_.client.executed.size();
    owner_.serverType = c.serverType;
    CMaintainData& d = Make(c.mode);
    TakeQuote(d);
    Pump(12);
    EXPECT_EQ(ReqNos(owner_.client, from), c.sent) << c.mode;
    for (size_t i = from; i < owner_.client.executed.size(); ++i) {
      const FakeJob* job = owner_.client.executed[i];
      EXPECT_EQ(job->className, "CTAJob_Redirect");
      EXPECT_EQ(job->target, c.serverType == 1 ? 4 : 0);
      if (job->reqNo == 4650) {
        EXPECT_EQ(job->jobDataString, "{\"SelfSend\":\"1\"}");
      }
      if (job->reqNo != 4680) continue;
      EXPECT_EQ(job->body.size(), 37u);
      const platform::ByteReader r(job->body);
      EXPECT_EQ(r.at<uint16_t>(0), 4680);
      EXPECT_EQ(r.at<uint16_t>(2), 1);
      // The length 7 is given so that the code's closing zero byte is compared too; a plain string
      // literal would stop before it.
      EXPECT_EQ(job->body.substr(4, 7), std::string("600000\0", 7));
      EXPECT_EQ(r.at<uint8_t>(26), 10);
      EXPECT_TRUE(job->jobDataString.empty());
    }
    data_->Release();
    data_ = nullptr;
  }
}

TEST_F(MaintainDataTest, SubscriptionRequestCarriesTheStockAndIsTagged) {
  CMaintainData& d = Make("2");
  TakeQuote(d);
  const Bytes req = hqbytes::TickRequestBytes(1, "600000", 5, 10, 0);
  const Bytes list = hqbytes::TickListBytes({{34200, 10.0f, 5, 0, 1}});
  // Setting the tick list in mode 2 is what sends the subscription; the quote alone must not have
  // sent one, as the count of 1 shows.
  d.SetTick(Ptr(req), Ptr(list), Len(list));
  ASSERT_EQ(owner_.own.executed.size(), 1u);
  const FakeJob& job = *owner_.own.executed[0];
  EXPECT_EQ(job.className, "CTAJob_InetTQL");
  EXPECT_EQ(job.name, "VedoRO.Subscribe");
  EXPECT_NE(job.body.find("STRUCT=VedoRO.Subscribe"), std::string::npos);
  EXPECT_NE(job.body.find("CODE|"), std::string::npos);
  EXPECT_NE(job.body.find("600000|1|0|0|1|3|"), std::string::npos) << job.body;
  EXPECT_EQ(owner_.tags, std::vector<std::string>{"600000,1"});

  // The next one goes out only after 55 seconds.
  d.Subscribe(0, "600000", 1, false);
  EXPECT_EQ(owner_.own.executed.size(), 1u);
  // The call just above came at the same clock time as the first subscription and sent nothing. A
  // gap of exactly 55 seconds is already enough.
  core_.sessionManager.SetNow(core_.sessionManager.Now() + 55);
  d.Subscribe(0, "600000", 1, false);
  EXPECT_EQ(owner_.own.executed.size(), 2u);
}

TEST_F(MaintainDataTest, CloudLevelTwoStocksAreAnnouncedInsteadOfSubscribed) {
  owner_.cloud = true;
  owner_.serverType = 1;
  CMaintainData& d = Make("2");
  // With both the cloud flag and server type 1 set, the call sends no job and leaves only a notice
  // for the owner.
  d.Subscribe(1, "600000", 1, true);
  EXPECT_TRUE(owner_.own.executed.empty());
  EXPECT_EQ(owner_.notices, std::vector<std::string>{"SZYL2Subscribe:600000,1"});
}

TEST_F(MaintainDataTest, SilentPushSwitchesToRefreshAndAsksAgain) {
  CMaintainData& d = Make("2");
  TakeQuote(d);
  const Bytes zreq = hqbytes::MinuteChartRequestBytes(1, "600000");
  const Bytes chart = hqbytes::MinuteChartBytes({{570, 10.0f, 10.0f, 5, 0}});
  const Bytes treq = hqbytes::TickRequestBytes(1, "600000", 77, 10, 0);
  const Bytes ticks = hqbytes::TickListBytes({{34200, 10.0f, 5, 0, 1}});
  d.SetZST(Ptr(zreq), Ptr(chart), Len(chart));
  d.SetTick(Ptr(treq), Ptr(ticks), Len(ticks));
  const size_t subscribed = owner_.own.executed.size();
  const Bytes push = hqbytes::SnapshotBytes({});
  // This push starts the silence that is measured below. After 9 s it still counts as recent; by
  // the firing at 12 s it does not.
  d.ApplyPush(Ptr(push), Len(push), 111);
  Pump(9);  // two chart-timer firings, the push still young
  EXPECT_EQ(d.GetMode(), 2);
  Pump(3);  // the firing at 12 s
  EXPECT_EQ(d.GetMode(), 0);
  const std::vector<int> redirects = ReqNos(owner_.client);
  ASSERT_GE(redirects.size(), 2u);
  // Only the last two requests are compared, since other timers may have sent some earlier. The
  // chart is asked for first, then the ticks.
  EXPECT_EQ(std::vector<int>(redirects.end() - 2, redirects.end()), (std::vector<int>{4653, 4655}));
  const FakeJob& tick = *owner_.client.executed.back();
  // The first tick request started at 77. The repeated one starts at 0, because the held list was
  // dropped and has to be fetched anew.
  EXPECT_EQ(platform::ByteReader(tick.body).at<uint32_t>(30), 0u);
  ASSERT_EQ(owner_.own.executed.size(), subscribed + 1);
  // The fifth field is 0 here, where the subscription job in the test above has 1.
  EXPECT_NE(owner_.own.executed.back()->body.find("600000|1|0|0|0|3|"), std::string::npos);
  // Both set flags cleared: the next answers are taken again.
  Bytes out;
  EXPECT_EQ(d.FetchZST(nullptr, out), 0);
  EXPECT_EQ(d.FetchTick(nullptr, 0, out), 0);
  // The refresh timer (2 s, firing every 3 s) now sends snapshots.
  const size_t from = owner_.client.executed.size();
  // The switch to refresh adds a timer, and its first firing sends one snapshot request. Earlier
  // requests are skipped by starting at from.
  Pump(3);
  EXPECT_EQ(ReqNos(owner_.client, from), std::vector<int>{4680});
}

TEST_F(MaintainDataTest, RefusedSubscriptionFallsBackOnce) {
  CMaintainData& d = Make("2");
  const size_t timers = core_.intervals.size();
  const std::string refused = IXVersionLine(2834, "VedoRO.Subscribe", "\r\n");
  // A nonzero result is enough for the fallback, even without answer data. It sets mode 0 and
  // starts one two-second timer.
  d.OnSubscribeAns(1, nullptr, 0);
  EXPECT_EQ(d.GetMode(), 0);
  EXPECT_EQ(core_.intervals.size(), timers + 1);
  EXPECT_EQ(core_.intervals.rbegin()->second, 2);
  // A second refusal, now given as text with result 0, must not start another refresh timer on top
  // of the first.
  d.OnSubscribeAns(0, reinterpret_cast<const BYTE*>(refused.data()), static_cast<int>(refused.size()));
  EXPECT_EQ(core_.intervals.size(), timers + 1);
}

TEST_F(MaintainDataTest, NoticesComeInTheirOrder) {
  CMaintainData& d = Make("-1");
  hqbytes::QuoteAnswer a;
  a.book.resize(5);
  const Bytes withBook = hqbytes::QuoteAnswerBytes(a);
  const Bytes bare = hqbytes::QuoteAnswerBytes({});
  // With a book in the answer and both flags set, four notices go out in this order. Without them
  // only the chart notice is left.
  d.NotifyUpdates(true, "600000", 1, Ptr(withBook), Len(withBook), true);
  EXPECT_EQ(owner_.notices,
            (std::vector<std::string>{"CombHQUpdate:600000,1", "HQINFOUpdate:600000,1", "TickUpdate:600000,1",
                                      "ZSTUpdate:600000,1"}));
  owner_.notices.clear();
  d.NotifyUpdates(false, "600000", 1, Ptr(bare), Len(bare), false);
  EXPECT_EQ(owner_.notices, std::vector<std::string>{"ZSTUpdate:600000,1"});
}

// The timer runner holds its lock while it calls a timer, and every timer of a stock takes
// the stock's lock: a stock that set or killed a timer under its lock would deadlock with a
// pass of the runner on another thread.
TEST_F(MaintainDataTest, TimersAreSetAndKilledWithoutTheStocksLock) {
  // The first case creates the stock inside the operation. Mode 2 starts three timers, so by the
  // second call one is already set and the pass has something to call. The other cases need a
  // stock with timers beforehand.
  const struct {
    const char* name;
    int nTrigger;  // the timer call during which the pass runs
    bool bMadeFirst;
    std::function<void()> op;
  } cases[] = {
      {"made", 2, false, [this] { Make("2"); }},
      {"switched to refresh", 1, true, [this] { data_->SwitchToRefresh(); }},
      {"subscription refused", 1, true, [this] { data_->OnSubscribeAns(1, nullptr, 0); }},
      {"destroyed", 1, true, [this] { std::exchange(data_, nullptr)->Release(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeldTimerPass pass(core_);
    if (c.bMadeFirst) Make("2");
    // Run returns false if the operation and the pass did not both finish, which turns a deadlock
    // into a reported failure instead of a hanging test.
    if (!pass.Run(c.nTrigger, c.op)) {
      ADD_FAILURE() << "the operation and the timer pass did not both finish";
      // The pointer is given up without Release, because releasing would need the lock that the
      // stuck thread may hold. The remaining cases are skipped for the same reason.
      data_ = nullptr;  // held by a thread that waits for good
      return;
    }
    // The last case has already emptied data_ and released the stock, so the check keeps it from
    // being released twice.
    if (data_) std::exchange(data_, nullptr)->Release();
  }
}

}  // namespace
