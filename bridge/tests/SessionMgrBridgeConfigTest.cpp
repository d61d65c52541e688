/*
 * The tests call the bridge's configuration and option functions and compare the answers with
 * values built by hand, by OpenSSL or by the helper functions the bridge should agree with.
 * Cluster lookups run on one XML text, first parsed directly and then read by the bridge from a
 * file under the home path. Where data services matter, they are registered after Start and write
 * their calls to log_, which the fixture publishes through a static pointer. A test clears that
 * log when the next comparison should see just the calls of its own step.
 */
#include "BridgeFixture.h"
#include "RecordingDataService.h"

#include "bridge/ZedivClusters.h"
#include "bridge/util/QorUtil.h"

#include "ChineseText.h"

#include "appcore/BreedType.h"
#include "appcore/XLog.h"
#include "testsupport/TempDir.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace bridge::test {

namespace {

// The hosts of cluster 100 cover four cases: plain, IPv6 with an address, no port, and IPv6
// switched on without an address. Cluster 300 has a single host without a port. Cluster 500 is
// empty and sits outside ClusterGroup. UseIPV6 is written once as "yes" and once as "1", and both
// count as switched on.
constexpr char kEngineConfig[] = R"(<?xml version="1.0" encoding="gb2312"?>
<DUZodava>
  <ClusterGroup>
    <Cluster ID="100">
      <Host ID="1" Addr="127.0.0.1" Port="7709" Name="main"/>
      <Host ID="2" Addr="127.0.0.2" AddrIPV6="::1" UseIPV6="yes" Port="7709" Name="six"/>
      <Host ID="3" Addr="127.0.0.3" Name="noport"/>
      <Host ID="4" Addr="127.0.0.4" UseIPV6="1" Port="7711" Name="sixless"/>
    </Cluster>
    <Cluster ID="300">
      <Host ID="1" Addr="127.0.0.9" Name="noport"/>
    </Cluster>
  </ClusterGroup>
  <Cluster ID="500"/>
</DUZodava>
)";

// Port and id are set as text, although cluster and host ids are passed to the lookups as numbers.
ValueMap HostRecord(const char* ip, const char* port, const char* name, const char* id) {
    ValueMap record;
    record.set("ip", ip);
    record.set("port", port);
    record.set("name", name);
    record.set("id", id);
    return record;
}

