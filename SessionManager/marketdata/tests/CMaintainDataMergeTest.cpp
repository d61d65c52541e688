/*
 * Checks how CMaintainData folds quotes, pushes and timer firings into the answers it holds for
 * one stock. A test sets the clock with At, feeds raw answer bytes in through Take, ApplyPush or a
 * Set call, then reads the merged answer back with a Fetch call at fixed byte offsets. The order
 * of calls matters: the first quote gives the start values, a tick list must then be held, and
 * quotes after that are merged. Notices collect in owner_ over a whole test, so steps that compare
 * them exactly clear them first.
 */
#include "marketdata/CMaintainData.h"

#include "marketdata/TradeTimeTable.h"
#include "marketdata/tests/MaintainDataFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace maintaintest;

// 2026-12-11 00:00 at UTC+8.
constexpr INT64 kDay = 1'796'918'400;

// POSIX zone strings count westward, so "CST-8" means eight hours east of Greenwich, which is
// UTC+8. The tzset call makes the C library read TZ again; without it, local time conversions
// could go on using the zone set before.
void PinZone(const char* tz) {
  ::setenv("TZ", tz, 1);  // NOLINT(concurrency-mt-unsafe): before the test starts a thread
  ::tzset();
}

// Sections are open and close minutes since midnight: 570 to 690 is 9:30 to 11:30. The list must
// not be empty, because the day's open and close are taken from its first and last entries.
TRADETIME TradeTimeWith(std::vector<std::pair<short, short>> sections) {
  TRADETIME rec{};
  for (size_t i = 0; i < sections.size(); ++i) {
    rec.sections[i][0] = sections[i].first;
    rec.sections[i][1] = sections[i].second;
  }
  rec.sectionCount = static_cast<short>(sections.size());
  rec.openMinute = sections.front().first;
  rec.closeMinute = sections.back().second;
  return rec;
}

class MaintainDataMergeTest : public MaintainDataTest {
 protected:
  MaintainDataMergeTest() {
    PinZone("CST-8");
    TradeTimeTable().LoadText("");
    At(10, 0);
  }

  // Adds a UTC+8 time of day to kDay, so the instant does not depend on the pinned zone. At(10, 1,
  // 2) is 36062 seconds after kDay.
  void At(int h, int m, int s = 0) { core_.sessionManager.SetNow(kDay + h * 3600 + m * 60 + s); }

  // The default date is the day of kDay, so a quote counts as today's unless a test passes another
  // date. A levels value of 0 gives an answer without a book.
  static Bytes Quote(uint32_t volume, uint32_t rest = 0, float last = 10.0f, size_t levels = 0,
                     uint32_t date = 20261211, uint8_t index = 0, float amount = 0.0f) {
    hqbytes::QuoteAnswer a;
    a.descriptor.index = index;
    a.quotes[0].date = date;
    a.quotes[0].volume = volume;
    a.quotes[0].oddLot = rest;
    a.quotes[0].last = last;
    a.quotes[0].amount = amount;
    a.quotes[0].direction = 1;
    a.quotes[0].average = 9.5f;
    a.book.resize(levels);
    return hqbytes::QuoteAnswerBytes(a);
  }

  // The request is built from the stock's own market and code, so the answer belongs to the stock
  // under test whatever Make was given.
  void Take(CMaintainData& d, const Bytes& ans, int func = 4650) {
    d.GetNewHq(hqbytes::QuoteRequestBytes(static_cast<uint16_t>(d.GetDoMain()), d.GetCode()), Ptr(ans), Len(ans), func);
  }

  // A tick list held: until then every quote only sets the start values again.
  static void HoldTicks(CMaintainData& d) {
    const Bytes treq = hqbytes::TickRequestBytes(static_cast<uint16_t>(d.GetDoMain()), d.GetCode(), 0, 100, 0);
    const Bytes ticks = hqbytes::TickListBytes({{34200, 10.0f, 1, 0, 1}});
    d.SetTick(Ptr(treq), Ptr(ticks), Len(ticks));
  }

  static Bytes AllTicks(CMaintainData& d) {
    // Asks for 65535 rows, far more than these tests hold. FetchTick trims to the rows it has, so
    // the whole list comes back.
    const Bytes req = hqbytes::TickRequestBytes(1, "", 0, 0xFFFF, 0);
    Bytes out;
    d.FetchTick(Ptr(req), Len(req), out);
    return out;
  }

