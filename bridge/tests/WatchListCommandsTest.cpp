/*
 * Runs the bridge's watch-list and cloud commands against recording fakes and checks the results,
 * the service calls and the posted notifications. A static slot points at the running fixture's
 * store, which is how a fake service made by a plain function pointer reaches the test's data. A
 * watch-list test fills the store, calls OperateZOZ with a map whose "MSGTYPE" picks the command,
 * then compares the recorded "option|text" strings. The cloud test instead reads the log of a
 * second fake, registered as "CloudSvc".
 */
#include "BridgeFixture.h"
#include "ChineseText.h"
#include "RecordingDataService.h"

#include "bridge/ValueJson.h"

#include "appcore/IDataModel.h"
#include "appcore/IDataService.h"
#include "foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdarg>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace bridge::test {

namespace {

// What the watch-list service holds and was asked, for one test.
struct WatchListStore {
    std::string groups;  // the group list answer (GBK JSON)
    std::string items;  // the item list answer
    // Handed out through the int pointer of "GetGroupItemNum", whatever group and markets are
    // asked for.
    int itemCount = 0;
    // What SetOpt returns for "CreateGroup"; with a store in place the other options return 0.
    int createResult = 0;
    std::vector<std::string> calls;  // "option|text|text..." with the texts as given

    // Returns a reference to the pointer so that the fixture can set and clear it. While it is
    // null, SetOpt returns 1 before reading an argument.
    static WatchListStore*& Current() {
        static WatchListStore* store = nullptr;
        return store;
    }
    // Matches from the start of the entry, so a longer prefix such as "GetGroupItemNum|g1|[]"
    // checks the arguments too. Case matters: "AddZOZ" does not count "AddZozArr".
    long Count(const std::string& option) const {
        long n = 0;
        for (const std::string& call : calls) n += call.rfind(option, 0) == 0 ? 1 : 0;
        return n;
    }
};

class FakeWatchListService : public qor::mobile::IDataService {
public:
    // The option name alone decides which arguments follow. Each branch has to read them in the
    // order and with the types the bridge passes, since va_arg cannot check either and a mismatch
    // is undefined behaviour. An option without a branch reads nothing and is recorded by its
    // name.
    int SetOpt(LPCSTR key, ...) override {
        WatchListStore* store = WatchListStore::Current();
        if (!store) return 1;
        va_list args;
        va_start(args, key);
        const std::string name = key;
        std::string call = name;
        int result = 0;
        // The helpers capture the argument list by reference, so each read moves the same list
        // forward. A null text is written as "<null>" to tell it from an empty one, which leaves
        // nothing after the bar.
        const auto text = [&args, &call] {
            const char* value = va_arg(args, const char*);
            call += std::string("|") + (value ? value : "<null>");
        };
        const auto number = [&args, &call] { call += "|" + std::to_string(va_arg(args, int)); };
        // Takes the caller's buffer and its size, in that order, and leaves both out of the
        // recorded call. At most size - 1 bytes are written, and strncpy fills what a shorter
        // answer leaves of them with zeros.
        const auto answer = [&args](const std::string& content) {
            char* buffer = va_arg(args, char*);
            const int size = va_arg(args, int);
            if (size > 0) std::strncpy(buffer, content.c_str(), static_cast<std::size_t>(size - 1));
        };
        if (name == "GetAllGroup") {
            answer(store->groups);
        } else if (name == "GetAllZOZ") {
            text();
            answer(store->items);
        } else if (name == "GetGroupItemNum") {
            // Two texts come before the output pointer: the group, then the markets as a JSON
            // array, "[]" when the command names none.
            text();
            text();
            *va_arg(args, int*) = store->itemCount;
        } else if (name == "CreateGroup") {
            text();
            text();
            result = store->createResult;
        } else if (name == "AddZOZ" || name == "DelZOZ") {
            text();
            text();
            number();
        } else if (name == "DelAllZOZ") {
            text();
            number();
        } else if (name == "ReNameGroup" || name == "AddZozArr" || name == "SetAllZOZ") {
            text();
            text();
        } else if (name == "DelGroup" || name == "SetAllGroup") {
            text();
        }
        va_end(args);
        // Recorded once all arguments are read, so calls.back() is the complete text of the latest
        // call.
        store->calls.push_back(call);
        return result;
    }
    int GetOpt(LPCSTR, ...) override { return 1; }
    int GetSeqID() override { return 0; }
    int Execute(INT64, LPCSTR, int) override { return 0; }

