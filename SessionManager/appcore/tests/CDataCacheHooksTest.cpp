/*
 * Sends quote requests through a fake session whose hooks call the cache, and checks what becomes
 * of each job. Before a send, the cache lets the job go out, answers it itself, or holds it behind
 * an identical request of the same batch. A later answer is stored, passed on to held jobs and, as
 * the last of its batch, decides the weak mode. The tests move nNow_ by hand because row ages,
 * batch numbers and answer times depend on it. Reference counts show when the cache lets go of a
 * job.
 */
#include "appcore/CDataCache.h"

#include "appcore/CppSQLite3DB.h"
#include "appcore/tests/DataCacheFixture.h"
#include "docs/CJson.h"
#include "docs/CJsonVariant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace cachetest;
using qor::mobile::SESSIONEVENT;

// 隐藏页面请求,且无缓存数据, in GBK
const std::string kHiddenErrInfo =
    "\xd2\xfe\xb2\xd8\xd2\xb3\xc3\xe6\xc7\xeb\xc7\xf3,\xc7\xd2\xce\xde\xbb\xba\xb4\xe6\xca\xfd\xbe\xdd";

class DataCacheHooksTest : public DataCacheTest {
 protected:
  // Jobs the session made that the test did not: the cache's refresh jobs.
  std::vector<FakeJob*> CacheMade(FakeSession& s) {
    std::vector<FakeJob*> out;
    // A job counts as the cache's own when the session created it and jobs_ does not list it.
    // Creation order is kept, so front() is the oldest refresh and back() the newest.
    for (FakeJob* p : s.created)
      if (std::find(jobs_.begin(), jobs_.end(), p) == jobs_.end()) out.push_back(p);
    return out;
  }
  // Opens a connection of its own on the database file, so it counts what the cache has really
  // written there. The condition goes into the SQL text as it is, so callers quote their values
  // themselves.
  int Rows(const std::string& where) {
    CppSQLite3DB db;
    db.Open((std::string(core_.GetTmpPath()) + "CacheData.db").c_str());
    return db.ExecScalar(("select count(*) from t_defcacheNewEx where " + where).c_str());
  }
};

