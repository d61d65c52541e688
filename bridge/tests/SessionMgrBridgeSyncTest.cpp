/*
 * Checks the bridge calls that hand work to data services: watch-list sync, upgrade check and
 * behaviour records, along with the quits and the quote login. RecordingDataService writes each
 * option and Execute into log_, and the tests compare that list, so they fix the order of the
 * calls as well as the values. Most of these calls need an open session of the type they are
 * given. Several keep their callback or post their notification even when no session is there, so
 * the tests run them before and after Open.
 */
#include "BridgeFixture.h"
#include "RecordingDataService.h"

#include "ChineseText.h"

#include "appcore/HostMachineInfo.h"
#include "foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

namespace bridge::test {

namespace {

// No overrides are needed here or in the next class: the tests look at which callback the state
// keeps, not at what is called on it.
class SyncTestSelfStock : public SelfStockNotifyProtocol {};
class SyncTestUpdate : public UpdateNotifyProtocol {};

class SessionMgrBridgeSyncTest : public BridgeFixture {
protected:
    // The recording services find the log through one static pointer. It is cleared in the
    // destructor, as it would otherwise still point to this test's log_ when the next test runs.
    SessionMgrBridgeSyncTest() { RecordingDataService::Log() = &log_; }
    ~SessionMgrBridgeSyncTest() override { RecordingDataService::Log() = nullptr; }

    // Starts the core first, then registers the recording services in it, so that log_.Of can read
    // their calls back by service name.
    void StartWithServices() {
        Start();
        RecordingDataService::RegisterAll(holder().GetAppCore());
    }

