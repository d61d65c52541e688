/*
 * Drives the level-two stock cache through a session, a clock and an SDK double: a quote request
 * is sent, the test delivers the server's answer and the SDK's snapshot in a chosen order, and the
 * bytes queued for the host are read back. Send returns true when the cache holds or answers the
 * request itself and false when it goes on to the server. A merged answer needs both an answer and
 * a snapshot, so the tests set the clock, deliver one part and then the other. The last test calls
 * the static merge functions directly on hand-made records.
 */
#include "marketdata/L2StockCache.h"

#include "marketdata/tests/L2ConverterFixture.h"
#include "docs/CJson.h"
#include "docs/CJsonVariant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace l2test;

// A multi quote request (4651): number of stocks at 22, the first stock's market at 24 and
// code at 26.
Bytes MultiRequestBytes(uint16_t market, const std::string& code, uint16_t count) {
  // One stock takes 49 bytes, 24 of head and 25 for its market and code, and a further stock adds
  // 25, so a count of 2 gives 74. Stocks after the first stay zero. The count must be at least 1,
  // since the first stock is written regardless.
  Bytes b(49 + 25 * (count - 1), 0);
  hqbytes::PutU16(b, 0, 4651);
  hqbytes::PutU16(b, 22, count);
  hqbytes::PutU16(b, 24, market);
  hqbytes::PutText(b, 26, code, 23);
  return b;
}

// A single quote answer with the quote block, the extended block and ten levels.
Bytes SingleAnswer(float last = 10.0f) {
  hqbytes::QuoteAnswer a;
  a.quotes[0].last = last;
  a.extras = 1;
  // Bids fall from 9.00 in row 0 to 8.91 in row 9, so a row that kept the server's values can be
  // recognised by its price.
  for (int i = 0; i < 10; ++i) a.book.push_back({9.0f - 0.01f * static_cast<float>(i), 1, 11, 1});
  Bytes b = hqbytes::QuoteAnswerBytes(a);
  b[1] = 1;
  return b;
}

// The SDK's snapshot "Data": last price, statistics and the given number of levels.
std::string SnapshotData(float last, int levels) {
  std::string buy, sell, vol;
  for (int i = 0; i < levels; ++i) {
    // Bids are listed worst first: five levels run from 9.86 to 9.90, so the best bid comes last,
    // while the best ask, 10.00, comes first. The merged answer is expected to hold 9.9 in row 0,
    // so the bids have to be turned round on the way.
    buy += (i ? "," : "") + std::to_string(9.9 - 0.01 * (levels - 1 - i));
    sell += (i ? "," : "") + std::to_string(10.0 + 0.01 * i);
    vol += (i ? "," : "") + std::to_string(100 * (i + 1));
  }
  // The text begins and ends with a quote and escapes those inside, so the value is a JSON string
  // that itself holds a JSON document.
  return R"("{\"lastPrice\":)" + std::to_string(last) + R"(,\"volume\":777,\"buyPrices\":[)" + buy +
      R"(],\"buyVolumes\":[)" + vol + R"(],\"sellPrices\":[)" + sell + R"(],\"sellVolumes\":[)" + vol +
      R"(],\"averageBuyPrice\":9.5,\"averageSellPrice\":10.5,\"totalBuyVolume\":1000,\"totalSellVolume\":2000}")";
}

class L2StockCacheTest : public L2Fixture {
 protected:
  L2StockCacheTest() { MakeService(client_); }

