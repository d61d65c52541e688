/*
 * Checks how the bridge turns a call into a job for a session: it tests the arguments, takes the
 * next number, finds the session, creates and fills the job, sends it, and keeps the callback
 * under that number if the session accepted it. The fixture opens a fake session of type 0, whose
 * record of sent jobs and refusal switches let a test stop a call at a chosen step. The number is
 * the main witness, since it shows whether a failed call got past its argument checks. Further
 * tests cover path rules, the forced level 1 rewrite and the stream delegate.
 */
#include "bridge/SessionMgrBridge.h"

#include "BridgeFixture.h"
#include "ChineseText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bridge::test {
namespace {

using qor::mobile::test::FakeJob;
using qor::mobile::test::FakeSession;

// Copies by length and not up to a terminator, so zero bytes inside the text survive.
Value::Bytes BytesOf(const std::string& text) { return Value::Bytes(text.begin(), text.end()); }

// Looks for a name among the setters called on the job. This tells a field that was never set from
// one that was set to an empty value.
bool HasSet(const FakeJob& job, const std::string& name) {
    return std::find(job.sets.begin(), job.sets.end(), name) != job.sets.end();
}

class SessionMgrBridgeJobsTest : public BridgeFixture {
protected:
    SessionMgrBridgeJobsTest() {
        // Each test starts with session type 0 open and no numbers used. Other types stay closed,
        // and several tests rely on that to make a call fail after its checks.
        Open(0);
        quote_ = Session("HQSession");
    }

    // The callback function does nothing, as no test here delivers an answer. The parameter serves
    // as a label by which a stored callback can be recognised.
    SessionCallParam Callback(const char* param) {
        return SessionCallParam(
            receiver_, [](const Value&, const Value&) {}, Value(param));
    }
    std::uint32_t LastNumber() { return bridge().state().m_nJobCurIndex; }
    std::vector<std::uint32_t> StoredNumbers() {
        // Sorted, so comparisons do not depend on the order in which the map is walked.
        std::vector<std::uint32_t> numbers;
        for (const auto& [number, callback] : bridge().state().m_dictJobCB) numbers.push_back(number);
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }
    // Needs at least one sent job, because back() on an empty vector is undefined.
    const FakeJob& LastSent() { return *quote_->executed.back(); }

