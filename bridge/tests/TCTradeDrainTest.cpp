/*
 * Checks how answers of trade sessions reach their callbacks. A test opens a fake session, files a
 * callback under a job number and queues a job with that number; a notify call on the bridge then
 * drains the queue and hands the callback a map of error fields and, for some job classes, data.
 * Sessions numbered from 2000 differ from types 3 and 4 in their connection callbacks and in the
 * kick-out notice. The first tests check the text rendering and the error decoding on their own,
 * without a session.
 */
#include "DrainFixture.h"
#include "IXAnswerBuilder.h"

#include "bridge/DrainDecode.h"
#include "bridge/IXResultText.h"
#include "bridge/TCTradeDrain.h"

#include "ChineseText.h"

#include "ix/CIXCommon.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

namespace bridge::test {

namespace {

using qor::mobile::Event_Connected;
using qor::mobile::Event_JobAns;
using qor::mobile::Event_JobFail;
using qor::mobile::Event_KickOut;
using qor::mobile::test::FakeSession;

// A TC job that hands out an answer's result set.
class ResultSetJob : public DrainJob {
public:
    using DrainJob::DrainJob;
    // The result set goes out through the argument list, so the caller has to pass the address of
    // a CIXCommon pointer. With no result set the call returns -1 and leaves that pointer
    // untouched. Other names go to the base class.
    int _get(LPCSTR lpszName, va_list args) override {
        if (std::string(lpszName ? lpszName : "") == "ResultSet") {
            if (!resultSet) return -1;
            *va_arg(args, CIXCommon**) = resultSet;
            return 0;
        }
        return DrainJob::_get(lpszName, args);
    }
    // Borrowed from a ReadAnswer of the test, which has to live until the queue is drained.
    CIXCommon* resultSet = nullptr;
};

// An answer data set read from the text the data set's own writer made.
class ReadAnswer {
public:
    // The read gets a pointer into text_. Keeping the text as a member leaves those bytes in place
    // while a test uses ix.
    explicit ReadAnswer(const IXAnswerShape& shape) : text_(BuildIXAnswer(shape)) {
        ok = ix.CreateStructToNodeRead(shape.structName.c_str(), reinterpret_cast<const BYTE*>(text_.data()),
                                       static_cast<DWORD>(text_.size()));
    }
    CIXCommon ix{nullptr, static_cast<CWtCache*>(nullptr)};
    // Stays false if the text could not be read, so tests assert it before they use ix.
    bool ok = false;

private:
    std::string text_;
};

IXAnswerShape TwoFieldsThreeRows() {
    IXAnswerShape shape;
    shape.fields = {{120, "name", kChineseGbk}, {121, "code", "code", 0, 1}};
    // The values contain what the rendered text uses as separators, a bar and line breaks, and one
    // of them is empty.
    shape.rows = {{"a|b", "x\r\ny"}, {"c", "line\nbreak"}, {"", "z"}};
    shape.message = "done";
    return shape;
}

TEST(IXResultTextTest, RendersHeadCaptionsAndRowsWithTheRowCount) {
    ReadAnswer answer(TwoFieldsThreeRows());
    ASSERT_TRUE(answer.ok);
    // The head is code, row count and message, followed by number, caption and a flag for each
    // field, then one line per row. The bar in "a|b" is removed, giving "ab". A line break,
    // whether CR LF or a lone LF, becomes the four visible characters \r\n, so a value can split
    // neither its cell nor its line. An empty value leaves an empty cell.
    const std::string expected = std::string("0|3|done\r\n") + "F120|" + kChineseUtf8 +
        "|0|F121|code|1|\r\n"
        "ab|x\\r\\ny|\r\n"
        "c|line\\r\\nbreak|\r\n"
        "|z|\r\n";
    EXPECT_EQ(IXResultText::Render(&answer.ix), expected);
}

TEST(IXResultTextTest, NoDataSetNoFieldsAndNoRows) {
    EXPECT_EQ(IXResultText::Render(nullptr), "");
    IXAnswerShape noRows = TwoFieldsThreeRows();
    // Without rows the head and the captions are still written, with a count of 0.
    noRows.rows.clear();
    noRows.code = -1;
    ReadAnswer empty(noRows);
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(IXResultText::Render(&empty.ix),
              std::string("-1|0|done\r\nF120|") + kChineseUtf8 + "|0|F121|code|1|\r\n");
}

TEST(TCTradeDrainRepairTest, ACutLastCharacterIsDroppedOnce) {
    struct Case {
        std::optional<std::string> raw;
        std::optional<std::string> plain;
        std::optional<std::string> repaired;
    };
    const std::string cut = std::string(kChineseGbk) + "\xd6";  // 中文 and half a character
    // Plain decoding gives up on the whole text when one character is cut. The repair drops one
    // trailing byte and decodes again, which saves the cut text. It cannot help a lone "\xd6",
    // where nothing remains, or three bad bytes, where two remain. A missing text stays missing,
    // but an empty one becomes the unknown error.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, std::nullopt},
        {"", DrainDecode::kUnknownError, DrainDecode::kUnknownError},
        {kChineseGbk, kChineseUtf8, kChineseUtf8},
        {cut, DrainDecode::kUnknownError, kChineseUtf8},
        {"\xd6", DrainDecode::kUnknownError, DrainDecode::kUnknownError},
        {"\xff\xff\xff", DrainDecode::kUnknownError, DrainDecode::kUnknownError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.value_or("<none>"));
        EXPECT_EQ(DrainDecode::ErrInfo(c.raw), c.plain);
        EXPECT_EQ(TCTradeDrain::RepairedErrInfo(c.raw), c.repaired);
    }
}

class TCTradeDrainTest : public DrainFixture {
protected:
    // The session is created by name in manager_ and then filed under its number in holder_. Tests
    // queue jobs by the first and drain by the second, so both have to refer to the same session.
    FakeSession* Open(std::int32_t type, const std::string& name) {
        manager_->CreateSession(name.c_str(), false);
        SessionMgr::SessionEntry entry;
        entry.pISession = manager_->Session(name);
        holder_.AddSession(type, std::move(entry));
        return manager_->Session(name);
    }

