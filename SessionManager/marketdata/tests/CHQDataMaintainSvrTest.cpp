/*
 * Tests the service that holds per-stock market data and subscribes the server to the stocks that
 * views show. A test builds the service with Make and drives it through string-keyed SetOpt and
 * GetOpt calls. It then checks what left the service: the lines that the recording neighbours add
 * to g_told, or the jobs a fake session received, which Rows turns into comparable text. Time
 * comes from the fake session manager, and Pump moves it second by second, so timer work is
 * repeatable. g_told is shared by the whole program and has to be emptied before each test.
 */
#include "marketdata/CHQDataMaintainSvr.h"

#include "marketdata/tests/MaintainDataFixture.h"
#include "testdoubles/HeldTimerPass.h"
#include "docs/JsonNodePool.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace maintaintest;
using qor::mobile::IMBClient;
using qor::mobile::test::HeldTimerPass;

std::vector<std::string> g_told;  // what the neighbouring services were told, in order

// A neighbouring service that records "OneStockStart" and "OneStockEnd".
template <int N>
class StockListener : public CDataServiceBase {
 public:
  StockListener(IMBClient* pIOwner, qor::mobile::IAppCore* pICore) : CDataServiceBase(pIOwner, pICore, Name(), 0) {}
  static const char* Name() { return N == 0 ? "MoreLinkSvc" : N == 1 ? "PageReqPartitionSvc" : "DataCache"; }
  static qor::mobile::IDataService* Create(IMBClient* pIOwner, qor::mobile::IAppCore* pICore) {
    return new StockListener(pIOwner, pICore);
  }
  static const qor::mobile::DataServiceClassInfo kInfo;
  const qor::mobile::DataServiceClassInfo* GetServiceClassInfo() override { return &kInfo; }
  // Arguments are taken from the va_list in the order they were passed: text and number, then for
  // a start another number and a text. An end carries just the first two, and reading past them
  // would be undefined behaviour, hence the test of the key. A start with "600000", 1, 2 and an
  // empty text is recorded by the third listener as "DataCache:OneStockStart:600000,1,2,".
  int SetOptV(LPCSTR lpszKey, va_list args) override {
    std::string line = std::string(Name()) + ":" + lpszKey + ":";
    line += va_arg(args, LPCSTR);
    line += "," + std::to_string(va_arg(args, int));
    if (std::string(lpszKey) == "OneStockStart") {
      line += "," + std::to_string(va_arg(args, int));
      line += std::string(",") + va_arg(args, LPCSTR);
    }
    g_told.push_back(line);
    return 0;
  }
};

// Each value of N gets its own static record with its own name and factory, so one template can be
// registered as three separate services.
template <int N>
const qor::mobile::DataServiceClassInfo StockListener<N>::kInfo = {
    "CStockListener", StockListener<N>::Name(), sizeof(StockListener<N>), 1, &StockListener<N>::Create};