    std::shared_ptr<int> receiver_ = std::make_shared<int>(0);
    FakeSession* quote_ = nullptr;
};

TEST_F(SessionMgrBridgeJobsTest, AcceptedCallsAreNumberedFromOne) {
    EXPECT_TRUE(bridge().CallTQL("Fn", "a=1", 0, Callback("one")));
    EXPECT_TRUE(bridge().CallTQL("Fn", "a=2", 0, Callback("two")));
    EXPECT_EQ(StoredNumbers(), (std::vector<std::uint32_t>{1, 2}));
    ASSERT_EQ(quote_->executed.size(), 2u);
    // The number travels in the job itself and is also the key of the stored callback, which is
    // what links the two.
    EXPECT_EQ(quote_->executed[0]->jobData, 1);
    EXPECT_EQ(quote_->executed[1]->jobData, 2);
    EXPECT_EQ(bridge().state().m_dictJobCB.at(2).Param(), Value("two"));
}

TEST_F(SessionMgrBridgeJobsTest, FailedCallsSpendTheirNumberFailedChecksDoNot) {
    const Value::Bytes none;
    // These five calls fail on their arguments: an empty query, an empty function name, empty
    // data, a session type that takes no transfers, and an empty local path. None gets as far as
    // taking a number.
    EXPECT_FALSE(bridge().CallTQL("Fn", "", 0, Callback("c")));
    EXPECT_FALSE(bridge().CallTQL("", "a", 0, Callback("c")));
    EXPECT_FALSE(bridge().CallTQLData("Fn", none, 0, Callback("c")));
    EXPECT_FALSE(bridge().DownLoadFile("a.txt", "r.txt", 8, Callback("c")));
    EXPECT_FALSE(bridge().UpLoadFile("", "r.txt", false, 0, Callback("c")));
    EXPECT_EQ(LastNumber(), 0u);

    // From here each failure comes one step later: no session of type 2, then no job created, then
    // a job refused by the session. Each spends a number, giving 1, 2 and 3, and none leaves a
    // callback behind.
    EXPECT_FALSE(bridge().CallTQL("Fn", "a", 2, Callback("no session")));
    EXPECT_EQ(LastNumber(), 1u);
    quote_->refuseCreateJob = true;
    EXPECT_FALSE(bridge().CallRaw(1, "", none, 0, Callback("no job")));
    quote_->refuseCreateJob = false;
    EXPECT_EQ(LastNumber(), 2u);
    quote_->executeResult = -1;
    EXPECT_FALSE(bridge().CallRedirectJob(4640, 1, 0, none, 0, Callback("refused")));
    quote_->executeResult = 0;
    EXPECT_EQ(LastNumber(), 3u);
    EXPECT_TRUE(StoredNumbers().empty());

    // The spent numbers are not reused, so the first accepted call gets 4.
    EXPECT_TRUE(bridge().CallTQL("Fn", "a", 0, Callback("taken")));
    EXPECT_EQ(StoredNumbers(), std::vector<std::uint32_t>{4});
}

TEST_F(SessionMgrBridgeJobsTest, TheNumberWrapsAfterItsLargest) {
    // This is the largest 32-bit unsigned value, so the next number wraps to 0. Zero is thus a
    // valid key and cannot be used to mean "no job".
    bridge().state().m_nJobCurIndex = 4294967295u;
    EXPECT_TRUE(bridge().CallTQL("Fn", "a", 0, Callback("wrapped")));
    EXPECT_EQ(StoredNumbers(), std::vector<std::uint32_t>{0});
}

TEST_F(SessionMgrBridgeJobsTest, ACallbackIsKeptOnlyWhenTheSessionTookTheJob) {
    // A positive result is a refusal just like the -1 used above; zero is the result that counts
    // as accepted here.
    quote_->executeResult = 5;
    EXPECT_FALSE(bridge().CallTQL("Fn", "a", 0, Callback("refused")));
    quote_->executeResult = 0;
    // The call succeeds and spends number 2, but an empty callback is not stored. That is why the
    // call further down is kept under 3.
    EXPECT_TRUE(bridge().CallTQL("Fn", "a", 0, SessionCallParam()));  // nothing to keep
    EXPECT_TRUE(StoredNumbers().empty());
    // A session that is not connected starts connecting before the job is sent.
    quote_->connected = false;
    EXPECT_TRUE(bridge().CallTQL("Fn", "a", 0, Callback("kept")));
    // One connect was already counted before this call, so the second is the one the call started.
    EXPECT_EQ(quote_->connects, 2);
    EXPECT_EQ(StoredNumbers(), std::vector<std::uint32_t>{3});
    // The bridge released its reference on every job it made.
    for (FakeJob* job : quote_->created) EXPECT_EQ(job->RefCount(), job == quote_->created[0] ? 1 : 2);
}

// One row of the job table: how to make the call, and the fields its job must then carry. An empty
// jobDataString means that the setter must not be called at all.
struct JobCase {
    const char* label;
    std::function<bool(SessionMgrBridge&, const SessionCallParam&)> call;
    const char* className;
    int jobType;
    std::string name;
    std::string body;
    std::string jobDataString;
};

TEST_F(SessionMgrBridgeJobsTest, EachCallBuildsItsJob) {
    // The three numbers come out as PageID "7", ViewID "8" and BatchID 9. The first two are
    // written as text and the last as a number.
    const HQCacheReqParam cache{7, 8, 9};
    const std::string emoji = "\xf0\x9f\x98\x80";  // no GBK form
    // Query and login rows differ in the job type, 5 against 2. In the GBK rows the body is
    // converted before sending, and a text of which nothing survives is sent as "0". The raw row
    // shows the same "0" for an empty body.
    const JobCase cases[] = {
        {"query", [](SessionMgrBridge& b, const SessionCallParam& c) { return b.CallTQL("Fn", "a=1", 0, c); },
         "CTAJob_InetTQL", 5, "Fn", "a=1", ""},
        {"login", [](SessionMgrBridge& b, const SessionCallParam& c) { return b.LoginTQL("Fn", "a=1", 0, c); },
         "CTAJob_InetTQL", 2, "Fn", "a=1", ""},
        {"query in GBK",
         [](SessionMgrBridge& b, const SessionCallParam& c) { return b.CallTQLGBK("Fn", kChineseUtf8, 0, c); },
         "CTAJob_InetTQL", 5, "Fn", kChineseGbk, ""},
        {"login in GBK",
         [](SessionMgrBridge& b, const SessionCallParam& c) { return b.LoginTQLGBK("Fn", kChineseUtf8, 0, c); },
         "CTAJob_InetTQL", 2, "Fn", kChineseGbk, ""},
        {"nothing left in GBK",
         [&emoji](SessionMgrBridge& b, const SessionCallParam& c) { return b.CallTQLGBK("Fn", emoji, 0, c); },
         "CTAJob_InetTQL", 5, "Fn", "0", ""},
        {"data",
         [](SessionMgrBridge& b, const SessionCallParam& c) {
             // The length is given because the literal contains a zero byte, which would otherwise
             // end the string after its first byte.
             return b.CallTQLData("Fn", BytesOf(std::string("\x01\x00\x02", 3)), 0, c);
         },
         "CTAJob_InetTQL", 5, "Fn", std::string("\x01\x00\x02", 3), "CallINetDataJob"},
        {"cached query",
         [&cache](SessionMgrBridge& b, const SessionCallParam& c) { return b.CallTQL("Fn", "a", cache, true, 0, c); },
         "CTAJob_InetTQL", 5, "Fn", "a", R"({"PageID":"7","BatchID":9,"ViewID":"8","GetCache":"1"})"},
        {"raw", [](SessionMgrBridge& b, const SessionCallParam& c) { return b.CallRaw(10003, "E", {}, 0, c); },
         "CTAJob_RAW", 5, "", "0", ""},
        {"redirect",
         [](SessionMgrBridge& b, const SessionCallParam& c) {
             // The first three numbers are the request number, the target and the bridge flag; a
             // later test checks where each one lands.
             return b.CallRedirectJob(4640, 1, 1, BytesOf("req"), 0, c);
         },
         "CTAJob_Redirect", 5, "", "req", ""},
        {"cached redirect",
         [&cache](SessionMgrBridge& b, const SessionCallParam& c) {
             return b.CallRedirectJob(4640, 1, 1, BytesOf("req"), cache, false, 0, c);
         },
         "CTAJob_Redirect", 5, "", "req", R"({"PageID":"7","BatchID":9,"ViewID":"8","GetCache":"0"})"},
        {"redirect with an operation",
         [&cache](SessionMgrBridge& b, const SessionCallParam& c) {
             return b.CallRedirectJob(4640, 1, 1, BytesOf("req"), cache, true, "Add", 0, c);
         },
         "CTAJob_Redirect", 5, "", "req", R"({"PageID":"7","BatchID":9,"ViewID":"8","GetCache":"1","OperType":"Add"})"},
        {"redirect that updates",
         [](SessionMgrBridge& b, const SessionCallParam& c) {
             // The flag is inverted on its way into the job: true becomes NoUpdate "0" and false
             // becomes "1". The overload without the flag, used in the plain redirect row, writes
             // no such text.
             return b.CallRedirectJob(4640, 1, 1, BytesOf("req"), 0, c, true);
         },
         "CTAJob_Redirect", 5, "", "req", R"({"NoUpdate":"0"})"},
        {"redirect that does not update",
         [](SessionMgrBridge& b, const SessionCallParam& c) {
             return b.CallRedirectJob(4640, 1, 1, BytesOf("req"), 0, c, false);
         },
         "CTAJob_Redirect", 5, "", "req", R"({"NoUpdate":"1"})"},
    };
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Taken before the call, so the check after it proves that exactly one job was sent and
        // that LastSent() is not an earlier row's job.
        const std::size_t before = quote_->executed.size();
        EXPECT_TRUE(c.call(bridge(), Callback(c.label)));
        ASSERT_EQ(quote_->executed.size(), before + 1);
        const FakeJob& job = LastSent();
        EXPECT_EQ(job.className, c.className);
        EXPECT_EQ(job.jobType, c.jobType);
        EXPECT_EQ(job.jobData, static_cast<INT64>(LastNumber()));
        EXPECT_EQ(job.name, c.name);
        EXPECT_EQ(job.body, c.body);
        EXPECT_EQ(job.jobDataString, c.jobDataString);
        EXPECT_EQ(HasSet(job, "JobDataString"), !c.jobDataString.empty());
    }
}