  // In a tick answer the 16-bit row count is at byte 29 and the rows start at byte 39, 18 bytes
  // each. Within a row the time is at 0, the volume at 8 and the 16-bit direction flag at 16.
  static size_t Rows(const Bytes& ticks) { return platform::ByteReader(ticks).at<uint16_t>(29); }
  static uint32_t RowField(const Bytes& ticks, size_t row, size_t offset) {
    return platform::ByteReader(ticks).at<uint32_t>(39 + 18 * row + offset);
  }
};

TEST_F(MaintainDataMergeTest, MinuteIndexCountsTradingMinutes) {
  const TRADETIME day = TradeTimeWith({{570, 690}, {780, 900}});
  const TRADETIME four = TradeTimeWith({{570, 600}, {610, 620}, {630, 640}, {650, 660}});
  // The index starts at 1 and stays within the day. Minute 571 gives 571 - 570 + 1 = 2, and 780
  // gives 121 because the morning holds 120 minutes. Times before the open give 1; the break and
  // the time after the close stay at the last index reached. In the second table three sections
  // hold 30 + 10 + 10 = 50 minutes.
  const struct {
    const TRADETIME* rec;
    int minute;
    int index;
  } cases[] = {
      {&day, 500, 1},
      {&day, 570, 1},
      {&day, 571, 2},
      {&day, 689, 120},
      {&day, 690, 120},
      {&day, 720, 120},
      {&day, 780, 121},
      {&day, 899, 240},
      {&day, 960, 240},
      // A fourth section counts as empty.
      {&four, 655, 50},
      {&four, 700, 50},
  };
  for (const auto& c : cases) EXPECT_EQ(CMaintainData::MinuteIndex(c.minute, *c.rec), c.index) << c.minute;
}

TEST_F(MaintainDataMergeTest, CurrentMinuteComesFromTheServerClockOrTheLocalOne) {
  const TRADETIME day = TradeTimeWith({{570, 690}, {780, 900}});
  // Domestic: the server clock at UTC+8, whatever the local zone.
  CMaintainData& domestic = Make("-1");
  Take(domestic, Quote(10));
  const struct {
    const char* zone;
    int offset;
    int index;
  } domesticCases[] = {{"CST-8", 0, 91}, {"UTC0", 0, 91}, {"EST5EDT", 0, 91}, {"UTC0", 600, 101}};
  // 11:00 is minute 660, so the index is 660 - 570 + 1 = 91. An offset of 600 seconds moves the
  // clock to minute 670 and the index to 101.
  for (const auto& c : domesticCases) {
    PinZone(c.zone);
    owner_.clockOffset = c.offset;
    At(11, 0);  // 03:00 UTC
    EXPECT_EQ(domestic.CurrentMinuteIndex(day), c.index) << c.zone;
  }
  owner_.clockOffset = 0;
  // The first stock is released before Make creates the next one, and data_ is cleared so that it
  // does not keep pointing at a destroyed object.
  data_->Release();
  data_ = nullptr;
  // Other markets read the local clock, so the zone decides.
  PinZone("CST-8");
  CMaintainData& other = Make("-1", "00700", 2);
  Take(other, Quote(10));
  const struct {
    const char* zone;
    int index;
  } otherCases[] = {{"CST-8", 91}, {"UTC0", 1}, {"JST-9", 120}};
  // The same instant is 11:00, 03:00 or 12:00 on the local clock. These fall in the morning
  // section, before the open and in the midday break, hence 91, 1 and 120.
  for (const auto& c : otherCases) {
    PinZone(c.zone);
    At(11, 0);
    EXPECT_EQ(other.CurrentMinuteIndex(day), c.index) << c.zone;
  }
  // TZ belongs to the whole process, so the zone is put back for whatever runs next.
  PinZone("CST-8");
}

TEST_F(MaintainDataMergeTest, YesterdaysQuoteCountsTheWholeDay) {
  CMaintainData& d = Make("-1");
  Take(d, Quote(10, 0, 10.0f, 0, 20261210));
  // By the clock alone 9:45 would give 585 - 570 + 1 = 16. The quote is dated a day earlier, so
  // the index is the full 240.
  At(9, 45);
  EXPECT_EQ(d.CurrentMinuteIndex(TradeTimeWith({{570, 690}, {780, 900}})), 240);
}

