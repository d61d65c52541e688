/*
 * Builds the check-user request texts for the login variants and reads the answers. A caller's
 * option text is first turned into a list of values in a fixed table order, and the login builders
 * then pick from that list by index. Each builder starts the writer, sets its fields and ends in
 * FinishCheckUser, which closes the record and renders it. On the way back, CheckUserAnswer checks
 * the outer error code first and the return number inside the body second, since either one can
 * report a failure.
 */
#include "bridge/CheckUserRequest.h"

#include "bridge/DrainDecode.h"
#include "bridge/StringEncoding.h"

#include "foundation/LocalDate.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bridge {

namespace {

constexpr std::uint64_t kRequestRoom = 2048;
// The rooms are the limits handed to GetItemValue: the short one for codes and tokens, the long
// one for machine descriptions.
constexpr std::uint64_t kShortValue = 256;
constexpr std::uint64_t kLongValue = 1024;

// The fallback stands in when the field is absent or the whole text could not be read.
struct CheckUserField {
    const char* name;
    std::uint64_t room;
    const char* fallback;
};

// The order is a contract with TPSerRelogin, which takes 0 as InputZH, 1 as InputZHLB, 2 as
// MachineInfo, 4 as MobileMachineInfo and 5 as PTOKEN. Moving a row silently changes what is sent.
constexpr CheckUserField kTPSerFields[] = {
    {"InputZH", kShortValue, ""}, {"InputZHLB", kShortValue, ""},        {"MachineInfo", kLongValue, ""},
    {"SSOMode", kShortValue, ""}, {"MobileMachineInfo", kLongValue, ""}, {"PTOKEN", kShortValue, ""},
};

// TPSer2Login reads these by index: 0 machine info, 1 push token, 2 channel, 3 OID, 4 SSO mode.
// Keep both in step.
constexpr CheckUserField kTPSer2Fields[] = {
    {"MobileMachineInfo", kLongValue, ""}, {"PTOKEN", kShortValue, ""},
    {"CHANNEL", kShortValue, "0"},         {"OID", kShortValue, ""},
    {"SSOMode", kShortValue, ""},
};

// Returns exactly N values in table order, even for unreadable input, so the builders can index
// the result. N comes from the table itself.
template <std::size_t N>
std::vector<std::string> ReadCheckUserFields(IXCommon& reader, const std::string& option,
                                             const CheckUserField (&fields)[N]) {
    std::vector<std::string> values;
    values.reserve(N);
    // The caller's text is UTF-8; the data set reads the core's bytes.
    const std::optional<std::string> bytes = EncodedText::gb18030(option);
    // The tests run left to right and stop at the first failure; after that each field gets its
    // fallback and the reader is not asked again.
    const bool read = bytes && reader.ReadInitIXStr(CheckUserRequest::kFunction, *bytes) && reader.MoveToFirst();
    for (const CheckUserField& field : fields) {
        std::optional<std::string> value;
        if (read) value = reader.GetItemValue(field.name, false, StringEncoding::GB18030, field.room);
        values.push_back(value ? std::move(*value) : std::string(field.fallback));
    }
    return values;
}

// The one place that passes the flag for writing in the clear, so the builders cannot differ on
// it.
void SetCheckUserField(IXCommon& writer, std::string_view name, std::string_view value) {
    writer.SetItemValue(name, value, false);
}

// Type and token are set together so they agree: without a token the type is "-1" and an empty
// PTOKEN is still written.
void SetPushToken(IXCommon& writer, const std::string& pushToken) {
    SetCheckUserField(writer, "PTYPE", pushToken.empty() ? "-1" : "2");
    SetCheckUserField(writer, "PTOKEN", pushToken);
}

// The rendered request without the data set's terminating zero.
std::string FinishCheckUser(IXCommon& writer) {
    // The line and then the record must be closed before the text is rendered.
    writer.AddEOL();
    writer.SetEOR();
    // A failed rendering yields an empty string, so callers get no separate error.
    std::string text = writer.GetIXStr(StringEncoding::UTF8).value_or(std::string());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// A missing key and a value that is not text both give "", so the builders need not tell them
// apart.
std::string MapText(const ValueMap& values, std::string_view key) {
    const Value* value = values.find(key);
    const std::string* text = value ? value->text() : nullptr;
    return text ? *text : std::string();
}

}  // namespace

std::vector<std::string> CheckUserRequest::TPSerValues(IXCommon& reader, const std::string& option) {
    return ReadCheckUserFields(reader, option, kTPSerFields);
}

std::vector<std::string> CheckUserRequest::TPSer2Values(IXCommon& reader, const std::string& option) {
    return ReadCheckUserFields(reader, option, kTPSer2Fields);
}

// Writes its fields even when the dictionary lacks them; they then go out empty.
std::string CheckUserRequest::TokenLogin(IXCommon& writer, const ValueMap& values) {
    writer.WriteInit(kFunction, kRequestRoom);
    SetCheckUserField(writer, "LoginType", "2");
    SetCheckUserField(writer, "Token", MapText(values, "TOKEN"));
    SetCheckUserField(writer, "MobileMachineInfo", MapText(values, "MMINFO"));
    SetCheckUserField(writer, "OID", MapText(values, "OID"));
    SetPushToken(writer, MapText(values, "DEVICETOKEN"));
    SetCheckUserField(writer, "CHANNEL", "2");
    return FinishCheckUser(writer);
}

// Needs the six values of TPSerValues; at() throws on a shorter list. InputZHLB and OID are left
// out when empty, while the other caller fields are sent empty.
std::string CheckUserRequest::TPSerRelogin(IXCommon& writer, const std::vector<std::string>& caller,
                                           const std::string& token, const std::string& oid, bool reconnect) {
    writer.WriteInit(kFunction, kRequestRoom);
    SetCheckUserField(writer, "InputZH", caller.at(0));
    SetCheckUserField(writer, "Token", token);
    if (!caller.at(1).empty()) SetCheckUserField(writer, "InputZHLB", caller.at(1));
    SetCheckUserField(writer, "MachineInfo", caller.at(2));
    // Fixed here: the caller's own SSOMode, value 3, is not used in a re-login.
    SetCheckUserField(writer, "SSOMode", "2");
    SetCheckUserField(writer, "LoginType", "2");
    if (!oid.empty()) SetCheckUserField(writer, "OID", oid);
    SetCheckUserField(writer, "MobileMachineInfo", caller.at(4));
    SetPushToken(writer, caller.at(5));
    SetCheckUserField(writer, "CHANNEL", "2");
    if (reconnect) SetCheckUserField(writer, "Reconnect", "1");
    return FinishCheckUser(writer);
}

// Needs the five values of TPSer2Values. The caller's single machine description fills both
// MachineInfo and MobileMachineInfo.
std::string CheckUserRequest::TPSer2Login(IXCommon& writer, const std::vector<std::string>& caller,
                                          const std::string& deviceId, const std::string& token,
                                          const std::string& oid) {
    writer.WriteInit(kFunction, kRequestRoom);
    SetCheckUserField(writer, "InputZH", deviceId);
    SetCheckUserField(writer, "InputZHLB", "0");
    SetCheckUserField(writer, "MachineInfo", caller.at(0));
    // A token makes this a type "2" login; without one the type is "99" and no Token field is
    // written at all.
    if (!token.empty()) {
        SetCheckUserField(writer, "Token", token);
        SetCheckUserField(writer, "LoginType", "2");
    } else {
        SetCheckUserField(writer, "LoginType", "99");
    }
    SetCheckUserField(writer, "MobileMachineInfo", caller.at(0));
    SetPushToken(writer, caller.at(1));
    SetCheckUserField(writer, "CHANNEL", caller.at(2));
    // The OID passed in wins over the caller's, and the field is dropped when both are empty.
    const std::string& sentOid = oid.empty() ? caller.at(3) : oid;
    if (!sentOid.empty()) SetCheckUserField(writer, "OID", sentOid);
    if (!caller.at(4).empty()) SetCheckUserField(writer, "SSOMode", caller.at(4));
    return FinishCheckUser(writer);
}

std::string CheckUserRequest::RightsLogin(const ValueMap& values, const std::string& token, const std::string& oid,
                                          bool reconnect) {
    const bool relogin = !token.empty();
    std::string loginType = MapText(values, "LOGINTYPE");
    std::string ssoMode = MapText(values, "SSOMODE");
    // A re-login overrides the caller's type and clears the SSO mode, which also keeps the SSOMode
    // field out of the request below.
    if (relogin) {
        loginType = "2";
        ssoMode.clear();
    }
    IXCommon writer;
    // This variant gets twice the usual room, 4096.
    writer.WriteInit(kFunction, 2 * kRequestRoom);
    SetCheckUserField(writer, "LoginType", loginType);
    SetCheckUserField(writer, "Token", relogin ? token : MapText(values, "TOKEN"));
    SetCheckUserField(writer, "MobileMachineInfo", MapText(values, "MMINFO"));
    if (!ssoMode.empty()) SetCheckUserField(writer, "SSOMode", ssoMode);
    // The caller's key is QSID but the request's field is InputQSID.
    const std::string qsId = MapText(values, "QSID");
    if (!qsId.empty()) SetCheckUserField(writer, "InputQSID", qsId);
    // Unlike the SSO mode, the OID is written even when both sources are empty.
    SetCheckUserField(writer, "OID", oid.empty() ? MapText(values, "OID") : oid);
    SetPushToken(writer, MapText(values, "DEVICETOKEN"));
    SetCheckUserField(writer, "CHANNEL", "2");
    // The reconnect flag has no effect without a stored token, as that is a first login.
    if (relogin && reconnect) SetCheckUserField(writer, "Reconnect", "1");
    if (relogin) SetCheckUserField(writer, "NotUpdateDevice", "1");
    return FinishCheckUser(writer);
}

std::string CheckUserRequest::GuestLogin() {
    IXCommon writer;
    writer.WriteInit(kFunction, kRequestRoom);
    SetCheckUserField(writer, "InputZH", "guest");
    SetCheckUserField(writer, "LoginType", "99");
    SetCheckUserField(writer, "SSOMode", "2");
    SetCheckUserField(writer, "CHANNEL", "2");
    return FinishCheckUser(writer);
}

// Works on its own copy of the text. With a nine-character address, a placeholder found at 5 is
// replaced and the search goes on from 14.
std::string CheckUserRequest::WithAddress(std::string text, const std::string& address) {
    constexpr std::string_view placeholder(kAddressPlaceholder);
    // Searching on after the inserted address: an address can never form a new placeholder.
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + address.size())) {
        text.replace(at, placeholder.size(), address);
    }
    return text;
}

