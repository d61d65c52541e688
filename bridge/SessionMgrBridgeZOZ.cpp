/*
 * Runs the watch-list commands against the SelfStockDS service and starts the cloud transfers of
 * user data. OperateZOZ answers the reading commands and CreateGroup first; the others pass
 * ResetZOZCache before they change anything, so that ExistZOZ does not answer from old keys. It
 * calls itself with small commands to list groups or items and to count them. Names and codes go
 * to the service in GBK, and lists come back as GB18030 JSON in a fixed buffer. The cloud methods
 * all start with BoundCloudService.
 */
#include "bridge/SessionMgrBridge.h"

#include "bridge/DrainDecode.h"
#include "bridge/StringEncoding.h"
#include "bridge/ValueJson.h"

#include "appcore/IDataService.h"
#include "appcore/IMBClient.h"
#include "foundation/NotificationCenter.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bridge {

namespace {

// Bytes for one answer including its closing zero: a group list can have 40959 bytes of text and
// an item list 20479.
constexpr std::size_t kGroupListRoom = 40960;
constexpr std::size_t kItemListRoom = 20480;
constexpr std::size_t kMaxGroupNameBytes = 48;
constexpr std::size_t kMaxGroups = 400;
constexpr std::int64_t kMaxGroupItems = 700;
constexpr char kReservedGroup[] = "JY_WDCC";
constexpr char kItemLimitMessage[] = "请注意，您添加的自选股已经达到了上限700只，不能再添加了!";

// A missing key and a value that is not text both give an empty string, so callers need only test
// for emptiness.
std::string CommandText(const ValueMap& command, std::string_view key) {
    const Value* value = command.find(key);
    const std::string* text = value ? value->text() : nullptr;
    return text ? *text : std::string();
}

bool CommandFlag(const ValueMap& command, std::string_view key) {
    const Value* value = command.find(key);
    return value && value->toInt64() != 0;
}

// Empty both for a missing value and for one that cannot be written. An empty array is still a
// value, which is why callers count the elements separately.
std::string WatchListJson(const Value* value) {
    if (!value) return std::string();
    return ValueJson::write(*value, ValueJson::Style::Pretty).value_or(std::string());
}

std::size_t ArrayCount(const Value* value) {
    const Value::Array* items = value ? value->array() : nullptr;
    return items ? items->size() : 0;
}

// The service's GB18030 answer up to its first zero byte, parsed; nothing when empty or no JSON.
std::optional<Value> ParsedAnswer(const std::vector<char>& room) {
    const std::string_view bytes(room.data(), std::find(room.begin(), room.end(), '\0') - room.begin());
    if (bytes.empty()) return std::nullopt;
    const std::optional<std::string> text = EncodedText::decode(bytes, StringEncoding::GB18030);
    return text ? ValueJson::parse(*text) : std::nullopt;
}

Value Yes(bool yes) { return Value(yes); }

}  // namespace

