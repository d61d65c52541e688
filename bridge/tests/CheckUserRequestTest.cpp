/*
 * Checks the check-user login requests, the reading of their answers and the folder name made from
 * a user id. A built request is read back through an IX reader and compared as ordered name and
 * value pairs, so an extra, missing or moved field fails. Answer tests wrap a generated IX body in
 * a map of error fields and pass it to both Read and ForCaller. The reconnect rule works on local
 * dates, so its test changes the process's TZ for its own scope.
 */
#include "bridge/CheckUserRequest.h"
#include "bridge/LoginUserId.h"
#include "bridge/StringEncoding.h"

#include "IXAnswerBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace bridge::test {

namespace {

using std::chrono::system_clock;

// Local dates follow TZ; the rule is checked in a zone eight hours east of UTC.
class PinnedZone {
public:
    explicit PinnedZone(const char* zone) {
        // The tests of this file run on one thread, before anything reads the zone.
        if (const char* old = std::getenv("TZ")) old_ = old;  // NOLINT(concurrency-mt-unsafe)
        // The old value is copied first, since setenv may overwrite or free the string getenv
        // returned.
        setenv("TZ", zone, 1);  // NOLINT(concurrency-mt-unsafe)
        tzset();
    }
    ~PinnedZone() {
        // An unset TZ means the system's default zone and an empty one does not, so an absent
        // variable is removed again.
        if (old_) {
            setenv("TZ", old_->c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
        } else {
            unsetenv("TZ");  // NOLINT(concurrency-mt-unsafe)
        }
        tzset();
    }
    // A copy would restore TZ a second time, possibly over a zone set since.
    PinnedZone(const PinnedZone&) = delete;
    PinnedZone& operator=(const PinnedZone&) = delete;

private:
    std::optional<std::string> old_;
};

// timegm takes the fields as UTC whatever TZ says, where mktime would shift them by the pinned
// zone. March 2024 is stored as month 2 of year 124.
system_clock::time_point Utc(int year, int month, int day, int hour) {
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    return system_clock::from_time_t(timegm(&when));
}

// The request's fields by name, in the order written; the values as UTF-8.
std::vector<std::pair<std::string, std::string>> RequestFields(const std::string& request) {
    std::vector<std::pair<std::string, std::string>> fields;
    IXCommon reader;
    const std::optional<std::string> bytes = EncodedText::gb18030(request);
    // A request that does not convert, parse or hold a row gives an empty list. No expected list
    // here is empty, so the failure shows as a mismatch.
    if (!bytes || !reader.ReadInitIXStr(CheckUserRequest::kFunction, *bytes) || !reader.MoveToFirst()) return fields;
    for (int i = 0; i < reader.GetFieldNum(); ++i) {
        const std::string key = reader.GetFieldKeyAt(i, StringEncoding::GB18030).value_or("");
        fields.emplace_back(key, reader.GetItemValue(key, false, StringEncoding::GB18030, 1024).value_or(""));
    }
    return fields;
}

using Fields = std::vector<std::pair<std::string, std::string>>;

TEST(CheckUserRequestTest, EveryAddressPlaceholderIsReplaced) {
    const std::string mark = CheckUserRequest::kAddressPlaceholder;
    struct Case {
        std::string text;
        std::string address;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"plain", "1.2.3.4", "plain"},
        {"ip=" + mark, "1.2.3.4", "ip=1.2.3.4"},
        {mark + ";" + mark + mark, "9.9.9.9", "9.9.9.9;9.9.9.99.9.9.9"},
        {"a" + mark + "b", "", "ab"},
        // An address that looks like the mark is put in once, not replaced again.
        {mark, mark, mark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CheckUserRequest::WithAddress(c.text, c.address), c.expected);
    }
}

TEST(CheckUserRequestTest, TheReconnectFlagComparesTheWholeLocalDate) {
    // POSIX offsets are what is added to local time to get UTC, so -8 lies east.
    const PinnedZone zone("CST-8");
    const system_clock::time_point last = Utc(2024, 3, 5, 2);  // 10:00 on the 5th, local
    struct Case {
        const char* what;
        bool loginOnce;
        std::optional<system_clock::time_point> last;
        std::int64_t flag;
        system_clock::time_point now;
        bool reconnect;
    };
    // With a login made, a missing last login or a flag of 0 gives true; otherwise the dates
    // decide. 15:00 UTC is 23:00 on the 5th, still the same day. The month and year rows catch a
    // comparison of the day number alone.
    const std::vector<Case> cases = {
        {"never logged in", false, last, 1, Utc(2024, 3, 5, 3), false},
        {"no last login", true, std::nullopt, 1, Utc(2024, 3, 6, 3), true},
        {"flag off, next day", true, last, 0, Utc(2024, 3, 6, 3), true},
        {"same day", true, last, 1, Utc(2024, 3, 5, 15), true},
        {"next day", true, last, 1, Utc(2024, 3, 6, 3), false},
        // 16:00 UTC on the 5th is already the 6th here.
        {"past local midnight", true, last, 1, Utc(2024, 3, 5, 16), false},
        {"same day of the next month", true, last, 1, Utc(2024, 4, 5, 3), false},
        {"same day of the next year", true, last, 1, Utc(2025, 3, 5, 3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CheckUserRequest::Reconnect(c.loginOnce, c.last, c.flag, c.now), c.reconnect);
    }
}

TEST(CheckUserRequestTest, TheGuestRequestHoldsExactlyItsFourFields) {
    EXPECT_EQ(RequestFields(CheckUserRequest::GuestLogin()),
              (Fields{{"InputZH", "guest"}, {"LoginType", "99"}, {"SSOMode", "2"}, {"CHANNEL", "2"}}));
}

// A stored token adds Token and turns LoginType from 99 to 2; without one the field is left out,
// not sent empty. PTYPE is 2 in the row with a push token and -1 in the others, while PTOKEN is
// written even when empty. OID and SSOMode are dropped when there is no value for them.
TEST(CheckUserRequestTest, TheDeviceLoginFollowsTheTokenAndTheCallersValues) {
    struct Case {
        const char* what;
        std::vector<std::string> caller;  // MobileMachineInfo, PTOKEN, CHANNEL, OID, SSOMode
        std::string token;
        std::string oid;
        Fields expected;
    };
    const std::vector<Case> cases = {
        {"first login",
         {"mm", "", "0", "", ""},
         "",
         "",
         {{"InputZH", "dev"},
          {"InputZHLB", "0"},
          {"MachineInfo", "mm"},
          {"LoginType", "99"},
          {"MobileMachineInfo", "mm"},
          {"PTYPE", "-1"},
          {"PTOKEN", ""},
          {"CHANNEL", "0"}}},
        {"token and push token, the stored OID first",
         {"mm", "pt", "2", "caller-oid", "1"},
         "tok",
         "kept-oid",
         {{"InputZH", "dev"},
          {"InputZHLB", "0"},
          {"MachineInfo", "mm"},
          {"Token", "tok"},
          {"LoginType", "2"},
          {"MobileMachineInfo", "mm"},
          {"PTYPE", "2"},
          {"PTOKEN", "pt"},
          {"CHANNEL", "2"},
          {"OID", "kept-oid"},
          {"SSOMode", "1"}}},
        {"the caller's OID without a stored one",
         {"", "", "3", "caller-oid", ""},
         "",
         "",
         {{"InputZH", "dev"},
          {"InputZHLB", "0"},
          {"MachineInfo", ""},
          {"LoginType", "99"},
          {"MobileMachineInfo", ""},
          {"PTYPE", "-1"},
          {"PTOKEN", ""},
          {"CHANNEL", "3"},
          {"OID", "caller-oid"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IXCommon writer;
        EXPECT_EQ(RequestFields(CheckUserRequest::TPSer2Login(writer, c.caller, "dev", c.token, c.oid)), c.expected);
    }
}

// The values come back in a fixed order, not the order written. An absent field reads as an empty
// string, except CHANNEL, which reads as 0.
TEST(CheckUserRequestTest, TheCallersValuesReadBackWithTheirDefaults) {
    IXCommon writer;
    writer.WriteInit(CheckUserRequest::kFunction, 2048);
    writer.SetItemValue("InputZH", std::string_view("8800"), false);
    writer.SetItemValue("MobileMachineInfo", std::string_view("mm"), false);
    writer.SetItemValue("SSOMode", std::string_view("1"), false);
    writer.AddEOL();
    writer.SetEOR();
    std::string text = writer.GetIXStr(StringEncoding::UTF8).value_or("");
    IXCommon reader;
    EXPECT_EQ(CheckUserRequest::TPSerValues(reader, text), (std::vector<std::string>{"8800", "", "", "1", "mm", ""}));
    EXPECT_EQ(CheckUserRequest::TPSer2Values(reader, text), (std::vector<std::string>{"mm", "", "0", "", "1"}));
    // The reader has just parsed a full text; an empty one must give the bare defaults, not those
    // older values.
    EXPECT_EQ(CheckUserRequest::TPSer2Values(reader, ""), (std::vector<std::string>{"", "", "0", "", ""}));
}

// KEY_DATA is left out, not set empty, when there is no body; the "no body" case depends on that.
ValueMap DrainAnswer(int errCode, const std::string& body) {
    ValueMap answer;
    answer.set("ERR_TYPE", errCode);
    answer.set("ERR_CODE", errCode);
    answer.set("ERR_INFO", errCode ? "down" : "");
    if (!body.empty()) answer.set("KEY_DATA", body);
    return answer;
}

// The user's row is there even when the code reports a refusal, so a reader has to go by the code
// and not by the presence of a row.
std::string CheckUserBody(int code, const std::string& message) {
    IXAnswerShape shape;
    shape.fields = {{1, "QORID", "id"}, {2, "YYB", "branch"}, {3, "QSID", "broker"}, {4, "Token", "token"}};
    shape.rows = {{"U77", "0101", "36", "tok"}};
    shape.code = code;
    shape.message = message;
    return BuildIXAnswer(shape);
}

TEST(CheckUserAnswerTest, AFailureInsideTheBodyReachesTheCallerWithANonZeroCode) {
    struct Case {
        const char* what;
        ValueMap answer;
        bool ok;
        std::int64_t callerCode;
    };
    // A non-zero outer code wins, as 10001 does over a good body. With an outer 0 the body's own
    // code counts, and a missing or unreadable body becomes -1, so the caller does not take it for
    // success.
    const std::vector<Case> cases = {
        {"success", DrainAnswer(0, CheckUserBody(0, "")), true, 0},
        {"refused in the body", DrainAnswer(0, CheckUserBody(-7, "bad password")), false, -7},
        {"engine error", DrainAnswer(10001, CheckUserBody(0, "")), false, 10001},
        {"no body", DrainAnswer(0, ""), false, -1},
        {"not IX", DrainAnswer(0, "garbage"), false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CheckUserAnswer read = CheckUserAnswer::Read(Value(c.answer));
        EXPECT_EQ(read.ok, c.ok);
        const Value forCaller = CheckUserAnswer::ForCaller(Value(c.answer));
        EXPECT_EQ(forCaller.find("ERR_CODE")->toInt64(), c.callerCode);
        EXPECT_EQ(forCaller.find("KEY_DATA") != nullptr, c.answer.contains("KEY_DATA"));
    }
    const CheckUserAnswer ok = CheckUserAnswer::Read(Value(DrainAnswer(0, CheckUserBody(0, ""))));
    EXPECT_EQ(ok.qorId, "U77");
    EXPECT_EQ(ok.branchId, "0101");
    EXPECT_EQ(ok.qsId, 36);
    EXPECT_EQ(ok.token, "tok");
    // The body has no OID column, which reads as absent and not as an empty string.
    EXPECT_EQ(ok.oid, std::nullopt);
    const Value refused = CheckUserAnswer::ForCaller(Value(DrainAnswer(0, CheckUserBody(-7, "bad password"))));
    EXPECT_EQ(*refused.find("ERR_INFO")->text(), "bad password");
}

TEST(LoginUserIdTest, OnlyPlainIdsNameTheUserFolderAsTheyAre) {
    const std::string longId(32, '7');
    struct Case {
        std::string id;
        bool kept;
    };
    // The length limit falls between 31 bytes, kept, and 32, replaced. Separators, a leading dot,
    // a space and non-ASCII bytes also cause a replacement, while the empty id comes back empty.
    const std::vector<Case> cases = {
        {"58204173", true}, {"user_a-1.b", true}, {std::string(31, '7'), true}, {"", true},     {longId, false},
        {"../etc", false},  {"..", false},        {".hidden", false},           {"a/b", false}, {"a\\b", false},
        {"a b", false},     {"\xd6\xd0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string folder = LoginUserId::ForFolder(c.id);
        if (c.kept) {
            EXPECT_EQ(folder, c.id);
            continue;
        }
        // A replacement is "q" and lower-case hex digits, so it holds no separator or dot. The
        // second call checks that one id keeps giving the same folder.
        ASSERT_EQ(folder.size(), LoginUserId::kMaxLength);
        EXPECT_EQ(folder[0], 'q');
        EXPECT_EQ(folder.find_first_not_of("0123456789abcdef", 1), std::string::npos);
        EXPECT_EQ(LoginUserId::ForFolder(c.id), folder);
    }
    // Ids that share the core's 31 bytes stay apart.
    EXPECT_NE(LoginUserId::ForFolder(longId), LoginUserId::ForFolder(std::string(31, '7') + "8"));
}

}  // namespace

}  // namespace bridge::test
