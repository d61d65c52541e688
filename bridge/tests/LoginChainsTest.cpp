/*
 * Runs the bridge's login calls against fake sessions and checks what is sent, what the caller
 * hears and what state remains. A login call takes a session type, ConnectEvent makes the chain
 * send its check-user request, SentField reads that request back, and AnswerLast feeds in the
 * answer. The steps need this order, because the request does not exist before the connect event.
 * The guest and trade logins differ: they send at once over a session that is already open.
 * Results collect in the fixture's caller_, posted_ and log_ recorders, so later checks in a test
 * count earlier events too.
 */
#include "IXAnswerBuilder.h"
#include "LoginChainFixture.h"

#include "bridge/CheckUserRequest.h"
#include "bridge/StringEncoding.h"

#include "appcore/IMBClient.h"
#include "foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bridge::test {

namespace {

using LoginChainsTest = LoginChainFixture;

constexpr char kMark[] = "***wwipreplaceflag****";

// The defaults describe a successful answer, so CheckUserAnswerBody({}) means "logged in as U77".
// Tests also fill it by position, as in {"U77", "tok2", "oid2", 0}, so the order of the members
// must not change.
struct AnswerValues {
    std::string qorId = "U77";
    std::string token = "tok1";
    std::string oid = "oid1";
    int code = 0;
};

// Builds an answer of one row. A code other than zero also sets the message "refused", which the
// failure test expects to find again as ERR_INFO.
std::string CheckUserAnswerBody(const AnswerValues& values) {
    IXAnswerShape shape;
    shape.fields = {
        {1, "QORID", "id"}, {2, "YYB", "branch"}, {3, "QSID", "broker"}, {4, "Token", "token"}, {5, "OID", "oid"}};
    // Values belong to the field list by position: the third one, "36", is the QSID. A field added
    // above needs its value at the same place here.
    shape.rows = {{values.qorId, "0101", "36", values.token, values.oid}};
    shape.code = values.code;
    shape.message = values.code ? "refused" : "";
    return BuildIXAnswer(shape);
}

// A caller's check-user request with the address placeholder where the machine text wants it.
std::string CallerRequest(const std::string& account) {
    IXCommon writer;
    writer.WriteInit(CheckUserRequest::kFunction, 2048);
    // InputZH is the account that the token request repeats after a reconnection and that the
    // client reports as its user name.
    writer.SetItemValue("InputZH", std::string_view(account), false);
    writer.SetItemValue("MachineInfo", std::string_view(std::string("ip=") + kMark + ";mac=" + kMark), false);
    writer.SetItemValue("MobileMachineInfo", std::string_view("mm"), false);
    writer.AddEOL();
    writer.SetEOR();
    // A failed conversion gives an empty request instead of an exception. The loop below then cuts
    // trailing NUL characters, and its check for empty text keeps back() from being called on an
    // empty string.
    std::string text = writer.GetIXStr(StringEncoding::UTF8).value_or("");
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// Covers a login that fails before anything was sent: the caller is told once, the session goes,
// and type 6 can be taken again.
TEST_F(LoginChainsTest, ATPSerConnectFailureReachesTheCallerAndQuits) {
    StartWithServices();
    EXPECT_EQ(
        bridge().TPSerLogin("ACL.checkuser", CallerRequest("8800"), RecordingCallback(caller_, Value("p")), "301"), 6);
    // While the first login is pending a second one gets 0 and does not replace the first
    // registration, so the failure below still reaches the first caller with its parameter "p".
    EXPECT_EQ(bridge().TPSerLogin("ACL.checkuser", "other", {}, "301"), 0);
    ConnectEvent("TPSerSession", 6, DrainFamily::TPSer, "no route");
    ASSERT_EQ(caller_->calls.size(), 1U);
    ValueMap failure;
    failure.set("ERR_INFO", "no route");
    // CON_ERR carries the session type, here 6, and not an error number. The numbered login
    // further down gets 4000 in the same field.
    failure.set("CON_ERR", 6);
    EXPECT_EQ(caller_->calls[0].first, Value(failure));
    EXPECT_EQ(caller_->calls[0].second, Value("p"));
    EXPECT_EQ(Session("TPSerSession"), nullptr);
    EXPECT_FALSE(bridge().state().m_dictTPSerLoginCB);
    EXPECT_EQ(log_.Of("CloudSvc").front(), "SetCurClient=null");
    EXPECT_EQ(log_.Of("SelfStockDS"), std::vector<std::string>{"SetCurClient=null"});
    // The type is free again.
    EXPECT_EQ(bridge().TPSerLogin("ACL.checkuser", "x", {}, "301"), 6);
}

TEST_F(LoginChainsTest, TheFirstTPSerLoginKeepsTheTokenAndLaterOnesRenewItQuietly) {
    // With the flag at 0 the token request is expected to carry Reconnect "1". The next test sets
    // the flag to 1, where the field depends on the date.
    WriteProfile("[Frame]\nUseResetReconnectFlag=0\n");
    StartWithServices();
    bridge().SetCloudSyncType(1);
    ASSERT_EQ(bridge().TPSerLogin("ACL.checkuser", CallerRequest("8800"), RecordingCallback(caller_), "301"), 6);
    ConnectEvent("TPSerSession", 6, DrainFamily::TPSer);
    // The caller's text, with every placeholder filled in.
    FakeJob* first = LastSent("TPSerSession");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->jobType, 2);
    EXPECT_EQ(first->name, "ACL.checkuser");
    EXPECT_EQ(SentField("TPSerSession", "MachineInfo"), "ip=203.0.113.7;mac=203.0.113.7");
    // No token is known before the first answer, and the field is then absent altogether, not
    // present with an empty text.
    EXPECT_EQ(SentField("TPSerSession", "Token"), std::nullopt);

    AnswerLast("TPSerSession", 6, DrainFamily::TPSer, CheckUserAnswerBody({}));
    ASSERT_EQ(caller_->calls.size(), 1U);
    EXPECT_EQ(caller_->calls[0].first.find("ERR_CODE")->toInt64(), 0);
    EXPECT_EQ(posted_, std::vector<std::string>{"MSG_TPSER_LOGIN_OK"});
    EXPECT_EQ(bridge().GetToken(6), "tok1");
    // Tokens are kept by session type. Only type 6 has logged in, so types 7 and 5 have nothing to
    // give.
    EXPECT_EQ(bridge().GetToken(7), std::nullopt);
    EXPECT_EQ(bridge().GetToken(5), std::nullopt);
    ASSERT_TRUE(bridge().GetLoginRetData(6));
    // The answer data kept for type 6 must be the same text the caller received as KEY_DATA.
    EXPECT_EQ(*bridge().GetLoginRetData(6), *caller_->calls[0].first.find("KEY_DATA")->text());
    ASSERT_NE(Client("TPSerSession"), nullptr);
    EXPECT_STREQ(Client("TPSerSession")->GetQORID(), "U77");
    EXPECT_TRUE(Session("TPSerSession")->IsLoginOnce());
    // Other entries may stand in this log, so the test looks for the two it needs and does not fix
    // their order.
    const std::vector<std::string> cloud = log_.Of("CloudSvc");
    EXPECT_NE(std::find(cloud.begin(), cloud.end(), "OID=oid1"), cloud.end());
    EXPECT_NE(std::find(cloud.begin(), cloud.end(), "SetCurClient=TPSerSession"), cloud.end());

    // The session reconnects by itself: the token request goes out, with "Reconnect".
    ConnectEvent("TPSerSession", 6, DrainFamily::TPSer);
    // The token request is put together from two sources: InputZH and MachineInfo come from the
    // caller's first request, Token and OID from the answer to it. LoginType "2" goes with a token
    // here, as it does in the dictionary and device logins below.
    EXPECT_EQ(SentField("TPSerSession", "Token"), "tok1");
    EXPECT_EQ(SentField("TPSerSession", "InputZH"), "8800");
    EXPECT_EQ(SentField("TPSerSession", "OID"), "oid1");
    EXPECT_EQ(SentField("TPSerSession", "LoginType"), "2");
    EXPECT_EQ(SentField("TPSerSession", "MachineInfo"), "ip=203.0.113.7;mac=203.0.113.7");
    EXPECT_EQ(SentField("TPSerSession", "Reconnect"), "1");
    // The renewal answers with "tok2", yet GetToken stays at "tok1" and the caller hears nothing.
    // Only the notification is posted a second time, which makes posted_ two entries long.
    AnswerLast("TPSerSession", 6, DrainFamily::TPSer, CheckUserAnswerBody({"U77", "tok2", "oid2", 0}));
    EXPECT_EQ(caller_->calls.size(), 1U);
    EXPECT_EQ(posted_.size(), 2U);
    EXPECT_EQ(bridge().GetToken(6), "tok1");

    // A lost connection of the established session is not the caller's business.
    ConnectEvent("TPSerSession", 6, DrainFamily::TPSer, "lost");
    EXPECT_EQ(caller_->calls.size(), 1U);
    // In the first test the same kind of event cleared this registration, because that login was
    // still waiting for its connection. After a successful login it has to survive a lost
    // connection.
    EXPECT_TRUE(bridge().state().m_dictTPSerLoginCB);

    bridge().TPSerLogoutWithDict(
        [] {
            ValueMap values;
            values.set("Token", "tok1");
            values.set("OID", "oid1");
            return values;
        }(),
        {});
    FakeJob* logout = LastSent("TPSerSession");
    EXPECT_EQ(logout->name, "ACL.logout");
    EXPECT_EQ(logout->jobType, 5);
    // The dictionary is sent as a JSON array holding one object, with the keys in the order they
    // were set.
    EXPECT_EQ(logout->body, R"([{"Token":"tok1","OID":"oid1"}])");

    bridge().TPSerQuit();
    EXPECT_EQ(Session("TPSerSession"), nullptr);
    // Quitting drops the token together with the session, so a later login of type 6 cannot pick
    // up the old one.
    EXPECT_EQ(bridge().GetToken(6), std::nullopt);
}

// Checks that with UseResetReconnectFlag=1 the field is sent only when the last login was on the
// same local day.
TEST_F(LoginChainsTest, TheReconnectFieldFollowsTheLocalDateOfTheLastLogin) {
    WriteProfile("[Frame]\nUseResetReconnectFlag=1\n");
    StartWithServices();
    ASSERT_EQ(bridge().TPSerLogin("ACL.checkuser", CallerRequest("8800"), RecordingCallback(caller_), "301"), 6);
    ConnectEvent("TPSerSession", 6, DrainFamily::TPSer);
    AnswerLast("TPSerSession", 6, DrainFamily::TPSer, CheckUserAnswerBody({}));
    struct Step {
        std::chrono::hours later;
        // An empty optional means that the request must not contain the field at all.
        std::optional<std::string> reconnect;
    };
    // Each reconnection logs in again, so the last login moves along with the clock.
    const std::vector<Step> steps = {{std::chrono::hours(0), "1"},
                                     {std::chrono::hours(24), std::nullopt},
                                     {std::chrono::hours(24 * 31), std::nullopt},
                                     {std::chrono::hours(1), "1"}};
    // The offsets add up. Zero hours stays on the day of the first login and gives "1"; 24 hours
    // is the next day and gives no field; 31 more days can fall on the same day of the month, so
    // comparing day numbers alone would not do; one more hour gives "1" again. That last step
    // needs a starting time before 23:00 local time, or it would cross midnight.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.later.count());
        wallClock_->set(wallClock_->now() + step.later);
        ConnectEvent("TPSerSession", 6, DrainFamily::TPSer);
        EXPECT_EQ(SentField("TPSerSession", "Reconnect"), step.reconnect);
        AnswerLast("TPSerSession", 6, DrainFamily::TPSer, CheckUserAnswerBody({}));
    }
}

