/*
 * Checks how the bridge makes, connects and closes sessions, using a fake session manager that
 * records what each session is told. A test starts the core or opens a type, acts through bridge()
 * or its ops(), then reads three records: the calls kept by the FakeSession, the options in
 * engineClient.sets and the entries in the holder. Connect callbacks live apart from the sessions,
 * in m_dictConnectCB under the session type, so several tests follow that map and the holder's
 * entries together. The last two tests build a SessionMgrOps directly on the holder to look at its
 * default services.
 */
#include "bridge/SessionMgrBridge.h"

#include "bridge/StringEncoding.h"

#include "BridgeFixture.h"
#include "marketdata/CProtocolSZSDK2QORSrc.h"
#include "services/CCfgService.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace bridge::test {
namespace {

using qor::mobile::test::FakeSession;

class SessionMgrBridgeSessionsTest : public BridgeFixture {
protected:
    // The lambda does nothing, since no test here waits for a call; callbacks are told apart by
    // the parameter stored with them, which StoredConnectParam reads back.
    SessionCallParam Callback(const char* param) {
        return SessionCallParam(
            receiver_, [](const Value&, const Value&) {}, Value(param));
    }
    // Gives null when no callback is kept for the type, which differs from a kept callback with an
    // empty parameter. The pointer leads into the kept record, so use it before the next call that
    // may change the map.
    const Value* StoredConnectParam(std::int32_t sessionType) {
        auto it = bridge().state().m_dictConnectCB.find(sessionType);
        return it == bridge().state().m_dictConnectCB.end() ? nullptr : &it->second.Param();
    }