TEST_F(SessionMgrBridgeJobsTest, RedirectsCarryTheirNumbersAndNoEmptyBody) {
    EXPECT_TRUE(bridge().CallRedirectJob(4646, 3, 1, {}, 0, Callback("r")));
    const FakeJob& job = LastSent();
    EXPECT_EQ(job.reqNo, 4646);
    EXPECT_EQ(job.target, 3);
    EXPECT_EQ(job.useBridge, 1);
    // An empty redirect body is left unset, unlike a raw call, which sends "0" in its place.
    EXPECT_FALSE(HasSet(job, "Body"));
}

TEST_F(SessionMgrBridgeJobsTest, TheRawEntryBlockHoldsShortEntriesOnly) {
    const Value::Bytes body = BytesOf("payload");
    // The entry block has 51 bytes: three zeros, the entry and a closing zero. With 47 characters
    // that is 3 + 47 + 1 = 51, so 47 is the longest entry that fits.
    const std::string entry47(47, 'e');
    EXPECT_TRUE(bridge().CallRaw(10003, entry47, body, 0, Callback("47")));
    EXPECT_EQ(LastSent().cmdNo, 10003);
    EXPECT_EQ(LastSent().body, "payload");
    EXPECT_EQ(LastSent().option, std::string(3, '\0') + entry47 + std::string(1, '\0'));
    // An entry of 48 would leave no room for the closing zero, so it is not cut short: the block
    // stays all zero, just as for an empty entry. The call itself still succeeds.
    for (const std::string& entry : {std::string(48, 'e'), std::string()}) {
        EXPECT_TRUE(bridge().CallRaw(10003, entry, body, 0, Callback("zero")));
        EXPECT_EQ(LastSent().option, std::string(51, '\0'));
    }
}

