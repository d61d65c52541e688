/*
 * Checks the per-session trade caches and the lookup of a session type by account name. A cache
 * belongs to an open trade session and is found by type through GetTPJYCData; GetTPJYCData2 starts
 * from a name, which GetSessionID_M looks up in the registrations of m_dictTPMultiJYLoginCB. A
 * name can therefore be known while its session, and so its cache, is not there.
 */
#include "bridge/SessionMgrBridge.h"

#include "BridgeFixture.h"
#include "ix/CWtCache.h"

#include <gtest/gtest.h>

#include <string>

namespace bridge::test {
namespace {

class SessionMgrBridgeTradeCacheTest : public BridgeFixture {
protected:
    // Writes a registration straight into the state, with no login needed; GetSessionID_M compares
    // against the name stored here.
    void Register(std::int32_t sessionType, const char* name) {
        ValueMap registration;
        registration.set("LOGINEDSESSIONNAME", Value(name));
        bridge().state().m_dictTPMultiJYLoginCB[sessionType] = registration;
    }
};

TEST_F(SessionMgrBridgeTradeCacheTest, TradeSessionsAloneHaveCaches) {
    for (std::int32_t type : {0, 2, 5, 1000, 1001}) Open(type);
    EXPECT_EQ(bridge().GetTPJYCData(0, 0), nullptr);
    EXPECT_EQ(bridge().GetTPJYCData(2, 0), nullptr);
    EXPECT_EQ(bridge().GetTPJYCData(3, 0), nullptr);  // no session
    ASSERT_NE(bridge().GetTPJYCData(5, 0), nullptr);
    ASSERT_NE(bridge().GetTPJYCData(1000, 7), nullptr);
    EXPECT_NE(bridge().GetTPJYCData(1000, 0), bridge().GetTPJYCData(1001, 0));
    EXPECT_EQ(bridge().GetTPJYCData(1000, 0), bridge().GetTPJYCData(1000, 9));  // the kind plays no part
}

TEST_F(SessionMgrBridgeTradeCacheTest, NamesFindTheirSessionTypes) {
    Open(1000);
    Open(1001);
    Register(1000, "account A");
    Register(1001, "account B");
    Register(1002, "account C");  // registered, no session yet
    bridge().state().m_dictTPMultiJYLoginCB[1003] = ValueMap();  // no name
    EXPECT_EQ(bridge().GetSessionID_M("account B"), 1001);
    EXPECT_EQ(bridge().GetSessionID_M("account C"), 1002);
    // The whole name must match: "account" begins all three names and still finds none. The empty
    // name does not match type 1003, whose registration has no name.
    EXPECT_EQ(bridge().GetSessionID_M("account"), -1);
    EXPECT_EQ(bridge().GetSessionID_M(""), -1);
    EXPECT_EQ(bridge().GetTPJYCData2("account A", 0), bridge().GetTPJYCData(1000, 0));
    EXPECT_EQ(bridge().GetTPJYCData2("account B", 0), bridge().GetTPJYCData(1001, 0));
    EXPECT_EQ(bridge().GetTPJYCData2("account C", 0), nullptr);
    EXPECT_EQ(bridge().GetTPJYCData2("nobody", 0), nullptr);
}

TEST_F(SessionMgrBridgeTradeCacheTest, AResetGivesAnEmptyCache) {
    Open(5);
    CWtCache* cache = bridge().GetTPJYCData(5, 0);
    ASSERT_NE(cache, nullptr);
    const char value[] = "kept";
    ASSERT_TRUE(cache->SetValue(120, value, sizeof value));
    ASSERT_EQ(cache->GetCount(), 1);
    bridge().ResetTPJYCData(5);
    ASSERT_NE(bridge().GetTPJYCData(5, 0), nullptr);
    // The cache is fetched again rather than read through the old pointer, which may not outlive
    // the reset.
    EXPECT_EQ(bridge().GetTPJYCData(5, 0)->GetCount(), 0);
}

TEST_F(SessionMgrBridgeTradeCacheTest, AResetMakesNoCacheForATypeWithoutOne) {
    Open(0);
    // Type 0 has a session but no cache, while 5 and 1000 have no session; a reset must not create
    // a cache in either case.
    for (std::int32_t type : {0, 5, 1000}) {
        bridge().ResetTPJYCData(type);
        EXPECT_EQ(bridge().GetTPJYCData(type, 0), nullptr);
    }
}

}  // namespace
}  // namespace bridge::test
