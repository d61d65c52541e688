#include "BridgeFixture.h"
#include "DrainFixture.h"
#include "RecordingDataService.h"

#include "bridge/ValueJson.h"

#include "ChineseText.h"

#include "marketdata/RegisterHQDataServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace bridge::test {

namespace {

// Keeps the first argument of each push and drops the second, so a test counts deliveries but does
// not see the parameter that came with them.
class HolderPushes : public PushNotifyProtocol {
public:
    void OnPushNotify(const Value& push, const Value&) override { pushes.push_back(push); }
    std::vector<Value> pushes;
};

// A cloud quote component that records what the bridge hands it; it answers the stream
// calls only when told to.
class RecordingCloud : public QorSZCloudeSDKProtocol {
public:
    std::optional<bool> DelegateHQStreamSubscribeStock(const std::string& code, std::int32_t setcode,
                                                       std::int64_t target, std::int32_t sessionType,
                                                       const SessionCallParam* callback) override {
        calls.push_back("sub " + Call(code, setcode, target, sessionType, callback));
        return answers;
    }
    std::optional<bool> DelegateHQStreamUnSubscribeStock(const std::string& code, std::int32_t setcode,
                                                         std::int64_t target, std::int32_t sessionType,
                                                         const SessionCallParam* callback) override {
        calls.push_back("unsub " + Call(code, setcode, target, sessionType, callback));
        return answers;
    }
    bool DelegateHQStreamSetNotify(const PushNotifyParam& holder) override {
        calls.push_back("notify " + ValueJson::write(holder.Param, ValueJson::Style::Compact).value_or(""));
        return true;
    }
    // Writes one stream call as text, for example "600000|1|4|0|none". The callback is logged only
    // as present or null, which is enough to tell whether the bridge passed the caller's pointer
    // on.
    static std::string Call(const std::string& code, std::int32_t setcode, std::int64_t target,
                            std::int32_t sessionType, const SessionCallParam* callback) {
        return code + "|" + std::to_string(setcode) + "|" + std::to_string(target) + "|" + std::to_string(sessionType) +
            "|" + (callback ? "callback" : "none");
    }
    // Empty until a test sets it, which stands for a component that does not answer; the bridge's
    // stream calls then return false even though the call was logged.
    std::optional<bool> answers;
    std::vector<std::string> calls;
};

// Puts both kinds of notice into one list, so a test can check their order across kinds. Each
// value must hold text, because text() is dereferenced without a check.
class IOCtrlRecorder : public IOCtrlNotifyProtocol {
public:
    void OnIOCtrlNotify(std::int64_t code, const Value& data, const Value&) override {
        notices.push_back(std::to_string(code) + ":" + *data.text());
    }
    void OnShowToast(const Value& text, const Value&) override { notices.push_back("toast:" + *text.text()); }
    std::vector<std::string> notices;
};

class HolderDrainTest : public DrainFixture {};

TEST_F(HolderDrainTest, NothingReachesAPushReceiverAfterItIsRemoved) {
    auto receiver = std::make_shared<HolderPushes>();
    bridge().SetHQNotify(PushNotifyParam{receiver, Value()});
    DrainJob* first = Job("CTAJob_Push", 0, 5);
    first->pushTQL = "one";
    Queue(qor::mobile::Event_Push, first);
    // The queue is drained by hand, so the first push is delivered here and the count below does
    // not depend on a running loop.
    bridge().OnHQNotify(0);
    EXPECT_EQ(receiver->pushes.size(), 1u);
    bridge().RemoveHQNotify();
    DrainJob* second = Job("CTAJob_Push", 0, 5);
    second->pushTQL = "two";
    Queue(qor::mobile::Event_Push, second);
    bridge().OnHQNotify(0);
    EXPECT_EQ(receiver->pushes.size(), 1u);
    // With no receiver left, the job is still taken from the queue and released exactly once;
    // without that release it would leak.
    EXPECT_EQ(second->releases, 1);
}

TEST_F(HolderDrainTest, EverySetterFillsItsHolderAndEveryRemoverEmptiesIt) {
    auto pushes = std::make_shared<HolderPushes>();
    // One receiver serves four slots. The parameter "p" is what shows below that each setter
    // stored the whole holder and not just the receiver.
    const PushNotifyParam holder{pushes, Value("p")};
    bridge().SetTQNotify(holder);
    bridge().SetCTPNotify(holder);
    bridge().SetTPSerNotify(holder);
    bridge().SetTPSer2Notify(holder);
    // A default-constructed parameter still counts as a registration: the slot is filled although
    // there is nothing in it to call.
    bridge().RegHQCacheNotify(HQCacheNotifyParam{});
    bridge().RegMsgNotify(SessionMsgNotifyParam{});
    // The slots are optionals read through their addresses, so each must be asserted to hold a
    // value before it is dereferenced.
    for (const auto* slot : {&state().m_tqCB, &state().m_ctpCB, &state().m_tpserCB, &state().m_tpser2CB}) {
        ASSERT_TRUE(slot->has_value());
        EXPECT_EQ((*slot)->Param, Value("p"));
    }
    EXPECT_TRUE(state().m_hqcacheCB);
    EXPECT_TRUE(state().m_msgNotifyCB);
    bridge().RemoveTQNotify();
    bridge().RemoveCTPNotify();
    bridge().RemoveTPSerNotify();
    bridge().RemoveTPSer2Notify();
    bridge().UnregHQCacheNotify();
    bridge().UnregMsgNotify();
    // The six slots are joined by "or", so a single one left filled fails the check.
    EXPECT_FALSE(state().m_tqCB || state().m_ctpCB || state().m_tpserCB || state().m_tpser2CB || state().m_hqcacheCB ||
                 state().m_msgNotifyCB);
}

class SessionMgrBridgeHoldersTest : public BridgeFixture {
protected:
    // The services write through one static pointer, so it must point at this test's log while
    // they run. The destructor body clears it before log_ is destroyed and before the base fixture
    // is torn down, so a late call cannot reach a dead log.
    SessionMgrBridgeHoldersTest() { RecordingDataService::Log() = &log_; }
    ~SessionMgrBridgeHoldersTest() override { RecordingDataService::Log() = nullptr; }
    ServiceLog log_;
};

TEST_F(SessionMgrBridgeHoldersTest, SubscriptionsSetTheMaintenanceServiceAndTheCloudRule) {
    Start();
    RecordingDataService::Register(holder().GetAppCore(), "HQDataMaintainSvr");
    auto cloud = std::make_shared<RecordingCloud>();
    bridge().SetSZCloudeSDKNotify(cloud);
    ValueMap param;
    param.set("ViewID", "7");
    // An empty code is dropped before the service, which is why the expected log starts with
    // 600000. The next call gives no third argument and is logged with 0 in that place.
    bridge().HQDataMaintainSubscribeStock("", 1);
    bridge().HQDataMaintainSubscribeStock("600000", 1);
    bridge().HQDataMaintainSubscribeStock("000001", 0, 2);
    // Both subscriptions of 600000 reach the service, but the cloud list below holds just one of
    // them.
    bridge().HQDataMaintainSubscribeStockEx("600000", 1, 1, Value(param));
    // A missing parameter is not passed on as missing: here it becomes an empty map, and in the
    // next call an empty array.
    bridge().HQDataMaintainSubscribeStockEx("600001", 2, 1, std::nullopt);
    bridge().HQDataMaintainMoreSubscribeStock("v1", std::nullopt);
    bridge().HQDataMaintainUnSubscribeStock("", 1);
    bridge().HQDataMaintainUnSubscribeStock("000001", 0);
    // The expected texts come from the same JSON writer in its pretty style. The test therefore
    // pins the style and the kind of value, not the writer's exact layout.
    const std::string pretty = ValueJson::write(Value(param), ValueJson::Style::Pretty).value();
    const std::string emptyMap = ValueJson::write(Value(ValueMap()), ValueJson::Style::Pretty).value();
    const std::string emptyArray = ValueJson::write(Value(Value::Array()), ValueJson::Style::Pretty).value();
    EXPECT_EQ(
        log_.Of("HQDataMaintainSvr"),
        (std::vector<std::string>{"SubscribeStock=600000|1|0", "SubscribeStock=000001|0|2",
                                  "SubscribeStockEx=600000|1|1|" + pretty, "SubscribeStockEx=600001|2|1|" + emptyMap,
                                  "MoreSubscribeStock=v1|" + emptyArray, "UnSubscribeStock=000001|0"}));
    // Market 1 at server type 1 goes to the cloud too; an empty code still unsubscribes there.
    EXPECT_EQ(cloud->calls, (std::vector<std::string>{"sub 600000|1|4|0|none", "unsub |1|4|0|none"}));
    // The last subscribed stock is the one from the second Ex call. The MoreSubscribeStock call
    // and the two unsubscribes after it leave both fields alone.
    EXPECT_EQ(bridge().state().m_lastSubscribeStockCode, "600001");
    EXPECT_EQ(bridge().state().m_lastSubscribeStockSetcode, 2);
}

TEST_F(SessionMgrBridgeHoldersTest, StreamCallsGoToTheCloudComponentOnly) {
    // With no component set there is nobody to ask, so the call fails and leaves no trace in the
    // list checked below.
    EXPECT_FALSE(bridge().HQStreamSubscribeStock("600000", 1, 4, 0, nullptr));
    auto cloud = std::make_shared<RecordingCloud>();
    bridge().SetSZCloudeSDKNotify(cloud);
    EXPECT_FALSE(bridge().HQStreamSubscribeStock("600000", 1, 4, 0, nullptr));  // does not answer the call
    cloud->answers = true;
    const SessionCallParam callback;
    EXPECT_TRUE(bridge().HQStreamSubscribeStock("600000", 1, 4, 0, &callback));
    EXPECT_TRUE(bridge().HQStreamUnSubscribeStock("600000", 1, 4, 0, nullptr));
    auto pushes = std::make_shared<HolderPushes>();
    // The bridge keeps the stream receiver in its own state and also hands it to the component.
    // The text "s" is logged with its quotes because it is written as JSON.
    bridge().SetHQStreamNotify(PushNotifyParam{pushes, Value("s")});
    EXPECT_TRUE(bridge().state().m_HQStreamCB);
    EXPECT_EQ(cloud->calls.back(), "notify \"s\"");
    // Index 1 is the call made with &callback; index 0 is the earlier one that got no answer.
    EXPECT_EQ(cloud->calls[1], "sub 600000|1|4|0|callback");
}

TEST_F(SessionMgrBridgeHoldersTest, TheLevel2ConverterIsReachedUnderItsRegisteredName) {
    Start();
    // The quote services as the program registers them.
    RegisterHQDataServices(&holder().GetAppCore());
    bridge().SetSZClodeData("{}");  // no quote session yet: nothing to reach
    Open(0);
    EXPECT_NE(bridge().ops().GetProtocolSZSDK2QORSrc(), nullptr);
}

TEST_F(SessionMgrBridgeHoldersTest, LevelTwoDataAndServiceReads) {
    Start();
    // Without the services the reads fall back to 0 and to a rate of zero that still has four
    // decimals.
    EXPECT_EQ(bridge().GenerateBatchID(), 0);
    EXPECT_EQ(bridge().GetHK2RMBRate(), "0.0000");
    RecordingDataService::RegisterAll(holder().GetAppCore());
    Open(0);
    // An empty answer is dropped, and so is the push with an empty code below; the log keeps one
    // entry of each kind.
    bridge().SetSZClodeData("");
    bridge().SetSZClodeData("answer");
    bridge().SetSZClodePushData("push", "", 1);
    bridge().SetSZClodePushData("push", "600000", 1);
    bridge().CheckLevel2ConnectStat();
    EXPECT_EQ(log_.Of("ProtocolSZSDK2QORSrc"),
              (std::vector<std::string>{"SetAnsData=answer", "SetPushData=push|600000|1"}));
    EXPECT_EQ(log_.Of("TPConTestSvc"), (std::vector<std::string>{"Execute"}));
    log_.batchId = 42;
    // The rate is given out with four decimals, so 0.87654 becomes "0.8765".
    log_.hkRate = 0.87654F;
    EXPECT_EQ(bridge().GenerateBatchID(), 42);
    EXPECT_EQ(bridge().GetHK2RMBRate(), "0.8765");
    bridge().SetEnableHQSessionPushData(true);
    EXPECT_EQ(holder().m_nEnableHQPushData, 1);
    bridge().SetEnableHQSessionPushData(false);
    EXPECT_EQ(holder().m_nEnableHQPushData, 0);
}

TEST_F(SessionMgrBridgeHoldersTest, TheCoresMessagesReachTheIOControlReceiverOnTheMainLoop) {
    Start();
    auto receiver = std::make_shared<IOCtrlRecorder>();
    bridge().SetIOCtrlNotify(receiver);
    // Code 101 arrives as a toast, with its GBK text turned into UTF-8. Code 100 goes to
    // OnIOCtrlNotify with its number, and code 102 reaches neither method.
    holder().GetAppInfo().NotifyMessage(101, kChineseGbk);
    holder().GetAppInfo().NotifyMessage(100, "{}");
    holder().GetAppInfo().NotifyMessage(102, "x");
    EXPECT_TRUE(receiver->notices.empty());  // posted, not called
    // Runs until the loop reports nothing more to do, so work posted by other work is handled
    // before the check.
    while (loop_.processPending()) {}
    EXPECT_EQ(receiver->notices, (std::vector<std::string>{std::string("toast:") + kChineseUtf8, "100:{}"}));
}

}  // namespace

}  // namespace bridge::test
