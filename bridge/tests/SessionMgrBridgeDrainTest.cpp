/*
 * The tests queue session events that carry fake jobs, run the bridge's drain, and check who was
 * called with what, which records remain in the state, and how often each job was released. A job
 * taken from the queue is released once whether or not it was served. A served answer removes its
 * record from m_dictJobCB, while the connect callback stays registered. The helpers put recorders
 * into the state and return the owning pointers, which a test must keep for as long as it expects
 * calls.
 */
#include "DrainFixture.h"

#include "bridge/DrainDecode.h"

#include "ChineseText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace bridge::test {

namespace {

using qor::mobile::Event_Connected;
using qor::mobile::Event_ExitComplete;
using qor::mobile::Event_ExitStart;
using qor::mobile::Event_JobAns;
using qor::mobile::Event_JobFail;
using qor::mobile::Event_KickOut;
using qor::mobile::Event_Push;
using qor::mobile::Event_ReConnected;

const std::string kUnknownError = DrainDecode::kUnknownError;

// Builds the byte form of a value, which Redirect answers, marked TQL answers and quote or stream
// pushes carry in place of decoded text.
Value::Bytes DrainBytesOf(const std::string& text) { return Value::Bytes(text.begin(), text.end()); }

class PushRecorder : public PushNotifyProtocol {
public:
    void OnPushNotify(const Value& push, const Value& param) override { pushes.emplace_back(push, param); }
    std::vector<std::pair<Value, Value>> pushes;
};

class SessionMgrBridgeDrainTest : public DrainFixture {
protected:
    // Registers under session type 0, the session that OnHQNotify drains in these tests. A second
    // call replaces the earlier recorder, so a loop gets a fresh one on each pass.
    std::shared_ptr<CallRecorder> ConnectCallback() {
        auto recorder = std::make_shared<CallRecorder>();
        state().m_dictConnectCB[0] = RecordingCallback(recorder);
        return recorder;
    }

    // The record does not keep the recorder alive: once the returned pointer is dropped, the
    // callback has no receiver. The number is the key by which an answer finds its record.
    std::shared_ptr<CallRecorder> JobCallback(std::uint32_t number, Value param = {}) {
        auto recorder = std::make_shared<CallRecorder>();
        state().m_dictJobCB[number] = RecordingCallback(recorder, std::move(param));
        return recorder;
    }

    // The slot is one of the state's optional push receivers; assigning to it replaces the
    // receiver set before.
    std::shared_ptr<PushRecorder> PushReceiver(std::optional<PushNotifyParam>& slot, Value param = {}) {
        auto receiver = std::make_shared<PushRecorder>();
        slot = PushNotifyParam{receiver, std::move(param)};
        return receiver;
    }