  // Times are seconds after kStart; the age of an answer or snapshot is the difference between two
  // such settings.
  void At(INT64 t) { core_.sessionManager.SetNow(kStart + t); }
  // How many snapshot requests went to the SDK so far.
  size_t SnapshotRequests() {
    // Counts from the start of the test, so looking for a new request means comparing with a count
    // taken before.
    ForwardNotices();
    size_t n = 0;
    for (const auto& r : sdk_.posted) n += r.nFuncID == 4680 ? 1 : 0;
    return n;
  }
  // Answers the SDK's latest snapshot request.
  void SnapshotArrives(float last, int levels = 5) {
    ForwardNotices();
    // Walks back from the newest post, because several snapshots may have been asked for and
    // earlier ones already answered. FAIL leaves just this helper, so the calling test carries on.
    for (auto it = sdk_.posted.rbegin(); it != sdk_.posted.rend(); ++it) {
      if (it->nFuncID != 4680) continue;
      sdk_.Answer(FakeL2Sdk::AnswerText(it->jobID, 4680, SnapshotData(last, levels)));
      return;
    }
    FAIL() << "no snapshot request";
  }
  // A single request at the server and a second one parked behind it.
  std::pair<FakeJob*, FakeJob*> OneOutOneWaiting() {
    // Both jobs ask for the same stock, which is what parks the second. The pair's order matters
    // to callers: the first is the one to answer, the second the one that waits.
    FakeJob* out = NewJob(4650, hqbytes::QuoteRequestBytes(1, "600000"));
    EXPECT_FALSE(Send(out));
    FakeJob* waiting = NewJob(4650, hqbytes::QuoteRequestBytes(1, "600000"));
    EXPECT_TRUE(Send(waiting));
    return {out, waiting};
  }
  bool Queued(FakeJob* job) {
    // Compares pointers, since two jobs for one stock can have equal bodies.
    for (const auto& e : session_->queued)
      if (e.pIJob == job) return true;
    return false;
  }
  // A stock with an answer of age `answerAge` and a snapshot of age `snapAge` at time `now`.
  void Prepare(const std::string& code, INT64 now, INT64 answerAge, INT64 snapAge) {
    // The request goes out one second before the older of the two events, which are then replayed
    // oldest first. With now at 200, an answer age of 5 and a snapshot age of 1, it is sent at
    // 194, answered at 195 and gets its snapshot at 199.
    At(now - std::max(answerAge, snapAge) - 1);
    FakeJob* first = NewJob(4650, hqbytes::QuoteRequestBytes(1, code));
    ASSERT_FALSE(Send(first));
    if (snapAge > answerAge) {
      At(now - snapAge);
      SnapshotArrives(10.1f);
      At(now - answerAge);
      session_->Answer(first, 0, hqbytes::AsText(SingleAnswer()));
    } else {
      At(now - answerAge);
      session_->Answer(first, 0, hqbytes::AsText(SingleAnswer()));
      At(now - snapAge);
      SnapshotArrives(10.1f);
    }
    ASSERT_TRUE(Queued(first));
  }

  static constexpr INT64 kStart = 1'796'918'400 + 10 * 3600;  // 2026-12-11 10:00 at UTC+8
};

