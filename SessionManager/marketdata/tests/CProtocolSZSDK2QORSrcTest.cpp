/*
 * Checks the converter between the app's binary requests and a level-2 SDK that speaks JSON. A job
 * sent on the session is taken by the service's hook, which queues a local notice; forwarding the
 * notice posts a JSON request to the fake SDK, and the answer finds its job again by JobID. The
 * tests then read the finished body at fixed offsets. Pushed data has no job and goes to the
 * maintenance service instead. Further fixtures cover who owns the hook and the switch that keeps
 * it from being installed.
 */
#include "marketdata/CProtocolSZSDK2QORSrc.h"

#include "marketdata/tests/L2ConverterFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace l2test;

// Builds the service for the fixture's client before each test. The hook tests below use another
// fixture because they choose the owner themselves.
class L2ConverterTest : public L2Fixture {
 protected:
  L2ConverterTest() { MakeService(client_); }

  // Sends the job, hands its request to the SDK and answers it with the text the test
  // gives for the request's JobID.
  void AnswerWith(FakeJob* job, const std::function<std::string(const std::string& jobID)>& answer) {
    // A failed ASSERT here leaves just this helper, not the test, so the test goes on and its own
    // checks on the job fail as well.
    ASSERT_TRUE(Send(job));
    ForwardNotices();
    ASSERT_FALSE(sdk_.posted.empty());
    // Answers the request posted last, so use this for one job at a time.
    sdk_.Answer(answer(sdk_.posted.back().jobID));
  }
};

// Codes are taken as numbers from 1000 to 989999: 001000 is accepted and 000001 is not. The two
// board indexes lie inside that range and must be refused all the same.
TEST_F(L2ConverterTest, EligibleRequestsGoToTheSdkAndOthersToTheServer) {
  const struct {
    std::string name;
    int reqNo;
    Bytes body;
    int target;
    std::string className;
    bool taken;
  } cases[] = {
      {"snapshot", 4680, SnapshotRequestBytes(1, "600000", 10), 4, "CTAJob_Redirect", true},
      {"tick list", 4655, hqbytes::TickRequestBytes(1, "601318", 0, 50, 1), 4, "CTAJob_Redirect", true},
      {"order queue", 4671, QueueRequestBytes(1, "001000"), 4, "CTAJob_Redirect", true},
      {"highest code", 4680, SnapshotRequestBytes(1, "989999", 5), 4, "CTAJob_Redirect", true},
      {"market 0", 4680, SnapshotRequestBytes(0, "600000", 10), 4, "CTAJob_Redirect", false},
      {"code below 1000", 4680, SnapshotRequestBytes(1, "000001", 10), 4, "CTAJob_Redirect", false},
      {"code 990000 up", 4680, SnapshotRequestBytes(1, "999999", 10), 4, "CTAJob_Redirect", false},
      {"code not digits", 4680, SnapshotRequestBytes(1, "A60000", 10), 4, "CTAJob_Redirect", false},
      {"target 0", 4680, SnapshotRequestBytes(1, "600000", 10), 0, "CTAJob_Redirect", false},
      {"board index", 4680, SnapshotRequestBytes(1, "880101", 10), 4, "CTAJob_Redirect", false},
      {"industry board index", 4680, SnapshotRequestBytes(1, "880301", 10), 4, "CTAJob_Redirect", false},
      {"minute chart", 4653, hqbytes::MinuteChartRequestBytes(1, "600000"), 4, "CTAJob_Redirect", false},
      {"not a redirect", 4680, SnapshotRequestBytes(1, "600000", 10), 4, "CTAJob_InetTQL", false},
  };
  int pending = 0;
  for (const auto& c : cases) {
    FakeJob* job = NewJob(c.reqNo, c.body, c.target, c.className);
    EXPECT_EQ(Send(job), c.taken) << c.name;
    // Counts the requests taken so far; the service must report the same number after each case,
    // as nothing is answered here.
    pending += c.taken ? 1 : 0;
    EXPECT_EQ(svc_->GetPendingSDKCount(), pending) << c.name;
  }
  ForwardNotices();
  // One post for each request taken, so the refused ones left no notice behind.
  EXPECT_EQ(static_cast<int>(sdk_.posted.size()), pending);
  for (const std::string& name : session_->stoppedBy) EXPECT_EQ(name, "ProtocolSZSDK2QORSrc");
}

