/*
 * Checks how trade field texts become parameters and which jobs the bridge's trade calls create
 * from them. The first tests call TradeFields directly: a text is parsed for a function id, then
 * turned into parameters with an id, a value and a protection mark. The later ones go through the
 * fixture, where Open must create a session of the wanted type before a call can put a job on it.
 * They then read the class, type and recorded options of the newest fake job. The last test covers
 * login state, branch and closing of sessions.
 */
#include "BridgeFixture.h"

#include "bridge/TradeFields.h"

#include "ChineseText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bridge::test {

namespace {

using qor::mobile::test::FakeJob;

// Both steps take the function id because protection can depend on it, and protection in turn
// decides how "=" inside a value is treated.
std::vector<TradeParam> ParamsOf(const std::string& text, std::int32_t funcId) {
    return TradeFields::Params(TradeFields::Parse(text, funcId), funcId);
}

TEST(TradeFieldsTest, FieldTextsAndTheirProtection) {
    struct Case {
        std::string text;
        std::int32_t funcId;
        std::vector<TradeParam> params;
    };
    // Field 1227 shows the dependence on the function: under 106 it is protected, under 107 it is
    // plain, so there "F1227=p=q" is dropped for its second "=". An id that is not a number, as in
    // "Fx=1", becomes 0 and the field is kept. UTF-8 input comes out as GBK.
    const std::vector<Case> cases = {
        {"F120=1&F121=abc", 100, {{120, "1", false}, {121, "abc", false}}},
        {"120=1", 100, {{120, "1", false}}},
        // A protected value keeps everything after its first "=" and stays protected.
        {"F134=ab=c", 100, {{134, "ab=c", true}}},
        {"F134=abc", 100, {{134, "abc", true}}},
        {"F134", 100, {{134, "", true}}},
        // Other fields need exactly one "=".
        {"F120=a=b&F121=x", 100, {{121, "x", false}}},
        {"F120", 100, {}},
        {"F1227=p", 106, {{1227, "p", true}}},
        {"F1227=p", 107, {{1227, "p", false}}},
        {"F1227=p=q", 107, {}},
        {"Fx=1", 100, {{0, "1", false}}},
        {"F120=1&&F121=2&", 100, {{120, "1", false}, {121, "2", false}}},
        {std::string("F121=") + kChineseUtf8, 100, {{121, kChineseGbk, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParamsOf(c.text, c.funcId), c.params);
    }
    // These ids are protected under an ordinary function id too, unlike 1227, which needs function
    // 106.
    for (std::int32_t id : {134, 135, 136, 137, 158, 229, 1104}) EXPECT_TRUE(TradeFields::IsProtected(id, 1));
    EXPECT_FALSE(TradeFields::IsProtected(133, 1));
}

// Given as a list, fields are not split again, so "&" and "=" are plain characters of the value.
// The text form would cut "a&F120=9" into two fields and drop "x=y" for its extra "=".
TEST(TradeFieldsTest, TheListFormKeepsSeparatorsInsideValues) {
    const std::vector<TradeField> fields = {{134, "a&F120=9"}, {121, "x=y"}};
    EXPECT_EQ(TradeFields::Params(fields, 1), (std::vector<TradeParam>{{134, "a&F120=9", true}, {121, "x=y", false}}));
}

// Empty pieces are left in here; it is the field parsing that skips them, as the "&&" case above
// shows.
TEST(TradeFieldsTest, SplitKeepsEmptyPieces) {
    EXPECT_EQ(TradeFields::SplitText("a&&b", '&'), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(TradeFields::SplitText("ab", '&'), (std::vector<std::string>{"ab"}));
    EXPECT_EQ(TradeFields::SplitText("a&", '&'), (std::vector<std::string>{"a", ""}));
}

class TradeCallsTest : public BridgeFixture {
protected:
    // Gives null both for a session that is not open and for one without a job, so callers assert
    // on the pointer before they read it.
    FakeJob* LastJob(const char* sessionName) {
        auto* session = Session(sessionName);
        return session && !session->created.empty() ? session->created.back() : nullptr;
    }
    // The fake job records an option's name at each set, so an option set twice counts 2.
    static long Count(const FakeJob& job, const std::string& option) {
        return std::count(job.sets.begin(), job.sets.end(), option);
    }
};

TEST_F(TradeCallsTest, TheJobClassFollowsTheStageAndTheFieldText) {
    Open(3);
    struct Case {
        std::function<bool(SessionMgrBridge&)> call;
        const char* className;
        int jobType;
        // How many times the option "TransRang" must have been set on the job, not the value given
        // to it.
        long transRang;
    };
    // The last argument of Call5xHCheck is the stage. Stages 1 and 3 give a login job with
    // TransRang set, stage 2 a simple call without it, and leaving it out gives a plain login. For
    // Call5xHJob, field 1207 alone stays a function call; together with field 100 it becomes a
    // multi-page call, in text and list form alike.
    const std::vector<Case> cases = {
        {[](SessionMgrBridge& b) { return b.Call5xHCheck(1, "F1=a", 3, {}); }, "CTAJob_TCV5_Login", 2, 0},
        {[](SessionMgrBridge& b) { return b.Call5xHCheck(1, "F1=a", 3, {}, 1); }, "CTAJob_TCV5_Login", 2, 1},
        {[](SessionMgrBridge& b) { return b.Call5xHCheck(1, "F1=a", 3, {}, 2); }, "CTAJob_TCV5_SimpCall", 2, 0},
        {[](SessionMgrBridge& b) { return b.Call5xHCheck(1, "F1=a", 3, {}, 3); }, "CTAJob_TCV5_Login", 2, 1},
        {[](SessionMgrBridge& b) { return b.Call5xHJob(1, "F100=1&F1207=5", 3, {}); }, "CTAJob_TCV5_MultiPageCall", 5,
         0},
        {[](SessionMgrBridge& b) { return b.Call5xHJob(1, "F1207=5", 3, {}); }, "CTAJob_TCV5_FuncCall", 5, 0},
        {[](SessionMgrBridge& b) {
             return b.Call5xHJob(1, {{100, "1"}, {1207, "5"}}, 3, {});
         },
         "CTAJob_TCV5_MultiPageCall", 5, 0},
        {[](SessionMgrBridge& b) { return b.Call5xhSSLShake(3, {}); }, "CTAJob_5xhSSLShake", 2, 0},
        {[](SessionMgrBridge& b) { return b.Call5xhSSLTouch(3, {}); }, "CTAJob_5xhSSLTouch", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        ASSERT_TRUE(c.call(bridge()));
        // All cases share one session, so the job just created is the last in its list.
        FakeJob* job = LastJob("JY5xHSession");
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(job->className, c.className);
        EXPECT_EQ(job->jobType, c.jobType);
        EXPECT_EQ(Count(*job, "TransRang"), c.transRang);
    }
}

TEST_F(TradeCallsTest, FunctionCallsSetTheirFieldsAndTheCounterFlag) {
    // The profile names two functions, 400 and 401. A call for a listed one sets FuncType, while
    // 402 is not listed and must leave it unset.
    WriteProfile("[Frame]\nSCNTR_NUM=2\nSCNTR0001=400\nSCNTR0002=401\n");
    Open(4);
    ASSERT_TRUE(bridge().Call5xHJob(401, "F120=1&F134=p=w&F121=a=b", 4, {}));
    FakeJob* counted = LastJob("XY5xHSession");
    ASSERT_NE(counted, nullptr);
    EXPECT_EQ(Count(*counted, "FuncID"), 1);
    EXPECT_EQ(Count(*counted, "FuncType"), 1);
    // Three fields go in but two are set: 120, and protected 134 with its value "p=w" whole. Plain
    // 121 is dropped because "a=b" adds a second "=".
    EXPECT_EQ(Count(*counted, "ParamString"), 2);
    ASSERT_TRUE(bridge().Call5xHJob(402, "F120=1", 4, {}));
    EXPECT_EQ(Count(*LastJob("XY5xHSession"), "FuncType"), 0);
}

TEST_F(TradeCallsTest, EmptyTextsAndMissingSessionsAnswerNo) {
    Open(3);
    // Job count and job number are noted first, since the refused calls differ in whether they use
    // up a number.
    const std::size_t created = Session("JY5xHSession")->created.size();
    const std::uint32_t number = bridge().state().m_nJobCurIndex;
    EXPECT_FALSE(bridge().Call5xHCheck(1, "", 3, {}));
    EXPECT_FALSE(bridge().Call5xHJob(1, std::vector<TradeField>{}, 3, {}));
    EXPECT_EQ(bridge().state().m_nJobCurIndex, number);  // no number taken
    EXPECT_FALSE(bridge().Call5xHJob(1, "F1=a", 4, {}));  // no session of type 4
    // The number is taken before the session is looked up, so a call that finds no session still
    // moves it on by one although no job is created.
    EXPECT_EQ(bridge().state().m_nJobCurIndex, number + 1);
    EXPECT_EQ(Session("JY5xHSession")->created.size(), created);
}

TEST_F(TradeCallsTest, TheQueryCheckSendsALoginQueryOnTheQuerySession) {
    Open(2);
    // Held for the whole test, because the callback refers to its receiver through WeakReceiver.
    auto receiver = std::make_shared<int>(0);
    ASSERT_TRUE(bridge().CallTQCheck("TQL.login", "",
                                     SessionCallParam(WeakReceiver(receiver), [](const Value&, const Value&) {})));
    FakeJob* job = LastJob("TQSession");
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->className, "CTAJob_InetTQL");
    EXPECT_EQ(job->jobType, 2);
    EXPECT_EQ(job->name, "TQL.login");
    EXPECT_EQ(job->body, "0");
    // The callback is filed under the number of the job just sent, which is still the current one.
    EXPECT_TRUE(bridge().state().m_dictJobCB.count(bridge().state().m_nJobCurIndex));
}

TEST_F(TradeCallsTest, LoginBookkeepingBranchAndQuits) {
    Open(3);
    Open(2);
    bridge().JYLoginSuccess("qor1", "user1", "branch1", 7, 3);
    EXPECT_TRUE(Session("JY5xHSession")->logined);
    bridge().JYLoginSuccess("qor2", "user2", "branch2", 7, 5);  // not a 5xH type: nothing
    bridge().TQLoginSuccess("qor3", "user3", "branch3", 8);
    EXPECT_TRUE(Session("TQSession")->logined);

    // Cleared so that just the two calls below are counted. Type 3 sets the branch, type 2 does
    // not, which leaves one "BranchID".
    engineClient.sets.clear();
    bridge().JYSetBranchID(12, 3);
    bridge().JYSetBranchID(12, 2);
    EXPECT_EQ(std::count(engineClient.sets.begin(), engineClient.sets.end(), "BranchID"), 1);

    // An entry is planted so that the test can see JYQuit remove the connect callback along with
    // the session.
    bridge().state().m_dictConnectCB[3] = SessionCallParam();
    bridge().JYQuit(2);  // not a 5xH type
    EXPECT_NE(holder().FindSessionEntry(2), nullptr);
    bridge().JYQuit(3);
    EXPECT_EQ(holder().FindSessionEntry(3), nullptr);
    EXPECT_FALSE(bridge().state().m_dictConnectCB.count(3));
    bridge().TQQuit();  // no callback stored: closed all the same
    EXPECT_EQ(holder().FindSessionEntry(2), nullptr);
}

}  // namespace

}  // namespace bridge::test
