/*
 * Tests a service that accepts a request as JSON, sends it to the server in a fixed binary layout,
 * and turns the binary answer back into JSON. RedirectData prepares the request and Execute sends
 * it under the caller's job number; the fake session then plays the server through Answer, and the
 * result appears as a local job in the session's queue. Besides this round trip, the tests cover
 * refused requests, failed answers, the event hook that follows the client, and the calculation of
 * limit prices with its security classes.
 */
#include "marketdata/CHQDataService.h"

#include "marketdata/DZTPrice.h"
#include "marketdata/tests/MaintainDataFixture.h"
#include "docs/CJson.h"
#include "docs/CJsonVariant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace maintaintest;

// Written as code page 936 bytes because the tests compare the error text byte for byte.
const std::string kNoAnswerLayout =
    "\xb8\xc3\xb9\xa6\xc4\xdc\xba\xc5\xb7\xad\xd2\xeb\xb2\xbb\xb4\xe6\xd4\xda(FuncID=4631)";  // 该功能号翻译不存在

constexpr const char* kFileRequest = R"({"req":4631,"flag":1,"pos":30000,"wantlen":30000,"filename":"cfg/a.txt"})";

// A 4631 answer: flag, byte count, then the bytes.
std::string FileAnswer(int32_t flag, const std::string& bytes) {
  // Eight fixed bytes come first, so "hello" makes an answer of 13 bytes. Anything shorter than
  // eight cannot hold the fixed fields.
  std::string b(8, '\0');
  const auto n = static_cast<int32_t>(bytes.size());
  std::memcpy(b.data(), &flag, 4);
  std::memcpy(b.data() + 4, &n, 4);
  return b + bytes;
}

class HQDataServiceTest : public ::testing::Test {
 protected:
  // The service is created with the client and attaches its event hook to that client's session,
  // which is how answers reach it.
  HQDataServiceTest() {
    client_ = core_.CreateMBClient(16, "HQSession");
    client_->SetUserInfo("qorid", "user", "code", 0);
    session_ = core_.sessionManager.Session("HQSession");
    svc_ = std::make_unique<CHQDataService>(client_, &core_);
  }
  ~HQDataServiceTest() override { svc_.reset(); }

  // The local answers the client got, by name.
  std::vector<FakeJob*> Local() {
    std::vector<FakeJob*> out;
    for (const auto& e : session_->queued) {
      auto* job = static_cast<FakeJob*>(e.pIJob);
      if (job->name == "Local:HQDataService") out.push_back(job);
    }
    return out;
  }

  static std::string Member(const std::string& json, const char* key) {
    CJsonVariant* root = CJson::ParseText(json.c_str(), 936, 936);
    // The value is copied into a std::string before the tree is released, because the text must
    // not be used through the tree afterwards.
    std::string value = CJsonVariant::AsStr(CJsonVariant::GetItem(root, key)).GetString();
    CJsonVariant::Release(root);
    return value;
  }

  platform::test::TempDir dir_{"hqdataservice"};
  TimerCore core_{dir_.path().string()};
  qor::mobile::IMBClient* client_ = nullptr;
  FakeSession* session_ = nullptr;
  std::unique_ptr<CHQDataService> svc_;
};

TEST_F(HQDataServiceTest, AJsonRequestTravelsAsBinaryAndComesBackAsJson) {
  // A request number of 0 means that the number is taken from the "req" member of the JSON, here
  // 4631.
  ASSERT_EQ(svc_->SetOpt("RedirectData", 0, kFileRequest), 0);
  ASSERT_EQ(svc_->SetOpt("Target", 3), 0);
  int target = -1;
  EXPECT_EQ(svc_->GetOpt("Target", &target), 0);
  EXPECT_EQ(target, 3);
  EXPECT_EQ(svc_->Execute(55, nullptr, 0), 0);

  ASSERT_EQ(session_->executed.size(), 1u);
  FakeJob* sent = session_->executed[0];
  EXPECT_EQ(sent->className, "CTAJob_Redirect");
  EXPECT_EQ(sent->jobData, 55);
  EXPECT_EQ(sent->jobType, 5);
  EXPECT_EQ(sent->target, 3);
  EXPECT_EQ(sent->reqNo, 4631);
  std::vector<std::string> options;
  // Reference counting is recorded among the set calls as well; it is left out so that just the
  // options and their order are compared.
  for (const std::string& name : sent->sets)
    if (name != "AddRef") options.push_back(name);
  EXPECT_EQ(options, (std::vector<std::string>{"Target", "ReqNo", "Body"}));
  // Flag, position and wanted length take four bytes each from offset 2, and the file name has 100
  // bytes from offset 14, which gives 114.
  ASSERT_EQ(sent->body.size(), 114u);
  EXPECT_EQ(hqbytes::I32At(sent->body, 2), 1);
  EXPECT_EQ(hqbytes::I32At(sent->body, 6), 30000);
  EXPECT_EQ(std::string(sent->body.c_str() + 14), "cfg/a.txt");

  session_->Answer(sent, 0, FileAnswer(1, "hello"));
  const std::vector<FakeJob*> local = Local();
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(local[0]->className, "CTAJob_InetTQL");
  EXPECT_EQ(local[0]->jobData, 55);
  EXPECT_EQ(local[0]->errType, 0);
  ASSERT_FALSE(local[0]->body.empty());
  // The JSON text is delivered with its terminating zero, so it has to be cut there before it is
  // parsed.
  EXPECT_EQ(local[0]->body.back(), '\0');
  const std::string json = local[0]->body.substr(0, local[0]->body.find('\0'));
  EXPECT_EQ(Member(json, "num"), "5");
  EXPECT_EQ(Member(json, "buf"), "hello");
  EXPECT_EQ(svc_->GetPendingCount(), 0);
}