    // jobData is the number that links the answer to its callback: an answer made with 30 goes to
    // the callback filed by JobCallback(30). The error text is given as raw bytes, so a test can
    // pass GBK or a cut character.
    ResultSetJob* TCAnswer(const std::string& className, INT64 jobData, int errType, int errCode,
                           const std::string& errInfo) {
        auto* job = new ResultSetJob(className, jobData, 5);
        jobs_.push_back(job);
        job->Set("ErrType", errType);
        job->Set("ErrCode", errCode);
        job->Set("ErrInfo", errInfo.c_str());
        return job;
    }

    void QueueOn(FakeSession* session, int code, DrainJob* job) {
        // The queue holds a reference of its own, which the drain must give back. That is why the
        // tests expect one release per job.
        job->Set("AddRef");
        session->queued.push_back({code, session, job});
    }

    // The recorder is shared with the test, so its calls can still be read after the record has
    // left m_dictJobCB.
    std::shared_ptr<CallRecorder> JobCallback(std::uint32_t number) {
        auto recorder = std::make_shared<CallRecorder>();
        state().m_dictJobCB[number] = RecordingCallback(recorder);
        return recorder;
    }
};

TEST_F(TCTradeDrainTest, ResultSetAnswersCarryTheRenderedTextAndMobixAnswersTheirBody) {
    FakeSession* session = Open(3, "JY5xHSession");
    ReadAnswer answer(TwoFieldsThreeRows());
    ASSERT_TRUE(answer.ok);
    const auto funcCall = JobCallback(1);
    const auto mobix = JobCallback(2);
    const auto other = JobCallback(3);
    ResultSetJob* call = TCAnswer("CTAJob_TCV5_FuncCall", 1, 0, 0, "");
    call->resultSet = &answer.ix;
    ResultSetJob* mobixAnswer = TCAnswer("CTAJob_TCV5_MOBIX", 2, 0, 0, "");
    const std::string body = std::string("0|") + kChineseGbk;
    // The body is passed with its length as GBK bytes and is expected back as UTF-8.
    mobixAnswer->Set("Body", static_cast<LPCVOID>(body.data()), static_cast<int>(body.size()));
    ResultSetJob* named = TCAnswer("CTAJob_InetTQL", 3, 0, 0, "");
    for (DrainJob* job :
         {static_cast<DrainJob*>(call), static_cast<DrainJob*>(mobixAnswer), static_cast<DrainJob*>(named)}) {
        QueueOn(session, Event_JobAns, job);
    }
    // One notification drains all three queued jobs.
    bridge().OnJY5xHNotify(3);

    ASSERT_EQ(funcCall->calls.size(), 1u);
    const ValueMap* got = funcCall->calls[0].first.map();
    ASSERT_NE(got, nullptr);
    std::vector<std::string> keys;
    for (const auto& [key, value] : *got) keys.push_back(key);
    // The order of the keys is checked as well: a sorted map would put ERR_INFO before ERR_TYPE.
    EXPECT_EQ(keys, (std::vector<std::string>{"ERR_CODE", "ERR_TYPE", "ERR_INFO", "KEY_DATA"}));
    EXPECT_EQ(*got->find("KEY_DATA"), Value(IXResultText::Render(&answer.ix)));
    ASSERT_EQ(mobix->calls.size(), 1u);
    EXPECT_EQ(*mobix->calls[0].first.find("KEY_DATA"), Value(std::string("0|") + kChineseUtf8));
    // Another class is dropped and keeps its record.
    EXPECT_TRUE(other->calls.empty());
    EXPECT_TRUE(state().m_dictJobCB.count(3));
    for (DrainJob* job :
         {static_cast<DrainJob*>(call), static_cast<DrainJob*>(mobixAnswer), static_cast<DrainJob*>(named)}) {
        // The dropped answer has to be released like the delivered ones, or its queue reference
        // would leak.
        EXPECT_EQ(job->releases, 1);
    }
}

TEST_F(TCTradeDrainTest, HandshakeAnswersNeverCarryDataAndRepairTheirErrorText) {
    FakeSession* session = Open(4, "XY5xHSession");
    const auto shake = JobCallback(7);
    const auto call = JobCallback(8);
    const std::string cut = std::string(kChineseGbk) + "\xd6";
    ResultSetJob* handshake = TCAnswer("CTAJob_5xhSSLShake", 7, 1, 2, cut);
    // The handshake job does have a body, so the missing KEY_DATA below shows that it is ignored
    // for this class.
    handshake->Set("Body", static_cast<LPCVOID>("body"), 4);
    ResultSetJob* funcCall = TCAnswer("CTAJob_TCV5_FuncCall", 8, 1, 2, cut);
    QueueOn(session, Event_JobAns, handshake);
    QueueOn(session, Event_JobAns, funcCall);
    bridge().OnXY5xHNotify(4);
    ASSERT_EQ(shake->calls.size(), 1u);
    EXPECT_EQ(shake->calls[0].first.find("KEY_DATA"), nullptr);
    EXPECT_EQ(*shake->calls[0].first.find("ERR_INFO"), Value(kChineseUtf8));
    // The single sessions' function calls keep the plain rule.
    ASSERT_EQ(call->calls.size(), 1u);
    EXPECT_EQ(*call->calls[0].first.find("ERR_INFO"), Value(DrainDecode::kUnknownError));
    // A function call without a result set still has the key, with an empty text, unlike the
    // handshake, which has no such key.
    EXPECT_EQ(*call->calls[0].first.find("KEY_DATA"), Value(""));
}

// The same answer is queued in each case, so the outcome depends only on the session, the switch
// and the record. The first case has all three and gives a notice; each of the others lacks one.
TEST_F(TCTradeDrainTest, TheKickOutNoticeNeedsTheSwitchANumberedSessionAndARecord) {
    struct Case {
        const char* name;
        std::int32_t type;
        bool checkOn;
        bool record;
        bool notice;
    };
    const std::vector<Case> cases = {
        {"numbered, on", 2003, true, true, true},
        {"numbered, off", 2003, false, true, false},
        {"numbered, no record", 2003, true, false, false},
        {"type 3, on", 3, true, true, false},
        {"type 4, on", 4, true, true, false},
    };
    Open(3, "JY5xHSession");
    Open(4, "XY5xHSession");
    Open(2003, "TCMultiJYSession3");
    // Declared before the token because the observer writes to it by reference, so it is destroyed
    // after the token.
    std::vector<Value> notices;
    const platform::ObserverToken token =
        center_.addObserver("MSG_TC_KICKOUT", [&notices](const platform::Notification& n) {
            notices.push_back(std::any_cast<Value>(n.info));
        });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        state().m_bCheckAnsIXErrorType = c.checkOn;
        std::shared_ptr<CallRecorder> callback;
        bool deliveredFirst = false;
        if (c.record) {
            callback = JobCallback(30);
            // Runs while the answer is being delivered. If the notice had already been posted, the
            // list would not be empty and the flag would stay false, so this proves that the
            // callback comes first.
            callback->onCall = [&] { deliveredFirst = notices.empty(); };
        }
        ResultSetJob* answer = TCAnswer("CTAJob_TCV5_SimpCall", 30, 4, -5, kChineseGbk);
        QueueOn(manager_->Session(c.type == 3       ? "JY5xHSession"
                                      : c.type == 4 ? "XY5xHSession"
                                                    : "TCMultiJYSession3"),
                Event_JobAns, answer);
        if (c.type == 2003) {
            bridge().OnTCMultiJYNotify(c.type);
        } else if (c.type == 3) {
            bridge().OnJY5xHNotify(3);
        } else {
            bridge().OnXY5xHNotify(4);
        }
        // The job is released even when no record is waiting for it.
        EXPECT_EQ(answer->releases, 1);
        if (c.record) {
            EXPECT_EQ(callback->calls.size(), 1u);
            EXPECT_TRUE(deliveredFirst);
        }
        // This has to stop the test on a wrong count, because notices[0] is read below.
        ASSERT_EQ(notices.size(), c.notice ? 1u : 0u);
        if (c.notice) {
            ValueMap expected;
            // The notice names the session, so a listener can tell which of several was kicked
            // out.
            expected.set("TC_KICKOUT_KEY_SESSIONID", 2003);
            expected.set("ERR_INFO", kChineseUtf8);
            EXPECT_EQ(notices[0], Value(expected));
        }
        // A leftover record would give the "no record" case a callback. Its onCall also refers to
        // deliveredFirst, which ends with this round of the loop.
        state().m_dictJobCB.clear();
    }
}