    // The one answer a job callback got.
    static const ValueMap& OnlyAnswer(const CallRecorder& recorder) {
        // Stands in when there was no call or the answer is not a map, so that the returned
        // reference is valid in that case too. Otherwise the reference points into the recorder
        // and holds until its calls change.
        static const ValueMap kNone;
        EXPECT_EQ(recorder.calls.size(), 1u);
        return recorder.calls.empty() || !recorder.calls[0].first.map() ? kNone : *recorder.calls[0].first.map();
    }
};

TEST_F(SessionMgrBridgeDrainTest, ConnectionEventsReachTheConnectCallbackWhichStaysRegistered) {
    struct Case {
        int code;
        std::string errInfo;
        bool hasErrInfo;
        Value expected;
    };
    // A failed job passes on its own text, converted from GBK to UTF-8, and an empty text stays
    // empty. Undecodable bytes and an absent text both give null. A kick-out answers with its
    // fixed code and ignores the text "x", and both connected events answer null.
    const std::vector<Case> cases = {
        {Event_JobFail, kChineseGbk, true, Value(kChineseUtf8)},
        {Event_JobFail, "", true, Value("")},
        {Event_JobFail, "\xff\xff", true, Value()},
        {Event_JobFail, "", false, Value()},
        {Event_KickOut, "x", true, Value("E_PKickout")},
        {Event_Connected, "", true, Value()},
        {Event_ReConnected, "", true, Value()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const auto callback = ConnectCallback();
        // Connection events are served whatever the job type.
        DrainJob* job = Job("CTAJob_OpenEx", 0, 2);
        job->Set("ErrInfo", c.errInfo.c_str());
        // Separates a job with an empty error text from one that gives none: the second and fourth
        // cases have the same string but expect "" and null.
        job->hasErrInfo = c.hasErrInfo;
        Queue(c.code, job);
        bridge().OnHQNotify(0);
        EXPECT_EQ(job->releases, 1);
        ASSERT_EQ(callback->calls.size(), 1u);
        EXPECT_EQ(callback->calls[0].first, c.expected);
        EXPECT_TRUE(state().m_dictConnectCB.count(0));
    }
}

TEST_F(SessionMgrBridgeDrainTest, ConnectedEventsCommitTheGuestLoginEvenWithoutACallback) {
    for (int code : {Event_Connected, Event_ReConnected}) {
        SCOPED_TRACE(code);
        // The first pass leaves the session logged in, so the flag is reset to prove that the
        // second event commits the login as well.
        session_->logined = false;
        DrainJob* job = Job("CTAJob_OpenEx", 0, 2);
        Queue(code, job);
        bridge().OnHQNotify(0);
        EXPECT_EQ(job->releases, 1);
        EXPECT_TRUE(session_->logined);
        // Both connected events write the same guest user to the client: id and name "guest", code
        // "Branch", type 0.
        EXPECT_STREQ(client_->GetQORID(), "guest");
        EXPECT_STREQ(client_->GetUserName(), "guest");
        EXPECT_STREQ(client_->GetUserCode(), "Branch");
        EXPECT_EQ(client_->GetUserType(), 0);
    }
}

TEST_F(SessionMgrBridgeDrainTest, ConnectedEventsAreLoggedOnlyAboveTheNoticeLevel) {
    for (int level : {XLOG_NOTICE, XLOG_INFO}) {
        SCOPED_TRACE(level);
        // Each level writes to a file of its own, so text from the first pass cannot satisfy or
        // spoil the second.
        const std::string file = "drain" + std::to_string(level) + ".log";
        InitModuleLog(level, home_.Home().c_str(), file.c_str(), false, 0);
        Queue(Event_ReConnected, Job("CTAJob_OpenEx", 0, 2));
        Queue(Event_JobAns, Answer("CTAJob_InetTQL", 1, "answers are not logged"));
        bridge().OnHQNotify(0);
        // Points the module log away from the file before it is read back, and restores a quiet
        // level for what follows.
        InitModuleLog(XLOG_ERR, "", "", false, 0);
        const std::string log = home_.ReadFile(file);
        // 19 is the number that Event_ReConnected prints as. The entry must appear at XLOG_INFO
        // and be absent at XLOG_NOTICE, so one comparison covers both passes.
        EXPECT_EQ(log.find("OnHQNotify Event=19") != std::string::npos, level == XLOG_INFO) << log;
        EXPECT_EQ(log.find("[SessionMgrBridge:") != std::string::npos, level == XLOG_INFO) << log;
        // The body of an answer stays out of the log at both levels.
        EXPECT_EQ(log.find("answers"), std::string::npos) << log;
    }
}

TEST_F(SessionMgrBridgeDrainTest, UnservedEventsOnlyReleaseTheirJobAndEventsWithoutAJobReleaseNothing) {
    const auto connect = ConnectCallback();
    const auto answer = JobCallback(7);
    const auto pushes = PushReceiver(state().m_hqCB);
    // These jobs carry number 7, for which a callback is registered, so serving one of them by
    // mistake would show up as a call.
    DrainJob* exitStart = Answer("CTAJob_InetTQL", 7, "body");
    DrainJob* exitDone = Answer("CTAJob_InetTQL", 7, "body");
    DrainJob* unknownClass = Answer("CTAJob_Heartbeat", 7, "body");
    Queue(Event_ExitStart, exitStart);
    // Events without a job stand between the others to show that a null job is passed over and
    // does not end the loop.
    Queue(Event_JobAns, nullptr);
    Queue(Event_ExitComplete, exitDone);
    Queue(Event_Push, nullptr);
    Queue(Event_JobAns, unknownClass);
    bridge().OnHQNotify(0);
    for (DrainJob* job : {exitStart, exitDone, unknownClass}) EXPECT_EQ(job->releases, 1);
    EXPECT_TRUE(connect->calls.empty());
    EXPECT_TRUE(answer->calls.empty());
    EXPECT_TRUE(pushes->pushes.empty());
    EXPECT_TRUE(session_->queued.empty());
    // A class the drain does not serve leaves its record.
    EXPECT_TRUE(state().m_dictJobCB.count(7));
}

TEST_F(SessionMgrBridgeDrainTest, AnswersAndPushesOfOtherJobTypesAreDroppedAndKeepTheirRecord) {
    const auto answer = JobCallback(3);
    const auto pushes = PushReceiver(state().m_hqCB);
    DrainJob* login = Answer("CTAJob_InetTQL", 3, "ok");
    // With JobType 2 an answer that would otherwise be served counts as belonging to another type.
    // It is released, and the record under 3 stays.
    login->Set("JobType", 2);
    DrainJob* push = Job("CTAJob_Push", 0, 2);
    push->pushTQL = "text";
    Queue(Event_JobAns, login);
    Queue(Event_Push, push);
    bridge().OnHQNotify(0);
    EXPECT_EQ(login->releases, 1);
    EXPECT_EQ(push->releases, 1);
    EXPECT_TRUE(answer->calls.empty());
    EXPECT_TRUE(pushes->pushes.empty());
    EXPECT_TRUE(state().m_dictJobCB.count(3));
}

TEST_F(SessionMgrBridgeDrainTest, AnswersByJobClassReachTheirCallbackOnceWithTheirParam) {
    struct Case {
        std::string className;
        std::string marker;
        std::string body;
        std::string serverPath;
        std::optional<Value> keyData;
        // The keys are compared in iteration order, which depends on the job class: TQL answers
        // start with ERR_TYPE, Redirect and RAW answers with ERR_CODE, and a marked TQL answer
        // puts ERR_INFO last.
        std::vector<std::string> keys;
    };
    const std::string gbkPath = std::string("/up/") + kChineseGbk;
    // A TQL body becomes UTF-8 text without its trailing zero byte, unless the "CallINetDataJob"
    // marker asks for the raw bytes. Redirect keeps raw bytes, embedded zero included. The TFS
    // classes answer with the decoded server path instead of a body. An empty or undecodable
    // source leaves KEY_DATA out altogether.
    const std::vector<Case> cases = {
        {"CTAJob_InetTQL",
         "",
         std::string(kChineseGbk) + '\0',
         "",
         Value(kChineseUtf8),
         {"ERR_TYPE", "ERR_CODE", "ERR_INFO", "KEY_DATA"}},
        {"CTAJob_InetTQL",
         "CallINetDataJob",
         kChineseGbk,
         "",
         Value(DrainBytesOf(kChineseGbk)),
         {"ERR_TYPE", "ERR_CODE", "KEY_DATA", "ERR_INFO"}},
        {"CTAJob_InetTQL", "", "", "", std::nullopt, {"ERR_TYPE", "ERR_CODE", "ERR_INFO"}},
        {"CTAJob_InetTQL", "", "\xff\xfe", "", std::nullopt, {"ERR_TYPE", "ERR_CODE", "ERR_INFO"}},
        {"CTAJob_Redirect",
         "",
         std::string("\x01\x00\x02", 3),
         "",
         Value(DrainBytesOf(std::string("\x01\x00\x02", 3))),
         {"ERR_CODE", "ERR_TYPE", "ERR_INFO", "KEY_DATA"}},
        {"CTAJob_RAW", "", "", "", std::nullopt, {"ERR_CODE", "ERR_TYPE", "ERR_INFO"}},
        {"CTAJob_TFSDownLoadEx",
         "",
         "",
         gbkPath,
         Value(std::string("/up/") + kChineseUtf8),
         {"ERR_TYPE", "ERR_CODE", "ERR_INFO", "KEY_DATA"}},
        {"CTAJob_TFSUpLoadEx", "", "", "", std::nullopt, {"ERR_TYPE", "ERR_CODE", "ERR_INFO"}},
    };
    std::uint32_t number = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className + " " + c.marker + " " + std::to_string(number));
        // Counting up before use gives the first case number 101; a new number per case means that
        // no record of an earlier case can be hit.
        const auto callback = JobCallback(++number, Value("param"));
        DrainJob* job = Answer(c.className, number, c.body);
        job->Set("JobDataString", c.marker.c_str());
        job->serverPath = c.serverPath;
        Queue(Event_JobAns, job);
        bridge().OnHQNotify(0);
        EXPECT_EQ(job->releases, 1);
        const ValueMap& answer = OnlyAnswer(*callback);
        std::vector<std::string> keys;
        for (const auto& [key, value] : answer) keys.push_back(key);
        EXPECT_EQ(keys, c.keys);
        // A missing key is replaced by a null value, so the test reports a mismatch and does not
        // follow a null pointer.
        EXPECT_EQ(answer.find("ERR_INFO") ? *answer.find("ERR_INFO") : Value(), Value(kUnknownError));
        EXPECT_EQ(answer.find("ERR_CODE") ? *answer.find("ERR_CODE") : Value(), Value(0));
        // Cases without keyData need no check here, since the key list above already proves that
        // KEY_DATA is absent.
        if (c.keyData) {
            ASSERT_TRUE(answer.find("KEY_DATA"));
            EXPECT_EQ(*answer.find("KEY_DATA"), *c.keyData);
        }
        EXPECT_EQ(callback->calls[0].second, Value("param"));
        // The record is removed by its answer; this is what makes each callback run once.
        EXPECT_FALSE(state().m_dictJobCB.count(number));
    }
}