// A number given in the call wins over the one in the JSON: with 4612 outside and 4630 inside,
// 4612 is sent. With neither there is nothing to send, and 4699 is refused although its JSON is
// well formed. After a refusal Execute returns 1 and the session gets no job.
TEST_F(HQDataServiceTest, PreparingARequest) {
  const struct {
    int reqNo;
    const char* json;
    int result;
    int sentReqNo;  // 0: nothing may be sent
    size_t bodySize;
  } cases[] = {
      {0, R"({"code":"600000"})", -1, 0, 0},
      {4612, R"({"req":4630,"setcode":1,"code":"600000"})", 0, 4612, 104},
      {0, R"({"req":4611,"setcode":0,"code":"000001"})", 0, 4611, 14},
      {4611, "{not json", -1, 0, 0},
      {4611, "null", -1, 0, 0},
      {4699, R"({"code":"600000"})", -1, 0, 0},
  };
  INT64 jobData = 0;
  for (const auto& c : cases) {
    // A new service for each case, so that a request prepared by one case cannot be sent by the
    // next.
    CHQDataService svc(client_, &core_);
    EXPECT_EQ(svc.SetOpt("RedirectData", c.reqNo, c.json), c.result) << c.json;
    const size_t before = session_->executed.size();
    EXPECT_EQ(svc.Execute(++jobData, nullptr, 0), c.sentReqNo ? 0 : 1) << c.json;
    if (!c.sentReqNo) {
      EXPECT_EQ(session_->executed.size(), before) << c.json;
      continue;
    }
    ASSERT_EQ(session_->executed.size(), before + 1) << c.json;
    EXPECT_EQ(session_->executed.back()->reqNo, c.sentReqNo) << c.json;
    EXPECT_EQ(session_->executed.back()->body.size(), c.bodySize) << c.json;
  }
}

// The second request replaces the first before anything is sent, so one job goes out. It is much
// shorter than the file request, and old bytes would show in its unused part: the code "6" is byte
// 4, and bytes 5 to 13 must be zero.
TEST_F(HQDataServiceTest, ALongerRequestLeavesNothingInAShorterOne) {
  ASSERT_EQ(svc_->SetOpt("RedirectData", 0, kFileRequest), 0);
  ASSERT_EQ(svc_->SetOpt("RedirectData", 0, R"({"req":4611,"setcode":1,"code":"6"})"), 0);
  svc_->Execute(1, nullptr, 0);
  ASSERT_EQ(session_->executed.size(), 1u);
  const std::string& body = session_->executed[0]->body;
  ASSERT_EQ(body.size(), 14u);
  EXPECT_EQ(body.substr(5), std::string(9, '\0'));  // after the code "6": nothing of the file name
}

// Five bytes cannot hold the eight fixed ones, so the answer has no JSON form. The client still
// gets a local job under its own number, with both error fields at -1, and is not left waiting.
TEST_F(HQDataServiceTest, AnAnswerWithoutJsonFormIsAnnouncedUnderTheCallersJobData) {
  ASSERT_EQ(svc_->SetOpt("RedirectData", 0, kFileRequest), 0);
  svc_->Execute(77, nullptr, 0);
  session_->Answer(session_->executed[0], 0, std::string(5, '\0'));  // shorter than its fixed fields
  const std::vector<FakeJob*> local = Local();
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(local[0]->jobData, 77);
  EXPECT_EQ(local[0]->errType, -1);
  EXPECT_EQ(local[0]->errCode, -1);
  EXPECT_EQ(local[0]->errInfo, kNoAnswerLayout);

  // An engine failure is the base's notice; a foreign class is not translated.
  svc_->Execute(78, nullptr, 0);
  session_->executed[1]->Set("ErrInfo", "timed out");
  session_->Answer(session_->executed[1], 10001, "");
  ASSERT_EQ(Local().size(), 2u);
  EXPECT_EQ(Local()[1]->errCode, 10001);
}