// The store wins while a row is within its lifetime or the session is offline. A stale row in weak
// mode is still used, with a refresh behind it, unless the page is hidden. Without a row the
// request goes out, even offline; only a hidden page in weak mode gets an error instead.
TEST_F(DataCacheHooksTest, DecidesBetweenStoreNetworkAndRefresh) {
  enum Outcome { FromStore, Sent_, Refreshed, HiddenError };
  struct Case {
    const char* lpszCode;
    bool bStored;
    INT64 nAgeMs;  // of the stored answer (lifetime of 4650: 3000 ms)
    bool bConnected;
    bool bWeak;
    bool bHidden;  // kept up to date, not on the current page
    Outcome outcome;
  };
  // 600002 and 600003 fix the limit: at exactly 3000 ms a row is still fresh, at 3001 ms it is
  // stale. 600010 and 600012 show that a hidden page changes nothing while the network is strong.
  const Case cases[] = {
      {"600001", true, 1000, true, false, false, FromStore}, {"600002", true, 3000, true, false, false, FromStore},
      {"600003", true, 3001, true, false, false, Sent_},     {"600004", true, 3500, false, false, false, FromStore},
      {"600005", true, 3500, true, true, false, Refreshed},  {"600006", true, 1000, true, true, false, FromStore},
      {"600007", false, 0, true, true, false, Sent_},        {"600008", false, 0, false, false, false, Sent_},
      {"600009", false, 0, true, true, true, HiddenError},   {"600010", false, 0, true, false, true, Sent_},
      {"600011", true, 3500, true, true, true, FromStore},   {"600012", true, 3500, true, false, true, Sent_},
  };
  Make();
  FakeSession& s = Session();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lpszCode);
    nNow_ += 5000;  // each case in a batch of its own
    s.connected = true;
    const std::string stored = std::string("stored-") + c.lpszCode;
    if (c.bStored) Seed(s, stored, c.lpszCode);
    // Time passes only after seeding, which makes this the age of the row when the request comes.
    // Mode and connection are also set after it, so that seeding cannot disturb the state under
    // test.
    nNow_ += c.nAgeMs;
    SetMode(c.bWeak ? "1" : "0");
    s.connected = c.bConnected;
    if (c.bHidden) FakeMaintainSvr::kept.insert(std::string(c.lpszCode) + ",1");
    // The session is shared by all cases, so jobs and events of earlier ones are still listed.
    // Only the growth from here on belongs to this case.
    const size_t nMadeBefore = CacheMade(s).size();
    const size_t nQueuedBefore = s.queued.size();

    FakeJob* pJob = Quote(s, c.lpszCode);
    EXPECT_EQ(s.Execute(pJob), 0);
    EXPECT_EQ(Sent(s, pJob), c.outcome == Sent_);
    const std::vector<FakeJob*> made = CacheMade(s);
    EXPECT_EQ(made.size() - nMadeBefore, c.outcome == Refreshed ? 1u : 0u);
    // A job that goes out gets no event and no flag yet. It is never answered here, which does not
    // disturb later cases because each has a stock code of its own.
    if (c.outcome == Sent_) {
      EXPECT_EQ(s.queued.size(), nQueuedBefore);
      EXPECT_EQ(pJob->jobDataString, "");
      continue;
    }
    // Answered by the cache, marked as such, and delivered to the job's owner.
    ASSERT_EQ(s.queued.size(), nQueuedBefore + 1);
    EXPECT_EQ(s.queued.back().pIJob, pJob);
    EXPECT_EQ(s.queued.back().nEvent, qor::mobile::Event_JobAns);
    EXPECT_EQ(pJob->jobDataString, "{\"CacheFlag\":1}");
    if (c.outcome == HiddenError) {
      EXPECT_EQ(pJob->errType, 102);
      EXPECT_EQ(pJob->errCode, 200002);
      EXPECT_EQ(pJob->errInfo, kHiddenErrInfo);
    } else {
      EXPECT_EQ(pJob->errType, 0);
      EXPECT_EQ(pJob->body, stored);
    }
    if (c.outcome == Refreshed) {
      // The refresh repeats the owner's request byte for byte under a job of its own. Its CacheReq
      // flag differs from the CacheFlag put on jobs the cache has answered.
      FakeJob* pRefresh = made.back();
      EXPECT_TRUE(Sent(s, pRefresh));
      EXPECT_EQ(pRefresh->className, "CTAJob_Redirect");
      EXPECT_EQ(pRefresh->jobType, 5);
      EXPECT_EQ(pRefresh->jobData, 0);
      EXPECT_EQ(pRefresh->reqNo, 4650);
      const hqbytes::Bytes request = hqbytes::QuoteRequestBytes(1, c.lpszCode);
      EXPECT_EQ(pRefresh->body, std::string(request.begin(), request.end()));
      EXPECT_EQ(pRefresh->jobDataString, "{\"CacheReq\":1}");
    }
  }
}

