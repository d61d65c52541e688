/*
 * Feeds notices to the bridge and checks which receiver method is called, with which arguments.
 * The fixture puts a single NoticeLog into the bridge state's receiver slots, and Notice() wraps a
 * body in a fake job, queues it and has OnHQNotify drain it, so a test only has to look at
 * log_->calls. IO control notices skip the queue and go straight to OnIOCtrlNotify. The last test
 * checks separately how DrainDecode turns JSON values into integers.
 */
#include "DrainFixture.h"

#include "bridge/DrainDecode.h"
#include "bridge/ServiceNotices.h"

#include "testdoubles/IXAnswerBuilder.h"

#include "ChineseText.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

namespace bridge::test {

namespace {

// Every receiver of notices in one object: each call is written down as its method's name
// and its arguments.
class NoticeLog : public UpdateNotifyProtocol,
                  public SelfStockNotifyProtocol,
                  public HQCacheNotifyProtocol,
                  public SessionMsgNotifyProtocol,
                  public IOCtrlNotifyProtocol,
                  public QorSZCloudeSDKProtocol {
public:
    // The arguments stand in the order the method received them, with the holder's own param last
    // where the method takes one.
    struct Call {
        std::string method;
        Value::Array args;
    };

    void OnStart(const Value& a, const Value& p) override { calls.push_back({"OnStart", {a, p}}); }
    void OnProcess(const Value& a, const Value& p) override { calls.push_back({"OnProcess", {a, p}}); }
    void OnUpdateDone(const Value& a, const Value& p) override { calls.push_back({"OnUpdateDone", {a, p}}); }
    void OnSelfStockDone(const Value& a, const Value& p) override { calls.push_back({"OnSelfStockDone", {a, p}}); }
    void OnHQViewRefresh(const HQCacheReqParam& r, const Value& p) override {
        // The struct's ids are widened to 64-bit integers to become Values; the tests compare them
        // with plain int literals.
        calls.push_back({"OnHQViewRefresh",
                         {static_cast<std::int64_t>(r.pageID), static_cast<std::int64_t>(r.viewID),
                          static_cast<std::int64_t>(r.batchID), p}});
    }
    void OnHQUpdateTime(const Value& t, std::int32_t page, const Value& p) override {
        calls.push_back({"OnHQUpdateTime", {t, page, p}});
    }
    // The five quote data methods share one signature, so they go through Data() and differ in the
    // recorded name alone.
    void OnTickUpdate(const Value& c, std::int32_t s, const Value& p) override { Data("OnTickUpdate", c, s, p); }
    void OnZSTUpdate(const Value& c, std::int32_t s, const Value& p) override { Data("OnZSTUpdate", c, s, p); }
    void OnCombHQUpdate(const Value& c, std::int32_t s, const Value& p) override { Data("OnCombHQUpdate", c, s, p); }
    void OnHQInfoUpdate(const Value& c, std::int32_t s, const Value& p) override { Data("OnHQInfoUpdate", c, s, p); }
    void OnQueueUpdate(const Value& c, std::int32_t s, const Value& p) override { Data("OnQueueUpdate", c, s, p); }
    void OnSessionMsgLevel2ConnectOK(const Value& i, const Value& p) override {
        calls.push_back({"OnSessionMsgLevel2ConnectOK", {i, p}});
    }
    void OnIOCtrlNotify(std::int64_t code, const Value& d, const Value& p) override {
        calls.push_back({"OnIOCtrlNotify", {code, d, p}});
    }
    void OnShowToast(const Value& t, const Value& p) override { calls.push_back({"OnShowToast", {t, p}}); }
    void DelegateCall(const Value& object) override { calls.push_back({"DelegateCall", {object}}); }

    // Grows until a test clears it; tests that loop over cases clear it before each notice so that
    // index 0 is the current case.
    std::vector<Call> calls;

private:
    void Data(const char* method, const Value& code, std::int32_t setcode, const Value& p) {
        calls.push_back({method, {code, setcode, p}});
    }
};

// A service notice's body as the core's data services write it: an IX answer with the
// fields "Content" and "ContentType", ended by its zero byte.
std::string NoticeBody(const std::string& json, int returnNo = 0) {
    qor::mobile::test::IXAnswer answer;
    answer.strName = "Local:Notice";
    answer.fields = {"Content", "ContentType"};
    answer.rows = {{json, "json"}};
    // Zero marks a good answer. Other numbers build a body that the bridge is expected to drop,
    // even though its content is intact.
    answer.nReturn = returnNo;
    // Appending a char, not a C string, makes the zero byte count in the string's size.
    return qor::mobile::test::IXAnswerBuilder::IX(answer) + '\0';
}

class ServiceNoticesTest : public DrainFixture {
protected:
    ServiceNoticesTest() {
        // log_ already exists here, since member initializers run before the constructor's body.
        // Each param has its own letter, so an expected "u", "s", "c" or "m" also proves which
        // slot the bridge took it from. The 42 is the page that the quote cache notices are
        // matched against.
        state().m_updateCB = UpdateNotifyParam{log_, Value("u")};
        state().m_selfstockCB = SelfStockNotifyParam{log_, Value("s")};
        state().m_hqcacheCB = HQCacheNotifyParam{log_, Value("c"), 42};
        state().m_msgNotifyCB = SessionMsgNotifyParam{log_, Value("m")};
        state().m_szcloudesdkNotify = log_;
        state().m_ioctrlNotify = log_;
    }