// The hook has to move together with the client. Left on the old session it would still be called
// for a client the service no longer serves, and left behind after destruction it would be a
// dangling pointer.
TEST_F(HQDataServiceTest, TheHookFollowsTheOwner) {
  // Taken as the interface pointer that sessions store, since a base part may have another address
  // than the whole object. After the reset its value is compared but never followed.
  const qor::mobile::IEventHook* hook = svc_.get();
  auto has = [](FakeSession* s, const qor::mobile::IEventHook* h) {
    for (auto* p : s->Hooks())
      if (p == h) return true;
    return false;
  };
  EXPECT_TRUE(has(session_, hook));
  qor::mobile::IMBClient* other = core_.CreateMBClient(16, "ZXSession");
  svc_->SetOpt("SetCurClient", other);
  EXPECT_FALSE(has(session_, hook));
  EXPECT_TRUE(has(core_.sessionManager.Session("ZXSession"), hook));
  svc_.reset();
  EXPECT_FALSE(has(core_.sessionManager.Session("ZXSession"), hook));
}

// The expected limits are 10 percent around the close, or 5 percent for names starting with "*ST"
// or "S" and for 430001, rounded to the given number of decimals. For 3.33 this gives 3.663 and
// 2.997, so 3.66 and 3.00; for 1.234 with three decimals 1.357 and 1.111. Where no limit applies,
// both results are 0.
TEST_F(HQDataServiceTest, LimitPricesAreExact) {
  const struct {
    const char* code;
    const char* name;
    int market;
    const char* close;
    int precision;
    float up, down;
  } cases[] = {
      {"600000", "PFYH", 1, "10.00", 2, 11.00f, 9.00f}, {"600000", "*ST PF", 1, "10.00", 2, 10.50f, 9.50f},
      {"600000", "SPF", 1, "10.00", 2, 10.50f, 9.50f},  {"600000", "N PF", 1, "10.00", 2, 0.0f, 0.0f},
      {"000001", "PAYH", 0, "3.33", 2, 3.66f, 3.00f},   {"110001", "ZZ", 1, "100.00", 2, 0.0f, 0.0f},
      {"120001", "ZZ", 0, "100.00", 2, 0.0f, 0.0f},     {"430001", "XSB", 0, "20.00", 2, 21.00f, 19.00f},
      {"123456", "GG", 2, "10.00", 2, 11.00f, 9.00f},   {"510050", "ETF", 1, "1.234", 3, 1.357f, 1.111f},
      {"300001", "CYB", 0, "12.34", 2, 13.57f, 11.11f},
  };
  for (const auto& c : cases) {
    // Starting from -1 shows that a result of 0 was really written.
    float up = -1.0f, down = -1.0f;
    // The close is passed as text, so it isn't bent by binary rounding before the calculation. The
    // results are then compared for equality, without tolerance.
    EXPECT_EQ(svc_->GetOpt("CalcDZT", c.code, c.name, c.close, c.market, &up, &down, c.precision), 0);
    EXPECT_EQ(up, c.up) << c.code << " " << c.name;
    EXPECT_EQ(down, c.down) << c.code << " " << c.name;
  }
  float untouched = 5.0f;
  // An unknown key returns 1 and leaves the output argument as it was.
  EXPECT_EQ(svc_->GetOpt("NoSuchKey", &untouched), 1);
  EXPECT_EQ(untouched, 5.0f);
}

// The class depends on the market and the leading digits of the code. The same digits can mean
// different things: 110001 is 15 in market 1 but 3 in market 0. Codes that match nothing fall back
// to 19 in market 1, which includes the empty code, and to 10 in market 0; the unknown market 5
// gives 10 as well.
TEST(DZTCodeTypeTest, SecurityClasses) {
  const struct {
    int market;
    const char* code;
    short type;
  } cases[] = {
      {1, "000300", 19}, {1, "001000", 13}, {1, "120001", 14}, {1, "130001", 14}, {1, "110001", 15}, {1, "200001", 16},
      {1, "580001", 12}, {1, "510050", 17}, {1, "600000", 11}, {1, "750001", 13}, {1, "770001", 13}, {1, "730001", 19},
      {1, "900001", 18}, {1, "910001", 19}, {1, "A00001", 19}, {0, "030001", 1},  {0, "080001", 1},  {0, "002001", 8},
      {0, "003001", 8},  {0, "004001", 8},  {0, "000001", 0},  {0, "010001", 10}, {0, "100001", 2},  {0, "110001", 3},
      {0, "120001", 4},  {0, "130001", 5},  {0, "140001", 10}, {0, "150001", 6},  {0, "180001", 6},  {0, "190001", 10},
      {0, "200001", 7},  {0, "300001", 9},  {0, "310001", 10}, {0, "400001", 21}, {0, "830001", 21}, {0, "900001", 10},
      {5, "600000", 10}, {1, "", 19},       {0, "0", 10},
  };
  for (const auto& c : cases) EXPECT_EQ(GetDZTCodeType(c.market, c.code), c.type) << c.market << "," << c.code;
}

}  // namespace