// An empty result means that the command has no answer or that none could be given, while
// Yes(false) is an explicit refusal. ExistZOZ answers true or nothing, never false.
std::optional<Value> SessionMgrBridge::OperateZOZ(const ValueMap& command) {
    const std::string type = CommandText(command, "MSGTYPE");
    const std::string group = CommandText(command, "GroupName");
    const std::string groupGbk = EncodedText::gbkPrefix(group);
    // This may be null, and each use below checks for that; the answer buffers and the item count
    // then keep their zero start values.
    qor::mobile::IDataService* stocks = holder().GetAppCore().GetDataService(nullptr, "SelfStockDS");

    if (type == "GetAllGroup") {
        std::vector<char> room(kGroupListRoom, '\0');
        if (stocks) stocks->SetOpt("GetAllGroup", room.data(), static_cast<int>(room.size()));
        // Forces an end inside the room even when the service fills all of it.
        room.back() = '\0';
        const std::optional<Value> parsed = ParsedAnswer(room);
        if (!parsed) return std::nullopt;
        Value::Array groups;
        if (const Value::Array* items = parsed->array()) {
            for (const Value& item : *items) {
                const Value* name = item.find("GroupName");
                if (!name) continue;
                // The reserved group is hidden from the list, so it does not count toward the
                // limit in CreateGroup either.
                if (name->text() && *name->text() == kReservedGroup) continue;
                groups.push_back(item);
            }
        }
        return Value(std::move(groups));
    }
    if (type == "CreateGroup") {
        ValueMap list;
        list.set("MSGTYPE", "GetAllGroup");
        const std::optional<Value> groups = OperateZOZ(list);
        // The limit applies only when the list could be read. With 399 listed groups one more is
        // allowed, with 400 it is refused.
        if (groups && ArrayCount(&*groups) >= kMaxGroups) return Yes(false);
        // The length is measured on the incoming text, not on its GBK form: 48 bytes hold 16
        // three-byte UTF-8 characters.
        if (group.size() > kMaxGroupNameBytes || groupGbk.empty()) return Yes(false);
        // A 0 from the service counts as success; without a service the answer is false.
        return Yes(stocks && stocks->SetOpt("CreateGroup", groupGbk.c_str(), "") == 0);
    }
    if (type == "GetAllZOZ") {
        std::vector<char> room(kItemListRoom, '\0');
        if (stocks) stocks->SetOpt("GetAllZOZ", groupGbk.c_str(), room.data(), static_cast<int>(room.size()));
        room.back() = '\0';
        // An empty answer, which is also what remains without a service, becomes an empty map,
        // while text that does not parse gives nothing.
        if (room.front() == '\0') return Value(ValueMap());
        return ParsedAnswer(room);
    }
    if (type == "GetGroupItemNum") {
        std::string markets = WatchListJson(command.find("SETCODEARR"));
        // The service gets a JSON array in each case: a missing, empty or non-array value becomes
        // "[]".
        if (markets.empty() || ArrayCount(command.find("SETCODEARR")) == 0) markets = "[]";
        int count = 0;
        if (stocks) stocks->SetOpt("GetGroupItemNum", groupGbk.c_str(), markets.c_str(), &count);
        return Value(count);
    }
    if (type == "ExistZOZ") {
        if (group.empty()) return std::nullopt;
        // Code 600519 in market 1 gives "600519_1". The rows loaded below hold the market first
        // and the code second, and must be joined in this same order to match.
        const std::string key =
            CommandText(command, "ZQCODE") + "_" + std::to_string(DrainDecode::IntValue(command.find("ZQSETCODE")));
        // The first question about a group loads its whole list, and later ones only look in the
        // cache. A group without rows is stored too, as an empty map, so it is not fetched again
        // while that entry stands.
        if (!state_.m_zozCache.contains(group)) {
            ValueMap list;
            list.set("MSGTYPE", "GetAllZOZ");
            list.set("GroupName", group);
            const std::optional<Value> items = OperateZOZ(list);
            ValueMap keys;
            if (const Value::Array* rows = items ? items->array() : nullptr) {
                for (const Value& row : *rows) {
                    const Value::Array* pair = row.array();
                    std::string code;
                    std::int32_t market = 0;
                    if (pair && pair->size() >= 2) {
                        market = DrainDecode::IntValue(&(*pair)[0]);
                        const Value& codeValue = (*pair)[1];
                        // A code that arrived as something other than text is taken through its
                        // description.
                        code = codeValue.text() ? *codeValue.text() : codeValue.description();
                    }
                    keys.set(code + "_" + std::to_string(market), "");
                }
            }
            state_.m_zozCache.set(group, Value(std::move(keys)));
        }
        const Value* cached = state_.m_zozCache.find(group);
        const ValueMap* keys = cached ? cached->map() : nullptr;
        if (keys && keys->contains(key)) return Yes(true);
        return std::nullopt;
    }

    // Every command below changes groups or items.
    const bool known = type == "DelGroup" || type == "SetAllGroup" || type == "ReNameGroup" || type == "AddZOZ" ||
        type == "AddZOZArr" || type == "DelZOZ" || type == "SetAllZOZ" || type == "DelAllZOZ";
    if (!known) return std::nullopt;
    // This runs before the change and whatever its outcome, even if the command is then refused.
    // The item count below goes through GetGroupItemNum, which does not refill the cache.
    ResetZOZCache();
    const std::string code = EncodedText::gbkPrefix(CommandText(command, "ZQCODE"));
    const int market = DrainDecode::IntValue(command.find("ZQSETCODE"));
    // NOMESSAGE silences the add and delete messages only; MSG_ZOZ_CHANGE and the limit popup are
    // posted regardless.
    const bool notify = !CommandFlag(command, "NOMESSAGE");
    // Passes the original group name, since the nested call converts it to GBK itself.
    const auto itemCount = [&] {
        ValueMap count;
        count.set("MSGTYPE", "GetGroupItemNum");
        count.set("GroupName", group);
        const std::optional<Value> number = OperateZOZ(count);
        return number ? number->toInt64() : 0;
    };
    const auto full = [this] {
        center_->post("MSG_POPUP_INFO", nullptr, Value(kItemLimitMessage));
        return Yes(false);
    };

    if (type == "DelGroup") {
        if (stocks && !group.empty()) stocks->SetOpt("DelGroup", groupGbk.c_str());
        return std::nullopt;
    }
    if (type == "SetAllGroup") {
        if (const Value* infos = command.find("GroupInfos")) {
            const std::string text = EncodedText::gbkPrefix(WatchListJson(infos));
            if (stocks) stocks->SetOpt("SetAllGroup", text.c_str());
        }
        return std::nullopt;
    }
    if (type == "ReNameGroup") {
        const std::string renamed = EncodedText::gbkPrefix(CommandText(command, "GroupNameNew"));
        return Yes(stocks && stocks->SetOpt("ReNameGroup", groupGbk.c_str(), renamed.c_str()) == 0);
    }
    if (type == "AddZOZ") {
        // The limit comes before the code check, so a full group raises the popup even for an
        // empty code. With 699 items one more is accepted.
        if (itemCount() >= kMaxGroupItems) return full();
        if (code.empty()) return std::nullopt;
        if (stocks) stocks->SetOpt("AddZOZ", groupGbk.c_str(), code.c_str(), market);
        if (notify) center_->post("MSG_ZOZ_ADD", nullptr, Value(command));
        return Yes(true);
    }
    if (type == "AddZOZArr") {
        const Value* items = command.find("SECUARR");
        const auto added = static_cast<std::int64_t>(ArrayCount(items));
        // The batch is counted as a whole before anything is sent: 650 items and 60 new ones are
        // refused together, not added in part.
        if (itemCount() + added >= kMaxGroupItems) return full();
        if (added == 0) return Yes(false);
        const std::string text = EncodedText::gbkPrefix(WatchListJson(items));
        if (text.empty()) return Yes(false);
        if (stocks) stocks->SetOpt("AddZozArr", groupGbk.c_str(), text.c_str());
        if (notify) center_->post("MSG_ZOZ_ADD", nullptr, Value(command));
        return Yes(true);
    }
    if (type == "DelZOZ") {
        if (!code.empty()) {
            if (stocks) stocks->SetOpt("DelZOZ", groupGbk.c_str(), code.c_str(), market);
            if (notify) center_->post("MSG_ZOZ_DEL", nullptr, Value(command));
        }
        return std::nullopt;
    }
    if (type == "SetAllZOZ") {
        const Value* items = command.find("SECUARR");
        // An empty or missing list means clearing the group, which goes through the service's own
        // option for that instead of an empty array.
        if (ArrayCount(items) > 0) {
            std::string text = EncodedText::gbkPrefix(WatchListJson(items));
            if (text.empty()) text = "[]";
            if (stocks) stocks->SetOpt("SetAllZOZ", groupGbk.c_str(), text.c_str());
        } else if (stocks) {
            stocks->SetOpt("DelAllZOZ", groupGbk.c_str(), 1);
        }
        center_->post("MSG_ZOZ_CHANGE", nullptr, Value(command));
        return std::nullopt;
    }
    // "DelAllZOZ"
    if (stocks) stocks->SetOpt("DelAllZOZ", groupGbk.c_str(), DrainDecode::IntValue(command.find("SYNCMODE")));
    center_->post("MSG_ZOZ_CHANGE", nullptr, Value(command));
    return std::nullopt;
}