    static qor::mobile::IDataService* Create(qor::mobile::IMBClient*, qor::mobile::IAppCore*) {
        return new FakeWatchListService();
    }
};

// Has static storage because its address is handed to the data model at registration.
const qor::mobile::DataServiceClassInfo kWatchListInfo = {"FakeStocks", "SelfStockDS", 0, 0,
                                                          &FakeWatchListService::Create};

// Groups(2, true) gives g0, g1 and then the reserved "JY_WDCC"; Groups(0, false) gives "[]".
std::string Groups(int count, bool withReserved) {
    std::string json = "[";
    for (int i = 0; i < count; ++i)
        json += (i ? "," : "") + std::string(R"({"GroupName":"g)") + std::to_string(i) + "\"}";
    if (withReserved) json += std::string(count ? "," : "") + R"({"GroupName":"JY_WDCC"})";
    return json + "]";
}

// Ties the store, the cloud log and the notification observers to one test's lifetime. posted_ and
// postedInfo_ grow together, so equal indexes describe the same notification.
class WatchListCommandsTest : public BridgeFixture {
protected:
    // Both slots are set before Start and the registrations, so a service call made during either
    // already finds its target.
    WatchListCommandsTest() {
        WatchListStore::Current() = &store_;
        RecordingDataService::Log() = &log_;
        for (const char* name : {"MSG_ZOZ_ADD", "MSG_ZOZ_DEL", "MSG_ZOZ_CHANGE", "MSG_POPUP_INFO"}) {
            tokens_.push_back(center_.addObserver(name, [this](const platform::Notification& n) {
                posted_.push_back(n.name);
                // The cast throws when a notification carries something other than a Value, so the
                // payload type is checked as well.
                postedInfo_.push_back(std::any_cast<Value>(n.info));
            }));
        }
        Start();
        holder().GetAppCore().GetDataModel()->RegisterDataService(&kWatchListInfo);
        RecordingDataService::Register(holder().GetAppCore(), "CloudSvc");
    }
    // Runs before store_ and log_ are destroyed and before the base fixture is torn down, so a
    // late SetOpt call finds null instead of a dead store.
    ~WatchListCommandsTest() override {
        WatchListStore::Current() = nullptr;
        RecordingDataService::Log() = nullptr;
    }

    // The default group "g1" is the one that the expected call strings below spell out.
    static ValueMap Command(const char* type, const std::string& group = "g1") {
        ValueMap command;
        command.set("MSGTYPE", type);
        command.set("GroupName", group);
        return command;
    }
    // Items are pairs of market number and code: Array(2) is [[1,"600000"],[1,"600001"]]. Codes
    // keep six digits up to n = 10.
    static Value Array(int n) {
        Value::Array items;
        for (int i = 0; i < n; ++i) items.push_back(Value(Value::Array{Value(1), Value("60000" + std::to_string(i))}));
        return Value(std::move(items));
    }

