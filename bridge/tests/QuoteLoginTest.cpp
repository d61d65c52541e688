/*
 * Drives the bridge's quote logins against fake sessions and checks what each caller is told. A
 * login call creates a named session, a simulated connection event makes the bridge send its user
 * check, and a built answer then decides whether the login stands. Steps have to come in that
 * order, since the answering helpers reply to the job that was sent last. Results are read from
 * the fixture's shared recorder, whose calls pile up within a test, so indexes such as Code(2)
 * count from the start of that test. The last test runs the sibling login sessions through their
 * drains as well.
 */
#include "IXAnswerBuilder.h"
#include "LoginChainFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bridge::test {

namespace {

// Builds a one-row answer to the user check in which only the rights text varies. Its token is
// "qtok" while the login values carry "first", so a test can tell a stored token from a supplied
// one.
std::string QuoteCheckUserBody(const std::string& rightEx, int code = 0) {
    IXAnswerShape shape;
    shape.fields = {{1, "QORID", "id"},    {2, "YYB", "branch"}, {3, "QSID", "broker"},
                    {4, "Token", "token"}, {5, "OID", "oid"},    {6, "RightEx", "rights"}};
    shape.rows = {{"Q50", "0202", "12", "qtok", "qoid", rightEx}};
    shape.code = code;
    shape.message = code ? "refused" : "";
    return BuildIXAnswer(shape);
}

// Everything except LOGINTYPE is fixed, because the login type alone can change whether missing
// rights matter.
ValueMap QuoteLoginValues(const std::string& loginType) {
    ValueMap values;
    values.set("TOKEN", "first");
    values.set("MMINFO", "mm");
    values.set("LOGINTYPE", loginType);
    values.set("SSOMODE", "1");
    values.set("QSID", "12");
    return values;
}

class QuoteLoginTest : public LoginChainFixture {
protected:
    // An empty error stands for a successful connection; a text makes the same event a failure. It
    // may be called again on a live session to play a reconnect or a loss.
    void ConnectMulti(const std::optional<std::string>& error = std::nullopt) {
        ConnectEvent("QorMultiSession0", 5000, DrainFamily::QorMulti, error);
    }
    // Hands the session a kick-out event and then drains, since the bridge handles it on the
    // drain. Release gives up the test's own hold on the job once the session has been handed it.
    void KickOutMulti() {
        auto* job = new FakeJob("CTAJob_OpenEx", 0, 2);
        Session("QorMultiSession0")->Answer(job, 0, "", qor::mobile::Event_KickOut);
        job->Release();
        bridge().Drain(DrainFamily::QorMulti, 5000);
    }
    void AnswerMulti(const std::string& body) { AnswerLast("QorMultiSession0", 5000, DrainFamily::QorMulti, body); }
    // The call index must exist, as at() throws otherwise, and the recorded answer must carry
    // ERR_CODE because the result of find is dereferenced unchecked.
    std::int64_t Code(std::size_t call) { return caller_->calls.at(call).first.find("ERR_CODE")->toInt64(); }
};

// Runs the same login with different rights texts. A refused user must get an error and lose the
// session; an accepted one keeps it until the explicit quit.
TEST_F(QuoteLoginTest, TheRightsAreCheckedBeforeTheLoginIsHandedOn) {
    StartWithServices();
    struct Case {
        const char* rightEx;
        const char* loginType;
        bool passes;
    };
    // One accepted letter is enough wherever it stands, as "xGx" shows, while "ABC" holds none.
    // Login type "99" passes even with empty rights.
    const std::vector<Case> cases = {
        {"Z", "1", true}, {"xGx", "1", true}, {"", "1", false}, {"ABC", "1", false}, {"", "99", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rightEx) + "/" + c.loginType);
        // Code(0) and calls[0] below must refer to this round, not to an earlier one.
        caller_->calls.clear();
        ASSERT_EQ(bridge().QorMultiSessionLogin(QuoteLoginValues(c.loginType), RecordingCallback(caller_), "400"),
                  5000);
        ConnectMulti();
        EXPECT_EQ(SentField("QorMultiSession0", "LoginType"), c.loginType);
        AnswerMulti(QuoteCheckUserBody(c.rightEx));
        ASSERT_EQ(caller_->calls.size(), 1U);
        EXPECT_EQ(caller_->calls[0].first.find("KEY_SESSIONID")->toInt64(), 5000);
        if (c.passes) {
            EXPECT_EQ(Code(0), 0);
            EXPECT_STREQ(Client("QorMultiSession0")->GetQORID(), "Q50");
            EXPECT_TRUE(Session("QorMultiSession0")->IsLogined());
            // Frees the session so that the next round gets number 5000 and QorMultiSession0
            // again. A refused round needs no quit because the bridge has already removed its
            // session.
            bridge().QorMultiSessionQuit(5000);
        } else {
            // The user check itself succeeded with code 0, so this error comes from the bridge's
            // own look at the rights.
            EXPECT_EQ(Code(0), 400602);
            EXPECT_EQ(caller_->calls[0].first.find("ERR_TYPE")->toInt64(), 400602);
            EXPECT_EQ(*caller_->calls[0].first.find("ERR_INFO")->text(), "没有权限");
            // Never handed to the session manager, and quit.
            EXPECT_EQ(Session("QorMultiSession0"), nullptr);
            EXPECT_EQ(Client("QorMultiSession0"), nullptr);
        }
    }
}