// The day is compared by local date, not by elapsed time: a login at 23:59 is on another day two
// minutes later. With a flag of 1 that gives false, with 0 true. An unknown last login does not
// count as a new day.
bool CheckUserRequest::Reconnect(bool loginOnce, const std::optional<std::chrono::system_clock::time_point>& lastLogin,
                                 std::int64_t resetFlag, std::chrono::system_clock::time_point now) {
    if (!loginOnce) return false;
    const bool newDay =
        lastLogin && platform::LocalDate::dateNumber(now) != platform::LocalDate::dateNumber(*lastLogin);
    return !(resetFlag > 0 && newDay);
}

// Each early return hands back the default result, with ok false and no field filled.
CheckUserAnswer CheckUserAnswer::Read(const Value& answer) {
    CheckUserAnswer result;
    // A missing ERR_CODE reads as 0 and passes; the body then has to prove success.
    if (DrainDecode::IntegerValue(answer.find("ERR_CODE")) != 0) return result;
    const Value* data = answer.find("KEY_DATA");
    const std::string* text = data ? data->text() : nullptr;
    // The drained text is turned back into the core's bytes, which the reader expects. No text in
    // KEY_DATA means failure.
    const std::optional<std::string> bytes = text ? EncodedText::gb18030(*text) : std::nullopt;
    IXCommon reader;
    if (!bytes || !reader.ReadInitIXStr(CheckUserRequest::kFunction, *bytes) || reader.GetReturnNo() != 0) {
        return result;
    }
    reader.MoveToFirst();
    const auto item = [&reader](std::string_view name) {
        return reader.GetItemValue(name, false, StringEncoding::GB18030, kLongValue);
    };
    result.ok = true;
    result.qorId = item("QORID").value_or(std::string());
    result.branchId = item("YYB").value_or(std::string());
    // Wrapped in a Value to share the lenient number reading: a missing QSID gives 0 and "12ab"
    // gives 12.
    const Value qsId(item("QSID").value_or(std::string()));
    result.qsId = DrainDecode::IntValue(&qsId);
    // Token and OID stay optional, so a caller can tell an absent one from an empty one.
    result.token = item("Token");
    result.oid = item("OID");
    result.rightEx = item("RightEx").value_or(std::string());
    return result;
}