TEST_F(DataCacheHooksTest, TheRefreshAnswerUpdatesTheStoredRow) {
  CDataCache& cache = Make();
  FakeSession& s = Session();
  Seed(s, "old");
  // 3500 ms is past the 3000 ms lifetime, so in weak mode the owner gets the old row and a refresh
  // goes out.
  nNow_ += 3500;
  SetMode("1");
  FakeJob* pJob = Quote(s);
  pJob->jobDataString = "{\"ViewID\":\"v1\"}";
  s.Execute(pJob);
  EXPECT_EQ(pJob->body, "old");
  // The flag joins what the owner put there.
  CJsonVariant* pRoot = CJson::ParseText(pJob->jobDataString.c_str(), 936, 936);
  EXPECT_EQ(CJsonVariant::AsInteger(CJsonVariant::GetItem(pRoot, "CacheFlag")), 1) << pJob->jobDataString;
  EXPECT_STREQ(CJsonVariant::AsStr(CJsonVariant::GetItem(pRoot, "ViewID")).GetString(), "v1");
  // The parsed tree belongs to the caller and has to be released by hand.
  CJsonVariant::Release(pRoot);
  ASSERT_EQ(CacheMade(s).size(), 1u);
  FakeJob* pRefresh = CacheMade(s).front();
  const hqbytes::Bytes request = hqbytes::QuoteRequestBytes(1, "600000");
  EXPECT_EQ(pRefresh->body, std::string(request.begin(), request.end()));
  // Only the refresh is pending; the owner's job was finished from the store and is no longer
  // tracked.
  EXPECT_EQ(cache.PendingCount(), 1u);
  const size_t nQueued = s.queued.size();
  nNow_ += 100;
  s.Answer(pRefresh, 0, "new");
  EXPECT_EQ(cache.PendingCount(), 0u);
  // The refresh answer reaches the session like any answer; the owner already has its data.
  EXPECT_EQ(s.queued.size(), nQueued + 1);
  char sz[8] = {};
  // Goes in as the size of the buffer and comes back as the length of the answer, which is why the
  // string below is built from it and not from a terminator.
  uint32_t nLen = sizeof sz;
  ASSERT_EQ(cache.GetOpt("GetHQCacheData", 4650, "600000,1,0", sz, &nLen), 0);
  EXPECT_EQ(std::string(sz, nLen), "new");
  // Fresh now: the next request is answered with the new data.
  FakeJob* pNext = Quote(s);
  s.Execute(pNext);
  EXPECT_FALSE(Sent(s, pNext));
  EXPECT_EQ(pNext->body, "new");
}

TEST_F(DataCacheHooksTest, OnlyCacheableJobsAreLookedAt) {
  // The pattern gives HQ:GetX a lifetime and leaves Trade:Query without one. Redirect jobs are
  // judged by their function number instead.
  CDataCache& cache = Make("UserNewCache=1\r\nNeedCache=HQ.*,3000\r\n");
  FakeSession& s = Session();
  // A new cache starts in weak mode, so tests that need the ordinary path switch it off first.
  SetMode("0");
  struct Case {
    const char* lpszClass;
    int nReqNo;
    const char* lpszName;
    bool bCached;
  };
  const Case cases[] = {
      {"CTAJob_Redirect", 4680, "", false},
      {"CTAJob_Other", 4650, "", false},
      {"CTAJob_InetTQL", 0, "Trade:Query", false},
      {"CTAJob_InetTQL", 0, "HQ:GetX", true},
      {"CTAJob_Redirect", 4650, "", true},
      // Redirect jobs of functions without their own lifetime are not cached.
      {"CTAJob_Redirect", 4999, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lpszClass) + "/" + std::to_string(c.nReqNo) + "/" + c.lpszName);
    nNow_ += 5000;
    // The body is the same in every case, so class, function number and name alone decide whether
    // a job is cached.
    const hqbytes::Bytes body = hqbytes::QuoteRequestBytes(1, "600000");
    FakeJob* pFirst = Job(s, c.lpszClass, c.nReqNo, body);
    pFirst->name = c.lpszName;
    s.Execute(pFirst);
    ASSERT_TRUE(Sent(s, pFirst));
    EXPECT_EQ(cache.PendingCount(), c.bCached ? 1u : 0u);
    s.Answer(pFirst, 0, "answer");
    // A cacheable request is answered from the store the second time.
    FakeJob* pSecond = Job(s, c.lpszClass, c.nReqNo, body);
    pSecond->name = c.lpszName;
    s.Execute(pSecond);
    // The clock has not moved since the answer, so a stored row has age 0 and is certain to be
    // fresh.
    EXPECT_EQ(Sent(s, pSecond), !c.bCached);
    EXPECT_EQ(pSecond->jobDataString, c.bCached ? "{\"CacheFlag\":1}" : "");
  }
  // The named query's row keeps its name as the function key.
  EXPECT_EQ(Rows("ReqNo='HQ:GetX'"), 1);
  EXPECT_EQ(Rows("ReqNo='4680'"), 0);
}