// Gives the reference digest as lower-case hex. MD5 yields 16 bytes, so the result has 32
// characters; "%02x" keeps a leading zero, turning byte 10 into "0a", and pair needs a third char
// for the terminating null.
std::string OpenSslMd5(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

TEST(ZedivClustersTest, ClusterAndHostLookupsFollowTheAttributeRules) {
    const std::unique_ptr<ZedivClusters> clusters = ZedivClusters::Parse(kEngineConfig);
    ASSERT_NE(clusters, nullptr);
    // The ids come in document order, and 500 is found although it is not inside the group.
    EXPECT_EQ(clusters->ClusterIds(), (Value::Array{Value(100), Value(300), Value(500)}));

    // The list leaves out host 3, which has no port, but keeps host 4 and shows host 2 with its
    // IPv4 address. The IPv6 attributes matter to ConnectedHost, not here.
    const std::optional<Value::Array> hosts = clusters->HostsOf(100);
    ASSERT_TRUE(hosts);
    EXPECT_EQ(*hosts,
              (Value::Array{Value(HostRecord("127.0.0.1", "7709", "main", "1")),
                            Value(HostRecord("127.0.0.2", "7709", "six", "2")),
                            Value(HostRecord("127.0.0.4", "7711", "sixless", "4"))}));
    // An empty array means the cluster exists but has no usable host; nullopt means the id is
    // unknown.
    EXPECT_EQ(clusters->HostsOf(300), Value::Array());
    EXPECT_EQ(clusters->HostsOf(999), std::nullopt);

    EXPECT_EQ(clusters->ConnectedHost(100, 1), HostRecord("127.0.0.1", "7709", "main", "1"));
    // The same host 2 now answers with its IPv6 address, because UseIPV6 is on and AddrIPV6 is
    // given.
    EXPECT_EQ(clusters->ConnectedHost(100, 2), HostRecord("::1", "7709", "six", "2"));
    // IPv6 without its address, or a host without a port, is no connection's host.
    EXPECT_EQ(clusters->ConnectedHost(100, 4), std::nullopt);
    EXPECT_EQ(clusters->ConnectedHost(100, 3), std::nullopt);
    EXPECT_EQ(clusters->ConnectedHost(300, 1), std::nullopt);
    EXPECT_EQ(clusters->ConnectedHost(0, 0), std::nullopt);

    // Empty text and text cut off inside a tag both give a null pointer, not an empty set of
    // clusters.
    EXPECT_EQ(ZedivClusters::Parse(""), nullptr);
    EXPECT_EQ(ZedivClusters::Parse("<DUZodava><Cluster"), nullptr);
}

class SessionMgrBridgeConfigTest : public BridgeFixture {
protected:
    // The recording service reaches the log through this static pointer, so it is set before a
    // test body can register a service, and cleared again before log_ is destroyed.
    SessionMgrBridgeConfigTest() { RecordingDataService::Log() = &log_; }
    ~SessionMgrBridgeConfigTest() override { RecordingDataService::Log() = nullptr; }

    // The order matters: the services are registered in the app core that is available after
    // Start. Tests that need the bridge without services call Start alone.
    void StartWithServices() {
        Start();
        RecordingDataService::RegisterAll(holder().GetAppCore());
    }

    std::pair<int, std::string> NetworkStatus() {
        // No case expects -1, so an option that is left unanswered shows up as a mismatch.
        int type = -1;
        char name[64] = {};
        holder().GetAppCore().GetOpt("GetNetworkStatus", &type, name, static_cast<int>(sizeof name));
        return {type, name};
    }

    ServiceLog log_;
};

TEST_F(SessionMgrBridgeConfigTest, NetworkStatusByType) {
    struct Case {
        int netType;
        std::string wifi;
        int reportedType;
        std::string reportedName;
    };
    // Type 2 is reported as 6 with a fixed name. Type 1 keeps its number and takes the wifi name,
    // or "Unknow" if that is empty. The other types keep their number and ignore the wifi name, so
    // {7, "lab"} gives 7 and "Unknow".
    const std::vector<Case> cases = {
        {2, "", 6, "ReachableViaWWAN"}, {1, "", 1, "Unknow"},    {1, "lab", 1, "lab"},
        {0, "", 0, "Unknow"},           {7, "lab", 7, "Unknow"},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.netType);
        BridgeUtilityCalls calls;
        calls.wifiName = [&c] { return c.wifi; };
        // The calls go in before the status is set, so that the wifi name of this case is the one
        // asked for.
        bridge().SetUtilityCalls(calls);
        bridge().QORSetNetworkStatus(c.netType);
        EXPECT_EQ(NetworkStatus(), std::make_pair(c.reportedType, c.reportedName));
    }
}

TEST_F(SessionMgrBridgeConfigTest, Md5OfAFileMatchesOpenSsl) {
    platform::test::TempDir dir{"md5"};
    std::string big;
    // 7 and 256 share no factor, so the bytes run through all 256 values, zero included, before
    // they repeat. A digest that stopped at a zero byte would differ.
    for (int i = 0; i < 10000; ++i) big += static_cast<char>(i * 7);
    for (const std::string& content : {std::string(), std::string("abc"), big}) {
        SCOPED_TRACE(content.size());
        const std::string path = (dir.path() / "file.bin").string();
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the digest reads it; trunc removes what the previous pass left.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        EXPECT_EQ(SessionMgrBridge::GetMd5Str(path), OpenSslMd5(content));
    }
    // A file that cannot be opened gives an empty string, which differs from the 32-character
    // digest of an empty file.
    EXPECT_EQ(SessionMgrBridge::GetMd5Str((dir.path() / "missing").string()), "");
}