    // Held by the fixture for the whole test, so the callbacks made by Callback share one receiver
    // that stays alive.
    std::shared_ptr<int> receiver_ = std::make_shared<int>(0);
};

// One row of what differs between session types. An empty className means that no ClassName option
// is expected.
struct SessionTypeCase {
    std::int32_t type;
    const char* name;
    const char* openJob;
    bool quote;  // types 0 and 9: time-outs, "HQ", no encryption
    const char* className;
    // The part before the comma in a recorded init, kept as text. The value "64" also brings a
    // second UseJobCache option.
    const char* initFlags;
    // Whether GetTPJYCData gives a cache once the session is open.
    bool tradeCache;
};

TEST_F(SessionMgrBridgeSessionsTest, EverySessionTypeGetsItsNameAndOptions) {
    // The numbered types count from the start of their range: 1999 gives 1999 - 1000 = 999, 4005
    // gives 5 and 70000 gives 70000 - 5000 = 65000. Taking both ends, as with 1000 and 1999,
    // catches a boundary that is off by one.
    const SessionTypeCase cases[] = {
        {0, "HQSession", "CTAJob_OpenEx", true, "", "16", false},
        {2, "TQSession", "CTAJob_OpenEx", false, "", "16", false},
        {3, "JY5xHSession", "CTAJob_Open", false, "CT_5X", "16", false},
        {4, "XY5xHSession", "CTAJob_Open", false, "CT_5X", "16", false},
        {5, "TPJYSession", "CTAJob_OpenEx", false, "", "16", true},
        {6, "TPSerSession", "CTAJob_OpenEx", false, "", "16", false},
        {7, "TPSer2Session", "CTAJob_OpenEx", false, "", "64", false},
        {8, "CTPSession", "CTAJob_Open", false, "CT_CTP", "16", false},
        {9, "ZXSession", "CTAJob_OpenEx", true, "", "16", false},
        {1000, "TPMultiJYSession0", "CTAJob_OpenEx", false, "", "16", true},
        {1999, "TPMultiJYSession999", "CTAJob_OpenEx", false, "", "16", true},
        {2000, "TCMultiJYSession0", "CTAJob_Open", false, "CT_5X", "16", false},
        {2999, "TCMultiJYSession999", "CTAJob_Open", false, "CT_5X", "16", false},
        {3000, "TPSer2MultiSession0", "CTAJob_OpenEx", false, "", "64", false},
        {4005, "TPSerMultiSession5", "CTAJob_OpenEx", false, "", "16", false},
        {5000, "QorMultiSession0", "CTAJob_OpenEx", false, "", "16", false},
        {70000, "QorMultiSession65000", "CTAJob_OpenEx", false, "", "16", false},
    };
    Start();
    // The engine option holds the tag in GB18030 bytes, so the literal is converted before the
    // comparison.
    const std::string tag = EncodedText::gb18030("远图星").value();
    for (const SessionTypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one engine client; without the clear, the options of earlier rows would
        // still be in the list compared below.
        engineClient.sets.clear();
        // Cluster 400 is the level-2 cluster: the build name says so.
        const std::string cluster = c.type == 2 ? "400" : "300";
        ASSERT_TRUE(bridge().ConnectSession(c.type, {}, cluster));
        FakeSession* session = Session(c.name);
        // ASSERT, because the checks below go through these pointers. A failure here ends the
        // test, so the remaining rows are not run.
        ASSERT_NE(session, nullptr);
        ASSERT_NE(holder().FindSessionEntry(c.type), nullptr);
        EXPECT_EQ(holder().FindSessionEntry(c.type)->pISession, session);

        // Built in the order in which the options must be set: the vectors are compared element by
        // element, so an option that moves fails just like one that is missing.
        std::vector<std::string> expected = {std::string("OpenJobName=") + c.openJob, "LazyTimeOut=30", "UseJobCache=0",
                                             "PushQueueTag=1"};
        if (c.quote) expected.insert(expected.end(), {"JobTimeOut=8000", "MaxTimeOutTimes=1"});
        const std::string buildName = c.type == 2 ? "iMac#L2" : "iMac";
        // Type 0 gives "ClientInfo=iMac|iMac|39|1.00|0|HQ|||0" and type 2 gives
        // "ClientInfo=iMac|iMac#L2|39|1.00|0|QOR|||2".
        expected.push_back("ClientInfo=iMac|" + buildName + "|39|1.00|0|" + (c.quote ? "HQ|||0" : "QOR|||2"));
        if (*c.className) expected.push_back(std::string("ClassName=") + c.className);
        // Not a replacement: UseJobCache=0 was already set with the common options, and these
        // sessions set it again to 1 later. Both entries are expected, in this order.
        if (std::string(c.initFlags) == "64") expected.push_back("UseJobCache=1");
        expected.push_back("UseBGBalance=0");
        EXPECT_EQ(session->setOpts, expected);
        EXPECT_EQ(session->inits, std::vector<std::string>{std::string(c.initFlags) + "," + cluster});
        EXPECT_EQ(session->notify, holder().FindSessionEntry(c.type)->pNotify.get());
        EXPECT_EQ(session->connects, 1);

        std::vector<std::string> engine = {"QorPName=HBKE", "QSID=999|" + tag};
        // Type 9 shares the time-outs and the "HQ" text with type 0, but not this option.
        if (c.type == 0) engine.push_back("VerifySignOfServ=1");
        EXPECT_EQ(engineClient.sets, engine);
        EXPECT_EQ(bridge().GetTPJYCData(c.type, 0) != nullptr, c.tradeCache);
    }
}

TEST_F(SessionMgrBridgeSessionsTest, NumbersThatAreNoSessionTypeMakeNoSession) {
    Start();
    // The numbers lie in the gaps: 1 between 0 and 2, 10 and 999 between 9 and 1000, and the
    // negative ones below the range. A refused type must leave neither an entry nor a callback.
    for (std::int32_t type : {1, 10, 999, -1, -5000}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(bridge().ConnectSession(type, Callback("c"), "300"));
        EXPECT_EQ(holder().FindSessionEntry(type), nullptr);
    }
    EXPECT_TRUE(bridge().state().m_dictConnectCB.empty());
    EXPECT_TRUE(holder().OpenSessionTypes().empty());
}

TEST_F(SessionMgrBridgeSessionsTest, TheProfileAndTheSystemConfigurationShapeTheSessions) {
    WriteProfile(
        "[Frame]\nTPSer2LongCon=1\nQorPName=Desk\nQSID=42\nQSTag=tag\n"
        "[Public]\nBuildName=Base\nBuildName_IOS=Mobile\nHQJobTimeOut=5000\nHQMaxTimeOutTimes=3\nNoUseBGBalance=0\n"
        "[HQ]\nHQ2NOSIGN=1\n");
    Open(0);
    Open(7);
    const std::vector<std::string> quote = Session("HQSession")->setOpts;
    // The profile's 5000 and 3 replace the usual 8000 and 1. BuildName_IOS wins over BuildName,
    // giving "iMac" + "Mobile", and NoUseBGBalance=0 is turned round into UseBGBalance=1.
    EXPECT_EQ(quote,
              (std::vector<std::string>{"OpenJobName=CTAJob_OpenEx", "LazyTimeOut=30", "UseJobCache=0",
                                        "PushQueueTag=1", "JobTimeOut=5000", "MaxTimeOutTimes=3",
                                        "ClientInfo=iMac|iMacMobile|39|1.00|0|HQ|||0", "UseBGBalance=1"}));
    // Long connections: the second server session takes client kind 16.
    EXPECT_EQ(Session("TPSer2Session")->inits, std::vector<std::string>{"16,300"});
    // The quote session's check is off only because the profile says so.
    EXPECT_EQ(engineClient.sets,
              (std::vector<std::string>{"QorPName=Desk", "QSID=42|tag", "VerifySignOfServ=0", "QorPName=Desk",
                                        "QSID=42|tag"}));
}

TEST_F(SessionMgrBridgeSessionsTest, AProfileOfZeroKeepsTheSignatureCheck) {
    WriteProfile("[HQ]\nHQ2NOSIGN=0\n");
    Open(0);
    // Looking at back() is enough, as this option is the last one that type 0 sets on the engine
    // client.
    EXPECT_EQ(engineClient.sets.back(), "VerifySignOfServ=1");
}

TEST_F(SessionMgrBridgeSessionsTest, BuildNamesComeFromTheProfile) {
    WriteProfile("[Public]\nBuildName=" + std::string(40, 'b') + "\n");
    // The name is cut to 31 characters: 4 for "iMac" and 27 of the profile's 40. With a name from
    // the profile, cluster 400 gets no "#L2", so both clusters give the same text.
    EXPECT_EQ(SessionMgrOps::MakeBuildName(300), "iMac" + std::string(27, 'b'));
    EXPECT_EQ(SessionMgrOps::MakeBuildName(400), "iMac" + std::string(27, 'b'));
}

TEST_F(SessionMgrBridgeSessionsTest, BuildNamesWithoutAProfile) {
    EXPECT_EQ(SessionMgrOps::MakeBuildName(300), "iMac");
    EXPECT_EQ(SessionMgrOps::MakeBuildName(400), "iMac#L2");
}

TEST_F(SessionMgrBridgeSessionsTest, FixedClustersServeTheShortConnect) {
    Start();
    const std::pair<std::int32_t, const char*> fixed[] = {{0, "HQSession"},    {2, "TQSession"},   {3, "JY5xHSession"},
                                                          {4, "XY5xHSession"}, {5, "TPJYSession"}, {8, "CTPSession"},
                                                          {9, "ZXSession"}};
    // Matched by position with the types above, for instance type 8 with "203", so the two arrays
    // must keep the same length and order.
    const char* clusters[] = {"100", "101", "102", "103", "202", "203", "500"};
    for (std::size_t i = 0; i < std::size(fixed); ++i) {
        EXPECT_TRUE(bridge().ConnectSession(fixed[i].first, Callback("c")));
        EXPECT_EQ(Session(fixed[i].second)->inits.back(), std::string("16,") + clusters[i]);
    }
    // The other types have no cluster of their own.
    EXPECT_FALSE(bridge().ConnectSession(6, Callback("six")));
    EXPECT_FALSE(bridge().ConnectSession(1000, Callback("multi")));
    // The refused connect must not leave its callback behind for a session that was never made.
    EXPECT_EQ(StoredConnectParam(6), nullptr);
    EXPECT_EQ(holder().FindSessionEntry(6), nullptr);
}

TEST_F(SessionMgrBridgeSessionsTest, AFailedCreateKeepsNoConnectCallback) {
    // The core has not started: no session can be made.
    EXPECT_FALSE(bridge().ConnectSession(0, Callback("early"), "300"));
    EXPECT_EQ(StoredConnectParam(0), nullptr);
    EXPECT_FALSE(bridge().ConnectSession(0, Callback("again")));
    Start();
    EXPECT_TRUE(bridge().ConnectSession(0, Callback("started"), "300"));
    ASSERT_NE(StoredConnectParam(0), nullptr);
    // A connect keeps an earlier callback if there is one, so finding "started" shows that neither
    // refused connect left its own in the map.
    EXPECT_EQ(*StoredConnectParam(0), Value("started"));
}

TEST_F(SessionMgrBridgeSessionsTest, ASecondConnectKeepsTheFirstCallback) {
    Start();
    EXPECT_TRUE(bridge().ConnectSession(0, Callback("first"), "300"));
    // The type is already open, so this returns true yet changes nothing: the first callback
    // stays, and the cluster 301 never reaches the session's inits.
    EXPECT_TRUE(bridge().ConnectSession(0, Callback("second"), "301"));
    EXPECT_EQ(*StoredConnectParam(0), Value("first"));
    EXPECT_EQ(Session("HQSession")->inits, std::vector<std::string>{"16,300"});
}

TEST_F(SessionMgrBridgeSessionsTest, CreatingAnOpenTypeLeavesItAlone) {
    Open(2);
    FakeSession* session = Session("TQSession");
    const std::vector<std::string> options = session->setOpts;
    // Succeeds without touching the open session. If it were set up afresh, the options would
    // double and a second init with cluster 999 would appear.
    EXPECT_TRUE(bridge().ops().CreateSession([](int) {}, 2, "999"));
    EXPECT_EQ(session->setOpts, options);
    EXPECT_EQ(session->inits.size(), 1u);
    EXPECT_EQ(session->connects, 1);
    // A connect of the open type keeps its callback now.
    EXPECT_TRUE(bridge().ConnectSession(2, Callback("later"), "999"));
    EXPECT_EQ(*StoredConnectParam(2), Value("later"));
}

TEST_F(SessionMgrBridgeSessionsTest, ClosingRemovesTheSessionItsClientAndItsCache) {
    Open(5);
    ASSERT_NE(bridge().GetTPJYCData(5, 0), nullptr);
    // Type 3 was never opened, and closing a type without a session returns false, as the second
    // close of type 5 does below.
    EXPECT_FALSE(bridge().ops().CloseSession(3));
    EXPECT_TRUE(bridge().ops().CloseSession(5));
    EXPECT_EQ(holder().FindSessionEntry(5), nullptr);
    EXPECT_EQ(bridge().GetTPJYCData(5, 0), nullptr);
    EXPECT_EQ(holder().GetAppCore().FindMBClientBySessionName("TPJYSession"), nullptr);
    // The client went with the bridge's reference, and its session with it.
    EXPECT_EQ(manager_->destroyed, std::vector<std::string>{"TPJYSession"});
    EXPECT_FALSE(bridge().ops().CloseSession(5));
    // A close must leave the type usable: opening it again makes a new session together with a new
    // cache.
    Open(5);
    EXPECT_NE(bridge().GetTPJYCData(5, 0), nullptr);
}

TEST_F(SessionMgrBridgeSessionsTest, QuoteQuitForgetsTheCallbackAndClosesTheSession) {
    Start();
    bridge().HQQuit();  // nothing open: nothing happens
    EXPECT_TRUE(bridge().ConnectSession(0, Callback("hq"), "300"));
    // Type 2 is there for comparison: HQQuit may take away the callback and the entry of type 0
    // alone.
    EXPECT_TRUE(bridge().ConnectSession(2, Callback("tq"), "300"));
    bridge().HQQuit();
    EXPECT_EQ(StoredConnectParam(0), nullptr);
    EXPECT_EQ(holder().FindSessionEntry(0), nullptr);
    EXPECT_NE(StoredConnectParam(2), nullptr);
    EXPECT_NE(holder().FindSessionEntry(2), nullptr);
    // The next connect makes a new session.
    EXPECT_TRUE(bridge().ConnectSession(0, Callback("again"), "300"));
    // An earlier callback would have been kept instead, so "again" also shows that "hq" was really
    // erased.
    EXPECT_EQ(*StoredConnectParam(0), Value("again"));
}

// The answer is -1 both without a session and while the client reports no host, so the two cases
// look alike to a caller. The id is read at the time of the call: setting hostId to 7 shows at
// once, without a reconnect.
TEST_F(SessionMgrBridgeSessionsTest, TheHostIdOfTheCurrentConnection) {
    EXPECT_EQ(bridge().GetCurentConnectID(0), -1);
    Open(0);
    EXPECT_EQ(bridge().GetCurentConnectID(0), -1);  // the client reports none
    engineClient.hostId = 7;
    EXPECT_EQ(bridge().GetCurentConnectID(0), 7);
    EXPECT_EQ(bridge().GetCurentConnectID(2), -1);
}

TEST_F(SessionMgrBridgeSessionsTest, SessionCommandsReachTheSession) {
    // No type is open yet, so each command has to return without finding a session.
    for (std::int32_t type : {0, 2}) {
        bridge().DisConnectSession(type);
        bridge().ActivationSession(type);
        bridge().ReConnectSession(type);
    }
    Open(0);
    FakeSession* session = Session("HQSession");
    // The three commands take different ways: disconnecting executes a close job, activating calls
    // the session's reconnect, and ReConnectSession sets the "DisConnect" option.
    bridge().DisConnectSession(0);
    ASSERT_EQ(session->executed.size(), 1u);
    EXPECT_EQ(session->executed[0]->className, "CTAJob_CloseEx");
    EXPECT_EQ(session->executed[0]->jobData, 0);
    EXPECT_EQ(session->executed[0]->jobType, 5);
    bridge().ActivationSession(0);
    EXPECT_EQ(session->reconnects, 1);
    bridge().ReConnectSession(0);
    EXPECT_EQ(session->setOpts.back(), "DisConnect");
    // Nothing went to a type without a session.
    EXPECT_EQ(holder().OpenSessionTypes(), std::vector<int>{0});
}

// The converter depends on the quote session: the getter gives null before Init and also between
// Init and the creation of type 0.
TEST_F(SessionMgrBridgeSessionsTest, TheDefaultServicesServeTheLevel2Converter) {
    SessionMgrOps ops(holder());
    EXPECT_EQ(ops.GetProtocolSZSDK2QORSrc(), nullptr);
    ASSERT_TRUE(ops.Init("1.00"));
    EXPECT_EQ(ops.GetProtocolSZSDK2QORSrc(), nullptr);  // no quote session yet
    ASSERT_TRUE(ops.CreateSession([](int) {}, 0, "300"));
    // The cast shows that the default services supply the concrete converter class, which a plain
    // check against null would leave open.
    EXPECT_NE(dynamic_cast<CProtocolSZSDK2QORSrc*>(ops.GetProtocolSZSDK2QORSrc()), nullptr);
}

TEST_F(SessionMgrBridgeSessionsTest, TheDefaultServicesIncludeTheUtilityAndUserDataServices) {
    SessionMgrOps ops(holder());
    ASSERT_TRUE(ops.Init("1.00"));
    CAppCore& core = holder().GetAppCore();
    for (const char* name : {"CfgService", "ErrorSvc", "CacheUserInfo", "HQRightCtrl", "MoreLinkSvc", "SelfStockDS",
                             "BehaviorAnalysisSvc"}) {
        qor::mobile::IDataService* service = core.GetDataService(nullptr, name);
        ASSERT_NE(service, nullptr) << name;
    }
    EXPECT_NE(dynamic_cast<CCfgService*>(core.GetDataService(nullptr, "CfgService")), nullptr);
    // The core hands configuration requests to the configuration service, buffer and size.
    const std::string set =
        R"({"QORID":"","OperActive":"Set","RelativeName":"b.json","Path":"P","Key":"k","Value":"v"})";
    char out[16] = {};
    EXPECT_EQ(core.DispatchCfgData(nullptr, "CfgService", set.c_str(), static_cast<int>(set.size()),
                                   reinterpret_cast<INT_PTR>(out), sizeof out, 0),
              0);
    // A request without OperActive reads. It names the same file, path and key as the set request,
    // so "v" comes back through the caller's buffer, ended by a zero as EXPECT_STREQ needs.
    const std::string get = R"({"QORID":"","RelativeName":"b.json","Path":"P","Key":"k"})";
    EXPECT_EQ(core.DispatchCfgData(nullptr, "CfgService", get.c_str(), static_cast<int>(get.size()),
                                   reinterpret_cast<INT_PTR>(out), sizeof out, 0),
              0);
    EXPECT_STREQ(out, "v");
}

}  // namespace
}  // namespace bridge::test