    // Drains one notice with session id 3; the notice's job was released once.
    void Notice(const std::string& name, const std::string& body, int jobType = 5) {
        // The job's id is 77, which lets a test place a callback under the same id and see whether
        // the drain touches it.
        DrainJob* job = Answer("CTAJob_InetTQL", 77, body);
        job->Set("Name", name.c_str());
        // Type 5 is delivered; the test that passes 3 expects silence.
        job->Set("JobType", jobType);
        Queue(qor::mobile::Event_JobAns, job);
        // This 3 is the session id that comes back as KEY_SESSIONID; it has nothing to do with the
        // job type.
        bridge().OnHQNotify(3);
        // Read after the drain, so the fake job must outlive its release. Exactly one release is
        // expected whether the notice was delivered or dropped.
        EXPECT_EQ(job->releases, 1);
    }

    // The tests' only lasting strong reference. The bridge's state is expected not to keep the
    // receiver alive, which the test with gone receivers relies on.
    std::shared_ptr<NoticeLog> log_ = std::make_shared<NoticeLog>();
};

TEST_F(ServiceNoticesTest, UpgradeAndWatchListNoticesCarryTheAnswerWithTheSessionId) {
    struct Case {
        std::string name;
        std::string method;
        Value param;
    };
    // Two different names, "Local:UPDS_Done" and "Local:UpgradeService", end in the same method.
    const std::vector<Case> cases = {
        {"Local:UPDS_Start", "OnStart", "u"},          {"Local:UPDS_progress", "OnProcess", "u"},
        {"Local:UPDS_Done", "OnUpdateDone", "u"},      {"Local:UpgradeService", "OnUpdateDone", "u"},
        {"Local:SelfStockDS", "OnSelfStockDone", "s"},
    };
    const auto callback = std::make_shared<CallRecorder>();
    // Registered under the id that Notice() gives its job, so a drain that took the notice for an
    // ordinary answer would call or remove it.
    state().m_dictJobCB[77] = RecordingCallback(callback);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_->calls.clear();
        // The body goes in as plain GBK text, not as an IX answer, and is expected back as UTF-8
        // under KEY_DATA.
        Notice(c.name, kChineseGbk);
        ASSERT_EQ(log_->calls.size(), 1u);
        EXPECT_EQ(log_->calls[0].method, c.method);
        ValueMap expected;
        expected.set("ERR_TYPE", 0);
        expected.set("ERR_CODE", 0);
        // The unknown-error text is expected even though both error numbers are 0, so receivers
        // must judge success by the numbers and not by ERR_INFO.
        expected.set("ERR_INFO", DrainDecode::kUnknownError);
        expected.set("KEY_DATA", kChineseUtf8);
        expected.set("KEY_SESSIONID", 3);
        EXPECT_EQ(log_->calls[0].args[0], Value(expected));
        EXPECT_EQ(log_->calls[0].args[1], c.param);
    }
    // Notices are no answers: the job's record is neither called nor removed.
    EXPECT_TRUE(callback->calls.empty());
    EXPECT_TRUE(state().m_dictJobCB.count(77));
}

TEST_F(ServiceNoticesTest, TheWatchListResultIsPostedEvenWithoutAHolder) {
    // Only this slot is emptied; log_ still sits in the others, so an empty log also shows that
    // the result was not sent to another receiver instead.
    state().m_selfstockCB.reset();
    std::vector<Value> posted;
    platform::ObserverToken token = center_.addObserver("MSG_ZOZ_SYNC_RESULT", [&](const platform::Notification& n) {
        EXPECT_EQ(n.sender, nullptr);
        // The cast throws if the notification carries anything but a Value, so the payload's type
        // is checked too.
        posted.push_back(std::any_cast<Value>(n.info));
    });
    Notice("Local:SelfStockDS", "done");
    EXPECT_TRUE(log_->calls.empty());
    // ASSERT rather than EXPECT, because the lines below index posted[0].
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(*posted[0].find("KEY_DATA"), Value("done"));
    EXPECT_EQ(*posted[0].find("KEY_SESSIONID"), Value(3));
}

TEST_F(ServiceNoticesTest, QuoteCacheNoticesAreForTheHoldersPageOnly) {
    struct Case {
        std::string json;
        std::string method;  // empty: nothing delivered
        Value::Array args;
    };
    // The holder's page is 42. PageID matches as text "42" or as number 42, while 43 and 41 are
    // dropped. ViewID "7" reaches the receiver as the integer 7. An unknown OperType delivers
    // nothing, and neither does the last case, whose JSON lacks its closing brace.
    const std::vector<Case> cases = {
        {R"({"OperType":"ViewRefresh","PageID":"42","ViewID":"7","BatchID":9})", "OnHQViewRefresh", {42, 7, 9, "c"}},
        {R"({"OperType":"ViewRefresh","PageID":"43","ViewID":"7","BatchID":9})", "", {}},
        {R"({"OperType":"UpdateTime","PageID":42,"UpdateTime":"09:30"})", "OnHQUpdateTime", {"09:30", 42, "c"}},
        {R"({"OperType":"UpdateTime","PageID":"41","UpdateTime":"09:30"})", "", {}},
        {R"({"OperType":"Other","PageID":"42"})", "", {}},
        {R"({"OperType":"ViewRefresh","PageID":"42")", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        log_->calls.clear();
        Notice("Local:CacheNotify", NoticeBody(c.json));
        ASSERT_EQ(log_->calls.size(), c.method.empty() ? 0u : 1u);
        // Nothing was recorded for this case, so there is no calls[0] to compare.
        if (c.method.empty()) continue;
        EXPECT_EQ(log_->calls[0].method, c.method);
        EXPECT_EQ(log_->calls[0].args, c.args);
    }
}

TEST_F(ServiceNoticesTest, QuoteDataNoticesNameTheirMethodAndHaveNoPageTest) {
    // The method is not simply "On" plus the type: "HQINFOUpdate" goes to OnHQInfoUpdate.
    // "Unknown" has no method and is expected to be dropped.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"TickUpdate", "OnTickUpdate"},     {"ZSTUpdate", "OnZSTUpdate"},     {"CombHQUpdate", "OnCombHQUpdate"},
        {"HQINFOUpdate", "OnHQInfoUpdate"}, {"QueueUpdate", "OnQueueUpdate"}, {"Unknown", ""},
    };
    for (const auto& [operType, method] : cases) {
        SCOPED_TRACE(operType);
        log_->calls.clear();
        // PageID is 1 while the holder's page is 42, so a page test like the one for cache notices
        // would drop these.
        Notice("Local:HQDataNotify",
               NoticeBody(R"({"OperType":")" + operType + R"(","PageID":"1","Code":"600000","SetCode":"1"})"));
        ASSERT_EQ(log_->calls.size(), method.empty() ? 0u : 1u);
        if (method.empty()) continue;
        EXPECT_EQ(log_->calls[0].method, method);
        // Code stays text, SetCode "1" becomes the integer 1, and the param is the quote cache
        // holder's, since both kinds of notice share that slot.
        EXPECT_EQ(log_->calls[0].args, (Value::Array{"600000", 1, "c"}));
    }
}

TEST_F(ServiceNoticesTest, ContentIsReadWholeAndInUtf8) {
    // Far beyond the old 1,024-byte cut, which made such notices unreadable JSON.
    const std::string code = std::string(3000, '6') + kChineseUtf8;
    Notice("Local:HQDataNotify", NoticeBody(R"({"OperType":"TickUpdate","Code":")" + code + R"(","SetCode":0})"));
    ASSERT_EQ(log_->calls.size(), 1u);
    // The Chinese text comes after 3,000 digits, so comparing the whole code catches both a
    // shortened body and a wrong conversion at its end.
    EXPECT_EQ(log_->calls[0].args[0], Value(code));
}

TEST_F(ServiceNoticesTest, ANoticeThatDoesNotReadBackWithReturnZeroIsDropped) {
    // The first two bodies hold valid JSON, so only their return numbers, 5 and -1, can stop them.
    // The third is empty and has no answer to read at all.
    Notice("Local:HQDataNotify", NoticeBody(R"({"OperType":"TickUpdate","Code":"1","SetCode":0})", 5));
    Notice("Local:ProtocolSZSDK2QORSrc", NoticeBody(R"({"a":1})", -1));
    Notice("Local:ProtocolSZSDK2QORSrc", "");
    EXPECT_TRUE(log_->calls.empty());
}

TEST_F(ServiceNoticesTest, TheLevel2ConverterNoticeGoesToTheDelegateAsParsedOrNull) {
    Notice("Local:ProtocolSZSDK2QORSrc", NoticeBody(R"({"a":[1,"b"]})"));
    // Unlike a quote cache notice with broken JSON, this one still reaches the delegate, with a
    // null Value. An implementation of DelegateCall therefore has to accept null.
    Notice("Local:ProtocolSZSDK2QORSrc", NoticeBody("not json"));
    ASSERT_EQ(log_->calls.size(), 2u);
    ValueMap object;
    object.set("a", Value::Array{1, "b"});
    EXPECT_EQ(log_->calls[0].args, (Value::Array{Value(object)}));
    EXPECT_EQ(log_->calls[1].args, (Value::Array{Value()}));
}

TEST_F(ServiceNoticesTest, TheLevel2ConnectionGetsAnEmptyDictionary) {
    Notice("Local:ConnectOk", "ignored");
    ASSERT_EQ(log_->calls.size(), 1u);
    EXPECT_EQ(log_->calls[0].method, "OnSessionMsgLevel2ConnectOK");
    // The body is not passed on. The receiver gets an empty dictionary, which is a different Value
    // from null, and the param of the session message slot.
    EXPECT_EQ(log_->calls[0].args, (Value::Array{Value(ValueMap()), "m"}));
}

TEST_F(ServiceNoticesTest, NoticesOfAnotherSessionStateAndGoneReceiversDeliverNothing) {
    // Same name as a delivered notice, but with job type 3, so the type alone makes the
    // difference.
    Notice("Local:UPDS_Start", "x", 3);
    EXPECT_TRUE(log_->calls.empty());
    std::weak_ptr<NoticeLog> gone = log_;
    // Drops the last strong reference, leaving the slots filled but their receiver gone. The three
    // notices that follow go to three different slots.
    log_.reset();
    Notice("Local:UPDS_Start", "x");
    Notice("Local:ConnectOk", "x");
    Notice("Local:ProtocolSZSDK2QORSrc", NoticeBody("{}"));
    // The log can no longer be read, so the check is that draining neither failed nor left
    // anything holding the receiver.
    EXPECT_TRUE(gone.expired());
}

TEST_F(ServiceNoticesTest, IOControlNoticesResetTheWatchListCacheAndShowToasts) {
    state().m_zozCache.set("600000", true);
    // With the code alone and no second element, the call is ignored: the cache keeps its entry
    // and no receiver is called.
    bridge().OnIOCtrlNotify(Value::Array{100});
    EXPECT_FALSE(state().m_zozCache.empty());
    EXPECT_TRUE(log_->calls.empty());

    // Code 100 with a value does two things: it empties the cache and passes code and value on.
    // Code 101 becomes a toast with its text, and 102 is ignored, which is why two calls are
    // expected in all.
    bridge().OnIOCtrlNotify(Value::Array{100, "changed"});
    EXPECT_TRUE(state().m_zozCache.empty());
    bridge().OnIOCtrlNotify(Value::Array{101, kChineseUtf8});
    bridge().OnIOCtrlNotify(Value::Array{102, "ignored"});
    ASSERT_EQ(log_->calls.size(), 2u);
    EXPECT_EQ(log_->calls[0].method, "OnIOCtrlNotify");
    // This slot holds a bare receiver without a param, so the last argument is null.
    EXPECT_EQ(log_->calls[0].args, (Value::Array{100, "changed", Value()}));
    EXPECT_EQ(log_->calls[1].method, "OnShowToast");
    EXPECT_EQ(log_->calls[1].args, (Value::Array{kChineseUtf8, Value()}));

    // The cache is reset even when nobody listens.
    state().m_ioctrlNotify.reset();
    // The cache was emptied above, so it needs an entry again for the reset to be visible.
    state().m_zozCache.set("600000", true);
    bridge().OnIOCtrlNotify(Value::Array{100, ""});
    EXPECT_TRUE(state().m_zozCache.empty());
}

TEST(DrainDecodeTest, IntegerValuesOfJsonMembers) {
    struct Case {
        Value value;
        std::int64_t integer;
        std::int32_t int32;
    };
    // Text is read like a leading integer: spaces are skipped, a sign is accepted and reading
    // stops at the first other character, so "  -12ab" gives -12 and "x1" gives 0. Fractions are
    // cut, 2.9 to 2. Values out of range stick to the nearest limit: 5000000000 fits 64 bits but
    // becomes INT32_MAX as a 32-bit value. Null and arrays count as 0.
    const std::vector<Case> cases = {
        {Value(), 0, 0},
        {Value("  -12ab"), -12, -12},
        {Value("+7"), 7, 7},
        {Value("x1"), 0, 0},
        {Value(true), 1, 1},
        {Value(2.9), 2, 2},
        {Value("99999999999999999999"), INT64_MAX, INT32_MAX},
        {Value("-99999999999999999999"), INT64_MIN, INT32_MIN},
        {Value(std::int64_t{5000000000}), 5000000000, INT32_MAX},
        {Value(Value::Array{1}), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.description());
        EXPECT_EQ(DrainDecode::IntegerValue(&c.value), c.integer);
        EXPECT_EQ(DrainDecode::IntValue(&c.value), c.int32);
    }
    // A null pointer counts as 0, just like a null Value, so a caller need not test for a missing
    // member first.
    EXPECT_EQ(DrainDecode::IntegerValue(nullptr), 0);
}

}  // namespace

}  // namespace bridge::test
