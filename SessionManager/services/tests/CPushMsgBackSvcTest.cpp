/*
 * Feeds pushes into fake sessions and reads back the jobs those sessions executed, to check which
 * pushes are answered with a receipt and what it says. The service is never handed a push
 * directly: it sees them through an event hook on the session, so a test only needs to deliver the
 * session event. From there the tests follow the receipt's answer, the session the receipt goes
 * out on and the removal of the hook when the service is destroyed.
 */
#include "services/CPushMsgBackSvc.h"

#include "services/UtilityServices.h"
#include "services/tests/ServicesFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace servicetest;

class PushMsgBackSvcTest : public ServiceTest {
 protected:
  PushMsgBackSvcTest() { svc_ = std::make_unique<CPushMsgBackSvc>(&core_); }
  ~PushMsgBackSvcTest() override { svc_.reset(); }

  // Delivers a push of the type and body on the session as the engine would.
  void Push(FakeSession* pSession, int nPushType, const std::string& body) {
    auto* pJob = new FakeJob("CTAJob_Push", 0, 0);
    pJob->pushType = nPushType;
    pJob->pushBody = body;
    qor::mobile::SESSIONEVENT event{qor::mobile::Event_Push, pSession, pJob};
    pSession->RecvJob(&event, 0);
    // Gives up the reference that came with new; whoever keeps the job past RecvJob needs one of
    // its own.
    pJob->Release();
  }

  // The receipts sent on the session, as "name body".
  static std::vector<std::string> Receipts(FakeSession* pSession) {
    std::vector<std::string> out;
    for (const FakeJob* pJob : pSession->executed) {
      // Every executed job has to be a receipt of this class and type, so a stray job of another
      // kind fails the test as well.
      EXPECT_EQ(pJob->className, "CTAJob_InetTQL");
      EXPECT_EQ(pJob->jobType, 5);
      out.push_back(pJob->name + " " + pJob->body);
    }
    return out;
  }

  std::unique_ptr<CPushMsgBackSvc> svc_;
};

TEST_F(PushMsgBackSvcTest, ReceiptsOnlyForType105AskingForThem) {
  struct Case {
    const char* what;
    int nPushType;
    std::string body;
    std::vector<std::string> receipts;
  };
  // A receipt needs type 105 and a recv_type of exactly 1. Missing or null content still earns
  // one, with an empty id. Object content becomes text first and is then escaped: {"id":7,"t":"x"}
  // is written as {"id": 7,"t": "x"} and its quotes get backslashes.
  const std::vector<Case> cases = {
      {"text content", 105, R"({"recv_type":1,"content":"m-42"})", {R"(CMS.1040 [{"msg_id": "m-42"}])"}},
      {"object content",
       105,
       R"({"recv_type":1,"content":{"id":7,"t":"x"}})",
       {R"(CMS.1040 [{"msg_id": "{\"id\": 7,\"t\": \"x\"}"}])"}},
      {"no content", 105, R"({"recv_type":1})", {R"(CMS.1040 [{"msg_id": ""}])"}},
      {"null content", 105, R"({"recv_type":1,"content":null})", {R"(CMS.1040 [{"msg_id": ""}])"}},
      {"other push type", 104, R"({"recv_type":1,"content":"m"})", {}},
      {"recv_type 0", 105, R"({"recv_type":0,"content":"m"})", {}},
      {"recv_type 2", 105, R"({"recv_type":2,"content":"m"})", {}},
      {"recv_type missing", 105, R"({"content":"m"})", {}},
      {"not JSON", 105, "recv_type=1", {}},
      {"JSON null", 105, "null", {}},
      {"empty body", 105, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the jobs of the previous row, so that Receipts sees only what this push caused.
    for (FakeJob* pJob : session_->executed) pJob->Release();
    session_->executed.clear();
    Push(session_, c.nPushType, c.body);
    EXPECT_EQ(Receipts(session_), c.receipts);
    // The push itself still reaches the application.
    ASSERT_FALSE(session_->queued.empty());
    EXPECT_EQ(session_->queued.back().nEvent, qor::mobile::Event_Push);
  }
}

TEST_F(PushMsgBackSvcTest, ReceiptAnswersStopAtTheServiceAndFailuresAreAnnounced) {
  Push(session_, 105, R"({"recv_type":1,"content":"m-1"})");
  ASSERT_EQ(session_->executed.size(), 1u);
  // Taken after the push was queued, so an unchanged size shows that the service kept the
  // successful answer to itself.
  const size_t from = session_->queued.size();
  session_->Answer(session_->executed[0], 0, "ok");
  EXPECT_EQ(session_->queued.size(), from);
  EXPECT_EQ(svc_->GetPendingCount(), 0);

  Push(session_, 105, R"({"recv_type":1,"content":"m-2"})");
  ASSERT_EQ(session_->executed.size(), 2u);
  session_->executed[1]->errInfo = "refused";
  session_->Answer(session_->executed[1], 3, "");
  // The second push itself sits at index from; reading starts one later and finds just the
  // announcement, built from the job's errInfo.
  const std::vector<std::string> delivered = Delivered(session_, from + 1);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0], "Local:PushMsgBackSvc:refused");
}

TEST_F(PushMsgBackSvcTest, EveryPushRebindsToItsSession) {
  // This client is created after the service, which still has to see the pushes of its session.
  qor::mobile::IMBClient* pOther = core_.CreateMBClient(17, "TPSession");
  FakeSession* pOtherSession = core_.sessionManager.Session("TPSession");
  ASSERT_NE(pOtherSession, nullptr);
  ASSERT_NE(pOther, nullptr);

  // Types 23 and 17 earn no receipt, yet each must move the service to the session it came on.
  Push(pOtherSession, 23, "{}");
  EXPECT_EQ(svc_->GetSession(), pOtherSession);
  Push(session_, 17, "{}");
  EXPECT_EQ(svc_->GetSession(), session_);
  // A receipt goes out on the session that delivered the push.
  Push(pOtherSession, 105, R"({"recv_type":1,"content":"m"})");
  EXPECT_EQ(Receipts(pOtherSession).size(), 1u);
  EXPECT_TRUE(session_->executed.empty());
}

TEST_F(PushMsgBackSvcTest, TheHookLeavesWithTheService) {
  // The address is taken while the service lives, to look for the hook again once it is gone.
  qor::mobile::IEventHook* pIHook = svc_.get();
  EXPECT_TRUE(session_->HasHook(pIHook));
  svc_.reset();
  EXPECT_FALSE(session_->HasHook(pIHook));
  Push(session_, 105, R"({"recv_type":1,"content":"m"})");
  EXPECT_TRUE(session_->executed.empty());
}

TEST(PushMsgBackSvcBody, ReceiptBodyEscapesTheId) {
  EXPECT_EQ(CPushMsgBackSvc::ReceiptBody("a\"b"), R"([{"msg_id": "a\"b"}])");
}

}  // namespace