// Separates three events by code and by what is left: a failed first connection (400600) removes
// the session, a loss after login (400603) keeps it, and a kick-out (400601) removes it.
TEST_F(QuoteLoginTest, ConnectionEventsReportTheirCodes) {
    StartWithServices();
    ASSERT_EQ(bridge().QorMultiSessionLogin(QuoteLoginValues("1"), RecordingCallback(caller_), "400"), 5000);
    ConnectMulti("refused");
    ASSERT_EQ(caller_->calls.size(), 1U);
    EXPECT_EQ(Code(0), 400600);
    EXPECT_EQ(caller_->calls[0].first.find("CON_ERR")->toInt64(), 0);
    EXPECT_EQ(caller_->calls[0].first.find("KEY_SESSIONID")->toInt64(), 5000);
    EXPECT_EQ(Session("QorMultiSession0"), nullptr);

    // Getting 5000 again shows that the failed attempt gave its number back.
    ASSERT_EQ(bridge().QorMultiSessionLogin(QuoteLoginValues("1"), RecordingCallback(caller_), "400"), 5000);
    ConnectMulti();
    AnswerMulti(QuoteCheckUserBody("S"));
    ConnectMulti("lost");
    // The three calls are the refused connection, the successful login and the loss, at indexes 0,
    // 1 and 2.
    ASSERT_EQ(caller_->calls.size(), 3U);
    EXPECT_EQ(Code(2), 400603);
    // The session has to survive a loss, since a later connection event can log it in again.
    ASSERT_NE(Session("QorMultiSession0"), nullptr);
    // A kick-out ends the login even after a login.
    KickOutMulti();
    ASSERT_EQ(caller_->calls.size(), 4U);
    EXPECT_EQ(Code(3), 400601);
    EXPECT_EQ(Session("QorMultiSession0"), nullptr);
}

TEST_F(QuoteLoginTest, AReloginSendsTheStoredTokenWithoutUpdatingTheDevice) {
    // Written before the services start, so the setting is in place by the time the login reads
    // it.
    WriteProfile("[Frame]\nUseResetReconnectFlag=1\n");
    StartWithServices();
    ASSERT_EQ(bridge().QorMultiSessionLogin(QuoteLoginValues("1"), RecordingCallback(caller_), "400"), 5000);
    // Passing the number of an existing session reuses it: the same 5000 comes back and no
    // QorMultiSession1 appears.
    EXPECT_EQ(bridge().QorMultiSessionLogin2(QuoteLoginValues("1"), {}, "400", 5000), 5000);
    EXPECT_EQ(Session("QorMultiSession1"), nullptr);
    ConnectMulti();
    // Nothing has been answered yet, so the first connection sends the caller's own token and SSO
    // mode.
    EXPECT_EQ(SentField("QorMultiSession0", "Token"), "first");
    EXPECT_EQ(SentField("QorMultiSession0", "SSOMode"), "1");
    EXPECT_EQ(SentField("QorMultiSession0", "InputQSID"), "12");
    EXPECT_EQ(SentField("QorMultiSession0", "NotUpdateDevice"), std::nullopt);
    AnswerMulti(QuoteCheckUserBody("K"));
    // One reconnect: how far the clock moves beforehand, and the Reconnect field expected, where
    // nullopt means the field is not sent at all.
    struct Step {
        std::chrono::hours later;
        std::optional<std::string> reconnect;
    };
    // The flag is still sent one hour on but has lapsed after a further 24 hours. The steps add
    // up, so the second connection happens 25 hours after the login.
    const std::vector<Step> steps = {{std::chrono::hours(1), "1"}, {std::chrono::hours(24), std::nullopt}};
    for (const Step& step : steps) {
        wallClock_->set(wallClock_->now() + step.later);
        ConnectMulti();
        // From here on the token and OID come from the previous answer, with login type "2" in
        // place of the caller's "1" and no SSO mode.
        EXPECT_EQ(SentField("QorMultiSession0", "Token"), "qtok");
        EXPECT_EQ(SentField("QorMultiSession0", "LoginType"), "2");
        EXPECT_EQ(SentField("QorMultiSession0", "SSOMode"), std::nullopt);
        EXPECT_EQ(SentField("QorMultiSession0", "OID"), "qoid");
        EXPECT_EQ(SentField("QorMultiSession0", "NotUpdateDevice"), "1");
        EXPECT_EQ(SentField("QorMultiSession0", "Reconnect"), step.reconnect);
        AnswerMulti(QuoteCheckUserBody("K"));
    }
}