TEST_F(MaintainDataMergeTest, QuotesAddTicksForNewVolumeAndOddLots) {
  CMaintainData& d = Make("-1");
  const Bytes treq = hqbytes::TickRequestBytes(1, "600000", 0, 100, 0);
  const Bytes ticks = hqbytes::TickListBytes({{34200, 10.0f, 1000, 0, 1}});
  // This quote has to come before SetTick: it sets the start volume to 1000, from which the first
  // step's 1005 yields a tick of 5.
  Take(d, Quote(1000));
  d.SetTick(Ptr(treq), Ptr(ticks), Len(ticks));
  EXPECT_TRUE(owner_.notices.empty());  // the first quote only sets the start values
  const struct {
    uint32_t volume;
    uint32_t rest;
    size_t rows;
    uint32_t tickVolume;
    bool notified;
  } steps[] = {
      {1005, 0, 2, 5, true},  // five lots
      {1005, 0, 2, 5, false},  // nothing new: dropped, no notice
      {1005, 30, 3, 0, true},  // a new odd-lot remainder
      {1003, 30, 3, 0, false},  // volume going back
  };
  Bytes out;
  for (const auto& s : steps) {
    owner_.notices.clear();
    // The expected row count doubles as the seconds value, so the row added in the first step
    // carries 10:01:02, which is checked after the loop.
    At(10, 1, static_cast<int>(s.rows));
    Take(d, Quote(s.volume, s.rest, 10.5f));
    out = AllTicks(d);
    EXPECT_EQ(Rows(out), s.rows) << s.volume;
    EXPECT_EQ(RowField(out, s.rows - 1, 8), s.tickVolume) << s.volume;
    EXPECT_EQ(!owner_.notices.empty(), s.notified) << s.volume;
  }
  // Server-clock seconds of day at UTC+8 and the quote's direction flag.
  EXPECT_EQ(RowField(out, 1, 0), 10u * 3600 + 60 + 2);
  EXPECT_EQ(platform::ByteReader(out).at<uint16_t>(39 + 18 + 16), 1);
}

TEST_F(MaintainDataMergeTest, IndexTicksCarryTheAmountChange) {
  CMaintainData& d = Make("-1", "000001", 1);
  const Bytes treq = hqbytes::TickRequestBytes(1, "000001", 0, 100, 0);
  const Bytes ticks = hqbytes::TickListBytes({{34200, 10.0f, 1, 0, 2}});
  Take(d, Quote(100, 0, 3000.0f, 0, 20261211, 1, 5'000'000.0f));
  d.SetTick(Ptr(treq), Ptr(ticks), Len(ticks));
  // The amount grows by 300,000 and the tick shows 30, so the change is counted in units of
  // 10,000. The volume change of 20 is not used. The new row's flag is 2 although Quote sets
  // direction 1.
  Take(d, Quote(120, 0, 3001.0f, 0, 20261211, 1, 5'300'000.0f));
  const Bytes out = AllTicks(d);
  ASSERT_EQ(Rows(out), 2u);
  EXPECT_EQ(RowField(out, 1, 8), 30u);
  EXPECT_EQ(platform::ByteReader(out).at<uint16_t>(39 + 18 + 16), 2);
}

TEST_F(MaintainDataMergeTest, MinuteChartIsFilledToTheCurrentMinute) {
  CMaintainData& d = Make("-1");
  std::vector<hqbytes::MinutePoint> points;
  // One hundred points cover minutes 570 to 669 with a volume of 10 each, 1000 in total, the same
  // as the first quote's volume.
  for (uint16_t i = 0; i < 100; ++i) points.push_back({static_cast<uint16_t>(570 + i), 10.0f, 9.9f, 10, 0});
  const Bytes attach = hqbytes::AttachBytes({});
  const Bytes chart = hqbytes::MinuteChartBytes(points, &attach);
  Take(d, Quote(1000));
  HoldTicks(d);
  d.SetZST(Ptr(hqbytes::MinuteChartRequestBytes(1, "600000")), Ptr(chart), Len(chart));
  // 11:12 is minute 672, and 672 - 570 + 1 = 103, so three points are missing after the held 100.
  At(11, 12);  // index 103
  Take(d, Quote(1007, 0, 10.5f));
  Bytes out;
  ASSERT_GT(d.FetchZST(nullptr, out), 0);
  const platform::ByteReader r(out);
  ASSERT_EQ(r.at<uint16_t>(33), 103);
  // A 35-byte header, 18 bytes a point and the 120-byte attachment: the new points go in before
  // the attachment, which must survive the growth.
  ASSERT_EQ(out.size(), 35u + 18 * 103 + 120);
  for (size_t i = 100; i < 103; ++i) {
    EXPECT_EQ(r.at<uint16_t>(35 + 18 * i), 669 + (i - 99)) << i;
  }
  EXPECT_EQ(r.at<float>(35 + 18 * 100 + 2), 10.0f);  // the reference price
  EXPECT_EQ(r.at<uint32_t>(35 + 18 * 101 + 10), 0u);
  // The last point takes the quote: price, average and the day's volume less the others.
  EXPECT_EQ(r.at<float>(35 + 18 * 102 + 2), 10.5f);
  EXPECT_EQ(r.at<float>(35 + 18 * 102 + 6), 9.5f);
  EXPECT_EQ(r.at<uint32_t>(35 + 18 * 102 + 10), 7u);  // 1007 less the 1000 of the points before
  EXPECT_EQ(owner_.notices.back(), "ZSTUpdate:600000,1");
}