TEST_F(L2ConverterTest, TheRequestCarriesFunctionParametersAndJobIdInOrder) {
  Send(NewJob(4680, SnapshotRequestBytes(1, "600000", 10)));
  Send(NewJob(4655, hqbytes::TickRequestBytes(1, "600000", 7, 30, 1)));
  // Taking a request queues one local notice; nothing is posted to the SDK until the notice is
  // forwarded.
  ASSERT_EQ(session_->queued.size(), 2u);
  char szName[64] = {};
  session_->queued[0].pIJob->Get("Name", szName, 64);
  EXPECT_STREQ(szName, "Local:ProtocolSZSDK2QORSrc");
  ForwardNotices();
  ASSERT_EQ(sdk_.posted.size(), 2u);
  // Looks for each key from the place of the one before, so a key that comes too early is not
  // found. The quotes belong to the search, which keeps "code" from matching inside "setcode".
  const auto order = [](const std::string& text, const std::vector<std::string>& keys) {
    size_t at = 0;
    for (const std::string& key : keys) {
      const size_t next = text.find("\"" + key + "\"", at);
      if (next == std::string::npos) return false;
      at = next;
    }
    return true;
  };
  const auto& snap = sdk_.posted[0];
  EXPECT_EQ(snap.nFuncID, 4680);
  EXPECT_TRUE(order(snap.text, {"FuncID", "Data", "setcode", "code", "has_bspnum", "JobID"})) << snap.text;
  EXPECT_NE(snap.data.find("\"600000\""), std::string::npos) << "the code is a string";
  EXPECT_NE(snap.data.find("10"), std::string::npos);
  const auto& tick = sdk_.posted[1];
  EXPECT_TRUE(order(tick.text, {"setcode", "code", "ldate", "startxh", "wantnum", "has_attachinfo", "JobID"}));
  EXPECT_NE(tick.jobID, snap.jobID);
  // strtoull gives 0 for text that is not a number, so this asks for a numeric JobID other than
  // zero.
  EXPECT_NE(std::strtoull(tick.jobID.c_str(), nullptr, 10), 0u);
}

// The SDK lists the oldest trade first and the body holds the newest first, so the third JSON
// entry becomes row 0.
TEST_F(L2ConverterTest, TickAnswerBecomesReversedRowsWithSecondsAndSides) {
  FakeJob* job = NewJob(4655, hqbytes::TickRequestBytes(1, "600000", 12, 30, 1));
  AnswerWith(job, [](const std::string& id) {
    return FakeL2Sdk::AnswerText(
        id, 4655,
        R"([{"transactionTime":9301500,"transactionPrice":10.5,"singleVolume":300.9,"transactionStatus":"B"},)"
        R"({"transactionTime":9301600,"transactionPrice":10.6,"singleVolume":100,"transactionStatus":"S"},)"
        R"({"transactionTime":"14595900","transactionPrice":10.7,"singleVolume":5,"transactionStatus":""}])");
  });
  ASSERT_EQ(Delivered(job), 1);
  const Bytes b = AsBytes(job->body);
  // A head of 39 bytes, three rows of 18 and an attach block of 120, 213 bytes in all.
  ASSERT_EQ(b.size(), 39u + 18 * 3 + 120);
  EXPECT_EQ(U16(b, 0), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[2])), "600000");
  EXPECT_EQ(b[28], 1);
  EXPECT_EQ(U16(b, 29), 3);
  // The start position 12 comes back from the request; the answer text does not contain it.
  EXPECT_EQ(I32(b, 31), 12);
  EXPECT_EQ(I32(b, 35), 3);
  const struct {
    int32_t seconds;
    float price;
    int32_t volume;
    int16_t side;
  } rows[] = {{14 * 3600 + 59 * 60 + 59, 10.7f, 5, -1}, {34216, 10.6f, 100, 1}, {34215, 10.5f, 300, 0}};
  // Times are hours, minutes, seconds and hundredths run together: 9301500 is 9:30:15, that is
  // 32400 + 1800 + 15 = 34215 seconds. The time may also be a string, as in the last trade. The
  // volume 300.9 is cut to 300. Side B gives 0, S gives 1 and an empty side -1.
  for (size_t i = 0; i < 3; ++i) {
    const size_t at = 39 + 18 * i;
    EXPECT_EQ(I32(b, at), rows[i].seconds) << i;
    EXPECT_FLOAT_EQ(F32(b, at + 4), rows[i].price) << i;
    EXPECT_EQ(I32(b, at + 8), rows[i].volume) << i;
    EXPECT_EQ(I32(b, at + 12), 0) << i;
    EXPECT_EQ(I16(b, at + 16), rows[i].side) << i;
  }
  // The attach block follows the last row, here at 93, so its place depends on the number of rows.
  const size_t attach = 39 + 18 * 3;
  EXPECT_EQ(b[attach + 44], 2);  // price decimals of an ordinary share
  EXPECT_EQ(b[attach + 45], 0);  // not an index
  EXPECT_EQ(svc_->GetPendingSDKCount(), 0);
}