// Here the connection works and the server refuses. The caller therefore gets ERR_CODE and
// ERR_INFO instead of CON_ERR, no notification is posted, and both the session and the
// registration are gone afterwards.
TEST_F(LoginChainsTest, ATPSerFailureInsideTheAnswerReachesTheCallerWithACode) {
    StartWithServices();
    ASSERT_EQ(bridge().TPSerLogin("ACL.checkuser", CallerRequest("8800"), RecordingCallback(caller_), "301"), 6);
    ConnectEvent("TPSerSession", 6, DrainFamily::TPSer);
    AnswerLast("TPSerSession", 6, DrainFamily::TPSer, CheckUserAnswerBody({"", "", "", -3}));
    ASSERT_EQ(caller_->calls.size(), 1U);
    EXPECT_EQ(caller_->calls[0].first.find("ERR_CODE")->toInt64(), -3);
    EXPECT_EQ(*caller_->calls[0].first.find("ERR_INFO")->text(), "refused");
    EXPECT_TRUE(posted_.empty());
    EXPECT_EQ(Session("TPSerSession"), nullptr);
    EXPECT_FALSE(bridge().state().m_dictTPSerLoginCB);
}

// The dictionary keys TOKEN, OID and MMINFO become the request fields Token, OID and
// MobileMachineInfo. LoginType, PTYPE and CHANNEL are not in the dictionary, so the chain has to
// supply them. An empty callback is accepted.
TEST_F(LoginChainsTest, ATokenLoginFromADictionaryWritesItsFields) {
    StartWithServices();
    ValueMap values;
    values.set("TOKEN", "t9");
    values.set("OID", "o9");
    values.set("MMINFO", std::string("mm;") + kMark);
    ASSERT_EQ(bridge().TPSerLoginWithDict(values, {}, "301"), 6);
    ConnectEvent("TPSerSession", 6, DrainFamily::TPSer);
    EXPECT_EQ(SentField("TPSerSession", "LoginType"), "2");
    EXPECT_EQ(SentField("TPSerSession", "Token"), "t9");
    EXPECT_EQ(SentField("TPSerSession", "OID"), "o9");
    EXPECT_EQ(SentField("TPSerSession", "MobileMachineInfo"), "mm;203.0.113.7");
    EXPECT_EQ(SentField("TPSerSession", "PTYPE"), "-1");
    EXPECT_EQ(SentField("TPSerSession", "CHANNEL"), "2");
}

