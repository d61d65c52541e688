/*
 * Checks the bridge calls that rest on a service, a session client or the home profile and not on
 * a plain query. A fake password store and a fake cluster client stand in for the real ones,
 * reading variadic arguments in the order the bridge passes them. The tests usually call the
 * bridge before its helper exists, then add the helper and call again, so both the fallback and
 * the working path are covered. The store must be registered after the core has started.
 */
#include "bridge/SessionMgrBridge.h"

#include "BridgeFixture.h"

#include "appcore/IDataModel.h"
#include "bridge/util/IXCommon.h"
#include "zediv/IObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace bridge::test {
namespace {

using qor::mobile::test::FakeSession;

// The password store: the enciphered form is the text reversed and marked, enough to tell
// the two read kinds apart.
class FakePasswordStore : public qor::mobile::IDataService {
public:
    // The key decides how many arguments follow and of what type, so nothing may be read before it
    // is known. A null client ID clears all records and is logged as "<all>". Each way out ends
    // the argument list first.
    int SetOpt(LPCSTR key, ...) override {
        va_list args;
        va_start(args, key);
        if (std::strcmp(key, "RemoveTradeCrypto") == 0) {
            const LPCSTR clientId = va_arg(args, LPCSTR);
            va_end(args);
            removals.push_back(clientId ? clientId : "<all>");
            if (!clientId) records.clear();
            return 0;
        }
        if (std::strcmp(key, "TradeCrypto") != 0) {
            va_end(args);
            return 1;
        }
        const std::string clientId = va_arg(args, LPCSTR);
        const std::string password = va_arg(args, LPCSTR);
        va_end(args);
        records[clientId] = password;
        return 0;
    }
    // Kind 1 reads the plain text and other kinds the sealed form. For an unknown client the
    // result is still 0 and the buffer is left untouched, so the caller can tell a missing entry
    // only from the buffer.
    int GetOpt(LPCSTR key, ...) override {
        if (std::strcmp(key, "TradeCrypto") != 0) return 1;
        va_list args;
        va_start(args, key);
        const std::string clientId = va_arg(args, LPCSTR);
        const int kind = va_arg(args, int);
        char* buffer = va_arg(args, char*);
        const int size = va_arg(args, int);
        va_end(args);
        const auto it = records.find(clientId);
        if (it == records.end()) return 0;
        const std::string text =
            kind == 1 ? it->second : "sealed:" + std::string(it->second.rbegin(), it->second.rend());
        // Copies at most size - 1 characters and leaves the last byte to the caller. Shorter text
        // is padded with zeros.
        std::strncpy(buffer, text.c_str(), static_cast<std::size_t>(size) - 1);
        return 0;
    }
    int GetSeqID() override { return 0; }
    int Execute(INT64, LPCSTR, int) override { return 0; }