TEST_F(DataCacheHooksTest, IdenticalRequestsOfOneBatchGoOutOnce) {
  struct Case {
    int nErrType;
    const char* lpszAnswer;
  };
  const Case cases[] = {{0, "masked-answer"}, {7, ""}};
  CDataCache& cache = Make();
  FakeSession& s = Session();
  SetMode("0");
  const hqbytes::Bytes body = MaskedRequestBytes(1, "600000");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nErrType);
    // Starts a new batch and also outlasts the 4000 ms lifetime of 4651, so the second case cannot
    // be served with the first one's answer.
    nNow_ += 5000;
    FakeJob* pFirst = Job(s, "CTAJob_Redirect", 4651, body);
    FakeJob* pSecond = Job(s, "CTAJob_Redirect", 4651, body);
    EXPECT_EQ(s.Execute(pFirst), 0);
    nNow_ += 50;
    EXPECT_EQ(s.Execute(pSecond), 0);
    EXPECT_TRUE(Sent(s, pFirst));
    // The hook stops this send because the same bytes are already out in this batch, 50 ms
    // earlier. Execute still returns 0, so the caller cannot tell a held job from a sent one.
    ASSERT_FALSE(Sent(s, pSecond));
    EXPECT_EQ(s.stoppedBy.back(), "DataCache");
    EXPECT_EQ(pSecond->RefCount(), 4);  // test, session's created and stopped lists, the cache
    EXPECT_EQ(cache.MergeCount(), 1u);
    // The text is set on the first job only; finding it on the second proves that the cache copies
    // the failure to the job it held.
    if (c.nErrType != 0) pFirst->Set("ErrInfo", "server busy");
    nNow_ += 100;
    s.Answer(pFirst, c.nErrType, c.lpszAnswer);
    EXPECT_EQ(cache.MergeCount(), 0u);
    EXPECT_EQ(pSecond->RefCount(), 5);  // the cache's went, the delivery's two records came
    const std::vector<FakeJob*> delivered = Delivered(s);
    ASSERT_GE(delivered.size(), 2u);
    // The held job is delivered from within the handling of the first one's answer, so it comes
    // out ahead of it.
    EXPECT_EQ(delivered[delivered.size() - 2], pSecond);
    EXPECT_EQ(delivered.back(), pFirst);
    EXPECT_EQ(pSecond->errType, c.nErrType);
    EXPECT_EQ(pSecond->errCode, c.nErrType);
    EXPECT_EQ(pSecond->errInfo, c.nErrType ? "server busy" : "");
    if (c.nErrType == 0) {
      EXPECT_EQ(pSecond->body, c.lpszAnswer);
    }
  }
}

TEST_F(DataCacheHooksTest, IdenticalRequestsOfDifferentBatchesBothGoOut) {
  CDataCache& cache = Make();
  FakeSession& s = Session();
  SetMode("0");
  const hqbytes::Bytes body = MaskedRequestBytes(1, "600000");
  nNow_ += 5000;
  FakeJob* pFirst = Job(s, "CTAJob_Redirect", 4651, body);
  s.Execute(pFirst);
  // A pause of more than a second begins a new batch. Requests are merged only within a batch, so
  // each gets a merge entry of its own, and answering in reverse order shows that each finds the
  // right one.
  nNow_ += 1500;
  FakeJob* pSecond = Job(s, "CTAJob_Redirect", 4651, body);
  s.Execute(pSecond);
  EXPECT_TRUE(Sent(s, pFirst));
  EXPECT_TRUE(Sent(s, pSecond));
  EXPECT_EQ(cache.MergeCount(), 2u);
  s.Answer(pSecond, 0, "second");
  s.Answer(pFirst, 0, "first");
  EXPECT_EQ(cache.MergeCount(), 0u);
  EXPECT_EQ(cache.PendingCount(), 0u);
}