TEST_F(SessionMgrBridgeDrainTest, ErrInfoIsTheUnknownErrorTextWhenEmptyOrUndecodableAndAbsentWhenNotGiven) {
    struct Case {
        std::string errInfo;
        bool hasErrInfo;
        int code;
        std::optional<std::string> expected;
    };
    // The text is judged apart from the code: an empty text gives the unknown-error text even with
    // code 0, and real text is converted to UTF-8. When the job gives no error text at all, the
    // key is left out.
    const std::vector<Case> cases = {
        {"", true, 0, kUnknownError},
        {"\xff\xff", true, 10001, kUnknownError},
        {kChineseGbk, true, 10001, std::string(kChineseUtf8)},
        {"", false, 0, std::nullopt},
    };
    std::uint32_t number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(++number);
        const auto callback = JobCallback(number);
        DrainJob* job = Answer("CTAJob_InetTQL", number, "ok", c.errInfo, c.code);
        job->hasErrInfo = c.hasErrInfo;
        Queue(Event_JobAns, job);
        bridge().OnHQNotify(0);
        const ValueMap& answer = OnlyAnswer(*callback);
        const Value* info = answer.find("ERR_INFO");
        // Maps a missing ERR_INFO to nullopt, so that absence and the unknown-error text stay
        // distinguishable.
        EXPECT_EQ(info && info->text() ? std::optional<std::string>(*info->text()) : std::nullopt, c.expected);
        // Success is read from the code and type, which the text never changes.
        EXPECT_EQ(*answer.find("ERR_CODE"), Value(c.code));
        // The single code passed to Answer is expected under both ERR_TYPE and ERR_CODE.
        EXPECT_EQ(*answer.find("ERR_TYPE"), Value(c.code));
        EXPECT_EQ(*answer.find("KEY_DATA"), Value("ok"));
    }
}