TEST_F(SessionMgrBridgeConfigTest, ClusterLookupsReadTheEngineConfigurationOnce) {
    // The file has to be in place before the first lookup, because that reading is kept.
    ASSERT_TRUE(platform::test::writeFile(QorUtil::GetHomePath() + "syscfg/zediv.xml", kEngineConfig));
    Start();
    EXPECT_EQ(bridge().GetAllClusterID(), (Value::Array{Value(100), Value(300), Value(500)}));
    // The bridge takes the cluster id as text and keeps the distinction of HostsOf: an empty array
    // for a known cluster, nullopt for an unknown one.
    EXPECT_EQ(bridge().GetCfgAddr("300"), Value::Array());
    EXPECT_EQ(bridge().GetCfgAddr("42"), std::nullopt);
    // No session of the type: cluster and host 0, which no host has.
    EXPECT_EQ(bridge().GetCurentConnectAddr(0), std::nullopt);
    ValueMap option;
    option.set("MSGTYPE", "GETALLCLUSTERID");
    ValueMap expected;
    expected.set("CLUSTERID", Value::Array{Value(100), Value(300), Value(500)});
    EXPECT_EQ(bridge().GetOption(option), expected);
    // A changed configuration is written, but the lookups keep the first reading.
    bridge().SetZedivXML("<DUZodava><Cluster ID=\"7\"/></DUZodava>");
    EXPECT_NE(bridge().GetZedivXML().find("ID=\"7\""), std::string::npos);
    EXPECT_EQ(bridge().GetAllClusterID(), (Value::Array{Value(100), Value(300), Value(500)}));
}

TEST_F(SessionMgrBridgeConfigTest, CloudSyncModesBindOrDetachTheCloudService) {
    StartWithServices();
    bridge().SetCloudSyncType(1);  // no TPSer session: nothing
    EXPECT_TRUE(log_.Of("CloudSvc").empty());
    bridge().SetCloudSyncType(3);
    // Mode 3 works without a session: it unbinds the client, turns the anonymous client on and
    // ends the connection.
    EXPECT_EQ(log_.Of("CloudSvc"), (std::vector<std::string>{"SetCurClient=null", "AnonyClient=1", "ConnectExit=1"}));
    log_.records.clear();
    // Type 6 is the TPSer session that mode 2 needs for its binding; without it, mode 1 above did
    // nothing.
    Open(6);
    bridge().SetCloudSyncType(2);
    // An empty user id is not passed on: the expected log holds a single UserID record, the one
    // for "u1".
    bridge().SetCloudSyncUserID("");
    bridge().SetCloudSyncUserID("u1");
    EXPECT_EQ(
        log_.Of("CloudSvc"),
        (std::vector<std::string>{"SetCurClient=TPSerSession", "AnonyClient=0", "AutoSyncPriData=1", "UserID=u1"}));
    EXPECT_EQ(bridge().state().m_cloudSyncType, 2);
    log_.lastSyncTime = "2026-12-13 10:00";
    EXPECT_EQ(bridge().GetCloudLastSyncTime(), "2026-12-13 10:00");
}

TEST_F(SessionMgrBridgeConfigTest, OemDataSwitchesTheOldUpgradeOnlyUpward) {
    Start();
    ValueMap oem;
    oem.set("OEM_KEY_USE_OLD_UPDATE_FLAG", "0");
    bridge().SetOEMData(oem);
    EXPECT_EQ(holder().m_nUseOldUpdate, 0);
    // The flag is accepted as text and as a number. The 2 is stored as 1, so m_nUseOldUpdate works
    // as a switch.
    oem.set("OEM_KEY_USE_OLD_UPDATE_FLAG", 2);
    bridge().SetOEMData(oem);
    EXPECT_EQ(holder().m_nUseOldUpdate, 1);
    // An empty map replaces the stored OEM data but does not turn the flag back to 0.
    bridge().SetOEMData(ValueMap());
    EXPECT_EQ(holder().m_nUseOldUpdate, 1);
    EXPECT_TRUE(bridge().state().m_OEMDataDict.empty());
    bridge().SetInterNetIp("198.51.100.4");
    EXPECT_EQ(holder().GetInternetIp(42), "198.51.100.4");
}