// Needs both the service and the client; without either it gives null and the cloud methods do
// nothing. The client is set again on each call, before the caller's own option, so the service
// works with the client found just now.
qor::mobile::IDataService* SessionMgrBridge::BoundCloudService() {
    CAppCore& core = holder().GetAppCore();
    qor::mobile::IDataService* cloud = core.GetDataService(nullptr, "CloudSvc");
    qor::mobile::IMBClient* client = core.FindMBClientBySessionName("TPSerSession");
    if (!cloud || !client) return nullptr;
    cloud->SetOpt("SetCurClient", client);
    return cloud;
}

void SessionMgrBridge::AddCloudUserGS(const std::string& text) {
    qor::mobile::IDataService* cloud = BoundCloudService();
    const std::string gbk = EncodedText::gbkPrefix(text);
    if (cloud && !gbk.empty()) cloud->SetOpt("SetDataInfoMB", gbk.c_str());
}

void SessionMgrBridge::DelCloudUserGS(const std::string& title) {
    qor::mobile::IDataService* cloud = BoundCloudService();
    if (!cloud || title.empty()) return;
    ValueMap task;
    task.set("Title", title);
    task.set("DataType", "0");
    std::string json = ValueJson::write(Value(std::move(task)), ValueJson::Style::Pretty).value_or(std::string());
    // Only the line breaks of the pretty layout go; its indentation stays. JSON escapes line
    // breaks inside strings, so the title keeps its content.
    json.erase(std::remove_if(json.begin(), json.end(), [](char c) { return c == '\n' || c == '\r'; }), json.end());
    // The GBK text is a temporary that lives until this SetOpt call ends.
    cloud->SetOpt("AddSyncTask", EncodedText::gbkPrefix(json).c_str(), 3);
}

void SessionMgrBridge::UpDownAllCloud(bool up, std::int32_t syncType, std::int32_t flag) {
    qor::mobile::IDataService* cloud = BoundCloudService();
    if (!cloud) return;
    // An upload looks at neither syncType nor flag, and a download of type 0 ignores flag as well.
    // Type 1 passes flag with the list "2,3,", any other type with an empty list.
    if (up) {
        cloud->SetOpt("UpAllData", 1, 1);
    } else if (syncType == 0) {
        cloud->SetOpt("DownAllData", 0, 1, "0,");
    } else if (syncType == 1) {
        cloud->SetOpt("DownAllData", 1, static_cast<int>(flag), "2,3,");
    } else {
        cloud->SetOpt("DownAllData", 1, static_cast<int>(flag), "");
    }
}

void SessionMgrBridge::DownCloudZOZ(bool flag) {
    // The same request as UpDownAllCloud with up false and syncType 1, with the flag reduced to 1
    // or 0.
    if (qor::mobile::IDataService* cloud = BoundCloudService()) cloud->SetOpt("DownAllData", 1, flag ? 1 : 0, "2,3,");
}

}  // namespace bridge