// Bid prices arrive in rising order with the best one last, asks with the best one first. Bids are
// therefore read from the end and asks from the start, so that row 0 holds the best of each.
TEST_F(L2ConverterTest, SnapshotAnswerFillsLevelsFromBothEnds) {
  FakeJob* job = NewJob(4680, SnapshotRequestBytes(1, "600000", 5));
  AnswerWith(job, [](const std::string& id) {
    return FakeL2Sdk::AnswerText(
        id, 4680,
        R"("{\"datetime\":\"20261211093015\",\"preClosePrice\":9.9,\"openPrice\":9.91,\"highPrice\":10.2,)"
        R"(\"lowPrice\":9.8,\"lastPrice\":9.97,\"volume\":123456.7,\"amount\":1.5e6,\"openInterest\":7,)"
        R"(\"afterHoursVolume\":1.5,\"buyPrices\":[9.95,9.96,9.97],\"buyVolumes\":[100,200,1200.6],)"
        R"(\"sellPrices\":[9.98,9.99],\"sellVolumes\":[300,400]}")");
  });
  ASSERT_EQ(Delivered(job), 1);
  const Bytes b = AsBytes(job->body);
  // Five levels were asked for, so there are five rows of 20 bytes after the 99-byte head, even
  // though fewer are filled.
  ASSERT_EQ(b.size(), 99u + 20 * 5);
  // The number of filled rows is that of the longer side: three bids against two asks.
  EXPECT_EQ(b[24], 3);
  // The date is dropped and the time kept as a number, so 093015 loses its leading zero.
  EXPECT_EQ(I32(b, 35), 93015);
  EXPECT_FLOAT_EQ(F32(b, 43), 9.9f);
  EXPECT_FLOAT_EQ(F32(b, 59), 9.97f);
  // The total volume is cut, while a level's volume in an answer is rounded: 1200.6 becomes 1201
  // below.
  EXPECT_EQ(I32(b, 67), 123456);
  EXPECT_FLOAT_EQ(F32(b, 75), 1.5e6f);
  EXPECT_EQ(I32(b, 79), 7);
  // The after-hours volume is multiplied by 100: 1.5 becomes 150.
  EXPECT_FLOAT_EQ(F32(b, 90), 150.0f);
  const float bids[] = {9.97f, 9.96f, 9.95f};
  const int32_t bidVolumes[] = {1201, 200, 100};
  const float asks[] = {9.98f, 9.99f, 0.0f};
  // Bid price, bid volume and ask price stand at 0, 4 and 10 in a row. The third ask must be 0
  // because two were sent.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(F32(b, 99 + 20 * i), bids[i]) << i;
    EXPECT_EQ(I32(b, 103 + 20 * i), bidVolumes[i]) << i;
    EXPECT_FLOAT_EQ(F32(b, 109 + 20 * i), asks[i]) << i;
  }
  EXPECT_EQ(I32(b, 99 + 20 * 3), 0) << "rows past the filled ones stay 0";
}