// Rights can also be lost after a good login: a query answer whose error text says so ends the
// login, but only if the bridge still has a record of that query.
TEST_F(QuoteLoginTest, ALaterAnswerWithoutRightsEndsTheLogin) {
    StartWithServices();
    ASSERT_EQ(bridge().QorMultiSessionLogin(QuoteLoginValues("1"), RecordingCallback(caller_), "400"), 5000);
    ConnectMulti();
    AnswerMulti(QuoteCheckUserBody("O"));
    const auto query = std::make_shared<CallRecorder>();
    // An answer whose record is gone is checked by nobody.
    ASSERT_TRUE(bridge().CallTQL("HQ.query", "q", 5000, RecordingCallback(query)));
    FakeJob* orphan = LastSent("QorMultiSession0");
    // Dropping the record makes the coming answer an orphan, so the same error text must neither
    // reach a caller nor end the login.
    bridge().state().m_dictJobCB.clear();
    orphan->Set("ErrInfo", EncodedText::gb18030("用户没有权限").value_or("").c_str());
    Session("QorMultiSession0")->Answer(orphan, 1, "");
    bridge().Drain(DrainFamily::QorMulti, 5000);
    EXPECT_EQ(caller_->calls.size(), 1U);
    ASSERT_NE(Session("QorMultiSession0"), nullptr);

    ASSERT_TRUE(bridge().CallTQL("HQ.query", "q", 5000, RecordingCallback(query)));
    FakeJob* refused = LastSent("QorMultiSession0");
    // The phrase now follows other words, so it must be found inside the text. The job carries
    // GB18030, and ERR_INFO is expected to hold the whole message decoded.
    refused->Set("ErrInfo", EncodedText::gb18030("查询失败:用户没有权限").value_or("").c_str());
    Session("QorMultiSession0")->Answer(refused, 1, "");
    bridge().Drain(DrainFamily::QorMulti, 5000);
    // One call in total: the orphaned query never called back, and this one still got its answer
    // although it also ended the login.
    ASSERT_EQ(query->calls.size(), 1U);
    ASSERT_EQ(caller_->calls.size(), 2U);
    EXPECT_EQ(Code(1), 400602);
    EXPECT_EQ(*caller_->calls[1].first.find("ERR_INFO")->text(), "查询失败:用户没有权限");
    EXPECT_EQ(Session("QorMultiSession0"), nullptr);
}

TEST_F(QuoteLoginTest, TheLevelTwoLoginRunsOnTheQuoteSession) {
    StartWithServices();
    EXPECT_FALSE(bridge().HQL2Login(std::nullopt, {}, "400"));
    ASSERT_TRUE(bridge().HQL2Login(QuoteLoginValues("1"), RecordingCallback(caller_), "400"));
    // A second login is turned away while the first is waiting for its result, and it must not
    // replace the waiting callback.
    EXPECT_FALSE(bridge().HQL2Login(QuoteLoginValues("1"), {}, "400"));
    ConnectEvent("HQSession", 0, DrainFamily::HQ);
    FakeJob* sent = LastSent("HQSession");
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->name, "ACL.checkuser");
    EXPECT_EQ(sent->jobType, 5);
    // The rights rule is the same here: empty rights with login type "1" are refused.
    AnswerLast("HQSession", 0, DrainFamily::HQ, QuoteCheckUserBody(""));
    ASSERT_EQ(caller_->calls.size(), 1U);
    EXPECT_EQ(Code(0), 400602);
    EXPECT_EQ(Session("HQSession"), nullptr);
    // The waiting callback has to be cleared on refusal, or the new login below would be turned
    // away as well.
    EXPECT_FALSE(bridge().state().m_dictHQL2LoginCB);

    ASSERT_TRUE(bridge().HQL2Login(QuoteLoginValues("1"), RecordingCallback(caller_), "400"));
    ConnectEvent("HQSession", 0, DrainFamily::HQ);
    AnswerLast("HQSession", 0, DrainFamily::HQ, QuoteCheckUserBody("G"));
    ASSERT_EQ(caller_->calls.size(), 2U);
    EXPECT_EQ(Code(1), 0);
    EXPECT_TRUE(bridge().state().m_lastHQL2LoginOKTime);
    bridge().HQL2Quit();
    EXPECT_EQ(Session("HQSession"), nullptr);
}