// Both callbacks are registered with "param", but only the single session hands it back; the
// numbered one replaces it with its number. The two kinds also keep their callbacks in separate
// maps.
TEST_F(TCTradeDrainTest, ConnectionEventsOfNumberedSessionsAlsoGiveTheSessionId) {
    FakeSession* numbered = Open(2001, "TCMultiJYSession1");
    FakeSession* single = Open(3, "JY5xHSession");
    auto numberedConnect = std::make_shared<CallRecorder>();
    auto singleConnect = std::make_shared<CallRecorder>();
    state().m_dictTCMultiConnectCB[2001] = RecordingCallback(numberedConnect, Value("param"));
    state().m_dictConnectCB[3] = RecordingCallback(singleConnect, Value("param"));
    for (FakeSession* session : {numbered, single}) {
        DrainJob* failed = Job("CTAJob_Open", 0, 2);
        failed->Set("ErrInfo", kChineseGbk);
        QueueOn(session, Event_JobFail, failed);
        QueueOn(session, Event_KickOut, Job("CTAJob_Open", 0, 2));
        QueueOn(session, Event_Connected, Job("CTAJob_Open", 0, 2));
    }
    bridge().Drain(DrainFamily::TCMultiJY, 2001);
    bridge().Drain(DrainFamily::JY5xH, 3);
    // Three events were queued but two calls are expected: the first with the decoded failure
    // text, the second with an empty value.
    ASSERT_EQ(numberedConnect->calls.size(), 2u);
    EXPECT_EQ(numberedConnect->calls[0], std::make_pair(Value(kChineseUtf8), Value(2001)));
    EXPECT_EQ(numberedConnect->calls[1], std::make_pair(Value(), Value(2001)));
    ASSERT_EQ(singleConnect->calls.size(), 2u);
    EXPECT_EQ(singleConnect->calls[0], std::make_pair(Value(kChineseUtf8), Value("param")));
    EXPECT_EQ(singleConnect->calls[1], std::make_pair(Value(), Value("param")));
    // No guest login on trade sessions.
    EXPECT_FALSE(numbered->logined);
    EXPECT_FALSE(single->logined);
}

TEST_F(TCTradeDrainTest, AFailedLoginAnswerAbortsTheLoginAndIsStillDelivered) {
    FakeSession* session = Open(3, "JY5xHSession");
    // Set beforehand, so that the failed login has a state to clear.
    session->logined = true;
    const auto callback = JobCallback(5);
    ResultSetJob* login = TCAnswer("CTAJob_TCV5_Login", 5, 2, 9, "bad");
    login->Set("JobType", 2);
    QueueOn(session, Event_JobAns, login);
    bridge().OnJY5xHNotify(3);
    EXPECT_FALSE(session->logined);
    // Aborting the login does not swallow the answer, so the caller still learns the reason.
    ASSERT_EQ(callback->calls.size(), 1u);
    EXPECT_EQ(*callback->calls[0].first.find("ERR_INFO"), Value("bad"));
}

}  // namespace

}  // namespace bridge::test