TEST_F(DataCacheHooksTest, AMultiStockAnswerIsStoredPerStock) {
  CDataCache& cache = Make();
  FakeSession& s = Session();
  SetMode("0");
  // A request for two stocks and its answer: two items of 68 + 20 bytes (five mask bits).
  hqbytes::Bytes req(48 + 24, 0);
  // Only function number, mask and count are filled in. The codes stay zero, so the codes the rows
  // are later found under must come from the answer.
  hqbytes::PutU16(req, 0, 4651);
  hqbytes::PutU32(req, 2, 0x1F);
  hqbytes::PutU16(req, 22, 2);
  hqbytes::Bytes ans(26 + 2 * 88, 0);
  hqbytes::PutU32(ans, 0, 0x1F);
  hqbytes::PutU16(ans, 24, 2);
  for (int i = 0; i < 2; ++i) {
    // Items follow a 26-byte head, so they start at 26 and 114. The byte at offset 40 is a marker,
    // 0x50 or 0x51, that tells the two apart later.
    const size_t at = 26 + static_cast<size_t>(i) * 88;
    hqbytes::PutU16(ans, at, 1);
    hqbytes::PutText(ans, at + 2, "60000" + std::to_string(i), 22);
    ans[at + 40] = static_cast<uint8_t>(0x50 + i);
  }
  FakeJob* pJob = Job(s, "CTAJob_Redirect", 4651, req);
  s.Execute(pJob);
  s.Answer(pJob, 0, std::string(ans.begin(), ans.end()));
  // Each row is a complete answer for one stock: 26 bytes of head and one item of 88 make 114.
  EXPECT_EQ(Rows("ReqNo='4651' AND AnsLen=114"), 2);
  // A single-stock request of the second stock is now answered from the store.
  FakeJob* pOne = Job(s, "CTAJob_Redirect", 4651, MaskedRequestBytes(1, "600001"));
  s.Execute(pOne);
  EXPECT_FALSE(Sent(s, pOne));
  ASSERT_EQ(pOne->body.size(), 114u);
  EXPECT_EQ(static_cast<uint8_t>(pOne->body[26 + 40]), 0x51);
  char sz[128] = {};
  uint32_t nLen = sizeof sz;
  EXPECT_EQ(cache.GetOpt("GetHQCacheData", 4651, "600000,1,0", sz, &nLen), 0);
}

// Weak mode begins above the configured average and ends only at 50 ms below it or less. With 300,
// an answer after 301 ms starts it, 251 keeps it, 250 ends it, and 300 does not start it again.
TEST_F(DataCacheHooksTest, TheAverageAnswerTimeSwitchesTheWeakMode) {
  struct Step {
    INT64 nAnswerMs;
    int nWeakAfter;
  };
  struct Case {
    const char* lpszAverage;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"300", {{301, 1}, {251, 1}, {250, 0}, {300, 0}, {301, 1}}},
      // Below the 50-ms margin the mode ends only at 0 ms, instead of every answer ending it.
      {"30", {{31, 1}, {1, 1}, {0, 0}}},
  };
  int nCode = 0;  // a stock of its own per request, so none is answered from the store
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lpszAverage);
    CDataCache& cache = Make("UserNewCache=1\r\n", std::string("[HQ/ShortLink]\r\nAverageUseTime=") + c.lpszAverage);
    FakeSession& s = Session();
    SetMode("0");
    for (const Step& step : c.steps) {
      // Puts each request in a batch of its own, so the batch average is simply the time of this
      // one answer.
      nNow_ += 5000;
      FakeJob* pJob = Quote(s, std::to_string(300000 + ++nCode));
      s.Execute(pJob);
      ASSERT_TRUE(Sent(s, pJob));
      nNow_ += step.nAnswerMs;
      s.Answer(pJob, 0, "answer");
      EXPECT_EQ(cache.GetWeakNetwork(), step.nWeakAfter) << step.nAnswerMs;
      EXPECT_EQ(cache.FrameCount(), 0u);
    }
    cache_.reset();
  }
}