    WatchListStore store_;
    ServiceLog log_;
    std::vector<platform::ObserverToken> tokens_;
    std::vector<std::string> posted_;
    std::vector<Value> postedInfo_;
};

// The name limit counts UTF-8 bytes, not characters: 48 pass and 49 do not. The group limit is 400
// without the reserved group, so 399 plus "JY_WDCC" still leaves room for one.
TEST_F(WatchListCommandsTest, GroupsAreCreatedWithinTheirLimits) {
    struct Case {
        const char* what;
        std::string name;
        int groups;
        bool reserved;
        bool created;
    };
    const std::vector<Case> cases = {
        {"48 bytes", std::string(48, 'a'), 3, false, true},
        {"49 bytes", std::string(49, 'a'), 3, false, false},
        {"16 Chinese characters are 48 bytes",
         [] {
             // Eight copies make 16 characters of three bytes each, exactly the 48 allowed.
             std::string name;
             for (int i = 0; i < 8; ++i) name += kChineseUtf8;
             return name;
         }(),
         0, false, true},
        {"empty", "", 0, false, false},
        {"399 groups and the reserved one", "n", 399, true, true},
        {"400 groups", "n", 400, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store_.calls.clear();
        store_.groups = Groups(c.groups, c.reserved);
        EXPECT_EQ(bridge().OperateZOZ(Command("CreateGroup", c.name)), Value(c.created));
        // A refused name must be stopped in the bridge, so the service may not see a "CreateGroup"
        // call at all.
        EXPECT_EQ(store_.Count("CreateGroup"), c.created ? 1 : 0);
        if (c.created) {
            // The service receives the name in GBK although the limit was measured in UTF-8,
            // followed by an empty second text.
            EXPECT_EQ(store_.calls.back(), "CreateGroup|" + EncodedText::gbkPrefix(c.name) + "|");
        }
    }
    store_.createResult = -1;
    EXPECT_EQ(bridge().OperateZOZ(Command("CreateGroup", "dup")), Value(false));
}

TEST_F(WatchListCommandsTest, TheGroupListLeavesOutTheReservedGroupAndNamelessItems) {
    // Four entries go in and two come out. The entry with only "Name" is dropped, while "b" keeps
    // its extra member and the order stays.
    store_.groups = R"([{"GroupName":"a"},{"Name":"x"},{"GroupName":"JY_WDCC"},{"GroupName":"b","Name":"B"}])";
    const std::optional<Value> groups = bridge().OperateZOZ(Command("GetAllGroup"));
    ASSERT_TRUE(groups);
    EXPECT_EQ(ValueJson::write(*groups, ValueJson::Style::Compact),
              R"([{"GroupName":"a"},{"GroupName":"b","Name":"B"}])");
    // An answer that cannot be parsed gives no value at all, which callers can tell from an empty
    // list.
    for (const char* answer : {"", "not json"}) {
        store_.groups = answer;
        EXPECT_EQ(bridge().OperateZOZ(Command("GetAllGroup")), std::nullopt) << answer;
    }
}

// One item is accepted while the count before it is below 700, so 699 passes. A list is refused as
// soon as the count plus its length reaches 700: 690 + 10 is refused, 690 + 9 = 699 passes.
TEST_F(WatchListCommandsTest, AddsStopAtSevenHundredItems) {
    struct Case {
        const char* what;
        ValueMap command;
        int count;
        std::optional<Value> result;
        std::vector<std::string> posted;
        long added;
    };
    ValueMap one = Command("AddZOZ");
    one.set("ZQCODE", "600000");
    one.set("ZQSETCODE", 1);
    // "NOMESSAGE" suppresses the notification only; the item is still added.
    ValueMap quiet = one;
    quiet.set("NOMESSAGE", true);
    ValueMap noCode = Command("AddZOZ");
    ValueMap ten = Command("AddZOZArr");
    ten.set("SECUARR", Array(10));
    ValueMap nine = Command("AddZOZArr");
    nine.set("SECUARR", Array(9));
    ValueMap none = Command("AddZOZArr");
    none.set("SECUARR", Value(Value::Array{}));
    const std::vector<Case> cases = {
        {"the 700th", one, 699, Value(true), {"MSG_ZOZ_ADD"}, 1},
        {"the 701st", one, 700, Value(false), {"MSG_POPUP_INFO"}, 0},
        {"quiet", quiet, 0, Value(true), {}, 1},
        {"no code", noCode, 0, std::nullopt, {}, 0},
        {"ten onto 690", ten, 690, Value(false), {"MSG_POPUP_INFO"}, 0},
        {"nine onto 690", nine, 690, Value(true), {"MSG_ZOZ_ADD"}, 1},
        {"an empty list", none, 0, Value(false), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store_.calls.clear();
        posted_.clear();
        postedInfo_.clear();
        store_.itemCount = c.count;
        EXPECT_EQ(bridge().OperateZOZ(c.command), c.result);
        EXPECT_EQ(posted_, c.posted);
        // The command "AddZOZArr" reaches the service as "AddZozArr". The two prefixes differ in
        // case, so the sum counts no call twice.
        EXPECT_EQ(store_.Count("AddZOZ") + store_.Count("AddZozArr"), c.added);
        // The count is asked for exactly once in each case, even when the code is missing or the
        // list is empty.
        EXPECT_EQ(store_.Count("GetGroupItemNum|g1|[]"), 1);
        // A refusal carries the message text, whereas a successful add carries the whole command
        // map.
        if (!posted_.empty() && posted_[0] == "MSG_POPUP_INFO") {
            EXPECT_EQ(postedInfo_[0], Value("请注意，您添加的自选股已经达到了上限700只，不能再添加了!"));
        } else if (!posted_.empty()) {
            EXPECT_EQ(postedInfo_[0], Value(c.command));
        }
    }
}

TEST_F(WatchListCommandsTest, MembershipIsCachedUntilAChange) {
    // Market numbers appear both as a number and as a string, and the queries below mix the types
    // the other way round: "1" has to match 1, and 0 has to match "0".
    store_.items = R"([[1,"600000"],["0","000001"],[2]])";
    ValueMap exists = Command("ExistZOZ");
    exists.set("ZQCODE", "600000");
    exists.set("ZQSETCODE", "1");
    EXPECT_EQ(bridge().OperateZOZ(exists), Value(true));
    ValueMap other = exists;
    other.set("ZQCODE", "000001");
    other.set("ZQSETCODE", 0);
    EXPECT_EQ(bridge().OperateZOZ(other), Value(true));
    // The code is in the list but under another market, so there is no match. The answer is then
    // no value rather than false.
    other.set("ZQSETCODE", 1);
    EXPECT_EQ(bridge().OperateZOZ(other), std::nullopt);
    // Three queries, including the one that failed, were served by a single load.
    EXPECT_EQ(store_.Count("GetAllZOZ"), 1);

    ValueMap del = Command("DelZOZ");
    del.set("ZQCODE", "600000");
    del.set("ZQSETCODE", 1);
    EXPECT_EQ(bridge().OperateZOZ(del), std::nullopt);
    EXPECT_EQ(store_.calls.back(), "DelZOZ|g1|600000|1");
    EXPECT_EQ(posted_, std::vector<std::string>{"MSG_ZOZ_DEL"});
    // The answer changes only after the delete, so the next query can see the item gone only if
    // the delete dropped the cache.
    store_.items = R"([[0,"000001"]])";
    EXPECT_EQ(bridge().OperateZOZ(exists), std::nullopt);
    EXPECT_EQ(store_.Count("GetAllZOZ"), 2);
    // An explicit reset forces another load although no command changed the group.
    bridge().ResetZOZCache();
    EXPECT_EQ(bridge().OperateZOZ(exists), std::nullopt);
    EXPECT_EQ(store_.Count("GetAllZOZ"), 3);
    EXPECT_EQ(bridge().OperateZOZ(Command("ExistZOZ", "")), std::nullopt);
}

TEST_F(WatchListCommandsTest, WholeGroupCommandsAndUnknownOnes) {
    ValueMap setEmpty = Command("SetAllZOZ");
    setEmpty.set("SECUARR", Value(Value::Array{}));
    // Setting a group to an empty list is sent as "DelAllZOZ", with 1 as the number when the
    // command has no "SYNCMODE".
    EXPECT_EQ(bridge().OperateZOZ(setEmpty), std::nullopt);
    EXPECT_EQ(store_.calls.back(), "DelAllZOZ|g1|1");
    ValueMap setTwo = Command("SetAllZOZ");
    setTwo.set("SECUARR", Array(2));
    bridge().OperateZOZ(setTwo);
    // Must hold before the next line: "SetAllZOZ|g1|" is 13 characters long, and substr(13) throws
    // on a shorter string.
    ASSERT_EQ(store_.calls.back().rfind("SetAllZOZ|g1|", 0), 0U);
    // Compares parsed values, so the layout of the JSON text does not matter.
    EXPECT_EQ(ValueJson::parse(store_.calls.back().substr(13)), Array(2));
    ValueMap delAll = Command("DelAllZOZ");
    delAll.set("SYNCMODE", 2);
    bridge().OperateZOZ(delAll);
    EXPECT_EQ(store_.calls.back(), "DelAllZOZ|g1|2");
    EXPECT_EQ(posted_, (std::vector<std::string>{"MSG_ZOZ_CHANGE", "MSG_ZOZ_CHANGE", "MSG_ZOZ_CHANGE"}));

    ValueMap rename = Command("ReNameGroup", kChineseUtf8);
    rename.set("GroupNameNew", "new");
    EXPECT_EQ(bridge().OperateZOZ(rename), Value(true));
    EXPECT_EQ(store_.calls.back(), std::string("ReNameGroup|") + kChineseGbk + "|new");
    ValueMap markets = Command("GetGroupItemNum");
    markets.set("SETCODEARR", Value(Value::Array{Value(1)}));
    store_.itemCount = 12;
    EXPECT_EQ(bridge().OperateZOZ(markets), Value(12));
    // A filled market array travels as JSON spread over lines, so a line break follows the
    // bracket.
    EXPECT_NE(store_.calls.back().find("[\n"), std::string::npos);
    // An empty item answer gives an empty map here, unlike "GetAllGroup", which gives no value.
    store_.items = "";
    EXPECT_EQ(bridge().OperateZOZ(Command("GetAllZOZ")), Value(ValueMap()));

    // An unknown command must neither return a value nor reach the service.
    const std::size_t before = store_.calls.size();
    EXPECT_EQ(bridge().OperateZOZ(Command("Frobnicate")), std::nullopt);
    EXPECT_EQ(store_.calls.size(), before);
}

// Before Open(6) a cloud call leaves no record. Afterwards each call first selects "TPSerSession",
// and an empty user text stops there without a second record.
TEST_F(WatchListCommandsTest, CloudCommandsNeedTheTPSerSession) {
    bridge().UpDownAllCloud(true, 0);
    EXPECT_TRUE(log_.Of("CloudSvc").empty());
    Open(6);
    struct Case {
        std::function<void(SessionMgrBridge&)> call;
        std::vector<std::string> records;
    };
    // For downloads the second argument picks the list: 0 gives "0,", 1 gives "2,3,", and 7 gives
    // an empty list and is sent as 1.
    const std::vector<Case> cases = {
        {[](SessionMgrBridge& b) { b.AddCloudUserGS("abc"); }, {"SetCurClient=TPSerSession", "SetDataInfoMB=abc"}},
        {[](SessionMgrBridge& b) { b.AddCloudUserGS(""); }, {"SetCurClient=TPSerSession"}},
        {[](SessionMgrBridge& b) { b.DelCloudUserGS(""); }, {"SetCurClient=TPSerSession"}},
        {[](SessionMgrBridge& b) { b.DelCloudUserGS("t"); },
         {"SetCurClient=TPSerSession", R"(AddSyncTask={  "Title" : "t",  "DataType" : "0"}|3)"}},
        {[](SessionMgrBridge& b) { b.UpDownAllCloud(true, 1); }, {"SetCurClient=TPSerSession", "UpAllData=1|1"}},
        {[](SessionMgrBridge& b) { b.UpDownAllCloud(false, 0, 0); },
         {"SetCurClient=TPSerSession", "DownAllData=0|1|0,"}},
        {[](SessionMgrBridge& b) { b.UpDownAllCloud(false, 1); },
         {"SetCurClient=TPSerSession", "DownAllData=1|1|2,3,"}},
        {[](SessionMgrBridge& b) { b.UpDownAllCloud(false, 1, 0); },
         {"SetCurClient=TPSerSession", "DownAllData=1|0|2,3,"}},
        {[](SessionMgrBridge& b) { b.UpDownAllCloud(false, 7, 0); }, {"SetCurClient=TPSerSession", "DownAllData=1|0|"}},
        {[](SessionMgrBridge& b) { b.DownCloudZOZ(false); }, {"SetCurClient=TPSerSession", "DownAllData=1|0|2,3,"}},
    };
    for (const Case& c : cases) {
        log_.records.clear();
        c.call(bridge());
        EXPECT_EQ(log_.Of("CloudSvc"), c.records);
    }
}

}  // namespace

}  // namespace bridge::test