TEST_F(LoginChainsTest, AServerIdThatCannotNameAFolderIsHashed) {
    StartWithServices();
    ASSERT_EQ(bridge().TPSerLogin("ACL.checkuser", CallerRequest("8800"), RecordingCallback(caller_), "301"), 6);
    ConnectEvent("TPSerSession", 6, DrainFamily::TPSer);
    // The server's id ends up in the user's folder path, so a value with separators and dots must
    // not be used as it is.
    AnswerLast("TPSerSession", 6, DrainFamily::TPSer, CheckUserAnswerBody({"../../outside", "t", "", 0}));
    ASSERT_NE(Client("TPSerSession"), nullptr);
    const std::string qorId = Client("TPSerSession")->GetQORID();
    // The replacement is "q" followed by 30 more characters. The folder is built from it, so it
    // contains the new id and no "..".
    EXPECT_EQ(qorId.size(), 31U);
    EXPECT_EQ(qorId[0], 'q');
    const std::string folder = Client("TPSerSession")->GetUserPath();
    EXPECT_NE(folder.find(qorId), std::string::npos);
    EXPECT_EQ(folder.find(".."), std::string::npos);
}

TEST_F(LoginChainsTest, TheDeviceLoginSendsTheDeviceIdAndTakesItForAnEmptyQORID) {
    StartWithServices();
    // The request is written by hand because CallerRequest would add an InputZH, and this login
    // must fill that field with the device id itself.
    IXCommon writer;
    writer.WriteInit(CheckUserRequest::kFunction, 2048);
    writer.SetItemValue("MobileMachineInfo", std::string_view(std::string("m=") + kMark), false);
    writer.AddEOL();
    writer.SetEOR();
    const std::string option = writer.GetIXStr(StringEncoding::UTF8).value_or("");
    ASSERT_EQ(bridge().TPSer2Login(option, RecordingCallback(caller_, Value(5)), "302"), 7);
    EXPECT_EQ(bridge().TPSer2Login(option, {}, "302"), 0);
    ConnectEvent("TPSer2Session", 7, DrainFamily::TPSer2);
    EXPECT_EQ(SentField("TPSer2Session", "InputZH"), "QorMac_dev1");
    EXPECT_EQ(SentField("TPSer2Session", "LoginType"), "99");
    EXPECT_EQ(SentField("TPSer2Session", "Token"), std::nullopt);
    EXPECT_EQ(SentField("TPSer2Session", "CHANNEL"), "0");
    // The caller wrote this text as MobileMachineInfo; the device login sends it as MachineInfo,
    // with the placeholder filled in.
    EXPECT_EQ(SentField("TPSer2Session", "MachineInfo"), "m=203.0.113.7");
    // An answer with an empty QORID is still a success. The client then takes the device id that
    // was sent as InputZH.
    AnswerLast("TPSer2Session", 7, DrainFamily::TPSer2, CheckUserAnswerBody({"", "tok7", "", 0}));
    ASSERT_EQ(caller_->calls.size(), 1U);
    EXPECT_EQ(caller_->calls[0].second, Value(5));
    EXPECT_EQ(posted_, std::vector<std::string>{"MSG_TPSER2_LOGIN_OK"});
    EXPECT_STREQ(Client("TPSer2Session")->GetQORID(), "QorMac_dev1");
    EXPECT_EQ(bridge().GetToken(7), "tok7");
    // The next connection logs in with the token.
    ConnectEvent("TPSer2Session", 7, DrainFamily::TPSer2);
    EXPECT_EQ(SentField("TPSer2Session", "Token"), "tok7");
    EXPECT_EQ(SentField("TPSer2Session", "LoginType"), "2");
    bridge().TPSer2Quit();
    EXPECT_EQ(Session("TPSer2Session"), nullptr);
    EXPECT_EQ(bridge().GetToken(7), std::nullopt);
}