TEST_F(DataCacheHooksTest, TheAverageIsTakenOverTheBatch) {
  CDataCache& cache = Make();
  FakeSession& s = Session();
  SetMode("0");
  nNow_ += 5000;
  FakeJob* pA = Quote(s, "600001");
  FakeJob* pB = Quote(s, "600002");
  // Both requests start at the same moment, so the answers below count as 200 and 450 ms. The mode
  // is decided once the second is in.
  s.Execute(pA);
  s.Execute(pB);
  nNow_ += 200;
  s.Answer(pA, 0, "a");
  EXPECT_EQ(cache.FrameCount(), 1u);  // one answer of the batch is still out
  nNow_ += 250;
  s.Answer(pB, 0, "b");  // (200 + 450) / 2 = 325 > 300
  EXPECT_EQ(cache.GetWeakNetwork(), 1);
  EXPECT_EQ(cache.FrameCount(), 0u);
}

TEST_F(DataCacheHooksTest, JobsTheCacheWaitsForAreHeldUntilAnsweredOrGone) {
  CDataCache& cache = Make();
  FakeSession& s = Session();
  SetMode("0");
  FakeJob* pJob = Quote(s);
  s.Execute(pJob);
  ASSERT_TRUE(Sent(s, pJob));
  // Test, the session's two records and the cache.
  EXPECT_EQ(pJob->RefCount(), 4);
  s.Answer(pJob, 0, "answer");
  EXPECT_EQ(pJob->RefCount(), 5);  // the cache's went, the delivery's two records came

  // A job still out when the cache goes is released with it, and so is a waiting one.
  nNow_ += 5000;
  FakeJob* pOut = Quote(s, "600100");
  FakeJob* pWaiting = Quote(s, "600100");
  s.Execute(pOut);
  s.Execute(pWaiting);
  // The waiting job is not counted as pending, although the cache holds a reference to it as well.
  EXPECT_EQ(cache.PendingCount(), 1u);
  EXPECT_EQ(pOut->RefCount(), 4);
  EXPECT_EQ(pWaiting->RefCount(), 4);
  cache_.reset();
  EXPECT_EQ(pOut->RefCount(), 3);
  EXPECT_EQ(pWaiting->RefCount(), 3);
}

TEST_F(DataCacheHooksTest, OneBackgroundRefreshPerBatchAndNoneLeftWhenItCannotGo) {
  CDataCache& cache = Make();
  FakeSession& s = Session();
  Seed(s, "old");
  nNow_ += 5000;
  SetMode("1");
  FakeJob* pFirst = Quote(s);
  FakeJob* pSecond = Quote(s);
  s.Execute(pFirst);
  s.Execute(pSecond);
  EXPECT_EQ(pFirst->body, "old");
  EXPECT_EQ(pSecond->body, "old");
  // Each stale request gets its own refresh job, but the second is identical to one already out in
  // this batch and has no owner waiting for data, so it is let go.
  ASSERT_EQ(CacheMade(s).size(), 2u);
  EXPECT_TRUE(Sent(s, CacheMade(s)[0]));
  EXPECT_FALSE(Sent(s, CacheMade(s)[1]));  // the second refresh was dropped
  EXPECT_EQ(CacheMade(s)[1]->RefCount(), 1);  // only the session's record holds it
  s.Answer(CacheMade(s)[0], 0, "new");
  EXPECT_EQ(cache.PendingCount(), 0u);

  // A refresh the session refuses leaves nothing behind.
  nNow_ += 5000;
  // Set again because the answer above came 0 ms after its request, and an answer that quick can
  // end weak mode.
  SetMode("1");
  s.executeResult = 1;
  FakeJob* pThird = Quote(s);
  s.Execute(pThird);
  // The owner is served from the store whether or not the refresh can be sent.
  EXPECT_EQ(pThird->body, "new");
  ASSERT_EQ(CacheMade(s).size(), 3u);
  EXPECT_EQ(CacheMade(s)[2]->RefCount(), 1);
  EXPECT_EQ(cache.PendingCount(), 0u);
  EXPECT_EQ(cache.MergeCount(), 0u);
}