TEST_F(SessionMgrBridgeDrainTest, ASecondCompletionOfOneJobNumberIsDropped) {
    const auto callback = JobCallback(9);
    DrainJob* first = Answer("CTAJob_Redirect", 9, "one");
    DrainJob* second = Answer("CTAJob_Redirect", 9, "two");
    Queue(Event_JobAns, first);
    // Both answers are queued before the drain runs. The first takes record 9 with it, so the
    // second finds none and is released without a call.
    Queue(Event_JobAns, second);
    bridge().OnHQNotify(0);
    EXPECT_EQ(first->releases, 1);
    EXPECT_EQ(second->releases, 1);
    EXPECT_EQ(*OnlyAnswer(*callback).find("KEY_DATA"), Value(DrainBytesOf("one")));
    EXPECT_TRUE(state().m_dictJobCB.empty());
}

TEST_F(SessionMgrBridgeDrainTest, ARedirectAnswerWhoseReceiverIsGoneRemovesTheRecordUnsent) {
    auto callback = JobCallback(4);
    std::weak_ptr<CallRecorder> gone = callback;
    // The recorder's sole owner lets go here, so the record under 4 remains in the map with a
    // receiver that no longer exists.
    callback.reset();
    ASSERT_TRUE(gone.expired());
    DrainJob* job = Answer("CTAJob_Redirect", 4, "x");
    Queue(Event_JobAns, job);
    bridge().OnHQNotify(0);
    EXPECT_EQ(job->releases, 1);
    // The record goes even though nothing could be sent; otherwise dead records would pile up in
    // the map.
    EXPECT_FALSE(state().m_dictJobCB.count(4));
}