// For the first family the calls give 4000 and 4001; quitting 4000 frees it, so the next login
// gets 4000 again and the one after it 4002, as 4001 is still in use. The second family does the
// same from 3000.
TEST_F(LoginChainsTest, NumberedLoginsTakeTheFirstFreeTypeAndGiveItBack) {
    StartWithServices();
    struct Family {
        std::function<std::int64_t()> start;
        std::function<void(std::int64_t)> quit;
        std::int64_t first;
    };
    const std::vector<Family> families = {
        {[this] { return bridge().TPSerMultiLogin("ACL.checkuser", "x", {}, "301"); },
         [this](std::int64_t type) { bridge().TPSerMultiQuit(type); }, 4000},
        {[this] { return bridge().TPSer2MultiLogin("x", {}, "302"); },
         [this](std::int64_t type) { bridge().TPSer2MultiQuit(type); }, 3000},
    };
    for (const Family& family : families) {
        SCOPED_TRACE(family.first);
        EXPECT_EQ(family.start(), family.first);
        EXPECT_EQ(family.start(), family.first + 1);
        family.quit(family.first);
        family.quit(family.first);  // no registration: nothing
        EXPECT_EQ(family.start(), family.first);
        EXPECT_EQ(family.start(), family.first + 2);
    }
    // The number in a session name is the distance from the family's first type: type 4001 is
    // TPSerMultiSession1, type 3002 is TPSer2MultiSession2.
    EXPECT_NE(Session("TPSerMultiSession1"), nullptr);
    EXPECT_NE(Session("TPSer2MultiSession2"), nullptr);
}