class HQDataMaintainSvrTest : public ::testing::Test {
 protected:
  // The listeners are registered before any service under test exists, so they are there to be
  // told from its first call on. The clock starts at a fixed moment, which keeps the age checks of
  // the timer independent of the real time.
  HQDataMaintainSvrTest() {
    g_told.clear();
    core_.sessionManager.SetNow(1'796'950'000);
    core_.GetDataModel()->RegisterDataService(&StockListener<0>::kInfo);
    core_.GetDataModel()->RegisterDataService(&StockListener<1>::kInfo);
    core_.GetDataModel()->RegisterDataService(&StockListener<2>::kInfo);
    client_ = core_.CreateMBClient(16, "HQSession");
    session_ = core_.sessionManager.Session("HQSession");
  }
  ~HQDataMaintainSvrTest() override { svc_.reset(); }

  // Writes the configuration first and constructs the service afterwards, so the switch is in
  // place from the constructor on. A second call replaces the service, and a reference returned by
  // the earlier call is dangling from then on.
  CHQDataMaintainSvr& Make(bool bEnabled) {
    const std::string path = (dir_.path() / "sys.ini").string();
    cfgtest::WriteFile(path,
                       std::string("[Public]\r\nUseHQDataMaintain=") + (bEnabled ? "1" : "0") +
                           "\r\n[HQ]\r\nHQMaintainMode=-1\r\n");
    core_.cfg = std::make_unique<CCfgINI>(qor::mobile::CfgType_INI, path.c_str(), false, true);
    svc_ = std::make_unique<CHQDataMaintainSvr>(nullptr, &core_, [this] { return core_.sessionManager.Now(); });
    return *svc_;
  }

  void Pump(int seconds) {
    for (int i = 0; i < seconds; ++i) core_.sessionManager.PumpSecond();
  }

  // The subscription jobs a session got since `from`, as their bodies' rows.
  static std::vector<std::string> Rows(FakeSession& s, size_t from) {
    // Every subscription job gives one entry, even when the field-name line is missing: pos then
    // starts at the end of the body and the entry stays empty. A test can therefore count jobs as
    // well as compare rows. Two rows of one job are joined by a blank, as in "000001|0|0|0|1|1|
    // 000002|0|0|0|1|1|".
    std::vector<std::string> rows;
    for (size_t i = from; i < s.executed.size(); ++i) {
      if (s.executed[i]->name != "VedoRO.Subscribe") continue;
      const std::string& body = s.executed[i]->body;
      // Rows follow the head and the field-name lines; each ends in "|\r\n".
      size_t pos = body.find("PushType|\r\n");
      std::string job;
      // 11 is the length of "PushType|" (9) plus its line end (2), so pos lands on the first row.
      for (pos = pos == std::string::npos ? body.size() : pos + 11; pos < body.size();) {
        const size_t end = body.find("\r\n", pos);
        if (end == std::string::npos) break;
        job += (job.empty() ? "" : " ") + body.substr(pos, end - pos);
        pos = end + 2;
      }
      rows.push_back(job);
    }
    return rows;
  }

  // The declaration order matters: core_ is built from the path of dir_, and svc_ points into
  // core_. Members are destroyed in reverse order, so the folder outlives the core and the core
  // outlives the service.
  platform::test::TempDir dir_{"hqmaintainsvr"};
  TimerCore core_{dir_.path().string()};
  IMBClient* client_ = nullptr;
  FakeSession* session_ = nullptr;
  std::unique_ptr<CHQDataMaintainSvr> svc_;
};

TEST_F(HQDataMaintainSvrTest, SingleStocksStartAndEndWithTheirNeighboursTold) {
  CHQDataMaintainSvr& off = Make(false);
  // With the switch off the call still returns 0; the zero count and the silent neighbours show
  // that it was ignored.
  EXPECT_EQ(off.SetOpt("SubscribeStock", "600000", 1, 0), 0);
  EXPECT_EQ(off.GetOpt("SubsrcibeNum"), 0);
  EXPECT_TRUE(g_told.empty());

  CHQDataMaintainSvr& svc = Make(true);
  svc.SetOpt("SubscribeStock", "600000", 1, 2);
  // Starting a stock that is already held neither raises the count nor tells the neighbours again,
  // so the expected list below has one group for 600000.
  svc.SetOpt("SubscribeStock", "600000", 1, 2);
  svc.SetOpt("SubscribeStockEx", "000001", 0, 0, "extra");
  EXPECT_EQ(svc.GetOpt("SubsrcibeNum"), 2);
  // The market of the stock started last, here 000001 in market 0.
  EXPECT_EQ(svc.GetOpt("GetCurSetCode"), 0);
  const struct {
    const char* text;
    // 0 means the stock is held and 1 that it is not. Code and market must both match, so
    // "600000,0" fails while 600000 is held in market 1; text after a second comma is ignored.
    int answer;
  } asks[] = {{"600000,1,xx", 0}, {"000001,0", 0}, {"600000,0", 1}, {"600001,1", 1}, {"", 1}};
  for (const auto& a : asks) EXPECT_EQ(svc.GetOpt("IfSubscribeStock", a.text), a.answer) << a.text;
  svc.SetOpt("UnSubscribeStock", "600000", 1);
  svc.SetOpt("UnSubscribeStock", "688001", 1);  // not maintained: the neighbours still hear of it
  EXPECT_EQ(svc.GetOpt("SubsrcibeNum"), 1);
  // No stock is current any more, although 000001 is still held and counted.
  EXPECT_EQ(svc.GetOpt("GetCurSetCode"), -1);
  EXPECT_EQ(g_told,
            (std::vector<std::string>{
                "MoreLinkSvc:OneStockStart:600000,1,2,",
                "PageReqPartitionSvc:OneStockStart:600000,1,2,",
                "DataCache:OneStockStart:600000,1,2,",
                "MoreLinkSvc:OneStockStart:000001,0,0,extra",
                "PageReqPartitionSvc:OneStockStart:000001,0,0,extra",
                "DataCache:OneStockStart:000001,0,0,extra",
                "MoreLinkSvc:OneStockEnd:600000,1",
                "PageReqPartitionSvc:OneStockEnd:600000,1",
                "DataCache:OneStockEnd:600000,1",
                "MoreLinkSvc:OneStockEnd:688001,1",
                "PageReqPartitionSvc:OneStockEnd:688001,1",
                "DataCache:OneStockEnd:688001,1",
            }));
}

// The int behind the last argument is the buffer's capacity on entry and the data's length on
// return. A buffer of 10 is too small: nothing is copied, but n still becomes the length needed.
// For a stock that is not held, n keeps its value. The call returns 0 in all three cases, so a
// caller has to look at n.
TEST_F(HQDataMaintainSvrTest, HeldDataIsCopiedForTheRequestsStock) {
  CHQDataMaintainSvr& svc = Make(true);
  svc.SetOpt("SubscribeStock", "600000", 1, 0);
  CMaintainData* pData = svc.FindMaintainData("600000,1");
  ASSERT_NE(pData, nullptr);
  const Bytes kline = hqbytes::KLineBytes({{1, 5, 6, 4, 5.5f, 1}});
  pData->SetFXT(nullptr, Ptr(kline), Len(kline));
  // FindMaintainData hands out a counted reference, which the caller gives back once the data is
  // set.
  pData->Release();
  const Bytes mine = hqbytes::KLineRequestBytes(1, "600000");
  const Bytes other = hqbytes::KLineRequestBytes(0, "600000");
  Bytes out(200, 0);
  const struct {
    const Bytes* req;
    int capacity;
    int length;
    bool copied;
  } cases[] = {{&mine, 200, Len(kline), true}, {&mine, 10, Len(kline), false}, {&other, 200, 200, false}};
  for (const auto& c : cases) {
    // Without this, the bytes copied by the first case would make the later ones look copied too.
    std::fill(out.begin(), out.end(), 0);
    int n = c.capacity;
    EXPECT_EQ(svc.GetOpt("GetFXT", Ptr(*c.req), out.data(), &n), 0);
    EXPECT_EQ(n, c.length);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + Len(kline)) == kline, c.copied);
  }
  int n = 200;
  // No data was stored under this key and the output pointer is null; the call still returns 0 and
  // leaves n alone.
  EXPECT_EQ(svc.GetOpt("GetZST", Ptr(mine), static_cast<BYTE*>(nullptr), &n), 0);
  EXPECT_EQ(n, 200);
}