    ServiceLog log_;
    std::shared_ptr<SyncTestSelfStock> stocks_ = std::make_shared<SyncTestSelfStock>();
    std::shared_ptr<SyncTestUpdate> updates_ = std::make_shared<SyncTestUpdate>();
};

TEST_F(SessionMgrBridgeSyncTest, WatchListSyncAndMergeSetTheServiceInOrder) {
    StartWithServices();
    // No session of the type: no start, but the callback is kept.
    EXPECT_FALSE(bridge().SelfStockDS(SelfStockNotifyParam{stocks_, Value("a")}, 6, true, false, "u"));
    ASSERT_TRUE(bridge().state().m_selfstockCB);
    EXPECT_EQ(bridge().state().m_selfstockCB->Param, Value("a"));
    EXPECT_TRUE(log_.records.empty());
    Open(6);
    EXPECT_TRUE(bridge().SelfStockDS(SelfStockNotifyParam{stocks_, Value("b")}, 6, true, false, "user1"));
    EXPECT_TRUE(bridge().StockDSMerge(SelfStockNotifyParam{stocks_, Value("c")}, 6, ""));
    // Sync and merge set the same five options in the same order and differ in the end of
    // GroupName, 1 against 0, and in MergeDown, 0 against 1. SetCurClient comes first, naming the
    // session of type 6, and Execute comes last, after all its options.
    EXPECT_EQ(log_.Of("SelfStockDS"),
              (std::vector<std::string>{"SetCurClient=TPSerSession", "GroupName=zoz|1", "FroceUp=0", "MergeDown=0",
                                        "UserID=user1", "Execute", "SetCurClient=TPSerSession", "GroupName=zoz|0",
                                        "FroceUp=0", "MergeDown=1", "UserID=", "Execute"}));
    // Each call replaces the callback kept before, so after "a" and "b" the merge leaves "c".
    EXPECT_EQ(bridge().state().m_selfstockCB->Param, Value("c"));
    bridge().ResetSelfStockCallback();
    EXPECT_FALSE(bridge().state().m_selfstockCB);
    bridge().SetSelfStockCallback(SelfStockNotifyParam{stocks_, Value("d")});
    EXPECT_TRUE(bridge().state().m_selfstockCB);
}

TEST_F(SessionMgrBridgeSyncTest, TheUpgradeVersionTextHasTwoParts) {
    struct Case {
        const char* version;
        const char* text;
    };
    // The second part is padded to two digits, so "3.5.1" gives "3.05", while 100 stays as it is.
    // A third part is dropped. With no second part the whole text becomes "0.00", even for "7",
    // and a second part that is no number counts as 0.
    const std::vector<Case> cases = {
        {"3.5.1", "3.05"}, {"3.15", "3.15"}, {"7", "0.00"}, {"", "0.00"}, {"2.x", "2.00"}, {"10.100.3", "10.100"},
    };
    for (const Case& c : cases) EXPECT_EQ(SessionMgrBridge::UpgradeVersionText(c.version), c.text) << c.version;
}

TEST_F(SessionMgrBridgeSyncTest, TheUpgradeCheckNamesItsModuleAndVersion) {
    StartWithServices();
    EXPECT_FALSE(bridge().Update(UpdateNotifyParam{updates_, Value("x")}, 0));  // no session
    // The callback is kept although the check itself was refused.
    EXPECT_TRUE(bridge().state().m_updateCB);
    Open(0);
    // An empty module name is refused even with the session open, whereas leaving the argument out
    // gives "apple".
    EXPECT_FALSE(bridge().Update(UpdateNotifyParam{updates_, Value()}, 0, ""));
    const std::string version = SessionMgrBridge::UpgradeVersionText(BundleShortVersion());
    ASSERT_TRUE(bridge().Update(UpdateNotifyParam{updates_, Value()}, 0));
    holder().m_nUseOldUpdate = 1;
    ASSERT_TRUE(bridge().Update(UpdateNotifyParam{updates_, Value()}, 0, std::string("mod") + kChineseUtf8));
    // Two things differ for the second check, the old-update flag and the module name. The first
    // number of Param goes from 0 to 1, that of ExpandParam from 1 to 0. The module name goes in
    // as UTF-8 and reaches the service as GBK.
    EXPECT_EQ(log_.Of("UpgradeService"),
              (std::vector<std::string>{"Param=0|apple|" + version, "ExpandParam=1|0", "Execute",
                                        "Param=1|mod" + std::string(kChineseGbk) + "|" + version, "ExpandParam=0|0",
                                        "Execute"}));
    bridge().ResetUpdateCallback();
    EXPECT_FALSE(bridge().state().m_updateCB);
}

TEST_F(SessionMgrBridgeSyncTest, QuitsForgetTheCallbackAndCloseTheSession) {
    Start();
    ASSERT_TRUE(
        bridge().ConnectSession(0, SessionCallParam(WeakReceiver(stocks_), [](const Value&, const Value&) {}), "100"));
    EXPECT_TRUE(bridge().HasHQ2Session());
    bridge().HQQuit();
    EXPECT_FALSE(bridge().HasHQ2Session());
    EXPECT_EQ(holder().FindSessionEntry(0), nullptr);
    Open(8);
    Open(9);
    // Type 8 was opened without a connect here, so a callback is put in the map by hand for
    // CTPQuit to erase.
    bridge().state().m_dictConnectCB[8] = SessionCallParam();
    bridge().CTPQuit();
    EXPECT_EQ(holder().FindSessionEntry(8), nullptr);
    EXPECT_FALSE(bridge().state().m_dictConnectCB.count(8));
    bridge().CTPQuit();  // neither callback nor session: nothing
    bridge().ZXQuit();
    EXPECT_EQ(holder().FindSessionEntry(9), nullptr);
    Open(0);
    // Closes type 0, the same session type that HQQuit closes.
    bridge().HQ2Quit();
    EXPECT_EQ(holder().FindSessionEntry(0), nullptr);
}

TEST_F(SessionMgrBridgeSyncTest, TheQuoteLoginHandOverCommitsTheQuoteSession) {
    Start();
    bridge().HQSetNeedInfo("qor", "user", "branch", 3);  // no quote session: nothing
    Open(0);
    bridge().HQSetNeedInfo("qor", "user", "branch", 3);
    // Handing over the login data also marks the session itself as logged in.
    EXPECT_TRUE(Session("HQSession")->logined);
    qor::mobile::IMBClient* client = holder().GetAppCore().FindMBClientBySessionName("HQSession");
    ASSERT_NE(client, nullptr);
    EXPECT_STREQ(client->GetQORID(), "qor");
    EXPECT_STREQ(client->GetUserName(), "user");
    // The third argument, the branch, is stored as the client's user code.
    EXPECT_STREQ(client->GetUserCode(), "branch");
    EXPECT_EQ(client->GetUserType(), 3);
}

TEST_F(SessionMgrBridgeSyncTest, BehaviourRecordsArePostedThenGoToTheReportingSession) {
    StartWithServices();
    std::vector<std::pair<std::string, Value>> posted;
    // Holds the size of the service log at the moment of each post, which makes the order of
    // posting and recording visible afterwards.
    std::vector<std::size_t> recordsWhenPosted;
    std::vector<platform::ObserverToken> tokens;
    for (const char* name : {"MSG_BEHAVIOR_ANALYSIS", "MSG_BEHAVIOR_LOGIN"}) {
        tokens.push_back(center_.addObserver(name, [&](const platform::Notification& n) {
            recordsWhenPosted.push_back(log_.records.size());
            posted.emplace_back(n.name, std::any_cast<Value>(n.info));
        }));
    }
    const std::string chinese = kChineseUtf8;
    // A missing text drops everything.
    bridge().SetBehaviorAnalysisData("p", "n", "f", "fn", std::nullopt, "x", "o");
    bridge().SetBehaviorLogininfo("1", std::nullopt, "");
    EXPECT_TRUE(posted.empty());
    // No reporting session: posted, not recorded.
    bridge().SetBehaviorLogininfo("1", "", "");
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_TRUE(log_.records.empty());

    Open(6);
    Open(7);
    bridge().SetBehaviorAnalysisData("p1", chinese, "f1", chinese, chinese, chinese, chinese);
    // Set before the login record, which goes to TPSerSession; the analysis record before it went
    // to TPSer2Session.
    bridge().state().m_dictTPSerLoginCB = ValueMap();
    bridge().SetBehaviorLogininfo("1", chinese, "");
    ASSERT_EQ(posted.size(), 3u);
    ValueMap analysis;
    for (const auto& [key, value] : std::vector<std::pair<const char*, std::string>>{{"PageID", "p1"},
                                                                                     {"PageName", chinese},
                                                                                     {"FuncID", "f1"},
                                                                                     {"FuncName", chinese},
                                                                                     {"Oper", chinese},
                                                                                     {"Param", chinese},
                                                                                     {"OtherParam", chinese}}) {
        analysis.set(key, value);
    }
    EXPECT_EQ(posted[1], std::make_pair(std::string("MSG_BEHAVIOR_ANALYSIS"), Value(analysis)));
    const std::string gbk = kChineseGbk;
    // The notification carries the texts in UTF-8, but the service gets PageName, FuncName, Param
    // and OtherParam in GBK. Oper, the fifth field, stays in UTF-8, and two zeros stand between
    // Param and OtherParam.
    EXPECT_EQ(
        log_.Of("BehaviorAnalysisSvc"),
        (std::vector<std::string>{"SetCurClient=TPSer2Session",
                                  "ClientOperInfo=p1|" + gbk + "|f1|" + gbk + "|" + chinese + "|" + gbk + "|0|0|" + gbk,
                                  "SetCurClient=TPSerSession", "ClientLoginInfo=1|" + gbk + "|"}));
    // Each record is posted before the service gets it.
    EXPECT_EQ(recordsWhenPosted, (std::vector<std::size_t>{0, 0, 2}));
}

}  // namespace

}  // namespace bridge::test