TEST_F(SessionMgrBridgeConfigTest, TheEngineSetOfTheCacheFileAndSystemValues) {
    Start();
    EXPECT_EQ(bridge().GetZedivSetJson(), std::nullopt);  // no file
    const std::string path = std::string(holder().GetAppCore().GetTmpPath()) + "datacache.json";
    // The file holds the name in GBK while the expected map holds it in UTF-8, so the text must be
    // converted on the way.
    ASSERT_TRUE(platform::test::writeFile(path, std::string(R"({"ZedivSet":{"Name":")") + kChineseGbk + R"("}})"));
    ValueMap expected;
    expected.set("Name", kChineseUtf8);
    EXPECT_EQ(bridge().GetZedivSetJson(), Value(expected));
    // An empty file, an object without "ZedivSet" and broken JSON all answer like a missing file.
    for (const std::string& text : {std::string(), std::string("{\"Other\":1}"), std::string("{broken")}) {
        ASSERT_TRUE(platform::test::writeFile(path, text));
        EXPECT_EQ(bridge().GetZedivSetJson(), std::nullopt) << text;
    }
    EXPECT_EQ(bridge().GetSystemCfg("", "key"), std::nullopt);
    EXPECT_EQ(bridge().GetSystemCfg("Public", ""), std::nullopt);
    EXPECT_EQ(bridge().GetSystemCfg("NoSuchSection", "NoSuchKey"), std::nullopt);
}

TEST_F(SessionMgrBridgeConfigTest, SetOptionCommands) {
    StartWithServices();
    ValueMap option;
    option.set("MSGTYPE", "SETFORCETARGETL1");
    bridge().SetOption(option);
    EXPECT_TRUE(bridge().state().m_bForceTargetL1);
    option.set("MSGTYPE", "UNSETFORCETARGETL1");
    bridge().SetOption(option);
    EXPECT_FALSE(bridge().state().m_bForceTargetL1);
    option.set("MSGTYPE", "ZXGAUTOSYNC_CHANGE");
    bridge().SetOption(option);  // without the TPSer session nothing
    option.set("MSGTYPE", "CLEARCACHE");
    bridge().SetOption(option);
    // An unknown command is ignored; it leaves no record in the log compared below.
    option.set("MSGTYPE", "NOSUCHCOMMAND");
    bridge().SetOption(option);
    Open(6);
    option.set("MSGTYPE", "ZXGAUTOSYNC_CHANGE");
    bridge().SetOption(option);
    // The whole log is compared in order. ClearCache comes first, which proves that the earlier
    // ZXGAUTOSYNC_CHANGE, sent before the session was opened, reached no service.
    EXPECT_EQ(log_.records, (std::vector<std::string>{"DataCache:ClearCache=", "CloudSvc:SetPriInfo=zoz|1|0|zxb.blk"}));
    option.set("MSGTYPE", "SETLOGLEVEL");
    // The level arrives as text and is turned into a number. It is set on the global module log,
    // so it outlasts this test's bridge.
    option.set("LEVEL", "4");
    bridge().SetOption(option);
    EXPECT_EQ(g_ModuleLog.GetLevel(), 4);
}

TEST_F(SessionMgrBridgeConfigTest, GetOptionAnswers) {
    Start();
    Open(5);
    // The two flags are given different values so that an answer taken from the wrong one is
    // noticed.
    Session("TPJYSession")->logined = true;
    Session("TPJYSession")->connected = false;
    BridgeUtilityCalls calls;
    calls.blowfishCrypto = [](const std::string& text) { return "token(" + text + ")"; };
    bridge().SetUtilityCalls(calls);
    // Null params are left out of the map, so the command sees a missing key and not a key with a
    // null value.
    auto query = [this](const char* command, Value param0 = {}, Value param1 = {}) {
        ValueMap option;
        option.set("MSGTYPE", command);
        if (!param0.isNull()) option.set("PARAM0", std::move(param0));
        if (!param1.isNull()) option.set("PARAM1", std::move(param1));
        return bridge().GetOption(option);
    };
    auto one = [](const char* key, Value value) {
        ValueMap answer;
        answer.set(key, std::move(value));
        return std::optional<ValueMap>(std::move(answer));
    };
    // A market given as a number or as text is accepted; 3 gives the text "NONE", and "4" gives
    // the helper's short name for 4.
    EXPECT_EQ(query("GETSCJC", Value(3)), one("SCJC", Value("NONE")));
    EXPECT_EQ(query("GETSCJC", Value("4")), one("SCJC", Value(GetMarketShortName(4))));
    EXPECT_EQ(query("GETBIGSCTYPE", Value(1), Value("600000")),
              one("TYPE", Value(static_cast<std::int64_t>(GetBigMarketType(1, "600000")))));
    EXPECT_EQ(query("GETBREEDTYPESTR", Value(1), Value("600000")), one("TYPE", Value(GetBreedTypeStr(1, "600000"))));
    EXPECT_EQ(query("GETTOKENBYPHONE", Value("13800000000")), one("TOKEN", Value("token(13800000000__340_)")));
    EXPECT_EQ(query("ISSUPPORTTCAPI"), one("ISSUPPORTTCAPI", Value("1")));
    // Nothing has been subscribed yet, so there is no answer; after the call below, the code and
    // its set code are reported.
    EXPECT_EQ(query("GETLASTSUBSCRIBESTOCK"), std::nullopt);
    bridge().HQDataMaintainSubscribeStockEx("600000", 1, 0, std::nullopt);
    ValueMap last;
    last.set("ZQCODE", "600000");
    last.set("ZQSETCODE", 1);
    EXPECT_EQ(query("GETLASTSUBSCRIBESTOCK"), last);
    EXPECT_EQ(query("GETIFLOGINED", Value(5)), one("RESULT", Value(true)));
    EXPECT_EQ(query("GETIFCONNECTED", Value(5)), one("RESULT", Value(false)));
    // Setting logined by hand does not count as having logged in once, so this stays false while
    // GETIFLOGINED is true.
    EXPECT_EQ(query("GETIFLOGINONCE", Value(5)), one("RESULT", Value(false)));
    // No session of type 2 was opened; the login query answers false here and not nullopt.
    EXPECT_EQ(query("GETIFLOGINED", Value(2)), one("RESULT", Value(false)));
    EXPECT_EQ(query("GETALLCLUSTERID"), std::nullopt);
    EXPECT_EQ(query("NOSUCHCOMMAND"), std::nullopt);
    // Replacing the calls with an empty set removes the crypto function, so no token can be made.
    // That differs from never setting calls, where the default applies.
    bridge().SetUtilityCalls({});
    EXPECT_EQ(query("GETTOKENBYPHONE", Value("13800000000")), std::nullopt);
}

// Without calls of its own the bridge answers with the utilities' phone token.
TEST_F(SessionMgrBridgeConfigTest, ThePhoneTokenComesFromTheUtilitiesByDefault) {
    Start();
    ValueMap option;
    option.set("MSGTYPE", "GETTOKENBYPHONE");
    option.set("PARAM0", "13800000000");
    // The expected token comes from the same utility with the same suffix, so the test checks the
    // wiring and not the cipher.
    const std::optional<std::string> token = QorUtil::BlowfishCrypto("13800000000__340_");
    ASSERT_TRUE(token.has_value());
    ValueMap answer;
    answer.set("TOKEN", *token);
    EXPECT_EQ(bridge().GetOption(option), std::optional<ValueMap>(answer));
}

TEST_F(SessionMgrBridgeConfigTest, AProtectedFileIsReadWholeWhateverItsSize) {
    Start();
    EXPECT_EQ(bridge().GetFileFromDataService("a.txt"), std::nullopt);  // no service
    RecordingDataService::RegisterAll(holder().GetAppCore());
    for (std::size_t size : {std::size_t{1}, std::size_t{102400}, std::size_t{150000}}) {
        SCOPED_TRACE(size);
        log_.records.clear();
        log_.fileContent.assign(size, 'x');
        // Comparing inside EXPECT_TRUE keeps a failure from printing up to 150000 characters.
        EXPECT_TRUE(bridge().GetFileFromDataService("a.txt") == log_.fileContent);
        // The call count shows the limit of one read: 102400 bytes still take one service call,
        // 150000 take a second.
        EXPECT_EQ(log_.Of("FileSecurityMagSvc").size(), size > 102400 ? 2u : 1u);
    }
    // Empty content is answered with nullopt, the same as when no service is registered.
    log_.fileContent.clear();
    EXPECT_EQ(bridge().GetFileFromDataService("a.txt"), std::nullopt);
}

}  // namespace

}  // namespace bridge::test