// One matching letter anywhere is enough, and case counts: "xK" qualifies, "k" does not.
bool CheckUserAnswer::HasQuoteRights(const std::string& rightEx, const std::string& loginType) {
    return loginType == "99" || rightEx.find_first_of("SZKOG") != std::string::npos;
}

Value CheckUserAnswer::ForCaller(const Value& answer) {
    const ValueMap* map = answer.map();
    // Answers that are not a map, or that already carry an error, pass through unchanged.
    if (!map || DrainDecode::IntegerValue(map->find("ERR_CODE")) != 0) return answer;
    const Value* data = map->find("KEY_DATA");
    const std::string* text = data ? data->text() : nullptr;
    const std::optional<std::string> bytes = text ? EncodedText::gb18030(*text) : std::nullopt;
    IXCommon reader;
    const bool read = bytes && reader.ReadInitIXStr(CheckUserRequest::kFunction, *bytes);
    // An unreadable or absent body counts as -1, so it is reported as a failure. A return number
    // of 5 becomes ERR_CODE 5.
    const int returnNo = read ? reader.GetReturnNo() : -1;
    if (returnNo == 0) return answer;
    // Changes go into a copy, so the other keys survive and the answer passed in stays as it was.
    ValueMap failed = *map;
    failed.set("ERR_CODE", returnNo);
    // The message replaces ERR_INFO only when the body has one; otherwise the earlier entry stays.
    if (std::optional<std::string> message = read ? reader.GetErrInfo(StringEncoding::GB18030) : std::nullopt) {
        failed.set("ERR_INFO", std::move(*message));
    }
    return Value(std::move(failed));
}

}  // namespace bridge
