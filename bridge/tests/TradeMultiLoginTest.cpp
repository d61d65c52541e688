/*
 * Plays the named trade login through against fake sessions, from the request to the caller's
 * callback. The usual order is StartLogin, Connect, an answer to the login and, for prefixes that
 * fetch, an answer to the fetch; just then does the caller hear of success. The helpers act on the
 * first trade session, whose id is 1000, and caller_ collects what was reported. Further tests
 * cover a repeated connection, failures before and after a login, closing by name or id, and the
 * log.
 */
#include "IXAnswerBuilder.h"
#include "LoginChainFixture.h"

#include "bridge/util/QorUtil.h"

#include "appcore/XLog.h"
#include "testsupport/FileText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace bridge::test {

namespace {

// Stands inside field 1235 of the request; the bridge puts the internet address in its place
// before the login is sent.
constexpr char kTradeMark[] = "***wwipreplaceflag****";
// Name of the session in the first slot. A quit frees the slot, so a later login in the same test
// gets this name and id 1000 again.
constexpr char kTradeSession[] = "TPMultiJYSession0";

// The caller's trade login request: account, password, machine text, branch and QQ user.
platform::Secret<std::string> TradeRequest() {
    IXCommon writer;
    writer.WriteInit("100", 2048);
    writer.SetItemValue2(120, std::string_view("A100"), false);
    writer.SetItemValue2(134, std::string_view("pw-1"), false);
    writer.SetItemValue2(1235, std::string_view(std::string("ip=") + kTradeMark), false);
    writer.SetItemValue2(1210, std::string_view("b1"), false);
    // An item set by name, not by number. The "JY:login" test expects this value back as the
    // account.
    writer.SetItemValue("user_id", std::string_view("qq7"), false);
    writer.AddEOL();
    writer.SetEOR();
    // The writer may leave zero bytes at the end of its text; they are trimmed below so that the
    // request ends with its real content.
    std::string text = writer.GetIXStr(StringEncoding::UTF8).value_or("");
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return platform::Secret<std::string>(text);
}

// One row answers both steps. Its account "A100-R" differs from the requested "A100", so a test
// can tell whether a value came from the answer or from the request. A code other than 0 makes it
// a refusal with a message.
std::string TradeAnswer(int code, const std::string& token = "rt1") {
    IXAnswerShape shape;
    shape.fields = {{120, "F120", "account"}, {1248, "F1248", "token"}};
    shape.rows = {{"A100-R", token}};
    shape.code = code;
    shape.message = code ? "refused" : "";
    return BuildIXAnswer(shape);
}

class TradeMultiLoginTest : public LoginChainFixture {
protected:
    // Returns the new session's id, or 0 when the name "acct1" is already in use. The request and
    // the callback's extra value "c" are the same for each login.
    std::int64_t StartLogin(const std::string& prefix, const std::optional<ValueMap>& fetch = std::nullopt) {
        return bridge().TPJYLogin_M(prefix, TradeRequest(), RecordingCallback(caller_, Value("c")), "301", "acct1",
                                    fetch);
    }
    // Without an error text the event means the connection is up; with one it means it failed or
    // was lost.
    void Connect(const std::optional<std::string>& error = std::nullopt) {
        ConnectEvent(kTradeSession, 1000, DrainFamily::TPMultiJY, error);
    }
    void Answer(const std::string& body, int errType = 0) {
        AnswerLast(kTradeSession, 1000, DrainFamily::TPMultiJY, body, errType);
    }
    std::string SentName() {
        FakeJob* job = LastSent(kTradeSession);
        return job ? job->name : std::string();
    }
    // Counts what the session has sent, with 0 also for a session that is gone.
    std::size_t SentCount() {
        FakeSession* session = Session(kTradeSession);
        return session ? session->executed.size() : 0;
    }
};

TEST_F(TradeMultiLoginTest, ThePrefixChoosesTheLoginAndTheFetch) {
    StartWithServices();
    struct Case {
        const char* prefix;
        const char* loginName;
        const char* fetchName;  // null: the login answer ends the login
    };
    // A bare "JY" is completed to "JY:100". That login is followed by the fetch "JY:112", whereas
    // "JY:200" ends with its own answer.
    const std::vector<Case> cases = {
        {"JY", "JY:100", "JY:112"},
        {"JY:100", "JY:100", "JY:112"},
        {"JY:200", "JY:200", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        // The recorder is shared by the cases, so old calls would spoil the count of one expected
        // below.
        caller_->calls.clear();
        ASSERT_EQ(StartLogin(c.prefix), 1000);
        Connect();
        EXPECT_EQ(SentName(), c.loginName);
        EXPECT_EQ(LastSent(kTradeSession)->jobType, 2);
        Answer(TradeAnswer(0));
        if (c.fetchName) {
            // With a fetch pending the caller must not be told yet; the callback comes after the
            // second answer.
            EXPECT_TRUE(caller_->calls.empty());
            EXPECT_EQ(SentName(), c.fetchName);
            Answer(TradeAnswer(0));
        } else {
            EXPECT_EQ(SentCount(), 1U);
        }
        ASSERT_EQ(caller_->calls.size(), 1U);
        EXPECT_EQ(caller_->calls[0].first.find("KEY_SESSIONNAME")->text() != nullptr, true);
        EXPECT_EQ(*caller_->calls[0].first.find("KEY_SESSIONNAME")->text(), "acct1");
        EXPECT_EQ(caller_->calls[0].first.find("KEY_SESSIONID")->toInt64(), 1000);
        EXPECT_EQ(caller_->calls[0].second, Value("c"));
        // Closing frees both the name and the slot; without it the next case would get 0 instead
        // of 1000.
        bridge().TPJYQuit_M("acct1");
        EXPECT_EQ(Session(kTradeSession), nullptr);
    }
}

TEST_F(TradeMultiLoginTest, TheFetchCarriesTheLoginFieldsAndItsAnswerBringsTheLoginAnswer) {
    StartWithServices();
    // Extra fields for the second step: 7001 must travel readable, 1104 must be ciphered.
    ValueMap fetch;
    fetch.set("7001", "extra");
    fetch.set("1104", "second-secret");
    ASSERT_EQ(StartLogin("JY", fetch), 1000);
    EXPECT_EQ(StartLogin("JY"), 0);  // the name is taken
    Connect();
    // The caller's request, with the address filled in.
    EXPECT_EQ(SentField(kTradeSession, std::uint16_t{1235}), "ip=203.0.113.7");
    // Kept to compare later: the caller has to receive this first answer, not the one to the
    // fetch.
    const std::string loginAnswer = TradeAnswer(0);
    Answer(loginAnswer);
    ASSERT_EQ(SentName(), "JY:112");
    struct Field {
        std::uint16_t id;
        std::optional<std::string> plain;  // read without deciphering
        std::optional<std::string> secure;  // read as a secure field; nothing: not checked
    };
    // The fetch is put together from several sources: the account from the login answer, machine
    // text, branch and password from the request, and 7001 and 1104 from the caller's map.
    const std::vector<Field> fields = {
        {120, "A100-R", std::nullopt},          {125, "9", std::nullopt},
        {1235, "ip=203.0.113.7", std::nullopt}, {1210, "b1", std::nullopt},
        {7001, "extra", std::nullopt},          {134, std::nullopt, "pw-1"},
        {1104, std::nullopt, "second-secret"},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.id);
        if (field.plain) {
            EXPECT_EQ(SentField(kTradeSession, field.id), field.plain);
        }
        if (field.secure) {
            EXPECT_EQ(SentField(kTradeSession, field.id, true), field.secure);
            // Three checks together prove the ciphering: the secure read gives the value, the
            // plain read does not, and the sent body does not contain it.
            EXPECT_NE(SentField(kTradeSession, field.id), field.secure);
            EXPECT_EQ(LastSent(kTradeSession)->body.find(*field.secure), std::string::npos);
        }
    }
    // The account is not given out while the fetch is still open, even though the login answer has
    // already named it.
    EXPECT_EQ(bridge().GetZJZH_M("acct1"), std::nullopt);
    // A different token, so that the checks below can show that the repeated login uses "rt1" from
    // the login answer and not this one.
    Answer(TradeAnswer(0, "other"));
    ASSERT_EQ(caller_->calls.size(), 1U);
    EXPECT_EQ(*caller_->calls[0].first.find("KEY_DATA")->text(), loginAnswer);
    EXPECT_EQ(bridge().GetZJZH_M("acct1"), "A100-R");
    EXPECT_EQ(bridge().GetZJZH_M("nobody"), std::nullopt);
    EXPECT_EQ(bridge().GetSessionID_M("nobody"), -1);
    EXPECT_TRUE(Session(kTradeSession)->IsLogined());
    // The engine client of the trade session is expected to carry the id "guest", not the trade
    // account.
    EXPECT_STREQ(Client(kTradeSession)->GetQORID(), "guest");

    // Calls by name reach the session; an unknown name sends nothing.
    EXPECT_TRUE(bridge().CallTQL_M("JY:200", "q", "acct1", {}));
    EXPECT_EQ(SentName(), "JY:200");
    EXPECT_FALSE(bridge().CallTQLGBK_M("JY:200", "q", "nobody", {}));

    // The next connection logs in again with the token of the first answer.
    Connect();
    EXPECT_EQ(SentName(), "JY:100");
    // The repeated login sends 1214 as "1" with the token in 1248. It uses the account from the
    // answer, while machine text and password are those of the first request, so these must be
    // kept as long as the session lives.
    EXPECT_EQ(SentField(kTradeSession, std::uint16_t{1214}), "1");
    EXPECT_EQ(SentField(kTradeSession, std::uint16_t{1248}), "rt1");
    EXPECT_EQ(SentField(kTradeSession, std::uint16_t{120}), "A100-R");
    EXPECT_EQ(SentField(kTradeSession, std::uint16_t{1235}), "ip=203.0.113.7");
    EXPECT_EQ(SentField(kTradeSession, std::uint16_t{134}, true), "pw-1");
    EXPECT_EQ(LastSent(kTradeSession)->body.find("pw-1"), std::string::npos);
    // A repeated login takes the session back to not logged in, so the account is withheld again
    // until it succeeds.
    EXPECT_EQ(bridge().GetZJZH_M("acct1"), std::nullopt);

    bridge().TPJYQuit_M2(1000);
    // Closing must also drop the stored password and login secrets, as they are kept apart from
    // the session itself.
    EXPECT_EQ(bridge().GetLoginPwd(1000), std::nullopt);
    EXPECT_TRUE(bridge().state().m_TPMultiJYLoginSecrets.empty());
}

TEST_F(TradeMultiLoginTest, TheQQLoginCommitsWithoutAFetch) {
    StartWithServices();
    ASSERT_EQ(StartLogin("JY:login"), 1000);
    Connect();
    EXPECT_EQ(SentName(), "JY:login");
    Answer(TradeAnswer(0));
    // Still one job sent: the login answer completes this login without a fetch.
    EXPECT_EQ(SentCount(), 1U);
    ASSERT_EQ(caller_->calls.size(), 1U);
    // For this prefix the account is the request's user_id, not the "A100-R" that stands in the
    // answer.
    EXPECT_EQ(bridge().GetZJZH_M("acct1"), "qq7");
    EXPECT_TRUE(Session(kTradeSession)->IsLogined());
}

// The outcome of a failure depends on whether the session had ever logged in. Before that, the
// failure is reported and the session closed, which makes the name free again; afterwards the
// session stays open under its id and is just marked as not logged in.
TEST_F(TradeMultiLoginTest, FailedStepsReportAndQuitOrOnlyAbortAfterALogin) {
    StartWithServices();
    ASSERT_EQ(StartLogin("JY"), 1000);
    Connect("unreachable");
    ASSERT_EQ(caller_->calls.size(), 1U);
    const Value& failure = caller_->calls[0].first;
    EXPECT_EQ(*failure.find("ERR_INFO")->text(), "unreachable");
    // A failed connection carries the session id under CON_ERR, whereas a refused login carries
    // the answer's own code under ERR_CODE.
    EXPECT_EQ(failure.find("CON_ERR")->toInt64(), 1000);
    EXPECT_EQ(*failure.find("KEY_SESSIONNAME")->text(), "acct1");
    EXPECT_EQ(Session(kTradeSession), nullptr);
    EXPECT_EQ(bridge().GetSessionID_M("acct1"), -1);

    // Starting again with the same name works because the failure above closed the session.
    ASSERT_EQ(StartLogin("JY"), 1000);
    Connect();
    Answer(TradeAnswer(-9));
    ASSERT_EQ(caller_->calls.size(), 2U);
    EXPECT_EQ(caller_->calls[1].first.find("ERR_CODE")->toInt64(), -9);
    EXPECT_EQ(Session(kTradeSession), nullptr);

    // After a login, a failed step only aborts the login operation.
    ASSERT_EQ(StartLogin("JY"), 1000);
    Connect();
    Answer(TradeAnswer(0));
    Answer(TradeAnswer(0));
    ASSERT_TRUE(Session(kTradeSession)->IsLogined());
    // The connection comes up again, which starts a new login on its own; the error answer below
    // then hits that login.
    Connect();
    Answer("", 10001);
    // The calls so far are the failed connection, the refused login, the successful login and now
    // the failed repeat.
    ASSERT_EQ(caller_->calls.size(), 4U);
    EXPECT_EQ(caller_->calls[3].first.find("ERR_CODE")->toInt64(), 10001);
    ASSERT_NE(Session(kTradeSession), nullptr);
    EXPECT_FALSE(Session(kTradeSession)->IsLogined());
    EXPECT_EQ(bridge().GetSessionID_M("acct1"), 1000);
    // A lost connection of the established session is not reported.
    Connect("lost");
    EXPECT_EQ(caller_->calls.size(), 4U);
}

TEST_F(TradeMultiLoginTest, QuitsBelowTheRangeDoNothingAndAboveItCloseTheType) {
    StartWithServices();
    // 999 lies just below the first id of the range, 1000, and is ignored even though no session
    // is open.
    bridge().TPJYQuit_M2(999);
    // Opened directly by id, without a login or a name, so the quit has to work from the id alone.
    ASSERT_TRUE(bridge().ConnectSession(1000, {}, "301"));
    ASSERT_NE(Session(kTradeSession), nullptr);
    bridge().TPJYQuit_M2(1000);
    EXPECT_EQ(Session(kTradeSession), nullptr);
}

TEST_F(TradeMultiLoginTest, TheStepsAreLoggedWithTheirExactTexts) {
    StartWithServices();
    const std::string folder = QorUtil::GetHomePath();
    // Info level, because the steps are logged as information; the file goes to the bridge's home
    // folder.
    InitModuleLog(XLOG_INFO, folder.c_str(), "trade.log", false, 0);
    ASSERT_EQ(StartLogin("JY"), 1000);
    Connect();
    Answer(TradeAnswer(0));
    Answer(TradeAnswer(0));
    bridge().TPJYQuit_M("acct1");
    // Sets the module log up anew before the file is read, so that later tests do not go on
    // logging at info level into it.
    InitModuleLog(XLOG_ERR, "", "", false, 0);
    const std::string log = platform::test::readFile(folder + "trade.log");
    // The texts are compared byte for byte. The line with "fetchCache" has a no-break space, the
    // bytes C2 A0, before "Sessionid", so an ordinary space there would not match.
    const std::vector<std::string> lines = {
        "SessionMgrBridge TPJYLogin_M SessionName=acct1",
        "SessionMgrBridge OnTPMultiJYConnected OK Sessionid=1000",
        "SessionMgrBridge _TPJYLogin_M logintJY Sessionid=1000",
        "SessionMgrBridge OnTPMultiJYLogin Sessionid=1000",
        "SessionMgrBridge OnTPMultiJYLogin fetchCache\xc2\xa0Sessionid=1000",
        "SessionMgrBridge OnTPMultiJYFetchCacheData Sessionid=1000",
        "SessionMgrBridge OnTPMultiJYFetchCacheData loginOK Sessionid=1000",
        "SessionMgrBridge OnTPMultiJYFetchCacheData callback Sessionid=1000",
        "SessionMgrBridge TPJYQuit_M2 SessionName=1000",
    };
    // The search for each line starts where the last match ended. The lines must therefore appear
    // in this order, while other text may stand between them.
    std::size_t at = 0;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << log;
        at = found + line.size();
    }
    // Searches the whole log, so the password must not show up in any line, expected or not.
    EXPECT_EQ(log.find("pw-1"), std::string::npos);
}

}  // namespace

}  // namespace bridge::test
