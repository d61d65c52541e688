/*
 * Checks outgoing quote requests against the rights rules in the system configuration.
 * RequestBody() lays out the bytes the service reads, and Check() wraps them in a job, hands it to
 * CheckRight and returns the error text, empty when the request may leave. Make() has to run
 * first, since it supplies the rules and the user's country, builds the service and completes the
 * login. One test sends through the session instead, to see the hook itself stop a job.
 */
#include "services/CHQRightCtrl.h"

#include "services/UtilityServices.h"
#include "services/tests/ServicesFixture.h"

namespace {

using namespace servicetest;

// A market rule is picked by target and SetCodes, a domain rule by target and DoMains. For target
// 0 with right "A" and relation 1, rule "A1" contains "A", so market 1 passes; "X" does not, so
// market 3 is refused with "tipX". The rule with the text "dup" repeats the right and target of an
// earlier one, which is why market 4 stays open.
constexpr LPCSTR kRules = R"({"HQRightCtrl":{
  "TargetRight":{"0":{"Right":"A","Relation":1},"1":{"Right":"B","Relation":0}},
  "RightToSetCode":[
    {"Right":"A1","Target":0,"SetCodes":"1,2","TipInfo":"tipA"},
    {"Right":"X","Target":0,"SetCodes":"3","TipInfo":"tipX","UnCodes":"600001,600002"},
    {"Right":"B","Target":1,"SetCodes":"1","Range":"CN","TipInfo":"tipB","DoMains":"7"},
    {"Right":"Z","Target":1,"SetCodes":"2","Range":"hk","TipInfo":"tipZ"},
    {"Right":"X","Target":0,"SetCodes":"4","TipInfo":"dup"},
    {"Right":"Q","Target":2,"SetCodes":"5","DoMains":"9,10","TipInfo":"tipQ"},
    {"Right":"U","Target":2,"DoMains":"11","TipInfo":"tipU","UnCodes":"x"},
    {"Right":"78","Target":3,"SetCodes":"1","TipInfo":"tip3"},
    {"Right":"N","Target":7,"SetCodes":"1","TipInfo":"far"}
  ]}})";

// A quote request: its number, then the market and code where the request keeps them.
std::string RequestBody(int nReqNo, int nMarket, const std::string& code, bool bFlagged = true) {
  // The request number is stored low byte first: 4650 is 0x122A, so the body starts 2A 12. Market
  // or domain follows at byte 2 and the code at byte 4. Request 4651 has a flag at byte 22
  // instead, with the market at 24 and the code at 26. The zero bytes left over end the code.
  std::string body(48, '\0');
  body[0] = static_cast<char>(nReqNo & 0xFF);
  body[1] = static_cast<char>(nReqNo >> 8);
  size_t at = 2;
  if (nReqNo == 4651) {
    body[22] = bFlagged ? 1 : 0;
    at = 24;
  }
  body[at] = static_cast<char>(nMarket & 0xFF);
  body[at + 1] = static_cast<char>((nMarket >> 8) & 0xFF);
  body.replace(at + 2, code.size(), code);
  return body;
}

class HQRightCtrlTest : public ServiceTest {
 protected:
  HQRightCtrlTest() { RegisterUtilityServices(&core_); }
  ~HQRightCtrlTest() override { svc_.reset(); }

