/*
 * Checks how the drains of single sessions empty a session's event queue and where each event ends
 * up. A test queues fake jobs on a session, calls the notify method for its type and looks at the
 * recorders registered in the bridge state: connect callbacks by type, job callbacks by number,
 * and the push and update callbacks. The drains share one scheme but serve different kinds of
 * event, so the main test sends the same seven events through each and compares the outcome with a
 * table. The other tests cover encodings, the order of effects and logging.
 */
#include "DrainFixture.h"

#include "bridge/DrainDecode.h"

#include "ChineseText.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bridge::test {

namespace {

using qor::mobile::Event_Connected;
using qor::mobile::Event_JobAns;
using qor::mobile::Event_KickOut;
using qor::mobile::Event_Push;
using qor::mobile::Event_ReConnected;
using qor::mobile::test::FakeSession;

class TextPushRecorder : public PushNotifyProtocol {
public:
    // Keeps the parameter beside the push, so a test can tell through which registration it came.
    void OnPushNotify(const Value& push, const Value& param) override { pushes.emplace_back(push, param); }
    std::vector<std::pair<Value, Value>> pushes;
};

class UpdateRecorder : public UpdateNotifyProtocol {
public:
    void OnStart(const Value& answer, const Value&) override { starts.push_back(answer); }
    std::vector<Value> starts;
};

// One drain of the matrix: which session it empties and what it serves.
struct DrainRow {
    const char* name;
    std::int32_t type;
    const char* sessionName;
    std::function<void(SessionMgrBridge&)> drain;
    // The connect callback gets "E_PKickout" for a kick-out; otherwise the event is dropped
    // without a call.
    bool kickOut;
    // Whether the session counts as logged in after its connected event has been drained.
    bool guestLogin;
    enum { NoPush, TQPush, CTPPush } push;
    // Whether a "Local:UPDS_Start" answer goes to the update callback. If not, it is delivered to
    // its job callback like other answers.
    bool notices;
    // Whether an answer of a CTAJob_Redirect job reaches its callback.
    bool raw;
    bool files;
    // When set, an answer whose JobType is 2 is not delivered to its job callback.
    bool callJobsOnly;
};

class SingleSessionDrainTest : public DrainFixture {
protected:
    // Type 0 is the session that the fixture already made. Others are created on first use and
    // entered in the holder by hand, without the bridge setting options or connecting. A repeated
    // call returns the session made before, so no second entry is added.
    FakeSession* SessionOfType(std::int32_t type, const char* name) {
        if (type == 0) return session_;
        if (FakeSession* open = manager_->Session(name)) return open;
        manager_->CreateSession(name, false);
        SessionMgr::SessionEntry entry;
        entry.pISession = manager_->Session(name);
        holder_.AddSession(type, std::move(entry));
        return manager_->Session(name);
    }

    // Marks the job with AddRef before it is queued. The drain then has to release it, which the
    // matrix test counts.
    void QueueOn(FakeSession* session, int code, DrainJob* job) {
        job->Set("AddRef");
        session->queued.push_back({code, session, job});
    }

    // Registers a recorder under a job number, replacing one already there; the number must match
    // that of the queued answer.
    std::shared_ptr<CallRecorder> JobCallback(std::uint32_t number) {
        auto recorder = std::make_shared<CallRecorder>();
        state().m_dictJobCB[number] = RecordingCallback(recorder);
        return recorder;
    }