TEST_F(L2StockCacheTest, FirstRequestIsWidenedAsksForASnapshotAndGoesToTheServer) {
  At(0);
  FakeJob* first = NewJob(4650, hqbytes::QuoteRequestBytes(1, "600000"));
  EXPECT_FALSE(Send(first));
  const Bytes sent = AsBytes(first->body);
  // The request leaves wider than it came: the flags at 26, 27 and 29 are on and byte 31 holds ten
  // levels, so the stored answer can also serve later requests.
  EXPECT_EQ(sent[26], 1);
  EXPECT_EQ(sent[27], 1);
  EXPECT_EQ(sent[28], 0) << "has_statinfo stays";
  EXPECT_EQ(sent[29], 1);
  EXPECT_EQ(sent[31], 10);
  ASSERT_EQ(SnapshotRequests(), 1u);
  EXPECT_NE(sdk_.posted[0].data.find("\"has_bspnum\": 10"), std::string::npos) << sdk_.posted[0].data;
  // The snapshot request is itself a job on the session and is stopped there instead of reaching
  // the server.
  FakeJob* pushHQ = session_->stopped.front();
  EXPECT_EQ(pushHQ->reqNo, 4680);
  EXPECT_EQ(pushHQ->target, 4);
  EXPECT_EQ(pushHQ->body.size(), 37u);
  EXPECT_EQ(svc_->GetServerJobCount(), 1);

  // A second request waits for the first one's answer; a multi request for two stocks passes.
  FakeJob* second = NewJob(4650, hqbytes::QuoteRequestBytes(1, "600000"));
  EXPECT_TRUE(Send(second));
  FakeJob* pair = NewJob(4651, MultiRequestBytes(1, "600000", 2));
  EXPECT_FALSE(Send(pair));
  EXPECT_EQ(AsBytes(pair->body), MultiRequestBytes(1, "600000", 2));
  // Still 1: the parked job sends nothing, and the two-stock request is not counted.
  EXPECT_EQ(svc_->GetServerJobCount(), 1);
  EXPECT_EQ(SnapshotRequests(), 1u);

  // The server's answer waits for the snapshot; then both jobs get the merged answer.
  At(1);
  session_->Answer(first, 0, hqbytes::AsText(SingleAnswer()));
  EXPECT_FALSE(Queued(first));
  EXPECT_FALSE(Queued(second));
  SnapshotArrives(10.25f, 5);
  ASSERT_TRUE(Queued(first));
  ASSERT_TRUE(Queued(second));
  for (FakeJob* job : {first, second}) {
    const Bytes b = AsBytes(job->body);
    ASSERT_EQ(b.size(), SingleAnswer().size());
    EXPECT_FLOAT_EQ(F32(b, 124), 10.25f);
    EXPECT_EQ(I32(b, 132), 777);
    EXPECT_FLOAT_EQ(F32(b, 194), 9.5f);
    EXPECT_EQ(I32(b, 206), 2000);
    // Ten rows of 20 bytes end the record, so row 0 starts 200 bytes before the end. The snapshot
    // filled rows 0 to 4; row 5 is still 9.00 - 5 * 0.01 = 8.95.
    const size_t levels = b.size() - 200;
    EXPECT_FLOAT_EQ(F32(b, levels), 9.9f) << "the snapshot's best bid";
    EXPECT_FLOAT_EQ(F32(b, levels + 20 * 5), 8.95f) << "rows the snapshot left empty keep the server's";
  }
  EXPECT_EQ(svc_->GetServerJobCount(), 0);
}

TEST_F(L2StockCacheTest, LaterRequestsByAgeOfAnswerAndSnapshot) {
  // A snapshot aged 2 still counts as fresh and one aged 3 does not; with a fresh one, an answer
  // aged 10 is good enough and one aged 11 is not. With a stale snapshot, an answer aged 5 makes
  // the job wait for a new snapshot, while one aged 10 sends it to the server.
  const struct {
    std::string code;
    INT64 answerAge;
    INT64 snapAge;
    bool toServer;
    bool answeredAtOnce;
    bool asksSnapshot;
  } cases[] = {
      {"600010", 5, 1, false, true, false}, {"600011", 5, 3, false, false, true},  {"600012", 10, 3, true, false, true},
      {"600013", 11, 1, true, false, true}, {"600014", 10, 1, false, true, false}, {"600015", 1, 2, false, true, false},
  };
  // Cases use different stocks and lie 100 seconds apart, so nothing cached for one can answer the
  // next.
  INT64 now = 100;
  for (const auto& c : cases) {
    now += 100;
    Prepare(c.code, now, c.answerAge, c.snapAge);
    // Prepare asks for a snapshot too, hence a count taken after it.
    const size_t snapshotsBefore = SnapshotRequests();
    At(now);
    FakeJob* job = NewJob(4650, hqbytes::QuoteRequestBytes(1, c.code));
    const bool taken = Send(job);
    EXPECT_EQ(!taken, c.toServer) << c.code;
    EXPECT_EQ(Queued(job), c.answeredAtOnce) << c.code;
    EXPECT_EQ(SnapshotRequests() > snapshotsBefore, c.asksSnapshot) << c.code;
    if (c.answeredAtOnce) {
      const Bytes b = AsBytes(job->body);
      // 10.1 is the snapshot's price and 10.0 the server's, which tells a merged answer from a
      // plain one.
      EXPECT_FLOAT_EQ(F32(b, 124), 10.1f) << c.code;
      EXPECT_EQ(I32(b, 202), 0) << c.code << ": statistics come only with a snapshot's arrival";
    }
  }
}