// What each login-chain drain does with a kick-out, a text push and a named answer.
TEST_F(QuoteLoginTest, TheLoginChainDrainsDeliverByTheirFamily) {
    StartWithServices();
    const auto tpser = std::make_shared<LoginPushReceiver>();
    const auto tpser2 = std::make_shared<LoginPushReceiver>();
    const auto quote = std::make_shared<LoginPushReceiver>();
    bridge().state().m_tpserCB = PushNotifyParam{tpser, {}};
    bridge().state().m_tpser2CB = PushNotifyParam{tpser2, {}};
    bridge().state().m_hqCB = PushNotifyParam{quote, {}};
    // Names the receiver that should get the text push; None means that no receiver gets it.
    enum class Holder { None, TPSer, TPSer2, Quote };
    // One session family. The type serves as the query's target, the drain's argument and the
    // session number expected in a push, and start hides the differing login signatures.
    struct Row {
        const char* session;
        std::int32_t type;
        DrainFamily family;
        std::function<void(SessionCallParam)> start;
        bool kickOutReported;
        Holder pushes;
    };
    const std::vector<Row> rows = {
        {"TPSerSession", 6, DrainFamily::TPSer,
         [this](SessionCallParam cb) { bridge().TPSerLogin("f", "o", std::move(cb), "1"); }, false, Holder::TPSer},
        {"TPSer2Session", 7, DrainFamily::TPSer2,
         [this](SessionCallParam cb) { bridge().TPSer2Login("o", std::move(cb), "1"); }, false, Holder::TPSer2},
        {"TPSerMultiSession0", 4000, DrainFamily::TPSerMulti,
         [this](SessionCallParam cb) { bridge().TPSerMultiLogin("f", "o", std::move(cb), "1"); }, false, Holder::TPSer},
        {"TPSer2MultiSession0", 3000, DrainFamily::TPSer2Multi,
         [this](SessionCallParam cb) { bridge().TPSer2MultiLogin("o", std::move(cb), "1"); }, false, Holder::TPSer2},
        {"TPMultiJYSession0", 1000, DrainFamily::TPMultiJY,
         [this](SessionCallParam cb) {
             bridge().TPJYLogin_M("JY", platform::Secret<std::string>("o"), std::move(cb), "1", "n");
         },
         false, Holder::None},
        {"QorMultiSession0", 5000, DrainFamily::QorMulti,
         [this](SessionCallParam cb) { bridge().QorMultiSessionLogin(QuoteLoginValues("1"), std::move(cb), "1"); },
         true, Holder::Quote},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.session);
        // The receivers outlive the rows, so their earlier pushes would spoil the counts below.
        for (const auto& receiver : {tpser, tpser2, quote}) receiver->pushes.clear();
        const auto chain = std::make_shared<CallRecorder>();
        row.start(RecordingCallback(chain));
        FakeSession* session = Session(row.session);
        ASSERT_NE(session, nullptr);
        const auto answer = std::make_shared<CallRecorder>();
        ASSERT_TRUE(bridge().CallTQL("Q.call", "x", row.type, RecordingCallback(answer)));
        // Answer, push and kick-out are all handed over before the single drain. The kick-out goes
        // last because in the QorMulti family it ends the login.
        session->Answer(LastSent(row.session), 0, "reply");
        auto* push = new FakeJob("CTAJob_Push", 0, 0);
        push->Set("PushType", 3);
        push->Set("Body", static_cast<LPCVOID>("news"), 4);
        session->Answer(push, 0, "", qor::mobile::Event_Push);
        push->Release();
        auto* kick = new FakeJob("CTAJob_OpenEx", 0, 2);
        session->Answer(kick, 0, "", qor::mobile::Event_KickOut);
        kick->Release();
        bridge().Drain(row.family, row.type);

        ASSERT_EQ(answer->calls.size(), 1U);
        EXPECT_EQ(*answer->calls[0].first.find("KEY_DATA")->text(), "reply");
        EXPECT_EQ(tpser->pushes.size(), row.pushes == Holder::TPSer ? 1U : 0U);
        EXPECT_EQ(tpser2->pushes.size(), row.pushes == Holder::TPSer2 ? 1U : 0U);
        EXPECT_EQ(quote->pushes.size(), row.pushes == Holder::Quote ? 1U : 0U);
        for (const auto& receiver : {tpser, tpser2, quote}) {
            if (!receiver->pushes.empty()) {
                EXPECT_EQ(receiver->pushes[0].find("KEY_SESSIONID")->toInt64(), row.type);
            }
        }
        // No connection event was played, so any call on the login's callback can only come from
        // the kick-out.
        ASSERT_EQ(chain->calls.size(), row.kickOutReported ? 1U : 0U);
        if (row.kickOutReported) {
            EXPECT_EQ(chain->calls[0].first.find("ERR_CODE")->toInt64(), 400601);
        }
    }
}

}  // namespace

}  // namespace bridge::test