TEST_F(SessionMgrBridgeDrainTest, QuoteAndStreamPushesDropTheirHeadAndNeedThreeBytes) {
    const auto stream = PushReceiver(state().m_HQStreamCB, Value("stream"));
    const auto quotes = PushReceiver(state().m_hqCB, Value("quotes"));
    struct Case {
        int pushType;
        std::string bytes;
        bool delivered;
    };
    // The first two bytes are the head and are cut off, so at least one byte must follow: "ab" is
    // dropped, "abc" delivers "c" and "abcd" delivers "cd".
    const std::vector<Case> cases = {{113, "ab", false},  {113, "abc", true}, {114, "ab", false},
                                     {114, "abcd", true}, {111, "ab", false}, {111, "abc", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pushType) + " " + c.bytes);
        stream->pushes.clear();
        quotes->pushes.clear();
        DrainJob* job = Job("CTAJob_Push");
        job->Set("PushType", c.pushType);
        // Type 111 takes its bytes from Body, with an explicit length, and its view id from
        // JobDataString. Types 113 and 114 read pushTQL.
        if (c.pushType == 111) {
            job->Set("Body", static_cast<LPCVOID>(c.bytes.data()), static_cast<int>(c.bytes.size()));
            job->Set("JobDataString", "view7");
        } else {
            job->pushTQL = c.bytes;
        }
        Queue(Event_Push, job);
        // The 12 comes back as KEY_SESSIONID; the events still come from the session they were
        // queued on.
        bridge().OnHQNotify(12);
        EXPECT_EQ(job->releases, 1);
        // Type 111 belongs to the quote receiver, 113 and 114 to the stream receiver. The other
        // slot is checked too, so that a push delivered to both would fail.
        const auto& target = c.pushType == 111 ? quotes->pushes : stream->pushes;
        const auto& other = c.pushType == 111 ? stream->pushes : quotes->pushes;
        EXPECT_TRUE(other.empty());
        ASSERT_EQ(target.size(), c.delivered ? 1u : 0u);
        if (!c.delivered) continue;
        ValueMap expected;
        expected.set("PUSH_DATA", DrainBytesOf(c.bytes.substr(2)));
        expected.set("PUSH_TYPE", c.pushType);
        expected.set("KEY_SESSIONID", 12);
        if (c.pushType == 111) expected.set("PUSH_VIEWID", "view7");
        EXPECT_EQ(target[0].first, Value(expected));
        EXPECT_EQ(target[0].second, Value(c.pushType == 111 ? "quotes" : "stream"));
    }
}

