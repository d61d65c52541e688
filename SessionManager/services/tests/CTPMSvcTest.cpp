/*
 * Leads a service through a chain of logins on three fake links. The backstage link checks the
 * user, the TPM link is connected and touched, the backstage link fetches a single sign-on token,
 * and that token goes into a binary login on the TPM link. The login's answer brings a device
 * token, which is stored in the local cache, put into later logins and, if the answer is flagged,
 * registered over the backstage link. Each answer sets off the next job, so the helpers must be
 * called in that order. The login is compared byte for byte with a golden dump.
 */
#include "services/CTPMSvc.h"

#include "services/TPMLoginBody.h"
#include "services/tests/ServicesFixture.h"

#include "testdoubles/IXAnswerBuilder.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace servicetest;
using qor::mobile::test::IXAnswer;
using qor::mobile::test::IXAnswerBuilder;

// The top bit is set, so the value is negative as an int64_t; the tests expect its text to be the
// unsigned decimal 17375506680932366216.
constexpr int64_t kDeviceToken = static_cast<int64_t>(0xF122334455667788ULL);
// Machine id "MACHINE-7", vendor 0x01020304, app 0x0A0B0C0D, kDeviceToken, SSO token "sso-token-1".
const std::string kGoldenLogin = "4d414348494e452d37000000000000000000000000000000000000000000000000040302010d"
                                 "0c0b0a88776655443322f173736f2d746f6b656e2d3100000000000000000000000000000000"
                                 "0000000000000000000000000000000000000000000000000000000000000000000000000000";
// The device token starts at byte 41, after 33 + 4 + 4, and each byte takes two digits.
constexpr size_t kTokenHexAt = 82;