    std::map<std::string, std::string> records;
    std::vector<std::string> removals;
};

qor::mobile::IDataService* MakePasswordStore(qor::mobile::IMBClient*, qor::mobile::IAppCore*) {
    return new FakePasswordStore;
}

// The second name is the one the core looks the service up by. The object is static because its
// address is handed to the data model.
const qor::mobile::DataServiceClassInfo kPasswordStoreInfo{"CFakePasswordStore", "CryptoSvr", 0, 0, &MakePasswordStore};

class ClusterClient : public qor::IObject {
public:
    int _set(LPCSTR, va_list) override { return 0; }
    int _get(LPCSTR name, va_list args) override {
        // Without a cluster ID the read fails before the output pointer is touched.
        if (std::strcmp(name, "ClusterID") != 0 || !clusterId) return -1;
        *va_arg(args, int*) = *clusterId;
        return 0;
    }
    // Does nothing, because the client lives on the test's stack and must not be deleted.
    void _release() override {}
    std::optional<int> clusterId;
};

class SessionMgrBridgeServicesTest : public BridgeFixture {
protected:
    // Registers the store and fetches the instance the core holds, so a test can inspect the same
    // records the bridge writes. The cast is valid because the factory registered above makes that
    // type.
    FakePasswordStore& RegisterStore() {
        holder().GetAppCore().GetDataModel()->RegisterDataService(&kPasswordStoreInfo);
        return *static_cast<FakePasswordStore*>(holder().GetAppCore().GetDataService(nullptr, "CryptoSvr"));
    }
};

TEST_F(SessionMgrBridgeServicesTest, UserStateJobsGoToThePushLoginSession) {
    Open(6);
    FakeSession* push = Session("TPSerSession");
    bridge().EnterBackground();
    EXPECT_TRUE(bridge().state().m_bEnterBackground);
    // The second call is deliberate: a repeated switch to the background is sent again and not
    // suppressed, so the states read "0", "0", "1".
    bridge().EnterBackground();
    bridge().EnterForeground();
    EXPECT_FALSE(bridge().state().m_bEnterBackground);
    ASSERT_EQ(push->executed.size(), 3u);
    const char* states[] = {"0", "0", "1"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& job = *push->executed[i];
        EXPECT_EQ(job.name, "NsSvc:ChangeUserState");
        IXCommon answer;
        // The body is parsed back and the field read by name, so the test does not depend on the
        // exact text of the message.
        ASSERT_TRUE(answer.ReadInitIXStr("NsSvc:ChangeUserState", job.body)) << job.body;
        ASSERT_TRUE(answer.MoveToFirst());
        EXPECT_EQ(answer.GetItemValue_st("State", false, StringEncoding::UTF8), states[i]);
    }
    // No answer arrives in this test, so the three callbacks are still waiting.
    EXPECT_EQ(bridge().state().m_dictJobCB.size(), 3u);
}

TEST_F(SessionMgrBridgeServicesTest, UserStateWithoutTheSessionSendsNothing) {
    Open(0);
    bridge().EnterBackground();
    // The flag follows the app's state even when there is no session to tell about it.
    EXPECT_TRUE(bridge().state().m_bEnterBackground);
    EXPECT_TRUE(bridge().state().m_dictJobCB.empty());
}

TEST_F(SessionMgrBridgeServicesTest, ReadsAndSetsTheClusterOfASession) {
    EXPECT_EQ(bridge().GetGroupID(6), -1);  // never created
    EXPECT_FALSE(bridge().SetGroupID(6, 400));
    Open(6);
    FakeSession* push = Session("TPSerSession");
    ClusterClient client;
    // The session holds a bare pointer to a local object. It is set back to null further down,
    // which also covers a session without a client.
    push->taClient = &client;
    EXPECT_EQ(bridge().GetGroupID(6), -1);  // the client knows no cluster
    client.clusterId = 321;
    EXPECT_EQ(bridge().GetGroupID(6), 321);
    EXPECT_TRUE(bridge().SetGroupID(6, 400));
    // The new value goes to the session as an option and not to the client, whose own number stays
    // 321.
    EXPECT_EQ(push->setOpts.back(), "ClusterID=400");
    push->taClient = nullptr;
    EXPECT_EQ(bridge().GetGroupID(6), -1);
}

TEST_F(SessionMgrBridgeServicesTest, FindsTheBranchThroughTheHomeProfile) {
    // A failed read must not be remembered: the same query succeeds below once the profile has
    // been copied in.
    EXPECT_EQ(bridge().UseMapFindYYBID(7, "10005555"), -1);  // no profile yet
    std::filesystem::create_directories(QorUtil::GetHomePath() + "jycfg");
    std::filesystem::copy_file(std::string(ETRADE_TEST_DATA_DIR) + "/profile/eTrade.xml",
                               QorUtil::GetHomePath() + "jycfg/eTrade.xml");
    EXPECT_EQ(bridge().UseMapFindYYBID(7, "10005555"), 11);
    EXPECT_EQ(bridge().UseMapFindYYBID(7, ""), -1);
    EXPECT_EQ(bridge().UseMapFindYYBID(7, "20005555"), -1);
    // 65535 is a value that was found, unlike -1, which means no match.
    EXPECT_EQ(bridge().UseMapFindYYBID(9, "1234"), 65535);
    EXPECT_EQ(bridge().UseMapFindYYBID(8, "10005555"), -1);
}

TEST_F(SessionMgrBridgeServicesTest, LimitPricesInTheAskedDecimals) {
    // Prices are the upper limit, then the lower one; with a close of 10.0 they are 11 and 9. A
    // missing code or name gives zeros, still in the asked decimals, and a negative count is
    // treated as no decimals.
    struct Case {
        const char* code;
        const char* name;
        int decimals;
        double close;
        std::vector<std::string> prices;
    };
    const Case cases[] = {
        {"600000", "PFYH", 2, 10.0, {"11.00", "9.00"}}, {"600000", "PFYH", 3, 10.0, {"11.000", "9.000"}},
        {"600000", "", 2, 10.0, {"0.00", "0.00"}},      {"", "PFYH", 3, 10.0, {"0.000", "0.000"}},
        {"600001", "NEW", 2, 10.0, {"0.00", "0.00"}},  // a new listing has no limit
        {"600000", "PFYH", -4, 10.0, {"11", "9"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bridge().GetSecuZDT(c.code, c.name, 1, c.close, c.decimals), c.prices) << c.code << c.decimals;
    }
    // Without the last argument, two decimals are used.
    EXPECT_EQ(bridge().GetSecuZDT("600000", "PFYH", 1, 10.0), (std::vector<std::string>{"11.00", "9.00"}));
}

TEST_F(SessionMgrBridgeServicesTest, PasswordStoreRoundTripWipesTheScratchEntry) {
    Start();
    EXPECT_FALSE(bridge().GetPassword("c1", false));  // no store service
    EXPECT_FALSE(bridge().Encrypt("secret"));
    FakePasswordStore& store = RegisterStore();
    bridge().SavePassword("c1", "pa&ss");
    // An empty client ID or an empty password is not stored, so one record remains.
    bridge().SavePassword("", "x");
    bridge().SavePassword("c2", "");
    EXPECT_EQ(store.records.size(), 1u);
    const auto plain = bridge().GetPassword("c1", false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, "pa&ss");
    const auto sealed = bridge().GetPassword("c1", true);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(*sealed, "sealed:ss&ap");
    EXPECT_FALSE(bridge().GetPassword("never", false));
    EXPECT_FALSE(bridge().GetPassword("", false));

    // Encrypt borrows the store: it saves the text under a scratch name, reads it back sealed, so
    // "abc" becomes "sealed:cba", and then overwrites the entry with an empty text so that the
    // password does not stay there.
    EXPECT_EQ(bridge().Encrypt("abc"), "sealed:cba");
    EXPECT_EQ(store.records["#PASSWORD#"], "");
    EXPECT_FALSE(bridge().Encrypt(""));
}

TEST_F(SessionMgrBridgeServicesTest, TradeLogoutLeavesNoPasswordInTheStore) {
    Start();
    Open(3);
    Open(2);
    bridge().JYQuit(3);  // no store service: the logout goes on
    EXPECT_EQ(holder().FindSessionEntry(3), nullptr);
    Open(3);
    FakePasswordStore& store = RegisterStore();
    bridge().SavePassword("c1", "one");
    bridge().SavePassword("c2", "two");
    bridge().JYQuit(2);  // not a trade login: passwords stay
    bridge().TQQuit();
    EXPECT_TRUE(store.removals.empty());
    EXPECT_EQ(store.records.size(), 2u);
    // Logging out of type 3 makes one removal with a null client ID, which clears both clients at
    // once. The logouts before it left the records alone.
    bridge().JYQuit(3);
    EXPECT_EQ(store.removals, std::vector<std::string>{"<all>"});
    EXPECT_FALSE(bridge().GetPassword("c1", false));
    EXPECT_FALSE(bridge().GetPassword("c2", true));
}

TEST_F(SessionMgrBridgeServicesTest, FixedKeyTradePasswordIsBase64OfWholeBlocks) {
    const auto one = bridge().GetMNTradePassword("123456");
    ASSERT_TRUE(one);
    // Base64 writes 3 bytes as 4 characters, so 32 characters hold 24 bytes for a six-character
    // input.
    EXPECT_EQ(one->size(), 32u);  // 24 bytes in Base64
    EXPECT_EQ(bridge().GetMNTradePassword("123456"), one);
    EXPECT_NE(bridge().GetMNTradePassword("123457"), one);
    // The longest accepted input is 744 characters, which is 31 times 24. It gives 992 / 4 * 3 =
    // 744 bytes, so an input that already fits gains no extra block. The view points into a
    // temporary string, which lives until the end of the full expression.
    EXPECT_EQ(bridge().GetMNTradePassword(std::string_view(std::string(744, 'a')))->size(), 992u);
    EXPECT_FALSE(bridge().GetMNTradePassword(std::string_view(std::string(745, 'a'))));
    EXPECT_FALSE(bridge().GetMNTradePassword(""));
}

}  // namespace
}  // namespace bridge::test