// Here too 0 means yes. Before any stock is current, a stock listed by a view is answered with 1.
// Once 600000 is current and the list has been sent again, both the current stock and the listed
// one give 0.
TEST_F(HQDataMaintainSvrTest, PageStocksAnswerIfCurPageStock) {
  CHQDataMaintainSvr& svc = Make(true);
  svc.SetOpt("MoreSubscribeStock", "GGVIEW1", R"([{"CODE":"000002","SC":0}])");
  EXPECT_EQ(svc.GetOpt("IfCurPageStock", "000002,0"), 1);  // no current stock
  svc.SetOpt("SubscribeStock", "600000", 1, 0);
  svc.SetOpt("MoreSubscribeStock", "GGVIEW1", R"([{"CODE":"000002","SC":0}])");
  const struct {
    const char* text;
    int answer;
  } asks[] = {{"600000,1", 0}, {"000002,0", 0}, {"000003,0", 1}};
  for (const auto& a : asks) EXPECT_EQ(svc.GetOpt("IfCurPageStock", a.text), a.answer) << a.text;
}

// A row reads code, market, LX, a field that is 0 throughout these tests, then 1 to subscribe or 0
// to drop, and a closing 1. The steps build on each other: each one starts from the views and the
// sent subscriptions that the previous one left, so their order can't be changed.
TEST_F(HQDataMaintainSvrTest, TimerSendsTheDifferenceOfTheViewsWants) {
  CHQDataMaintainSvr& svc = Make(true);
  svc.SetOpt("SetCurClient", client_);
  svc.SetOpt("SubscribeStock", "600000", 1, 0);
  const std::string v1 =
      R"([{"CODE":"000001","SC":0,"LX":0},{"CODE":"600000","SC":1,"LX":0},{"CODE":"000002","SC":0,"LX":0,"PushFlag":0}])";
  const std::string none = "[]";
  const std::string one = R"([{"CODE":"000001","SC":0,"LX":0}])";
  const struct {
    const char* view;
    const std::string* list;
    int seconds;
    std::vector<std::string> rows;  // one entry per job sent
  } steps[] = {
      {"V1", &v1, 1, {}},  // younger than 2 s
      {nullptr, nullptr, 2, {"000001|0|0|0|1|1|"}},  // PushFlag 0 and the current stock left out
      {"V1", &v1, 3, {}},  // the same list: no difference
      {"V2", &one, 3, {"000001|0|0|0|1|1|"}},  // a second view in another run
      {"V1", &none, 3, {}},  // V2 still shows it
      {"V2", &none, 3, {"000001|0|0|0|0|1|"}},  // the last view gone
  };
  // Jobs sent before the first step are skipped; after each step the mark moves on, so a step is
  // compared with its own jobs alone.
  size_t from = session_->executed.size();
  for (const auto& s : steps) {
    if (s.view) svc.SetOpt("MoreSubscribeStock", s.view, s.list->c_str());
    Pump(s.seconds);
    EXPECT_EQ(Rows(*session_, from), s.rows) << (s.view ? s.view : "-") << " " << (s.list ? *s.list : "");
    from = session_->executed.size();
  }
}