std::string Hex(const std::string& bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  // The unsigned type matters for bytes from 0x80 up: as a negative char, 0xf1 would give an index
  // outside kDigits.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

class Sink : public qor::mobile::IMsgNotify {
 public:
  void Notify() override { ++calls; }
  int calls = 0;
};

class TPMSvcTest : public ServiceTest {
 protected:
  TPMSvcTest() {
    // The seventh field is the machine id sent in the login, the fourteenth the text expected in
    // ClientInfo.
    core_.appInfo.machineInfo = "f1;f2;f3;f4;f5;f6;MACHINE-7;f8;f9;f10;f11;f12;f13;tpm-client-info;f15";
    // In hexadecimal these are 0x01020304 and 0x0A0B0C0D, the vendor and app of the golden login.
    core_.SetSystem(R"({"Public": {"VendorId": 16909060, "AppId": 168496141}})");
    svc_ = std::make_unique<CTPMSvc>(client_, &core_);
    // The ClustreID value becomes the backstage link's cluster, seen as "64,301"; leaving it out
    // gives "64,".
    svc_->SetOpt("RunParam", R"({"Token": "user-token", "OID": "oid-9", "ClustreID": "301"})");
  }
  ~TPMSvcTest() override { svc_.reset(); }

  FakeSession* Link(const char* name) { return core_.sessionManager.Session(name); }

  // The link reports an event whose job has the type, and its sink takes it.
  void Event(FakeSession* pLink, int nEvent, int nJobType) {
    auto* pJob = new FakeJob("CTAJob_Open", 0, nJobType);
    qor::mobile::SESSIONEVENT event{nEvent, pLink, pJob};
    pLink->RecvJob(&event, 0);
    pJob->Release();
    pLink->notify->Notify();
  }

  // The link's last executed job is answered and its sink takes the answer.
  void AnswerLast(FakeSession* pLink, const std::string& body, int nErrType = 0) {
    ASSERT_FALSE(pLink->executed.empty());
    // Saved before Answer gets the same job together with the answer's text, so tests can still
    // look at what was asked.
    requests_.push_back(pLink->executed.back()->body);
    pLink->Answer(pLink->executed.back(), nErrType, body);
    pLink->notify->Notify();
  }

  static std::string CheckUser(int nReturn, const std::vector<std::string>& fields,
                               const std::vector<std::string>& row) {
    // A return code other than 0 stands for a refusal and carries an error text; the single row
    // holds one value per field.
    return IXAnswerBuilder::IX(IXAnswer{"ACL:checkuser", fields, {row}, nReturn, nReturn ? "refused" : ""});
  }

  // Up to the 10200 login on the TPM link.
  void RunToLogin() {
    // The caller's sink is passed as an integer holding its address.
    ASSERT_EQ(svc_->Execute(reinterpret_cast<intptr_t>(&sink_), nullptr, 0), 0);
    FakeSession* pBack = Link("BackstageTP");
    FakeSession* pTPM = Link("TPMLink");
    // An unconnected TPM link makes the service connect it after the user check; one that is
    // already open would go straight to single sign-on.
    pTPM->connected = false;
    Event(pBack, qor::mobile::Event_Connected, 2);
    AnswerLast(pBack, CheckUser(0, {"QORID", "ZH"}, {"qor-1", "zh-1"}));
    Event(pTPM, qor::mobile::Event_Connected, 2);
    AnswerLast(pTPM, "");  // the touch
    // The touch's answer has put the SSO request on the backstage link, so that is now its last
    // job. Answering it sends the login, which is left unanswered for the test.
    AnswerLast(pBack, CheckUser(0, {"Token"}, {"sso-token-1"}));
  }

  // Writes the token into the first 8 bytes, lowest byte first, so 42 becomes 2a and seven zeros.
  // The flag goes to byte 73, and the size checks allow answers too short to hold it.
  static std::string LoginAnswer(int64_t nToken, int nFlag, size_t nSize = tpmlogin::kAnswerMinSize) {
    std::string bytes(nSize, '\0');
    for (size_t i = 0; i < 8 && i < nSize; ++i)
      bytes[i] = static_cast<char>((static_cast<uint64_t>(nToken) >> (8 * i)) & 0xFF);
    if (nSize > 73) bytes[73] = static_cast<char>(nFlag);
    return bytes;
  }

  Sink sink_;
  std::unique_ptr<CTPMSvc> svc_;
  std::vector<std::string> requests_;  // bodies of the answered jobs, in order
};

TEST_F(TPMSvcTest, ExecuteOpensTheThreeLinksOnce) {
  // A start without a sink is refused with 1 and must not stop the proper start that follows.
  EXPECT_EQ(svc_->Execute(0, nullptr, 0), 1);
  EXPECT_EQ(svc_->Execute(reinterpret_cast<intptr_t>(&sink_), nullptr, 0), 0);
  FakeSession* pPush = Link("PushSwapLink");
  FakeSession* pTPM = Link("TPMLink");
  FakeSession* pBack = Link("BackstageTP");
  ASSERT_TRUE(pPush && pTPM && pBack);
  EXPECT_EQ(pPush->inits, std::vector<std::string>{"8,10000"});
  // The push link is never connected here. It carries the caller's own sink and serves to hand
  // events on to it.
  EXPECT_EQ(pPush->notify, &sink_);
  EXPECT_EQ(pPush->connects, 0);
  EXPECT_EQ(pTPM->inits, std::vector<std::string>{"16,10000"});
  EXPECT_EQ(pTPM->setOpts,
            (std::vector<std::string>{"OpenJobName=CTAJob_Open", "PushQueueTag=1",
                                      "ClientInfo=androidPush|gPhone|44|tpm-client-info|0||||0"}));
  // The TPM link waits for the user check; only the backstage link connects at the start.
  EXPECT_EQ(pTPM->connects, 0);
  EXPECT_EQ(pBack->inits, std::vector<std::string>{"64,301"});
  EXPECT_EQ(pBack->setOpts,
            (std::vector<std::string>{"OpenJobName=CTAJob_OpenEx", "LazyTimeOut=10", "UseJobCache=1", "PushQueueTag=1",
                                      "ClientInfo=androidPush|gPhone|44|tpm-client-info|0||||0"}));
  EXPECT_EQ(pBack->connects, 1);

  qor::mobile::ISession* pISession = nullptr;
  svc_->GetOpt("GetPushSession", &pISession);
  EXPECT_EQ(pISession, pPush);

  EXPECT_EQ(svc_->Execute(reinterpret_cast<intptr_t>(&sink_), nullptr, 0), 0);
  EXPECT_EQ(pBack->connects, 1);
  EXPECT_EQ(pBack->inits.size(), 1u);
}

TEST_F(TPMSvcTest, LinksLogInInOrderAndSendTheGoldenLogin) {
  RunToLogin();
  FakeSession* pBack = Link("BackstageTP");
  FakeSession* pTPM = Link("TPMLink");
  ASSERT_EQ(pBack->executed.size(), 2u);
  EXPECT_EQ(pBack->executed[0]->name, "ACL.checkuser");
  EXPECT_EQ(pBack->executed[0]->jobType, 2);
  // AnswerLast collects the bodies across both links, so the list shows the order in which the
  // jobs were answered.
  ASSERT_EQ(requests_.size(), 3u);  // check-user, touch, SSO
  EXPECT_NE(requests_[0].find("user-token"), std::string::npos);
  EXPECT_NE(requests_[0].find("oid-9"), std::string::npos);
  EXPECT_TRUE(requests_[1].empty());
  EXPECT_TRUE(pBack->logined);
  EXPECT_EQ(pTPM->connects, 1);
  EXPECT_EQ(pBack->executed[1]->name, "SSO:applysso");
  EXPECT_EQ(pBack->executed[1]->jobType, 5);
  EXPECT_NE(requests_[2].find("MACHINE-7"), std::string::npos);
  EXPECT_EQ(svc_->GetSSOToken(), "sso-token-1");

  ASSERT_EQ(pTPM->executed.size(), 2u);
  EXPECT_EQ(pTPM->executed[0]->className, "CTAJob_InetTouch");
  const FakeJob* pLogin = pTPM->executed[1];
  EXPECT_EQ(pLogin->className, "CTAJob_RAW");
  EXPECT_EQ(pLogin->cmdNo, 10200);
  EXPECT_EQ(pLogin->jobType, 2);
  // No device token stored yet.
  std::string expected = kGoldenLogin;
  // Sixteen zero digits replace the token's 8 bytes; the rest has to match the golden login
  // unchanged.
  expected.replace(kTokenHexAt, 16, std::string(16, '0'));
  EXPECT_EQ(Hex(pLogin->body), expected);
  EXPECT_EQ(pLogin->body.size(), 114u);
}

TEST_F(TPMSvcTest, GoldenRequestBody) {
  const auto body = tpmlogin::BuildRequest({"MACHINE-7", 0x01020304u, 0x0A0B0C0Du, kDeviceToken, "sso-token-1"});
  EXPECT_EQ(Hex(std::string(body.begin(), body.end())), kGoldenLogin);
  // Texts are cut to leave their terminating zero.
  const auto longBody = tpmlogin::BuildRequest({std::string(40, 'm'), 0, 0, 0, std::string(80, 's')});
  EXPECT_EQ(longBody[31], 'm');
  EXPECT_EQ(longBody[32], 0);
  EXPECT_EQ(longBody[112], 's');
  EXPECT_EQ(longBody[113], 0);
}

TEST_F(TPMSvcTest, LoginAnswerStoresTheTokenAndRegistersTheDevice) {
  RunToLogin();
  FakeSession* pBack = Link("BackstageTP");
  FakeSession* pTPM = Link("TPMLink");
  AnswerLast(pTPM, LoginAnswer(kDeviceToken, 1));
  EXPECT_EQ(svc_->GetDeviceToken(), kDeviceToken);
  // Opens the same cache file to see that the token was stored as text; its 20 digits fit the
  // buffer with their terminating zero.
  qor::mobile::ILocalCfg* pCache =
      core_.CreateLocalCfg("datacache.json", qor::mobile::CfgType_Json, core_.GetTmpPath(), false);
  char szToken[32] = {};
  pCache->GetString("TPM", "DeviceToken", szToken, sizeof szToken, -1, false);
  EXPECT_STREQ(szToken, "17375506680932366216");
  ASSERT_EQ(pBack->executed.size(), 3u);
  // The flag in the answer causes this third backstage job. It combines the QORID from the user
  // check, the OID from RunParam and the new token, again as unsigned text.
  EXPECT_EQ(pBack->executed[2]->name, "PUL:update_device_info");
  EXPECT_EQ(pBack->executed[2]->body,
            R"([{"QORID": "qor-1","OID": "oid-9","PTYPE": 2,"PTOKEN": "17375506680932366216"}])");
  EXPECT_TRUE(pTPM->logined);
}

TEST_F(TPMSvcTest, ShortOrUnflaggedLoginAnswers) {
  RunToLogin();
  FakeSession* pBack = Link("BackstageTP");
  FakeSession* pTPM = Link("TPMLink");
  // One byte short of the registration flag: no login at all.
  AnswerLast(pTPM, LoginAnswer(kDeviceToken, 1, tpmlogin::kAnswerMinSize - 1));
  EXPECT_FALSE(pTPM->logined);
  EXPECT_EQ(svc_->GetDeviceToken(), 0);
  EXPECT_EQ(pBack->executed.size(), 2u);

  // The next login carries no token yet; its answer without the flag registers nothing.
  AnswerLast(pBack, CheckUser(0, {"Token"}, {"sso-token-1"}));
  // At 90 bytes the answer is longer than the minimum, which is accepted.
  AnswerLast(pTPM, LoginAnswer(42, 0, 90));
  EXPECT_EQ(svc_->GetDeviceToken(), 42);
  EXPECT_TRUE(pTPM->logined);
  EXPECT_EQ(pBack->executed.size(), 2u);
}

TEST_F(TPMSvcTest, SavedDeviceTokenGoesIntoTheLogin) {
  // The first service is destroyed before the cache is written, so the token can only reach the
  // new one through the cache.
  svc_.reset();
  qor::mobile::ILocalCfg* pCache =
      core_.CreateLocalCfg("datacache.json", qor::mobile::CfgType_Json, core_.GetTmpPath(), false);
  pCache->SetString("TPM", "DeviceToken", "17375506680932366216", -1, true);
  svc_ = std::make_unique<CTPMSvc>(client_, &core_);
  svc_->SetOpt("RunParam", R"({"Token": "user-token", "OID": "oid-9"})");
  EXPECT_EQ(svc_->GetDeviceToken(), kDeviceToken);
  RunToLogin();
  EXPECT_EQ(Link("BackstageTP")->inits, std::vector<std::string>{"64,"});
  EXPECT_EQ(Hex(Link("TPMLink")->executed.back()->body), kGoldenLogin);
}

TEST_F(TPMSvcTest, RefusalsAbortTheLogins) {
  svc_->Execute(reinterpret_cast<intptr_t>(&sink_), nullptr, 0);
  FakeSession* pBack = Link("BackstageTP");
  FakeSession* pTPM = Link("TPMLink");
  Event(pBack, qor::mobile::Event_Connected, 2);
  // Return code 7 refuses the user, so the backstage link must not count as logged in.
  AnswerLast(pBack, CheckUser(7, {"QORID"}, {"x"}));
  EXPECT_FALSE(pBack->logined);
  // A reconnection checks the user again.
  Event(pBack, qor::mobile::Event_ReConnected, 2);
  ASSERT_EQ(pBack->executed.size(), 2u);
  EXPECT_EQ(pBack->executed[1]->name, "ACL.checkuser");
  // Accepted while the TPM link is open and not logged in: single sign-on at once.
  pTPM->state = 2;
  AnswerLast(pBack, CheckUser(0, {"QORID", "ZH"}, {"qor-1", "zh-1"}));
  ASSERT_EQ(pBack->executed.size(), 3u);
  EXPECT_EQ(pBack->executed[2]->name, "SSO:applysso");
  // Set by hand, so that finding it false afterwards proves that the failed single sign-on cleared
  // it.
  pTPM->logined = true;
  AnswerLast(pBack, "", 5);
  EXPECT_FALSE(pTPM->logined);
  // Neither the touch nor a login was sent: the open link skipped the touch, and the failed SSO
  // request ended the chain.
  EXPECT_TRUE(pTPM->executed.empty());
}

TEST_F(TPMSvcTest, LoggedInTPMLinkIsLeftAlone) {
  svc_->Execute(reinterpret_cast<intptr_t>(&sink_), nullptr, 0);
  FakeSession* pBack = Link("BackstageTP");
  FakeSession* pTPM = Link("TPMLink");
  // In state 5 an accepted user leads to neither a connect nor an SSO request, whereas state 2 in
  // the refusals test brings the request at once.
  pTPM->state = 5;
  Event(pBack, qor::mobile::Event_Connected, 2);
  AnswerLast(pBack, CheckUser(0, {"QORID", "ZH"}, {"qor-1", "zh-1"}));
  EXPECT_EQ(pBack->executed.size(), 1u);
  EXPECT_EQ(pTPM->connects, 0);
}

TEST_F(TPMSvcTest, PushesAndKickOutsReachTheCallerThroughThePushLink) {
  svc_->Execute(reinterpret_cast<intptr_t>(&sink_), nullptr, 0);
  FakeSession* pTPM = Link("TPMLink");
  FakeSession* pPush = Link("PushSwapLink");
  Event(pTPM, qor::mobile::Event_Push, 5);
  Event(pTPM, qor::mobile::Event_KickOut, 6);
  // An ordinary answer is not handed on, so only the push and the kick-out arrive, in the order
  // they came.
  Event(pTPM, qor::mobile::Event_JobAns, 5);
  ASSERT_EQ(pPush->queued.size(), 2u);
  EXPECT_EQ(pPush->queued[0].nEvent, qor::mobile::Event_Push);
  EXPECT_EQ(pPush->queued[1].nEvent, qor::mobile::Event_KickOut);
  // The event still names the TPM link as its session, although it is queued on the push link.
  EXPECT_EQ(pPush->queued[0].pISession, pTPM);
}

TEST(TPMLoginAnswer, ShortAnswersAreRefused) {
  std::vector<uint8_t> bytes(tpmlogin::kAnswerMinSize, 0);
  bytes[0] = 0x2A;
  bytes[73] = 1;
  tpmlogin::Answer answer;
  // The length passed in decides, not the buffer: one byte less than the minimum is refused, and
  // so is a null pointer, whatever its length.
  EXPECT_FALSE(tpmlogin::ParseAnswer(bytes.data(), bytes.size() - 1, answer));
  EXPECT_FALSE(tpmlogin::ParseAnswer(nullptr, 100, answer));
  ASSERT_TRUE(tpmlogin::ParseAnswer(bytes.data(), bytes.size(), answer));
  EXPECT_EQ(answer.nDeviceToken, 42);
  EXPECT_TRUE(answer.bRegisterDevice);
}

}  // namespace