  CHQRightCtrl& Make(const std::string& system = kRules, const std::string& country = "CN") {
    // The country file and the rules are written before the service is built, and the login
    // follows, so it takes place with the service already present.
    cfgtest::WriteFile(std::string(core_.GetTmpPath()) + "datacache.json",
                       R"({"Region":{"country":")" + country + "\"}}");
    core_.SetSystem(system);
    svc_ = std::make_unique<CHQRightCtrl>(nullptr, &core_);
    session_->CommitLoginSuccess();
    return *svc_;
  }

  // The check of one redirect: "" when it may leave, else the error it completed with.
  std::string Check(int nTarget, const std::string& body, LPCSTR lpszClass = "CTAJob_Redirect") {
    // CheckRight is called directly and not through the hook, so the check also works in the test
    // where no hook was set.
    auto* pJob = static_cast<FakeJob*>(session_->CreateJob(lpszClass, 0, 5));
    int nReqNo = 0;
    // The casts keep bytes above 0x7F positive. 4999 is 0x1387, and a signed 0x87 would make the
    // whole number negative. A body under two bytes leaves the number 0.
    if (body.size() >= 2) nReqNo = static_cast<unsigned char>(body[0]) | static_cast<unsigned char>(body[1]) << 8;
    pJob->Set("ReqNo", nReqNo);
    pJob->Set("Target", nTarget);
    pJob->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
    qor::mobile::SESSIONEVENT event{qor::mobile::Event_SendBefore, session_, pJob};
    const int nResult = svc_->CheckRight(session_, &event);
    std::string outcome;
    // A refusal is more than a return value: the job must also have been completed with the error
    // and handed to the session as received.
    if (nResult == 1) {
      EXPECT_EQ(pJob->errType, 101);
      EXPECT_EQ(pJob->errCode, CHQRightCtrl::kRefusedCode);
      EXPECT_FALSE(session_->received.empty());
      if (!session_->received.empty()) {
        EXPECT_EQ(session_->received.back().pIJob, pJob);
      }
      outcome = pJob->errInfo;
    }
    pJob->Release();
    return outcome;
  }

  std::unique_ptr<CHQRightCtrl> svc_;
};

TEST_F(HQRightCtrlTest, ChecksRedirectsAgainstTheRules) {
  Make();
  struct Case {
    int nTarget;
    std::string body;
    std::string outcome;
  };
  const std::string region = "\xc7\xf8\xd3\xf2\xb4\xed\xce\xf3";  // 区域错误
  // Expected where a checked request ends before its market or domain is complete.
  const std::string shortBody = "\xc7\xeb\xc7\xf3\xca\xfd\xbe\xdd\xb2\xbb\xcd\xea\xd5\xfb";
  // Market refusals end in [code_market], domain refusals in [domain_target]: "tipB[7_1]" is
  // domain 7 on target 1. Rule "Z" does not hold "B", but its range "hk" differs from the country
  // "CN", hence the region text. A body cut to 6 bytes still has its whole market and two
  // characters of the code, so it is judged as "60". Request 4651 with its flag off passes before
  // its market is needed.
  const Case cases[] = {
      // Relation 1: refused unless the rule's right holds the target's.
      {0, RequestBody(4650, 1, "600000"), ""},
      {0, RequestBody(4650, 3, "600000"), "tipX[600000_3]"},
      {0, RequestBody(4654, 3, "600000"), "tipX[600000_3]"},
      {0, RequestBody(4650, 3, "600001"), ""},  // exempted code
      {0, RequestBody(4650, 4, "600000"), ""},  // the duplicate rule never counts
      {0, RequestBody(4650, 6, "600000"), ""},  // no rule for the market
      {0, RequestBody(4651, 3, "000001"), "tipX[000001_3]"},
      {0, RequestBody(4651, 3, "000001", false), ""},
      {0, RequestBody(4999, 3, "600000"), ""},  // not a checked request
      // Relation 0: refused when the rule's right holds the target's, else on the region.
      {1, RequestBody(4650, 1, "600000"), "tipB[600000_1]"},
      {1, RequestBody(4650, 2, "600000"), "tipZ:" + region + "[600000_2]"},
      {1, RequestBody(4652, 7, ""), "tipB[7_1]"},
      {1, RequestBody(4652, 8, ""), ""},
      // A target nobody configured: domain rules still apply, market rules do not.
      {2, RequestBody(4652, 10, ""), "tipQ[10_2]"},
      {2, RequestBody(4652, 11, ""), ""},  // any UnCodes exempts a domain request
      {2, RequestBody(4650, 5, "600000"), ""},
      // Targets outside 0 to 4 pass unchecked.
      {5, RequestBody(4650, 3, "600000"), ""},
      {-1, RequestBody(4650, 3, "600000"), ""},
      // Bodies too short for what the request names.
      {0, RequestBody(4650, 3, "600000").substr(0, 3), shortBody},
      {0, RequestBody(4651, 3, "600000").substr(0, 23), shortBody},
      {0, RequestBody(4651, 3, "600000").substr(0, 25), shortBody},
      {0, RequestBody(4651, 3, "600000", false).substr(0, 24), ""},
      {1, RequestBody(4650, 1, "600000").substr(0, 6), "tipB[60_1]"},
      {0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nTarget) + " " + c.outcome);
    EXPECT_EQ(Check(c.nTarget, c.body), c.outcome);
  }
  EXPECT_EQ(Check(0, RequestBody(4650, 3, "600000"), "CTAJob_InetTQL"), "");
}