// A session whose sent jobs are handed to another thread, which answers them.
class HandOverSession : public FakeSession {
 public:
  HandOverSession() : FakeSession("HQSession", nullptr) {}
  int Execute(qor::zediv::IJob* pIJob) override {
    // A hook that returns 1 has taken the job over, so it is not sent. The hooks run before the
    // mutex is taken, so the cache can be entered here while the other thread is delivering an
    // answer to it.
    for (qor::mobile::IEventHook* pIHook : Hooks()) {
      SESSIONEVENT event{qor::mobile::Event_SendBefore, this, pIJob};
      if (pIHook->OnSendBefore(this, &event) == 1) return 0;
    }
    // This reference belongs to the sent queue; the answering thread releases it once the job is
    // answered.
    pIJob->Set("AddRef");
    std::lock_guard<std::mutex> lock(mutex);
    sent.push_back(static_cast<FakeJob*>(pIJob));
    ready.notify_one();
    return 0;
  }
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<FakeJob*> sent;
  bool done = false;
};

TEST_F(DataCacheHooksTest, EveryRequestIsAnsweredOnceWhileAnswersArriveOnAnotherThread) {
  CDataCache& cache = Make();
  SetMode("0");
  auto* pSession = new HandOverSession;
  // This session is made directly and not through the fixture, so the cache is hooked in by hand.
  pSession->AddSessionEventHook(&cache);
  constexpr int kRequests = 400;
  std::vector<FakeJob*> jobs;
  for (int i = 0; i < kRequests; ++i) {
    auto* pJob = new FakeJob("CTAJob_Redirect", 0, 0);
    pJob->reqNo = 4651;
    // 400 requests share seven codes, 57 or 58 each, so many identical ones meet while answers are
    // arriving.
    const hqbytes::Bytes body = MaskedRequestBytes(1, std::to_string(600000 + i % 7));
    pJob->body.assign(body.begin(), body.end());
    jobs.push_back(pJob);
  }
  std::thread answering([pSession] {
    for (;;) {
      std::unique_lock<std::mutex> lock(pSession->mutex);
      pSession->ready.wait(lock, [pSession] { return pSession->done || !pSession->sent.empty(); });
      // Ends only when the queue is empty, so jobs queued before done was set are still answered.
      if (pSession->sent.empty()) return;
      FakeJob* pJob = pSession->sent.front();
      pSession->sent.pop_front();
      // Unlocked before answering, so the main thread can go on queueing while the cache handles
      // the answer.
      lock.unlock();
      // The stock code starts at byte 26 of the request, so the answer names the stock that was
      // asked for.
      pSession->Answer(pJob, 0, "answer-" + pJob->body.substr(26, 6));
      pJob->Release();
    }
  });
  for (FakeJob* pJob : jobs) pSession->Execute(pJob);
  {
    std::lock_guard<std::mutex> lock(pSession->mutex);
    pSession->done = true;
    pSession->ready.notify_one();
  }
  answering.join();
  // Each request reached its owner once, with the answer of its own stock.
  std::map<FakeJob*, int> delivered;
  for (const SESSIONEVENT& e : pSession->queued) ++delivered[static_cast<FakeJob*>(e.pIJob)];
  // With the check for one delivery per job below, this rules out lost, repeated and foreign
  // deliveries. The queue can be read without a lock because the other thread has been joined.
  EXPECT_EQ(delivered.size(), jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    EXPECT_EQ(delivered[jobs[i]], 1) << i;
    EXPECT_EQ(jobs[i]->body, "answer-" + std::to_string(600000 + i % 7)) << i;
  }
  EXPECT_EQ(cache.PendingCount(), 0u);
  EXPECT_EQ(cache.MergeCount(), 0u);
  // The cache goes first, while the jobs and the session it was hooked to still exist.
  cache_.reset();
  for (FakeJob* pJob : jobs) pJob->Release();
  pSession->Release();
}

}  // namespace