TEST_F(L2StockCacheTest, HeldAnswersGoOutUnmergedWhenNoSnapshotComes) {
  At(0);
  auto [first, second] = OneOutOneWaiting();
  const Bytes answer = SingleAnswer(10.5f);
  session_->Answer(first, 0, hqbytes::AsText(answer));
  // Starting at 1 pumps one second less than kSnapshotWait, so the single pump after the checks is
  // the one that ends the wait.
  for (INT64 i = 1; i < CProtocolSZSDK2QORSrc::kSnapshotWait; ++i) core_.sessionManager.PumpSecond();
  EXPECT_FALSE(Queued(first));
  EXPECT_FALSE(Queued(second));
  core_.sessionManager.PumpSecond();
  ASSERT_TRUE(Queued(first));
  ASSERT_TRUE(Queued(second));
  EXPECT_EQ(AsBytes(first->body), answer);
  EXPECT_EQ(AsBytes(second->body), answer);
  // A late snapshot finds nothing waiting.
  const size_t received = session_->received.size();
  SnapshotArrives(11.0f);
  EXPECT_EQ(session_->received.size(), received + 1) << "only the snapshot job itself";
}

TEST_F(L2StockCacheTest, JobsBehindARequestAtTheServerWaitForItsAnswer) {
  At(0);
  auto [first, second] = OneOutOneWaiting();
  // Here the snapshot comes first, so the answer's arrival alone completes the pair.
  SnapshotArrives(10.25f);
  EXPECT_FALSE(Queued(second)) << "no answer is cached yet";
  session_->Answer(first, 0, hqbytes::AsText(SingleAnswer()));
  ASSERT_TRUE(Queued(second));
  EXPECT_FLOAT_EQ(F32(AsBytes(second->body), 124), 10.25f);

  // A failed answer reaches the jobs that waited for it as the same failure.
  At(20);
  // The stored answer is now 20 seconds old, too old to use, so this job goes to the server and
  // the next parks behind it.
  FakeJob* third = NewJob(4650, hqbytes::QuoteRequestBytes(1, "600000"));
  ASSERT_FALSE(Send(third));
  FakeJob* fourth = NewJob(4650, hqbytes::QuoteRequestBytes(1, "600000"));
  ASSERT_TRUE(Send(fourth));
  SnapshotArrives(10.3f);
  // The failure must release the parked job even though a fresh snapshot and an older answer are
  // at hand.
  session_->Answer(third, 10001, "");
  ASSERT_TRUE(Queued(fourth));
  EXPECT_EQ(fourth->errType, 10001);
}