// Wants of the same stock that are collected in the same run are merged. This differs from the
// previous test, where a second view arriving in a later run caused another row for a stock
// already subscribed.
TEST_F(HQDataMaintainSvrTest, TwoViewsInOneRunMakeOneRow) {
  CHQDataMaintainSvr& svc = Make(true);
  svc.SetOpt("SetCurClient", client_);
  const size_t from = session_->executed.size();
  svc.SetOpt("MoreSubscribeStock", "A", R"([{"CODE":"000001","SC":0,"LX":3}])");
  svc.SetOpt("MoreSubscribeStock", "B", R"([{"CODE":"000001","SC":0,"LX":3}])");
  Pump(3);
  EXPECT_EQ(Rows(*session_, from), std::vector<std::string>{"000001|0|3|0|1|1|"});
}

TEST_F(HQDataMaintainSvrTest, NewClientAndLoginResendEverythingSent) {
  CHQDataMaintainSvr& svc = Make(true);
  svc.SetOpt("SetCurClient", client_);
  svc.SetOpt("MoreSubscribeStock", "A", R"([{"CODE":"000001","SC":0,"LX":0},{"CODE":"000002","SC":0,"LX":0}])");
  Pump(3);
  size_t from = session_->executed.size();
  IMBClient* other = core_.CreateMBClient(16, "HQSession2");
  FakeSession* otherSession = core_.sessionManager.Session("HQSession2");
  svc.SetOpt("SetCurClient", other);
  // Changing the client acts at once, without a timer run: the old session is told to drop both
  // stocks (fifth field 0) and the new one to subscribe to them (fifth field 1), each in a single
  // job.
  EXPECT_EQ(Rows(*session_, from), std::vector<std::string>{"000001|0|0|0|0|1| 000002|0|0|0|0|1|"});
  EXPECT_EQ(Rows(*otherSession, 0), std::vector<std::string>{"000001|0|0|0|1|1| 000002|0|0|0|1|1|"});
  // A login of another session changes nothing; one of the service's own re-sends.
  from = otherSession->executed.size();
  svc.OnSessionLoginSuccess(session_);
  EXPECT_EQ(otherSession->executed.size(), from);
  svc.OnSessionLoginSuccess(otherSession);
  EXPECT_EQ(Rows(*otherSession, from), std::vector<std::string>{"000001|0|0|0|1|1| 000002|0|0|0|1|1|"});
}

TEST_F(HQDataMaintainSvrTest, SubscriptionListsGiveBackEveryNodeTheyRead) {
  CHQDataMaintainSvr& svc = Make(true);
  // Counted after Make, so nodes taken while the service was being set up do not disturb the
  // comparison. The pool is shared, and a node kept per list would show as growth over the three
  // rounds.
  const int nNodes = JsonNodePool::Instance().GetNodeCount();
  for (int i = 0; i < 3; ++i)
    svc.SetOpt("MoreSubscribeStock", "GGVIEW1", R"([{"CODE":"000002","SC":0,"LX":1,"PushFlag":0,"ViewID":"V"}])");
  EXPECT_EQ(JsonNodePool::Instance().GetNodeCount(), nNodes) << "members looked up while parsing stay pinned";
}

// The timer runner holds its lock while it calls the service's timer, which takes the
// service's lock: the service must kill its timer without holding that lock.
TEST_F(HQDataMaintainSvrTest, DestroyedDuringATimerPassOnAnotherThread) {
  HeldTimerPass pass(core_);
  Make(true);
  // The destruction is handed over as a callback so that it can meet a running pass. A deadlock
  // then ends in a reported failure instead of a test that hangs.
  if (!pass.Run(1, [this] { svc_.reset(); })) {
    ADD_FAILURE() << "the destruction and the timer pass did not both finish";
    (void)svc_.release();  // held by a thread that waits for good
  }
}

}  // namespace
