/*
 * Carries out commands given as maps: MSGTYPE names the command, other keys hold its arguments,
 * and the branches work on core functions, data services, sessions or the shared state. SetOption
 * returns nothing and ignores unknown commands, while GetOption gives a map, or no value if the
 * command is unknown or has nothing to report. File content is fetched separately, in one or two
 * reads.
 */
#include "bridge/SessionMgrBridge.h"

#include "bridge/DrainDecode.h"
#include "bridge/StringEncoding.h"

#include "appcore/BreedType.h"
#include "appcore/IMBClient.h"
#include "appcore/ISession.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace bridge {

namespace {

constexpr int kFileFirstRoom = 102400;

// Accepts a text as it is and a number in integer form, so 7 and "7" read the same. A missing key
// or another type gives an empty text, which as a command matches no branch.
std::string OptionText(const ValueMap& option, std::string_view key) {
    const Value* value = option.find(key);
    if (!value) return "";
    if (const std::string* text = value->text()) return *text;
    if (value->isNumber()) return std::to_string(value->toInt64());
    return "";
}

// Market numbers are 16-bit in the core.
short MarketNumber(const ValueMap& option) {
    return static_cast<short>(DrainDecode::IntegerValue(option.find("PARAM0")));
}

// The text a zero-filled buffer holds.
std::string TextIn(const std::vector<char>& buffer) {
    // The length is bounded by the buffer, so a completely filled one without a zero byte is not
    // read past its end. Content after an embedded zero byte is left out.
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

ValueMap OneEntry(const char* key, Value value) {
    ValueMap answer;
    answer.set(key, std::move(value));
    return answer;
}

}  // namespace

void SessionMgrBridge::SetOption(const ValueMap& option) {
    const std::string command = OptionText(option, "MSGTYPE");
    CAppCore& core = holder().GetAppCore();
    if (command == "ZXGAUTOSYNC_CHANGE") {
        qor::mobile::IDataService* cloud = core.GetDataService(nullptr, "CloudSvc");
        if (cloud && core.FindMBClientBySessionName("TPSerSession"))
            cloud->SetOpt("SetPriInfo", "zoz", 1, 0, "zxb.blk");
    } else if (command == "SETFORCETARGETL1") {
        // ChangeTarget and ChangeHQInfoBspNum read this flag when a redirect call is built, so it
        // affects later calls and not jobs already sent.
        state_.m_bForceTargetL1 = true;
    } else if (command == "UNSETFORCETARGETL1") {
        state_.m_bForceTargetL1 = false;
    } else if (command == "CLEARCACHE") {
        core.ClearCache();
    } else if (command == "SETLOGLEVEL") {
        core.SetOpt("SetLogLevel", static_cast<int>(DrainDecode::IntValue(option.find("LEVEL"))));
    }
}

std::optional<ValueMap> SessionMgrBridge::GetOption(const ValueMap& option) {
    const std::string command = OptionText(option, "MSGTYPE");
    if (command == "GETSCJC") {
        const char* abbr = GetMarketShortName(MarketNumber(option));
        // The null test has to come before the look at the first character. An unknown market thus
        // gives no value instead of an empty name.
        if (!abbr || !*abbr) return std::nullopt;
        return OneEntry("SCJC", Value(abbr));
    }
    if (command == "GETBIGSCTYPE") {
        const std::string code = OptionText(option, "PARAM1");
        return OneEntry("TYPE", Value(static_cast<std::int64_t>(GetBigMarketType(MarketNumber(option), code.c_str()))));
    }
    if (command == "GETBREEDTYPESTR") {
        const std::string code = OptionText(option, "PARAM1");
        std::string type = GetBreedTypeStr(MarketNumber(option), code.c_str());
        if (type.empty()) return std::nullopt;
        return OneEntry("TYPE", Value(std::move(type)));
    }
    if (command == "GETTOKENBYPHONE") {
        const std::string text = OptionText(option, "PARAM0") + "_" + "" + "_" + "340" + "_";
        // Without a crypto hook the token stays empty, and the command then has no answer.
        std::string token = utilityCalls_.blowfishCrypto ? utilityCalls_.blowfishCrypto(text) : std::string();
        if (token.empty()) return std::nullopt;
        return OneEntry("TOKEN", Value(std::move(token)));
    }
    if (command == "ISSUPPORTTCAPI") return OneEntry("ISSUPPORTTCAPI", Value("1"));
    if (command == "GETLASTSUBSCRIBESTOCK") {
        // HQDataMaintainSubscribeStockEx fills both fields and refuses an empty code, so an empty
        // code here means that no stock is remembered.
        if (state_.m_lastSubscribeStockCode.empty()) return std::nullopt;
        ValueMap answer;
        answer.set("ZQCODE", state_.m_lastSubscribeStockCode);
        answer.set("ZQSETCODE", state_.m_lastSubscribeStockSetcode);
        return answer;
    }
    if (command == "GETALLCLUSTERID") {
        std::optional<Value::Array> ids = GetAllClusterID();
        if (!ids || ids->empty()) return std::nullopt;
        return OneEntry("CLUSTERID", Value(std::move(*ids)));
    }
    if (command == "GETIFLOGINED" || command == "GETIFCONNECTED" || command == "GETIFLOGINONCE") {
        SessionMgr::SessionEntry* entry =
            holder().FindSessionEntry(static_cast<std::int32_t>(DrainDecode::IntegerValue(option.find("PARAM0"))));
        qor::mobile::ISession* session = entry ? entry->pISession : nullptr;
        // A missing session answers false rather than no value, so these three commands give a
        // RESULT in each case.
        bool result = false;
        if (session) {
            result = command == "GETIFLOGINED" ? session->IsLogined()
                : command == "GETIFCONNECTED"  ? session->IsConnected()
                                               : session->IsLoginOnce();
        }
        return OneEntry("RESULT", Value(result));
    }
    return std::nullopt;
}

std::optional<std::string> SessionMgrBridge::GetFileFromDataService(const std::string& fileName) {
    qor::mobile::IDataService* files = holder().GetAppCore().GetDataService(nullptr, "FileSecurityMagSvc");
    if (!files) return std::nullopt;
    std::vector<char> room(kFileFirstRoom, '\0');
    const int length = files->GetOpt("GetFile", fileName.c_str(), room.data(), kFileFirstRoom);
    std::string content;
    // The returned length decides about a second read: 102400 still counts as fitting, while
    // 102401 leads to a new buffer of 102402 bytes. The extra byte keeps a zero behind the
    // content.
    if (length > kFileFirstRoom) {
        // The content did not fit: ask once more with room for all of it.
        std::vector<char> whole(static_cast<std::size_t>(length) + 1, '\0');
        if (files->GetOpt("GetFile", fileName.c_str(), whole.data(), length + 1) > 0) content = TextIn(whole);
    } else if (length >= 1) {
        content = TextIn(room);
    }
    // A failed read, a length below 1 and a content that starts with a zero byte all end here as
    // no value.
    if (content.empty()) return std::nullopt;
    return EncodedText::decode(content, StringEncoding::UTF8);
}

}  // namespace bridge