TEST_F(HQRightCtrlTest, TheUserHearsOncePerTarget) {
  Make();
  EXPECT_EQ(Check(0, RequestBody(4650, 3, "600000")), "tipX[600000_3]");
  // The second refusal on target 0 still fails its own job, but it adds no message for the user.
  EXPECT_EQ(Check(0, RequestBody(4650, 3, "600009")), "tipX[600009_3]");
  EXPECT_EQ(Check(1, RequestBody(4652, 7, "")), "tipB[7_1]");
  const auto messages = core_.appInfo.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], std::make_pair(101, std::string("tipX[600000_3]")));
  EXPECT_EQ(messages[1], std::make_pair(101, std::string("tipB[7_1]")));
}

TEST_F(HQRightCtrlTest, RefusedRequestsNeverLeaveTheSession) {
  Make();
  auto* pJob = static_cast<FakeJob*>(session_->CreateJob("CTAJob_Redirect", 0, 5));
  const std::string body = RequestBody(4650, 3, "600000");
  pJob->Set("ReqNo", 4650);
  pJob->Set("Target", 0);
  pJob->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
  // Execute answers 0 although the job was stopped; the caller learns of the refusal from the
  // completed job in the queue.
  EXPECT_EQ(session_->Execute(pJob), 0);
  EXPECT_TRUE(session_->executed.empty());
  EXPECT_EQ(session_->stoppedBy, std::vector<std::string>{"HQRightCtrl"});
  ASSERT_EQ(session_->queued.size(), 1u);
  EXPECT_EQ(session_->queued[0].pIJob, pJob);
  pJob->Release();
}

TEST_F(HQRightCtrlTest, RegionAndLaterRightsDecide) {
  // Same country in another case: no region error.
  Make(kRules, "HK");
  EXPECT_EQ(Check(1, RequestBody(4650, 2, "600000")), "");
  // Target 3 counts once its right is set.
  EXPECT_EQ(Check(3, RequestBody(4650, 1, "600000")), "");
  // No right is configured for target 3, so its rule had no effect. With 7 set, the rule's right
  // "78" contains it and the request is refused.
  EXPECT_EQ(svc_->SetOpt("SetHQRight", 7), 0);
  EXPECT_EQ(Check(3, RequestBody(4650, 1, "600000")), "tip3[600000_1]");
  EXPECT_EQ(svc_->SetOpt("Unknown", 7), 1);
}

TEST_F(HQRightCtrlTest, WithoutRulesEverythingLeaves) {
  // No configuration, one without the rules section and one that can't be parsed must all end the
  // same way: no rules, no hook.
  for (const std::string& system : {std::string(), std::string(R"({"Public":{}})"), std::string("{broken")}) {
    SCOPED_TRACE(system);
    Make(system);
    EXPECT_FALSE(svc_->HasRules());
    EXPECT_FALSE(session_->HasHook(svc_.get()));
    EXPECT_EQ(Check(0, RequestBody(4650, 3, "600000")), "");
  }
}

}  // namespace