TEST_F(LoginChainsTest, NumberedLoginsReportTheirSessionAndCommitUnderTheirName) {
    StartWithServices();
    const auto failed = std::make_shared<CallRecorder>();
    ASSERT_EQ(bridge().TPSerMultiLogin("ACL.checkuser", CallerRequest("7700"), RecordingCallback(failed), "301"), 4000);
    ConnectEvent("TPSerMultiSession0", 4000, DrainFamily::TPSerMulti, "refused");
    ASSERT_EQ(failed->calls.size(), 1U);
    EXPECT_EQ(failed->calls[0].first.find("CON_ERR")->toInt64(), 4000);
    // A failed connection gives the type back, which is why the next login is expected to get 4000
    // once more.
    EXPECT_EQ(Session("TPSerMultiSession0"), nullptr);

    ASSERT_EQ(
        bridge().TPSerMultiLogin("ACL.checkuser", CallerRequest("7700"), RecordingCallback(caller_, Value("a")), "301"),
        4000);
    ConnectEvent("TPSerMultiSession0", 4000, DrainFamily::TPSerMulti);
    EXPECT_EQ(SentField("TPSerMultiSession0", "MachineInfo"), "ip=203.0.113.7;mac=203.0.113.7");
    AnswerLast("TPSerMultiSession0", 4000, DrainFamily::TPSerMulti, CheckUserAnswerBody({"U40", "t40", "", 0}));
    ASSERT_EQ(caller_->calls.size(), 1U);
    EXPECT_EQ(caller_->calls[0].second, Value("a"));
    EXPECT_STREQ(Client("TPSerMultiSession0")->GetQORID(), "U40");
    EXPECT_STREQ(Client("TPSerMultiSession0")->GetUserName(), "7700");
    // Its token request carries no "Reconnect".
    ConnectEvent("TPSerMultiSession0", 4000, DrainFamily::TPSerMulti);
    EXPECT_EQ(SentField("TPSerMultiSession0", "Token"), "t40");
    EXPECT_EQ(SentField("TPSerMultiSession0", "Reconnect"), std::nullopt);

    const auto device = std::make_shared<CallRecorder>();
    ASSERT_EQ(bridge().TPSer2MultiLogin("", RecordingCallback(device), "302"), 3000);
    ConnectEvent("TPSer2MultiSession0", 3000, DrainFamily::TPSer2Multi);
    EXPECT_EQ(SentField("TPSer2MultiSession0", "InputZH"), "QorMac_dev1");
    AnswerLast("TPSer2MultiSession0", 3000, DrainFamily::TPSer2Multi, CheckUserAnswerBody({"", "t30", "", 0}));
    ASSERT_EQ(device->calls.size(), 1U);
    // This login hands its caller an array of the session type and an empty value, while the
    // TPSerMulti login above passes on the caller's own "a" alone.
    EXPECT_EQ(device->calls[0].second, Value(Value::Array{Value(3000), Value()}));
    EXPECT_STREQ(Client("TPSer2MultiSession0")->GetQORID(), "QorMac_dev1");
    // Numbered logins succeed without posting a notification, unlike types 6 and 7.
    EXPECT_TRUE(posted_.empty());
}