TEST_F(MaintainDataMergeTest, ChartTimerExtendsTheChartAndAnnouncesIt) {
  CMaintainData& d = Make("1");
  const Bytes chart = hqbytes::MinuteChartBytes({{570, 10.0f, 10.0f, 5, 0}});
  Take(d, Quote(1000));
  d.SetZST(Ptr(hqbytes::MinuteChartRequestBytes(1, "600000")), Ptr(chart), Len(chart));
  At(9, 40);  // index 11
  owner_.notices.clear();
  // No quote arrives after the chart is set, so the ten added points can only come from the timer.
  // 9:40 is minute 580, index 11.
  Pump(3);  // the two-second timer fires once
  Bytes out;
  d.FetchZST(nullptr, out);
  EXPECT_EQ(platform::ByteReader(out).at<uint16_t>(33), 11);
  EXPECT_EQ(owner_.notices, std::vector<std::string>{"ZSTUpdate:600000,1"});
}

TEST_F(MaintainDataMergeTest, LastBarFollowsTheQuote) {
  CMaintainData& d = Make("-1");
  const Bytes kline = hqbytes::KLineBytes({{1, 5, 6, 4, 5.5f, 1}, {2, 5, 6, 4, 5.8f, 1}, {3, 5, 6, 4, 5, 1}});
  d.SetFXT(nullptr, Ptr(kline), Len(kline));
  Take(d, Quote(1000));
  HoldTicks(d);
  // The quote's last price can widen the bar: 12 above a high of 11 raises the high, and 8 below a
  // low of 9 lowers the low. With no open, 5.8 from the bar before stands in and also becomes the
  // low, being under 9.
  const struct {
    float open, high, low, last;
    float barOpen, barHigh, barLow, barClose;
  } cases[] = {
      {10, 11, 9, 12, 10, 12, 9, 12},
      {10, 11, 9, 8, 10, 11, 8, 8},
      {0, 11, 9, 10.5f, 5.8f, 11, 5.8f, 10.5f},  // open missing: the bar before's close
  };
  uint32_t volume = 1000;
  for (const auto& c : cases) {
    hqbytes::QuoteAnswer a;
    // The volume must rise with each case, since a quote that brings nothing new is dropped. The
    // bar takes the day's volume as it is, not the difference.
    a.quotes[0].volume = ++volume;
    a.quotes[0].open = c.open;
    a.quotes[0].high = c.high;
    a.quotes[0].low = c.low;
    a.quotes[0].last = c.last;
    Take(d, hqbytes::QuoteAnswerBytes(a));
    Bytes out;
    d.FetchFXT(nullptr, out);
    const platform::ByteReader r(out);
    // Bars follow a 33-byte header at 36 bytes each, so this is the third and last bar. The two
    // before it are left as history.
    const size_t bar = 33 + 36 * 2;
    EXPECT_EQ(r.at<float>(bar + 8), c.barOpen);
    EXPECT_EQ(r.at<float>(bar + 12), c.barHigh);
    EXPECT_EQ(r.at<float>(bar + 16), c.barLow);
    EXPECT_EQ(r.at<float>(bar + 20), c.barClose);
    EXPECT_EQ(r.at<uint32_t>(bar + 28), volume);
  }
}

