// One quote request of the host through every quote service hooked on its session: sent as
// a redirect job past the hooks of types 0, 1 and 2 in that order, answered past them in the
// reverse order (the request cache storing the answer), and delivered last as the JSON
// answer "Local:HQDataService"; the same request again is answered by the request cache.
#include "appcore/CDataCache.h"
#include "marketdata/CHQDataService.h"
#include "marketdata/RegisterHQDataServices.h"
#include "marketdata/tests/MaintainDataFixture.h"
#include "docs/CJson.h"
#include "docs/CJsonVariant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace maintaintest;

// Records every send and answer it sees, and lets them pass.
class SpyHook : public qor::mobile::CEventHookBase {
 public:
  SpyHook(LPCSTR lpszName, qor::mobile::IAppCore* pICore, int nType, std::vector<std::string>& log)
      : CEventHookBase(lpszName, pICore, nType), log_(log) {}
  int OnSendBefore(qor::mobile::ISession*, qor::mobile::SESSIONEVENT* pEvent) override {
    log_.push_back(std::string("send ") + m_szHookName + " " + What(pEvent));
    return 0;
  }
  int OnRecvAfter(qor::mobile::ISession*, qor::mobile::SESSIONEVENT* pEvent) override {
    log_.push_back(std::string("answer ") + m_szHookName + " " + What(pEvent));
    return 0;
  }

 private:
  // The job's function, or the name of a local answer.
  static std::string What(qor::mobile::SESSIONEVENT* pEvent) {
    int n = 0;
    char name[64] = {};
    if (!pEvent || !pEvent->pIJob) return "";
    pEvent->pIJob->Get("ReqNo", &n);
    if (n != 0) return std::to_string(n);
    pEvent->pIJob->Get("Name", name, static_cast<int>(sizeof name));
    return name;
  }
  std::vector<std::string>& log_;
};

TEST(QuoteRoadTest, ARequestPassesEveryHookOutAndBackAndReachesTheHostAsJson) {
  platform::test::TempDir dir("quoteroad");
  TimerCore core(dir.path().string());
  const std::string sys = (dir.path() / "sys.ini").string();
  cfgtest::WriteFile(
      sys, "[Public]\r\nUseHQDataMaintain=1\r\nUserNewCache=1\r\n[HQ]\r\nUsePageAllHQ=1\r\nHQMaintainMode=-1\r\n");
  core.cfg = std::make_unique<CCfgINI>(qor::mobile::CfgType_INI, sys.c_str(), false, true);
  qor::mobile::IMBClient* client = core.CreateMBClient(16, "HQSession");
  client->SetUserInfo("qorid", "user", "code", 0);
  FakeSession* session = core.sessionManager.Session("HQSession");
  RegisterHQDataServices(&core);
  ASSERT_NE(core.GetDataService(nullptr, "HQDataMaintainSvr"), nullptr);
  ASSERT_NE(core.GetDataService(nullptr, "PageReqPartitionSvc"), nullptr);
  ASSERT_NE(core.GetDataService(client, "ProtocolSZSDK2QORSrc"), nullptr);
  auto* quotes = dynamic_cast<CHQDataService*>(core.GetDataService(client, "HQDataService"));
  ASSERT_NE(quotes, nullptr);
  INT64 nowMs = 1'796'950'000'000;
  CDataCache cache(&core, [&nowMs] { return nowMs; });
  ASSERT_TRUE(cache.IsCacheOn());

  std::vector<std::string> log;
  SpyHook spies[] = {{"spy0", &core, 0, log}, {"spy1", &core, 1, log}, {"spy2", &core, 2, log}};
  for (SpyHook& spy : spies) session->AddSessionEventHook(&spy);
  std::vector<std::string> order;
  for (qor::mobile::IEventHook* pIHook : session->Hooks())
    if (std::strcmp(pIHook->GetHookName(), "HQSession") != 0) order.push_back(pIHook->GetHookName());
  // Each spy closes the group of its type.
  EXPECT_EQ(order,
            (std::vector<std::string>{"HQDataService", "spy0", "HQDataMaintainSvr", "spy1", "PageReqPartitionSvc",
                                      "DataCache", "spy2"}));

  // The host's request, as the core hands it over: JSON, then the send under its job data.
  ASSERT_EQ(quotes->SetOpt("RedirectData", 0, R"({"req":4630,"wantnum":10,"setcode":1,"code":"600000"})"), 0);
  ASSERT_EQ(quotes->Execute(901, nullptr, 0), 0);
  ASSERT_EQ(session->executed.size(), 1u);
  FakeJob* sent = session->executed[0];
  EXPECT_EQ(sent->reqNo, 4630);

  // The server's answer: one information title.
  std::string answer(10 + 372, '\0');
  answer[0] = 1;
  answer[8] = 1;
  std::memcpy(answer.data() + 10 + 12, "Title", 5);
  session->Answer(sent, 0, answer);

  // The local answer runs the answer hooks too before it is queued for the host.
  EXPECT_EQ(log,
            (std::vector<std::string>{"send spy0 4630", "send spy1 4630", "send spy2 4630", "answer spy2 4630",
                                      "answer spy1 4630", "answer spy0 4630", "answer spy2 Local:HQDataService",
                                      "answer spy1 Local:HQDataService", "answer spy0 Local:HQDataService"}));
  EXPECT_EQ(session->consumedBy, std::vector<std::string>{"HQDataService"});
  ASSERT_EQ(session->queued.size(), 1u);
  auto* delivered = static_cast<FakeJob*>(session->queued[0].pIJob);
  EXPECT_EQ(delivered->name, "Local:HQDataService");
  EXPECT_EQ(delivered->jobData, 901);
  CJsonVariant* json = CJson::ParseText(delivered->body.c_str(), 936, 936);
  EXPECT_EQ(CJsonVariant::AsInteger(CJsonVariant::GetItem(json, "titlenum")), 1);
  CJsonVariant::Release(json);

  // The same request a moment later: the request cache answers it, the session sends nothing.
  log.clear();
  nowMs += 500;
  ASSERT_EQ(quotes->SetOpt("RedirectData", 0, R"({"req":4630,"wantnum":10,"setcode":1,"code":"600000"})"), 0);
  ASSERT_EQ(quotes->Execute(902, nullptr, 0), 0);
  EXPECT_EQ(session->executed.size(), 1u);
  EXPECT_EQ(session->stoppedBy, std::vector<std::string>{"DataCache"});
  EXPECT_EQ(log,
            (std::vector<std::string>{"send spy0 4630", "send spy1 4630", "answer spy2 4630", "answer spy1 4630",
                                      "answer spy0 4630", "answer spy2 Local:HQDataService",
                                      "answer spy1 Local:HQDataService", "answer spy0 Local:HQDataService"}));
  ASSERT_EQ(session->queued.size(), 2u);
  auto* again = static_cast<FakeJob*>(session->queued[1].pIJob);
  EXPECT_EQ(again->name, "Local:HQDataService");
  EXPECT_EQ(again->jobData, 902);
  EXPECT_EQ(again->body, delivered->body);

  for (SpyHook& spy : spies) session->RemoveSessionEventHook(&spy);
}

}  // namespace