TEST_F(LoginChainsTest, TheLoginChainDrainsServeTheirOwnHoldersAndDropKickOuts) {
    StartWithServices();
    const auto tpser = std::make_shared<LoginPushReceiver>();
    const auto tpser2 = std::make_shared<LoginPushReceiver>();
    // Both holders are set, so a push delivered to the wrong one would show up instead of
    // vanishing.
    bridge().state().m_tpserCB = PushNotifyParam{tpser, {}};
    bridge().state().m_tpser2CB = PushNotifyParam{tpser2, {}};
    ASSERT_EQ(bridge().TPSer2Login("", RecordingCallback(caller_), "302"), 7);
    FakeSession* session = Session("TPSer2Session");
    auto* push = new FakeJob("CTAJob_Push", 0, 0);
    push->Set("PushType", 3);
    // The length 5 covers "hello" without its terminator.
    push->Set("Body", static_cast<LPCVOID>("hello"), 5);
    session->Answer(push, 0, "", qor::mobile::Event_Push);
    push->Release();
    auto* kick = new FakeJob("CTAJob_OpenEx", 0, 2);
    session->Answer(kick, 0, "", qor::mobile::Event_KickOut);
    kick->Release();
    // One drain takes both queued events. The push goes to the TPSer2 holder with session type 7,
    // and the kick-out is consumed without a word to the caller, whose login stays pending.
    bridge().Drain(DrainFamily::TPSer2, 7);
    EXPECT_TRUE(tpser->pushes.empty());
    ASSERT_EQ(tpser2->pushes.size(), 1U);
    EXPECT_EQ(tpser2->pushes[0].find("KEY_SESSIONID")->toInt64(), 7);
    EXPECT_EQ(tpser2->pushes[0].find("PUSH_TYPE")->toInt64(), 3);
    EXPECT_TRUE(caller_->calls.empty());
    EXPECT_TRUE(session->queued.empty());

    // A failed login answer aborts the session's login before the chain hears of it.
    ConnectEvent("TPSer2Session", 7, DrainFamily::TPSer2);
    session->logined = true;
    // The body is empty, so the 10001 the caller sees can only come from the answer's return code.
    AnswerLast("TPSer2Session", 7, DrainFamily::TPSer2, "", 10001);
    ASSERT_EQ(caller_->calls.size(), 1U);
    EXPECT_EQ(caller_->calls[0].first.find("ERR_CODE")->toInt64(), 10001);
    EXPECT_EQ(Session("TPSer2Session"), nullptr);
}