TEST_F(MaintainDataMergeTest, MaskedSlotsTakeTheirSources) {
  CMaintainData& d = Make("-1");
  // Mask 1: previous close (0), last (4), book bid price (17); mask 2: descriptor byte 86 (26)
  // and a bit with no source (0), which keeps its value.
  const Bytes masked =
      hqbytes::MaskedQuoteBytes((1u << 0) | (1u << 4) | (1u << 17), (1u << 0) | (1u << 26), {0, 0, 0, 77, 0});
  const Bytes mreq(10, 0);
  d.SetCombHQ(Ptr(mreq), Len(mreq), Ptr(masked), Len(masked));
  Take(d, Quote(1000));
  HoldTicks(d);
  hqbytes::QuoteAnswer a;
  a.descriptor.status = 6;
  a.quotes[0].volume = 1010;
  a.quotes[0].prevClose = 9.0f;
  a.quotes[0].last = 9.9f;
  a.book.resize(5);
  a.book[0].bid = 9.8f;
  const Bytes ans = hqbytes::QuoteAnswerBytes(a);
  owner_.notices.clear();
  Take(d, ans);
  Bytes out;
  d.FetchCombHQ(nullptr, out);
  const platform::ByteReader r(out);
  // Slots are 4 bytes each from byte 94, in ascending bit order, the first mask before the second.
  // The kept 77 therefore sits at 106, between the bid and the status byte, which is widened to 32
  // bits.
  EXPECT_EQ(r.at<float>(94), 9.0f);
  EXPECT_EQ(r.at<float>(98), 9.9f);
  EXPECT_EQ(r.at<float>(102), 9.8f);
  EXPECT_EQ(r.at<uint32_t>(106), 77u);
  EXPECT_EQ(r.at<uint32_t>(110), 6u);
  EXPECT_EQ(owner_.notices.front(), "CombHQUpdate:600000,1");
  EXPECT_EQ(owner_.notices[1], "HQINFOUpdate:600000,1");
}

TEST_F(MaintainDataMergeTest, PushesMergeLevelsAndALaggingPushSwitchesToRefresh) {
  owner_.serverType = 1;
  CMaintainData& d = Make("2");
  Take(d, Quote(1000, 0, 10.0f, 5));
  HoldTicks(d);
  hqbytes::Snapshot s;
  s.volume = 1010;
  s.last = 10.2f;
  s.book.resize(5);
  s.book[0].bid = 10.1f;
  s.book[4].askVolume = 44;
  Bytes push = hqbytes::SnapshotBytes(s);
  d.ApplyPush(Ptr(push), Len(push), 111);
  Bytes out;
  d.FetchHQInfo(nullptr, out);
  const platform::ByteReader r(out);
  EXPECT_EQ(r.at<uint32_t>(96 + 36), 1010u);
  EXPECT_EQ(r.at<float>(96 + 28), 10.2f);
  // The book closes the answer with 20 bytes a level, so five levels take the last 100 bytes. The
  // first level's bid starts that block, and the fifth level's ask volume is 14 bytes into the
  // last 20.
  EXPECT_EQ(r.at<float>(out.size() - 100), 10.1f);
  EXPECT_EQ(r.at<uint32_t>(out.size() - 20 + 14), 44u);

  // Depth differing from the held quote on a level-two server: ignored.
  s.book.resize(10);
  s.volume = 1020;
  push = hqbytes::SnapshotBytes(s);
  d.ApplyPush(Ptr(push), Len(push), 111);
  d.FetchHQInfo(nullptr, out);
  EXPECT_EQ(platform::ByteReader(out).at<uint32_t>(96 + 36), 1010u);
  // A record shorter than its levels: ignored.
  push.resize(push.size() - 1);
  d.ApplyPush(Ptr(push), Len(push), 111);
  EXPECT_EQ(d.GetMode(), 2);

  // A push two lots behind the held volume: back to refresh.
  s.book.resize(5);
  // The held volume is still 1010, because the pushes of 1020 were ignored, so 1008 is two lots
  // behind.
  s.volume = 1008;
  push = hqbytes::SnapshotBytes(s);
  d.ApplyPush(Ptr(push), Len(push), 111);
  EXPECT_EQ(d.GetMode(), 0);
}

TEST_F(MaintainDataMergeTest, PushesOutsideModeTwoOnlyMarkTheirTime) {
  CMaintainData& d = Make("0");
  Take(d, Quote(1000, 0, 10.0f, 5));
  HoldTicks(d);
  hqbytes::Snapshot s;
  s.volume = 1010;
  s.book.resize(5);
  const Bytes push = hqbytes::SnapshotBytes(s);
  // With code 111 and mode 0 the held volume stays at 1000. The same bytes are merged below once
  // they arrive under 4680, so the function code decides here, not the content.
  d.ApplyPush(Ptr(push), Len(push), 111);
  Bytes out;
  d.FetchHQInfo(nullptr, out);
  EXPECT_EQ(platform::ByteReader(out).at<uint32_t>(96 + 36), 1000u);
  // A snapshot answer is merged in every mode.
  d.ApplyPush(Ptr(push), Len(push), 4680);
  d.FetchHQInfo(nullptr, out);
  EXPECT_EQ(platform::ByteReader(out).at<uint32_t>(96 + 36), 1010u);
}

}  // namespace