TEST_F(L2ConverterTest, QueueAnswerListsAtMostFiftyPerSideInLots) {
  FakeJob* job = NewJob(4671, QueueRequestBytes(1, "600000"));
  std::string buy;
  // Sixty quantities, 199, 299 and so on, none a whole number of lots. Dividing by 100 and cutting
  // gives 1, 2 and so on; the fiftieth, 5099, gives 50.
  for (int i = 0; i < 60; ++i) buy += (i ? "," : "") + std::to_string((i + 1) * 100 + 99);
  AnswerWith(job, [&buy](const std::string& id) {
    return FakeL2Sdk::AnswerText(
        id, 4671,
        R"({"buy1Num":60,"sell1Num":2,"buyList":[{"QUANTITY_":[)" + buy +
            R"(]},{"QUANTITY_":[1]}],"sellList":[{"QUANTITY_":[9]},{"QUANTITY_":[500,700]}]})");
  });
  const Bytes b = AsBytes(job->body);
  ASSERT_EQ(b.size(), 242u);
  // The stated count stays 60 although no more than fifty quantities are listed.
  EXPECT_EQ(U16(b, 36), 60);
  EXPECT_EQ(U16(b, 38), 2);
  // An answer carries no price here, so the field stays 0; the pushed queue further down fills it.
  EXPECT_EQ(F32(b, 28), 0.0f);
  EXPECT_EQ(U16(b, 40), 1);
  EXPECT_EQ(U16(b, 40 + 2 * 49), 50);
  // The first entry of buyList is used but the last of sellList, so the lone quantity 9 must not
  // appear.
  EXPECT_EQ(U16(b, 140), 5) << "the best ask's list follows the fifty bids";
  EXPECT_EQ(U16(b, 142), 7);
  EXPECT_EQ(U16(b, 144), 0);
}