TEST_F(LoginChainsTest, TheGuestCheckUserAnswerReachesItsCaller) {
    StartWithServices();
    Open(0);
    // The guest login uses the session opened just above, so no connect event is needed. It
    // returns 1 here, not the session type.
    ASSERT_EQ(bridge().TPHqLogin(RecordingCallback(caller_, Value("g"))), 1);
    FakeJob* sent = LastSent("HQSession");
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->name, "ACL.checkuser");
    EXPECT_EQ(SentField("HQSession", "InputZH"), "guest");
    AnswerLast("HQSession", 0, DrainFamily::HQ, CheckUserAnswerBody({}));
    ASSERT_EQ(caller_->calls.size(), 1U);
    EXPECT_EQ(caller_->calls[0].second, Value("g"));
    EXPECT_EQ(bridge().TPZxLogin({}), 0);  // no news session
}

TEST_F(LoginChainsTest, TheTradeSessionLogsInCommitsAndQuits) {
    StartWithServices();
    // Without a trade session there is nothing to send over, and the call gives 0. ConnectSession
    // for type 5 has to come first.
    EXPECT_EQ(bridge().TPJYLogin("ACL.checkuser", "req", {}), 0);
    ASSERT_TRUE(bridge().ConnectSession(5, RecordingCallback(caller_), "202"));
    ASSERT_EQ(bridge().TPJYLogin("ACL.checkuser", "req", RecordingCallback(caller_)), 1);
    EXPECT_EQ(LastSent("TPJYSession")->jobType, 2);
    EXPECT_EQ(LastSent("TPJYSession")->body, "req");
    // No answer is fed in for this login. The success is reported to the bridge by this call,
    // which sets the client's QORID and marks the session as logged in.
    bridge().TPJYSerLoginSuccess("J5", "acct", "0101", 36);
    EXPECT_STREQ(Client("TPJYSession")->GetQORID(), "J5");
    EXPECT_TRUE(Session("TPJYSession")->IsLogined());
    bridge().TPJYQuit();
    EXPECT_EQ(Session("TPJYSession"), nullptr);
    EXPECT_EQ(bridge().state().m_dictConnectCB.count(5), 0U);
    // A second quit finds no session and must pass without effect.
    bridge().TPJYQuit();
}

}  // namespace

}  // namespace bridge::test