TEST_F(SessionMgrBridgeJobsTest, FileTransfersRunOnTheirSessionTypesOnly) {
    // Most of these types have no open session, so the results are not checked. A rise of two in
    // the number shows that both calls passed the type check.
    for (std::int32_t type : {0, 2, 6, 7, 9, 3000, 4000, 5000, 70000}) {
        SCOPED_TRACE(type);
        const std::uint32_t before = LastNumber();
        bridge().DownLoadFile("a.txt", "r.txt", type, Callback("d"));
        bridge().UpLoadFile("a.txt", "r.txt", true, type, Callback("u"));
        EXPECT_EQ(LastNumber(), before + 2);
    }
    // A rejected type spends no number. The pair 2999 and 3000 marks the lower edge of the high
    // range, and -1 covers a negative type.
    for (std::int32_t type : {1, 3, 4, 5, 8, 10, 1000, 2999, -1}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(bridge().DownLoadFile("a.txt", "r.txt", type, Callback("d")));
        EXPECT_FALSE(bridge().UpLoadFile("a.txt", "r.txt", true, type, Callback("u")));
    }
    // Nine accepted types with two calls each make 18, so the rejected ones added nothing.
    EXPECT_EQ(LastNumber(), 18u);
}

TEST_F(SessionMgrBridgeJobsTest, FileTransfersCarryTheirPaths) {
    // The local path reaches the job in GBK, so its Chinese part must be converted from UTF-8.
    const std::string local = std::string("web/") + kChineseUtf8 + ".txt";
    EXPECT_TRUE(bridge().DownLoadFile(local, "pages/r.txt", 0, Callback("d")));
    EXPECT_EQ(LastSent().className, "CTAJob_TFSDownLoadEx");
    EXPECT_EQ(LastSent().jobType, 5);
    EXPECT_EQ(LastSent().tfsRemote, "pages/r.txt");
    EXPECT_EQ(LastSent().tfsLocal, std::string("web/") + kChineseGbk + ".txt");
    // A download leaves this field at -1, while an upload turns its bool argument into 1 or 0.
    EXPECT_EQ(LastSent().tfsCover, -1);

    EXPECT_TRUE(bridge().UpLoadFile("up.txt", "pages/u.txt", true, 0, Callback("u")));
    EXPECT_EQ(LastSent().className, "CTAJob_TFSUpLoadEx");
    EXPECT_EQ(LastSent().tfsRemote, "pages/u.txt");
    EXPECT_EQ(LastSent().tfsLocal, "up.txt");
    EXPECT_EQ(LastSent().tfsCover, 1);
    EXPECT_EQ(LastSent().rateControl, 37);
    EXPECT_EQ(LastSent().tfsParamFlag, 1);
    EXPECT_TRUE(bridge().UpLoadFile("up.txt", "pages/u.txt", false, 0, Callback("u")));
    EXPECT_EQ(LastSent().tfsCover, 0);
}