TEST_F(L2ConverterTest, EachAnswerCompletesItsJobOnceAndOnlyWhenItFits) {
  FakeJob* job = NewJob(4680, SnapshotRequestBytes(1, "600000", 1));
  ASSERT_TRUE(Send(job));
  ForwardNotices();
  const std::string id = sdk_.posted.back().jobID;
  const std::string answer = FakeL2Sdk::AnswerText(id, 4680, R"("{\"lastPrice\":10}")");
  // Text that cannot be read and an answer with an unknown JobID must leave the job waiting, so
  // that the right answer can still complete it.
  for (const std::string& junk :
       {std::string("not json"), std::string("null"), std::string(""), FakeL2Sdk::AnswerText("9999", 4680, "\"{}\"")}) {
    sdk_.Answer(junk);
    EXPECT_EQ(Delivered(job), 0) << junk;
  }
  sdk_.Answer(answer);
  EXPECT_EQ(Delivered(job), 1);
  // The job's entry is gone after the first answer, so neither the same text nor another with the
  // same JobID may deliver it again.
  sdk_.Answer(answer);
  sdk_.Answer(R"({"JobID":")" + id + R"(","FuncID":4680,"Data":"{}"})");
  EXPECT_EQ(Delivered(job), 1) << "a repeated JobID is dropped";

  // An answer of another function than the request's fails the job instead of filling it.
  FakeJob* tick = NewJob(4655, hqbytes::TickRequestBytes(1, "600000", 0, 10, 0));
  // The JobID is right but the function is not. The job ends with an error and an empty body,
  // because its requester waits for tick data and could not read a snapshot.
  AnswerWith(tick, [](const std::string& tickID) { return FakeL2Sdk::AnswerText(tickID, 4680, "\"{}\""); });
  ASSERT_EQ(Delivered(tick), 1);
  EXPECT_EQ(tick->errType, CProtocolSZSDK2QORSrc::kErrMalformed);
  EXPECT_TRUE(tick->body.empty());
  EXPECT_EQ(svc_->GetPendingSDKCount(), 0);
}

// The wait is counted from taking the request, not from posting it: the notice is not forwarded
// until the job has already failed.
TEST_F(L2ConverterTest, AnUnansweredRequestFailsAfterTheWait) {
  FakeJob* job = NewJob(4671, QueueRequestBytes(1, "600000"));
  ASSERT_TRUE(Send(job));
  // Runs one second less than the full wait, to show that the job does not fail early; the next
  // second is the one that ends it.
  for (int i = 1; i < CProtocolSZSDK2QORSrc::kSDKAnswerWait; ++i) core_.sessionManager.PumpSecond();
  EXPECT_EQ(Delivered(job), 0);
  core_.sessionManager.PumpSecond();
  ASSERT_EQ(Delivered(job), 1);
  EXPECT_EQ(job->errType, CProtocolSZSDK2QORSrc::kErrTimedOut);
  EXPECT_EQ(svc_->GetPendingSDKCount(), 0);
  // Posts the request now, just to learn the JobID that the late answer needs.
  ForwardNotices();
  sdk_.Answer(FakeL2Sdk::AnswerText(sdk_.posted.back().jobID, 4671, "{}"));
  EXPECT_EQ(Delivered(job), 1) << "the late answer finds nothing";
}

// Four pushes go in and two records come out: the tick list and the unreadable text are dropped
// without a call.
TEST_F(L2ConverterTest, PushesReachTheMaintenanceService) {
  sdk_.Push(R"({"FuncID":4671,"HQInfo":{"buyPrice":9.97,"sellPrice":9.98},)"
            R"("Data":{"buyList":[{"QUANTITY_":[100,250]}],"sellList":[{"QUANTITY_":[1]},{"QUANTITY_":[300]}]}})",
            "600000", 1);
  sdk_.Push(R"({"FuncID":4680,"Data":"{\"lastPrice\":9.97,\"buyPrices\":[9.97],\"buyVolumes\":[1200.6]}"})", "600000",
            1);
  sdk_.Push(R"({"FuncID":4655,"Data":[]})", "600000", 1);
  sdk_.Push("not json", "600000", 1);
  MaintainRecorder* maintain = Maintain();
  ASSERT_EQ(maintain->calls, (std::vector<std::string>{"SetQueue|112", "SetPushHQ|111"}));
  const Bytes& queue = maintain->records[0];
  ASSERT_EQ(queue.size(), 242u);
  EXPECT_FLOAT_EQ(F32(queue, 28), 9.97f);
  EXPECT_FLOAT_EQ(F32(queue, 32), 9.98f);
  // Without stated counts the numbers of listed quantities are used, two bids and one ask.
  EXPECT_EQ(U16(queue, 36), 2);
  EXPECT_EQ(U16(queue, 38), 1);
  // The lists are packed: asks start at 40 plus two bytes for each listed bid. With two bids that
  // is 44, with fifty it is 140 as in the queue answer above.
  EXPECT_EQ(U16(queue, 42), 2);
  EXPECT_EQ(U16(queue, 44), 3);
  const Bytes& snap = maintain->records[1];
  // A push has no request to name a number of levels, so the record has room for ten, of which one
  // is filled.
  ASSERT_EQ(snap.size(), 99u + 20 * 10);
  EXPECT_EQ(snap[24], 1);
  EXPECT_EQ(I32(snap, 103), 1200) << "a pushed volume is cut, not rounded";
  EXPECT_EQ(svc_->SetOpt("SetPushData", "{}", "", 1), 1);
}

// The push has to come first: the tick answer itself has no prices, so the values in the attach
// block can come only from the snapshot remembered for this stock.
TEST_F(L2ConverterTest, AKnownSnapshotFillsTheTickListsAttachBlock) {
  sdk_.Push(R"({"FuncID":4680,"Data":"{\"datetime\":\"100500\",\"highPrice\":10.5,\"lastPrice\":10.25}"})", "600000",
            1);
  FakeJob* job = NewJob(4655, hqbytes::TickRequestBytes(1, "600000", 0, 10, 1));
  AnswerWith(job, [](const std::string& id) { return FakeL2Sdk::AnswerText(id, 4655, "[]"); });
  const Bytes b = AsBytes(job->body);
  ASSERT_EQ(b.size(), 39u + 18 + 120) << "an empty list still holds one zero row";
  // With no trades the attach block starts right after the 39-byte head, and the 18 bytes of the
  // zero row are the last of the 177.
  const size_t attach = 39;
  EXPECT_EQ(I32(b, attach + 60), 100500);
  EXPECT_FLOAT_EQ(F32(b, attach + 72), 10.5f);
  EXPECT_FLOAT_EQ(F32(b, attach + 80), 10.25f);
}