TEST_F(SessionMgrBridgeDrainTest, TextPushesAreDeliveredWholeWhateverTheirLength) {
    const auto quotes = PushReceiver(state().m_hqCB);
    const std::string chinese = kChineseGbk;
    struct Case {
        std::string bytes;
        std::string expected;
    };
    // The lengths lie just below, at and above 65536, and the longest ends in Chinese text, so
    // cutting it short or leaving its tail unconverted would show. Empty and undecodable texts are
    // still delivered, as empty text, unlike the short pushes of types 111, 113 and 114.
    const std::vector<Case> cases = {
        {std::string(65535, 'a'), std::string(65535, 'a')},
        {std::string(65536, 'b'), std::string(65536, 'b')},
        {std::string(70000, 'c') + chinese, std::string(70000, 'c') + kChineseUtf8},
        {"", ""},
        {"\xff\xff", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        quotes->pushes.clear();
        DrainJob* job = Job("CTAJob_Push");
        // Type 7 is handled as text: it goes to the quote receiver with no head removed.
        job->Set("PushType", 7);
        job->pushTQL = c.bytes;
        Queue(Event_Push, job);
        bridge().OnHQNotify(0);
        EXPECT_EQ(job->releases, 1);
        ASSERT_EQ(quotes->pushes.size(), 1u);
        const Value* data = quotes->pushes[0].first.find("PUSH_DATA");
        ASSERT_TRUE(data && data->text());
        EXPECT_EQ(*data->text(), c.expected);
        EXPECT_EQ(*quotes->pushes[0].first.find("PUSH_TYPE"), Value(7));
    }
}

TEST_F(SessionMgrBridgeDrainTest, ACallbackThatClosesItsSessionEndsTheLoop) {
    const auto callback = JobCallback(1);
    const auto later = JobCallback(2);
    // Closes the session from inside the callback, while the drain is still working on that
    // session's queue.
    callback->onCall = [this] { holder_.CloseSession(0); };
    DrainJob* first = Answer("CTAJob_InetTQL", 1, "a");
    DrainJob* second = Answer("CTAJob_InetTQL", 2, "b");
    Queue(Event_JobAns, first);
    Queue(Event_JobAns, second);
    bridge().OnHQNotify(0);
    EXPECT_EQ(first->releases, 1);
    // The second job was never taken from the queue, so the drain does not release it. The drain
    // must not touch the session again after a callback has closed it.
    EXPECT_EQ(second->releases, 0);
    EXPECT_EQ(callback->calls.size(), 1u);
    EXPECT_TRUE(later->calls.empty());
    // A later post finds no session.
    bridge().OnHQNotify(0);
    EXPECT_EQ(second->releases, 0);
}

TEST_F(SessionMgrBridgeDrainTest, ACallbackMaySendAndRegisterWhileTheLoopRuns) {
    const auto callback = JobCallback(1);
    const auto next = std::make_shared<CallRecorder>();
    callback->onCall = [this, &next] {
        // Adding 40 records can make the map rearrange itself, so the drain must not rely on a
        // position in it across the call.
        for (std::uint32_t n = 50; n < 90; ++n) state().m_dictJobCB[n] = RecordingCallback(next);
    };
    Queue(Event_JobAns, Answer("CTAJob_InetTQL", 1, "a"));
    // Number 60 has no record yet when this is queued; the first answer's callback registers it,
    // and the same run then serves it.
    Queue(Event_JobAns, Answer("CTAJob_Redirect", 60, "b"));
    bridge().OnHQNotify(0);
    EXPECT_EQ(callback->calls.size(), 1u);
    EXPECT_EQ(next->calls.size(), 1u);
    // One record at the start, minus the served 1, plus 40 for 50 to 89, minus the served 60,
    // leaves 39.
    EXPECT_EQ(state().m_dictJobCB.size(), 39u);
}

// Until a family has its own drain, its job answers (a web page's file transfer on the
// push-channel session among them) reach their callbacks; nothing else is delivered.
TEST_F(SessionMgrBridgeDrainTest, UnservedSessionsDeliverOnlyJobAnswersAndReleaseEveryJob) {
    qor::mobile::ISession* other = manager_->CreateSession("TPSerSession", false);
    SessionMgr::SessionEntry entry;
    entry.pISession = other;
    holder_.AddSession(6, std::move(entry));
    auto* fake = manager_->Session("TPSerSession");
    // Job records are found by number and not by session, so an answer arriving on the type 6
    // session reaches a callback registered with no mention of that type.
    const auto callback = JobCallback(5);
    const auto connect = std::make_shared<CallRecorder>();
    // A connect callback is registered for type 6 so that its empty call list proves the connected
    // event was not delivered.
    state().m_dictConnectCB[6] = RecordingCallback(connect);
    DrainJob* answer = Answer("CTAJob_InetTQL", 5, "a");
    DrainJob* connected = Job("CTAJob_OpenEx");
    DrainJob* push = Job("CTAJob_Push");
    // These jobs go straight into the other session's queue, so AddRef is set by hand; each must
    // end with exactly one release.
    for (DrainJob* job : {answer, connected, push}) job->Set("AddRef");
    fake->queued.push_back({Event_JobAns, fake, answer});
    // An event without a job in the middle of the queue must not keep the later ones from being
    // drained.
    fake->queued.push_back({Event_ExitStart, fake, nullptr});
    fake->queued.push_back({Event_Connected, fake, connected});
    fake->queued.push_back({Event_Push, fake, push});
    bridge().Drain(DrainFamily::TPSer, 6);
    for (DrainJob* job : {answer, connected, push}) EXPECT_EQ(job->releases, 1);
    EXPECT_TRUE(fake->queued.empty());
    EXPECT_EQ(callback->calls.size(), 1u);
    EXPECT_FALSE(state().m_dictJobCB.count(5));
    EXPECT_TRUE(connect->calls.empty());
    bridge().DrainUnserved(99);  // no session of the type: nothing to do
}

TEST_F(SessionMgrBridgeDrainTest, PopSessionEventClearsTheRecordAndFindsTheTypeAnew) {
    // The record starts with leftover values, so the checks below prove that a failed pop
    // overwrites them.
    qor::mobile::SESSIONEVENT event{Event_Push, session_, nullptr};
    EXPECT_FALSE(bridge().ops().PopSessionEvent(3, event));
    EXPECT_EQ(event.nEvent, 0);
    EXPECT_EQ(event.pISession, nullptr);
    DrainJob* job = Job("CTAJob_InetTQL");
    Queue(Event_JobAns, job);
    ASSERT_TRUE(bridge().ops().PopSessionEvent(0, event));
    EXPECT_EQ(event.nEvent, Event_JobAns);
    EXPECT_EQ(event.pIJob, job);
    // A popped job is handed to the caller, who has to release it.
    event.pIJob->Release();
    EXPECT_FALSE(bridge().ops().PopSessionEvent(0, event));
    // After the failed pop the pointer is null again, so the job released above cannot be used by
    // mistake.
    EXPECT_EQ(event.pIJob, nullptr);
}

TEST_F(SessionMgrBridgeDrainTest, CommitGuestLoginCommitsASessionWithoutAClient) {
    // A null session is the one case here that fails; a missing client or user id does not.
    EXPECT_FALSE(bridge().ops().CommitGuestLogin(nullptr, "guest", "guest", "Branch", 0));
    qor::mobile::ISession* lone = manager_->CreateSession("Lone", false);
    EXPECT_TRUE(bridge().ops().CommitGuestLogin(lone, "guest", "guest", "Branch", 0));
    EXPECT_TRUE(manager_->Session("Lone")->logined);
    // Without a user id the client keeps its user.
    EXPECT_TRUE(bridge().ops().CommitGuestLogin(session_, nullptr, "x", "y", 1));
    EXPECT_TRUE(session_->logined);
    // The name "x" was passed along with the null id, yet the client's name stays empty, while the
    // session itself is logged in.
    EXPECT_STREQ(client_->GetUserName(), "");
}

}  // namespace

}  // namespace bridge::test