TEST_F(SessionMgrBridgeJobsTest, LocalPathsStayInsideTheTemporaryFolder) {
    // A path is refused if it starts with a slash or has ".." as one of its parts. This holds even
    // for "a/..", which would not lead outside the folder.
    for (const char* path : {"/etc/passwd", "..", "../x", "a/../../x", "a/..", "a//../b", "/"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(bridge().DownLoadFile(path, "r.txt", 0, Callback("d")));
        EXPECT_FALSE(bridge().UpLoadFile(path, "r.txt", false, 0, Callback("u")));
    }
    // The path check comes before numbering, so these calls leave no number, job or callback.
    EXPECT_EQ(LastNumber(), 0u);
    EXPECT_TRUE(quote_->executed.empty());
    // The check goes by whole parts, so dots inside a longer name such as "..a" or "b.." are
    // accepted. The path is sent as given; "./a" is not shortened.
    for (const char* path : {"a.txt", "..a/b", "a../b", "a/b..", "./a", "a/b/c.txt"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(bridge().DownLoadFile(path, "r.txt", 0, Callback("d")));
        EXPECT_EQ(LastSent().tfsLocal, path);
    }
}

TEST_F(SessionMgrBridgeJobsTest, ForcedLevel1RewritesRedirects) {
    // Builds a request with the security count in byte 2 and the price level count in byte 31. The
    // size checks allow buffers too short to hold one or both fields.
    auto levels = [](std::uint8_t count, std::uint8_t depth, std::size_t size = 40) {
        Value::Bytes data(size, 0);
        if (size > 2) data[2] = count;
        if (size > 31) data[31] = depth;
        return data;
    };
    const Value::Bytes ten = levels(1, 10);
    Value::Bytes five = ten;
    five[31] = 5;

    // While the flag is off, target and body pass through unchanged. With it on, target 4 becomes
    // 0 and other values such as 3 stay.
    EXPECT_EQ(bridge().ChangeTarget(4), 4u);
    EXPECT_EQ(bridge().ChangeHQInfoBspNum(4, 4650, ten), ten);
    bridge().state().m_bForceTargetL1 = true;
    EXPECT_EQ(bridge().ChangeTarget(4), 0u);
    EXPECT_EQ(bridge().ChangeTarget(3), 3u);
    EXPECT_EQ(bridge().ChangeSessionType(0), 0);
    EXPECT_EQ(bridge().ChangeSessionType(2), 2);

    struct BspCase {
        const char* label;
        std::uint64_t target;
        std::int32_t funcId;
        Value::Bytes data;
        Value::Bytes expected;
    };
    // The body changes only in the first two rows: target 4, function 4650, a count of 0 or 1, and
    // exactly ten levels, which become five. Each later row breaks one of these conditions and
    // must come back byte for byte the same. The 31-byte row ends just before byte 31, so there is
    // no level count to read.
    const BspCase cases[] = {
        {"ten levels of one security", 4, 4650, ten, five},
        {"no security count", 4, 4650, levels(0, 10),
         [&] {
             Value::Bytes d = levels(0, 10);
             d[31] = 5;
             return d;
         }()},
        {"two securities", 4, 4650, levels(2, 10), levels(2, 10)},
        {"eight levels", 4, 4650, levels(1, 8), levels(1, 8)},
        {"another function", 4, 4640, ten, ten},
        {"another target", 3, 4650, ten, ten},
        {"too short for the level count", 4, 4650, levels(1, 10, 31), levels(1, 10, 31)},
        {"empty", 4, 4650, {}, {}},
    };
    for (const BspCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(bridge().ChangeHQInfoBspNum(c.target, c.funcId, c.data), c.expected);
    }

    // A whole redirect takes both changes: target 4 is sent as 0, and byte 31 of the body as 5.
    EXPECT_TRUE(bridge().CallRedirectJob(4650, 4, 0, ten, 0, Callback("l1")));
    EXPECT_EQ(LastSent().target, 0);
    EXPECT_EQ(LastSent().body, std::string(five.begin(), five.end()));
}

// Gives the answer fixed at construction to each stream call and logs the name, session type and
// callback parameter. An empty answer means that it declines the call.
class StreamDelegate : public QorSZCloudeSDKProtocol {
public:
    explicit StreamDelegate(std::optional<bool> answer) : answer_(answer) {}
    std::optional<bool> DelegateHQStream(const std::string& name, const Value::Bytes&, std::int32_t sessionType,
                                         const SessionCallParam& callback) override {
        calls.push_back(name + "/" + std::to_string(sessionType) + "/" + callback.Param().description());
        return answer_;
    }
    std::vector<std::string> calls;

private:
    std::optional<bool> answer_;
};

TEST_F(SessionMgrBridgeJobsTest, TheQuoteStreamGoesToTheDelegateFirst) {
    const Value::Bytes data = BytesOf("tick");
    // With no delegate the stream data goes out as an ordinary data job, marked "CallINetDataJob"
    // like the one from CallTQLData.
    EXPECT_TRUE(bridge().CallHQStream("Stream", data, 0, Callback("plain")));
    EXPECT_EQ(LastSent().jobDataString, "CallINetDataJob");
    EXPECT_EQ(LastSent().body, "tick");

    auto declining = std::make_shared<StreamDelegate>(std::nullopt);
    bridge().state().m_szcloudesdkNotify = declining;
    // A delegate that declines has still been asked once; the call then falls back to the session,
    // which now has two jobs.
    EXPECT_TRUE(bridge().CallHQStream("Stream", data, 0, Callback("declined")));
    EXPECT_EQ(declining->calls, std::vector<std::string>{"Stream/0/declined"});
    EXPECT_EQ(quote_->executed.size(), 2u);

    // False is an answer too, so it is returned as it is and does not cause a fallback. Session
    // type 2 is not open here, and the call does not need it. No job is sent and no number is
    // spent.
    for (bool answer : {true, false}) {
        auto taking = std::make_shared<StreamDelegate>(answer);
        bridge().state().m_szcloudesdkNotify = taking;
        EXPECT_EQ(bridge().CallHQStream("Stream", data, 2, Callback("taken")), answer);
        EXPECT_EQ(taking->calls, std::vector<std::string>{"Stream/2/taken"});
    }
    EXPECT_EQ(quote_->executed.size(), 2u);
    EXPECT_EQ(LastNumber(), 2u);
}

TEST_F(SessionMgrBridgeJobsTest, GbkDataIsNeverAnswered) {
    // The read comes back empty even for arguments that a query would accept, and it takes no
    // number.
    EXPECT_EQ(bridge().GetTQLGBKData("Fn", "a"), std::nullopt);
    EXPECT_EQ(LastNumber(), 0u);
}

}  // namespace
}  // namespace bridge::test