// The hook leaves with its service and acts only for its owner's session.
class L2ConverterHookTest : public L2Fixture {};

// The hook sits on sessions that are created after the service too, so being hooked is not enough:
// the service also compares the session with its current owner.
TEST_F(L2ConverterHookTest, HookFollowsTheOwnerAndLeavesWithTheService) {
  MakeService(client_);
  EXPECT_TRUE(session_->HasHook(svc_.get()));
  qor::mobile::IMBClient* other = core_.CreateMBClient(16, "QorMultiSession1");
  FakeSession* otherSession = core_.sessionManager.Session("QorMultiSession1");
  EXPECT_TRUE(otherSession->HasHook(svc_.get()));
  svc_->SetOpt("SetCurClient", other);
  EXPECT_FALSE(Send(NewJob(4680, SnapshotRequestBytes(1, "600000", 10)))) << "no longer the owner's session";
  svc_.reset();
  // The service is gone, so its hook is looked for by name instead of by pointer.
  for (FakeSession* s : {session_, otherSession})
    for (auto* hook : s->Hooks()) EXPECT_STRNE(hook->GetHookName(), "ProtocolSZSDK2QORSrc");
}

// Without an owner no session can match, so a request that would otherwise qualify passes through
// and nothing is left pending.
TEST_F(L2ConverterHookTest, AnInstanceWithoutOwnerTakesNothing) {
  MakeService(nullptr);
  EXPECT_FALSE(Send(NewJob(4680, SnapshotRequestBytes(1, "600000", 10))));
  EXPECT_EQ(svc_->GetPendingSDKCount(), 0);
}

// Runs the whole way through the real relay instead of the fixture's forwarding. The relay must
// find the same instance that was made for the client, or the answer would reach a converter that
// does not know the job.
TEST_F(L2ConverterHookTest, TheBridgeReachesTheInstanceTheMaintenanceServiceMade) {
  // The maintenance service asks for the converter of its owner by the registered name.
  qor::mobile::IDataService* made = core_.GetDataService(client_, CProtocolSZSDK2QORSrc::kServiceName);
  ASSERT_NE(made, nullptr);
  L2SdkRelay relay(&core_, &sdk_);
  EXPECT_EQ(relay.Converter(), made);
  // The fake SDK answers by itself for this function; the answer waits until DeliverAll hands it
  // over.
  sdk_.SetScript(4680, [](const std::string&) { return R"("{\"lastPrice\":10.01}")"; });
  FakeJob* job = NewJob(4680, SnapshotRequestBytes(1, "600000", 0));
  ASSERT_TRUE(Send(job));
  for (const auto& e : session_->queued) relay.Forward(e.pIJob);
  EXPECT_EQ(sdk_.DeliverAll(), 1);
  ASSERT_EQ(Delivered(job), 1);
  EXPECT_FLOAT_EQ(F32(AsBytes(job->body), 59), 10.01f);
}

class L2ConverterOffTest : public L2Fixture {
 protected:
  // The switch is present but set to 2, which must count as off.
  L2ConverterOffTest() : L2Fixture("[Public]\r\nUserSZYL2=2\r\n") {}
};

TEST_F(L2ConverterOffTest, WithoutTheSwitchNoHookIsInstalled) {
  MakeService(client_);
  EXPECT_FALSE(svc_->UsesLevel2());
  EXPECT_FALSE(session_->HasHook(svc_.get()));
  EXPECT_FALSE(Send(NewJob(4680, SnapshotRequestBytes(1, "600000", 10))));
  // An answer may still arrive when no hook is installed; it must be ignored without sending
  // anything to the session.
  sdk_.Answer(FakeL2Sdk::AnswerText("1", 4680, "\"{}\""));
  EXPECT_EQ(session_->received.size(), 0u);
}

}  // namespace