    static std::vector<DrainRow> Rows() {
        return {
            {"HQ2", 0, "HQSession", [](SessionMgrBridge& b) { b.OnHQ2Notify(0); }, true, true, DrainRow::NoPush, false,
             true, false, true},
            {"ZX", 9, "ZXSession", [](SessionMgrBridge& b) { b.OnZXNotify(9); }, true, true, DrainRow::NoPush, true,
             true, true, false},
            {"TQ", 2, "TQSession", [](SessionMgrBridge& b) { b.OnTQNotify(2); }, false, false, DrainRow::TQPush, false,
             false, true, false},
            {"TPJY", 5, "TPJYSession", [](SessionMgrBridge& b) { b.OnTPJYNotify(5); }, false, false, DrainRow::NoPush,
             true, false, false, false},
            {"CTP", 8, "CTPSession", [](SessionMgrBridge& b) { b.OnCTPNotify(8); }, false, true, DrainRow::CTPPush,
             true, true, false, false},
        };
    }
};

TEST_F(SingleSessionDrainTest, EachDrainServesItsRowOfTheMatrix) {
    for (const DrainRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        FakeSession* session = SessionOfType(row.type, row.sessionName);
        // Reset before the drain, so that a login seen afterwards comes from the connected event.
        session->logined = false;
        auto connect = std::make_shared<CallRecorder>();
        state().m_dictConnectCB[row.type] = RecordingCallback(connect);
        auto tqPushes = std::make_shared<TextPushRecorder>();
        auto ctpPushes = std::make_shared<TextPushRecorder>();
        // Both push callbacks are registered for every row, so a push that goes to the wrong one
        // is noticed.
        state().m_tqCB = PushNotifyParam{tqPushes, Value("tq")};
        state().m_ctpCB = PushNotifyParam{ctpPushes, Value("ctp")};
        auto updates = std::make_shared<UpdateRecorder>();
        state().m_updateCB = UpdateNotifyParam{updates, Value()};
        const auto notice = JobCallback(11);
        const auto raw = JobCallback(12);
        const auto file = JobCallback(13);
        const auto login = JobCallback(14);

        DrainJob* kick = Job("CTAJob_OpenEx", 0, 2);
        DrainJob* connected = Job("CTAJob_OpenEx", 0, 2);
        DrainJob* push = Job("CTAJob_Push", 0, 5);
        push->pushTQL = "text";
        push->Set("PushType", 7);
        DrainJob* update = Answer("CTAJob_InetTQL", 11, "body");
        update->Set("Name", "Local:UPDS_Start");
        DrainJob* redirect = Answer("CTAJob_Redirect", 12, "raw");
        DrainJob* download = Answer("CTAJob_TFSDownLoadEx", 13, "");
        download->serverPath = "/remote";
        DrainJob* loginAnswer = Answer("CTAJob_InetTQL", 14, "ok");
        loginAnswer->Set("JobType", 2);
        // The order matters for the connect results: the kick-out comes first, so a drain that
        // serves it reports "E_PKickout" and then the connection.
        const std::vector<std::pair<int, DrainJob*>> events = {
            {Event_KickOut, kick},    {Event_Connected, connected}, {Event_Push, push},          {Event_JobAns, update},
            {Event_JobAns, redirect}, {Event_JobAns, download},     {Event_JobAns, loginAnswer},
        };
        for (const auto& [code, job] : events) QueueOn(session, code, job);
        row.drain(bridge());

        // Each job is released exactly once, also when the drain does not serve it; skipping an
        // event must not leak its job.
        for (const auto& [code, job] : events) EXPECT_EQ(job->releases, 1) << code;
        EXPECT_TRUE(session->queued.empty());
        std::vector<Value> connectResults;
        for (const auto& call : connect->calls) connectResults.push_back(call.first);
        std::vector<Value> expectedConnect;
        if (row.kickOut) expectedConnect.emplace_back("E_PKickout");
        // A connection is reported as an empty Value, and each drain in the table does so.
        expectedConnect.emplace_back();
        EXPECT_EQ(connectResults, expectedConnect);
        EXPECT_EQ(session->logined, row.guestLogin);

        ValueMap textPush;
        textPush.set("PUSH_DATA", "text");
        textPush.set("PUSH_TYPE", 7);
        const auto& gotPush = row.push == DrainRow::TQPush ? tqPushes->pushes : ctpPushes->pushes;
        // Adding both lists also catches a push that was delivered twice or to the wrong receiver.
        EXPECT_EQ(tqPushes->pushes.size() + ctpPushes->pushes.size(), row.push == DrainRow::NoPush ? 0u : 1u);
        if (row.push != DrainRow::NoPush && gotPush.size() == 1) {
            EXPECT_EQ(gotPush[0].first, Value(textPush));
            EXPECT_EQ(gotPush[0].second, Value(row.push == DrainRow::TQPush ? "tq" : "ctp"));
        }

        EXPECT_EQ(updates->starts.size(), row.notices ? 1u : 0u);
        if (row.notices && !updates->starts.empty()) {
            // The update callback learns the session type from the answer itself, under
            // KEY_SESSIONID.
            EXPECT_EQ(DrainDecode::IntegerValue(updates->starts[0].find("KEY_SESSIONID")), row.type);
        }
        // The opposite of the count above: a notice goes either to the update callback or to its
        // job callback, never to both.
        EXPECT_EQ(notice->calls.size(), row.notices ? 0u : 1u);
        EXPECT_EQ(raw->calls.size(), row.raw ? 1u : 0u);
        EXPECT_EQ(file->calls.size(), row.files ? 1u : 0u);
        EXPECT_EQ(login->calls.size(), row.callJobsOnly ? 0u : 1u);
        // What a drain does not serve keeps its record.
        EXPECT_EQ(state().m_dictJobCB.count(12), row.raw ? 0u : 1u);
        // Removes the records that this drain left unserved, so the next row starts with an empty
        // registry.
        state().m_dictJobCB.clear();
    }
}

TEST_F(SingleSessionDrainTest, ATextPushWithoutBytesIsEmptyAndCarriesNoSessionId) {
    FakeSession* session = SessionOfType(2, "TQSession");
    auto pushes = std::make_shared<TextPushRecorder>();
    state().m_tqCB = PushNotifyParam{pushes, Value()};
    DrainJob* push = Job("CTAJob_Push", 0, 2);
    push->Set("PushType", 111);
    QueueOn(session, Event_Push, push);
    bridge().OnTQNotify(2);
    ASSERT_EQ(pushes->pushes.size(), 1u);
    // The whole map is compared, so an additional key such as a session id would fail. With
    // pushTQL left unset, PUSH_DATA is still present, as an empty text.
    ValueMap expected;
    expected.set("PUSH_DATA", "");
    expected.set("PUSH_TYPE", 111);
    EXPECT_EQ(pushes->pushes[0].first, Value(expected));
}

TEST_F(SingleSessionDrainTest, AFailedLoginAnswerOnTheQuerySessionAbortsTheLoginThenIsDelivered) {
    FakeSession* session = SessionOfType(2, "TQSession");
    session->logined = true;
    const auto callback = JobCallback(4);
    // Runs during the delivery, so it shows that the login was already aborted when the callback
    // was called. The check after the drain could not tell the order.
    callback->onCall = [session] { EXPECT_FALSE(session->logined); };
    DrainJob* answer = Answer("CTAJob_InetTQL", 4, std::string(kChineseGbk), kChineseGbk, 3);
    answer->Set("JobType", 2);
    QueueOn(session, Event_JobAns, answer);
    bridge().OnTQNotify(2);
    EXPECT_FALSE(session->logined);
    ASSERT_EQ(callback->calls.size(), 1u);
    // The error text and the body are both queued in GBK and must both arrive as UTF-8.
    EXPECT_EQ(*callback->calls[0].first.find("ERR_INFO"), Value(kChineseUtf8));
    EXPECT_EQ(*callback->calls[0].first.find("KEY_DATA"), Value(kChineseUtf8));
}

TEST_F(SingleSessionDrainTest, TheCTPDrainEmptiesTheTypeItIsPosted) {
    FakeSession* other = SessionOfType(5, "TPJYSession");
    auto connect = std::make_shared<CallRecorder>();
    state().m_dictConnectCB[5] = RecordingCallback(connect);
    auto pushes = std::make_shared<TextPushRecorder>();
    state().m_ctpCB = PushNotifyParam{pushes, Value()};
    DrainJob* connected = Job("CTAJob_Open", 0, 2);
    DrainJob* push = Job("CTAJob_Push", 0, 5);
    push->pushTQL = "p";
    QueueOn(other, Event_ReConnected, connected);
    QueueOn(other, Event_Push, push);
    // The posted type chooses the session and the connect callback, here those of type 5. The kind
    // of drain decides the rest: the push goes to m_ctpCB, and the connection logs the session in.
    bridge().OnCTPNotify(5);
    EXPECT_EQ(connect->calls.size(), 1u);
    EXPECT_EQ(pushes->pushes.size(), 1u);
    EXPECT_TRUE(other->logined);
}

TEST_F(SingleSessionDrainTest, QuoteNoticesOnTheNewsSessionGoToTheJobRegistry) {
    FakeSession* session = SessionOfType(9, "ZXSession");
    auto updates = std::make_shared<UpdateRecorder>();
    state().m_updateCB = UpdateNotifyParam{updates, Value()};
    const auto callback = JobCallback(21);
    DrainJob* notice = Answer("CTAJob_InetTQL", 21, "content");
    // The news drain gives "Local:UPDS_Start" to the update callback, but this name is not one it
    // treats so. The answer goes to job 21 with its content, and the update callback stays
    // untouched.
    notice->Set("Name", "Local:CacheNotify");
    QueueOn(session, Event_JobAns, notice);
    bridge().OnZXNotify(9);
    ASSERT_EQ(callback->calls.size(), 1u);
    EXPECT_EQ(*callback->calls[0].first.find("KEY_DATA"), Value("content"));
    EXPECT_TRUE(updates->starts.empty());
}

TEST_F(SingleSessionDrainTest, OnlyTheNewsDrainLogsItsConnectionEvents) {
    // Sends the log at info level to a file in the test's own home directory, where it can be read
    // back.
    InitModuleLog(XLOG_INFO, home_.Home().c_str(), "zx.log", false, 0);
    QueueOn(SessionOfType(9, "ZXSession"), Event_Connected, Job("CTAJob_OpenEx", 0, 2));
    QueueOn(SessionOfType(2, "TQSession"), Event_Connected, Job("CTAJob_OpenEx", 0, 2));
    bridge().OnZXNotify(9);
    bridge().OnTQNotify(2);
    // Sets the log up anew before the file is read, so that later tests do not go on writing to
    // it.
    InitModuleLog(XLOG_ERR, "", "", false, 0);
    const std::string log = home_.ReadFile("zx.log");
    EXPECT_NE(log.find("OnZXNotify Event=18"), std::string::npos) << log;
    // The first "Event=" in the file must follow directly after "OnZXNotify ", 11 characters from
    // where that text begins. Together with the next check, which finds no second "Event=", this
    // shows that the query session's drain logged none.
    EXPECT_EQ(log.find("Event="), log.find("OnZXNotify Event=18") + std::string("OnZXNotify ").size()) << log;
    EXPECT_EQ(log.find("Event=", log.find("Event=") + 1), std::string::npos) << log;
}

TEST_F(SingleSessionDrainTest, TheSessionsNotifyObjectsReachTheirOwnDrains) {
    FakeSession* session = SessionOfType(8, "CTPSession");
    auto connect = std::make_shared<CallRecorder>();
    state().m_dictConnectCB[8] = RecordingCallback(connect);
    QueueOn(session, Event_KickOut, Job("CTAJob_Open", 0, 2));
    QueueOn(session, Event_Connected, Job("CTAJob_Open", 0, 2));
    // Enters the drain by its family rather than through OnCTPNotify, with both events already
    // waiting in the queue.
    bridge().Drain(DrainFamily::CTP, 8);
    // The CTP drain drops the kick-out that the stand-in would not have served either, and
    // serves the connection that the stand-in dropped.
    ASSERT_EQ(connect->calls.size(), 1u);
    EXPECT_EQ(connect->calls[0].first, Value());
}

}  // namespace

}  // namespace bridge::test