TEST_F(L2StockCacheTest, MultiRequestForOneStockIsMergedFromSnapshotAndSingleAnswer) {
  At(0);
  FakeJob* single = NewJob(4650, hqbytes::QuoteRequestBytes(1, "600000"));
  ASSERT_FALSE(Send(single));
  SnapshotArrives(10.25f);
  Bytes singleAns = SingleAnswer();
  // 4242 marks the field of the single answer that feeds bit 29; the server's own value for that
  // bit is 44.
  hqbytes::PutU32(singleAns, 258, 4242);
  session_->Answer(single, 0, hqbytes::AsText(singleAns));
  FakeJob* multi = NewJob(4651, MultiRequestBytes(1, "600000", 1));
  ASSERT_FALSE(Send(multi));
  // Bits 1, 4, 5 and 29: 1 is not merged, 4 is the last price, 5 the volume.
  const uint32_t mask = (1u << 1) | (1u << 4) | (1u << 5) | (1u << 29);
  const Bytes answer = hqbytes::MaskedQuoteBytes(mask, 0, {11, 22, 33, 44});
  session_->Answer(multi, 0, hqbytes::AsText(answer));
  EXPECT_FALSE(Queued(multi)) << "the multi request asked for a fresh snapshot";
  SnapshotArrives(10.25f);
  ASSERT_TRUE(Queued(multi));
  const Bytes b = AsBytes(multi->body);
  // Values start at 94, four bytes for each set bit in rising order: bit 1 at 94, 4 at 98, 5 at
  // 102 and 29 at 106. The server's 11 survives, 22 and 33 give way to the snapshot and 44 to the
  // single answer.
  EXPECT_EQ(I32(b, 94), 11);
  EXPECT_FLOAT_EQ(F32(b, 98), 10.25f);
  EXPECT_EQ(I32(b, 102), 777);
  EXPECT_EQ(I32(b, 106), 4242);
}

TEST(L2StockCacheMergeTest, MergesStayInsideBothRecords) {
  hqbytes::Snapshot s;
  s.last = 12.5f;
  for (int i = 0; i < 5; ++i) s.book.push_back({1.0f, 1, 2.0f, 2});
  const Bytes snap = hqbytes::SnapshotBytes(s);
  Bytes ans = SingleAnswer();
  CJsonVariant* pStats = CJson::ParseText(R"({"averageBuyPrice":1.5,"totalSellVolume":9})", 936, 936);
  L2StockCache::MergeSnapshotToSingleAns(ans, snap, pStats);
  // The merge only borrows the parsed statistics; the caller releases them afterwards.
  CJsonVariant::Release(pStats);
  EXPECT_FLOAT_EQ(F32(ans, 124), 12.5f);
  EXPECT_FLOAT_EQ(F32(ans, 194), 1.5f);
  EXPECT_EQ(I32(ans, 206), 9);
  const size_t levels = ans.size() - 200;
  EXPECT_FLOAT_EQ(F32(ans, levels + 20 * 4), 1.0f);
  EXPECT_FLOAT_EQ(F32(ans, levels + 20 * 5), 8.95f) << "only the snapshot's five rows are replaced";

  // Without the quote block only the levels are merged; short and empty records are left.
  Bytes noQuote = SingleAnswer();
  // Clears the flag but leaves the block's bytes in place, so the unchanged 10.0 shows that the
  // flag decides. The levels are still found 200 bytes before the end.
  noQuote[0] = 0;
  L2StockCache::MergeSnapshotToSingleAns(noQuote, snap, nullptr);
  EXPECT_FLOAT_EQ(F32(noQuote, 124), 10.0f);
  EXPECT_FLOAT_EQ(F32(noQuote, noQuote.size() - 200), 1.0f);
  // Six bytes that claim a quote block and 100 levels, which would need 2000 bytes for the rows
  // alone. Nothing may be written.
  Bytes tiny = {1, 0, 0, 0, 0, 100};
  L2StockCache::MergeSnapshotToSingleAns(tiny, snap, nullptr);
  EXPECT_EQ(tiny, (Bytes{1, 0, 0, 0, 0, 100}));
  // The mask claims 32 values but three follow, so the merge has to stop at the record's end and
  // must not make it grow.
  Bytes masked = hqbytes::MaskedQuoteBytes(0xFFFFFFFFu, 0, {1, 2, 3});
  const Bytes before = masked;
  L2StockCache::MergeSnapshotToMultiAns(masked, snap, SingleAnswer());
  EXPECT_EQ(masked.size(), before.size());
  EXPECT_EQ(I32(masked, 94), I32(snap, 43)) << "bit 0 is merged";
  Bytes noSingle = before;
  L2StockCache::MergeSnapshotToMultiAns(noSingle, snap, Bytes{});
  EXPECT_EQ(noSingle, before) << "no single answer, no multi merge";
}

}  // namespace
