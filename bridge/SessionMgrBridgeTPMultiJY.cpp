/*
 * Runs several trade logins side by side, with type numbers handed out from 1000 up. TPJYLogin_M
 * files a registration map and a secrets record under the number and creates the session; once
 * connected, TPJYLoginSend_M sends the first request. A ":login" prefix is finished by that one
 * answer, while the other road normally sends a 100 request and then a 112 request. Results go out
 * through SendTradeLoginResult, and a failed step is ended only afterwards, because quitting
 * erases the record that holds the callback.
 */
#include "bridge/SessionMgrBridge.h"

#include "bridge/BridgeLog.h"
#include "bridge/CheckUserRequest.h"
#include "bridge/DrainDecode.h"
#include "bridge/LoginChainDrain.h"
#include "bridge/StringEncoding.h"
#include "bridge/TradeFields.h"

#include "appcore/ISession.h"
#include "appcore/XLog.h"
#include "foundation/Secret.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace bridge {

namespace {

constexpr std::int32_t kTradeMultiStart = 1000;
constexpr std::int32_t kTradeLoginFunc = 100;
// Used as the whole room of the 112 request, and as the room added on top of the old size when a
// 100 request is rewritten.
constexpr std::uint64_t kTradeRequestRoom = 2048;
constexpr std::uint16_t kAccountField = 120;
constexpr std::uint16_t kPasswordField = 134;
constexpr std::uint16_t kTokenField = 1248;
constexpr char kNoBreakSpace[] = "\xc2\xa0";

// The attribute makes the compiler check the arguments against the format, as it does for printf.
void LogTradeLogin(const char* format, ...) __attribute__((format(printf, 1, 2)));

void LogTradeLogin(const char* format, ...) {
    // Tested first so that a quiet log level costs no formatting.
    if (g_ModuleLog.GetLevel() < XLOG_INFO) return;
    char text[512];
    va_list args;
    va_start(args, format);
    // Text beyond 511 characters is cut, which long session names or function names can reach.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // __LINE__ is expanded here, so the entries all carry this line's number and not that of the
    // caller.
    BridgeLog::Write(XLOG_INFO, __LINE__, text);
}

// Narrows the 64-bit handle to the int that the maps use as key and that the "%d" log formats
// expect.
int TypeNumber(std::int64_t sessionType) { return static_cast<int>(sessionType); }

// A missing key and a value that is not text both give an empty string, so callers that must tell
// absent from empty need contains, as GetZJZH_M2 does.
std::string TradeText(const ValueMap& values, std::string_view key) {
    const Value* value = values.find(key);
    const std::string* text = value ? value->text() : nullptr;
    return text ? *text : std::string();
}

// Reads one field of line 1; the text is UTF-8 and read as the core's bytes.
std::optional<std::string> LoginRequestField(IXCommon& reader, std::string_view text, const char* function,
                                             std::uint16_t fieldId, const char* fieldName, std::uint64_t room) {
    const std::optional<std::string> bytes = EncodedText::gb18030(text);
    // Conversion, parsing and the step to the first line must all succeed before a field can be
    // read; any failure gives nullopt.
    if (!bytes || !reader.ReadInitIXStr(function, *bytes) || !reader.MoveToFirst()) return std::nullopt;
    // A name, when given, takes precedence and fieldId is ignored.
    if (fieldName) return reader.GetItemValue(fieldName, false, StringEncoding::GB18030, room);
    return reader.GetItemValue2(fieldId, false, StringEncoding::GB18030, room);
}

// Asks under the login function 100 even for fields that are written into the 112 request.
bool Protected(std::int32_t fieldId) { return TradeFields::IsProtected(fieldId, kTradeLoginFunc); }

}  // namespace

// Returns the lowest number without a registration, so with 1000 and 1002 taken it gives 1001. The
// number is not reserved until TPJYLogin_M stores an entry.
std::int64_t SessionMgrBridge::GetTPMultiSessionTyppe() const {
    std::int32_t type = kTradeMultiStart;
    while (state_.m_dictTPMultiJYLoginCB.count(type)) ++type;
    return type;
}

// Returns the new type number, or 0 when the session name is empty, already in use, or the session
// cannot be created. A nonzero result means only that the login has begun; its outcome comes
// through the callback.
std::int64_t SessionMgrBridge::TPJYLogin_M(const std::string& prefix, platform::Secret<std::string> option,
                                           SessionCallParam callback, const std::string& clusterId,
                                           const std::string& sessionName, const std::optional<ValueMap>& fetchFields) {
    // GetSessionID_M answers -1 for a name it does not know, so this keeps one name from standing
    // for two logins.
    if (sessionName.empty() || GetSessionID_M(sessionName) != -1) return 0;
    const auto type = static_cast<std::int32_t>(GetTPMultiSessionTyppe());
    LogTradeLogin("SessionMgrBridge TPJYLogin_M SessionName=%s", sessionName.c_str());
    ValueMap registration;
    registration.set("LOGINPERFIX", prefix);
    registration.set("LOGINEDSESSIONNAME", sessionName);
    // Both records are filed before CreateSession, because the connect step looks them up by
    // number and sends no login if either is absent.
    state_.m_dictTPMultiJYLoginCB[type] = std::move(registration);
    TradeLoginSecrets& secrets = state_.m_TPMultiJYLoginSecrets[type];
    secrets.callback = std::move(callback);
    secrets.option = std::move(option);
    // The index above returns an existing record if there is one, so fields from an earlier use
    // must not be mixed with the new ones.
    secrets.fetchFields.clear();
    if (fetchFields) {
        for (const auto& [key, value] : *fetchFields) {
            // The map's keys are field ids in text form and become numbers here. A value that is
            // not text is kept as an empty string, and its field is still written to the 112
            // request.
            const Value id(key);
            secrets.fetchFields.emplace_back(DrainDecode::IntValue(&id),
                                             platform::Secret<std::string>(value.text() ? *value.text() : ""));
        }
    }
    return ops_.CreateSession(DrainTarget(DrainFamily::TPMultiJY), type, clusterId) ? type : 0;
}

void SessionMgrBridge::TPJYSerLoginSuccess_M(std::int64_t sessionType, const std::string& qorId,
                                             const std::string& userId, const std::string& branchId,
                                             std::uint64_t qsId) {
    char name[256];
    // Type 1003 gives "TPMultiJYSession3". The number is used as passed, without checking that a
    // registration exists.
    std::snprintf(name, sizeof name, "TPMultiJYSession%lld", static_cast<long long>(sessionType - kTradeMultiStart));
    CommitLogin(name, qorId, userId, branchId, qsId);
}

// The account is present only after a login step has stored it; TPJYLoginSend_M removes it again
// at the start of each attempt, so nullopt also covers a login still under way.
std::optional<std::string> SessionMgrBridge::GetZJZH_M2(std::int64_t sessionType) const {
    const auto it = state_.m_dictTPMultiJYLoginCB.find(TypeNumber(sessionType));
    if (it == state_.m_dictTPMultiJYLoginCB.end() || !it->second.contains("LOGINEDZJZH")) return std::nullopt;
    return TradeText(it->second, "LOGINEDZJZH");
}

std::optional<std::string> SessionMgrBridge::GetZJZH_M(const std::string& sessionName) {
    // An unknown name becomes -1, which is below the first number handed out, so the lookup finds
    // nothing.
    return GetZJZH_M2(GetSessionID_M(sessionName));
}

bool SessionMgrBridge::CallTQL_M(const std::string& name, const std::string& option, const std::string& sessionName,
                                 SessionCallParam callback) {
    if (!name.empty()) LogTradeLogin("SessionMgrBridge CallTQL_M name=%s", name.c_str());
    const std::int32_t type = GetSessionID_M(sessionName);
    // The test for -1 stops the call before anything is sent; the caller then gets false and its
    // callback is not passed on.
    return type != -1 && CallTQL(name, option, type, std::move(callback));
}

bool SessionMgrBridge::CallTQLGBK_M(const std::string& name, const std::string& option, const std::string& sessionName,
                                    SessionCallParam callback) {
    if (!name.empty()) LogTradeLogin("SessionMgrBridge CallTQLGBK_M name=%s", name.c_str());
    const std::int32_t type = GetSessionID_M(sessionName);
    return type != -1 && CallTQLGBK(name, option, type, std::move(callback));
}

void SessionMgrBridge::TPJYQuit_M2(std::int64_t sessionType) {
    LogTradeLogin("SessionMgrBridge TPJYQuit_M2 SessionName=%d", TypeNumber(sessionType));
    // Also turns away the -1 that TPJYQuit_M passes on for an unknown name.
    if (sessionType < kTradeMultiStart) return;
    // From here on the handle has no registration, and answers still on their way are dropped by
    // the handlers when their lookup fails.
    state_.m_dictTPMultiJYLoginCB.erase(TypeNumber(sessionType));
    // Destroying the secrets wipes the password they hold.
    state_.m_TPMultiJYLoginSecrets.erase(TypeNumber(sessionType));
    ops_.CloseSession(TypeNumber(sessionType));
}

void SessionMgrBridge::TPJYQuit_M(const std::string& sessionName) { TPJYQuit_M2(GetSessionID_M(sessionName)); }

// Lets a drain work through the session's notice and turns its connection outcome into a call of
// OnTPMultiJYConnected, with the session id wrapped as a Value.
void SessionMgrBridge::OnTPMultiJYNotify(std::int32_t sessionId) {
    LoginChainDrain drain(state_, ops_, *center_, nullptr, [this, sessionId](const std::optional<std::string>& error) {
        OnTPMultiJYConnected(error, Value(sessionId));
    });
    // A mode of the drain, so it has to be set before Run.
    drain.NamedQueriesOnly();
    drain.Run(sessionId, sessionId);
}

// No error text means connected: the session's earlier data is reset and the login request goes
// out. With an error, the outcome depends on whether this session has logged in before.
void SessionMgrBridge::OnTPMultiJYConnected(const std::optional<std::string>& error, const Value& sessionId) {
    const std::int64_t type = sessionId.toInt64();
    if (!error) {
        LogTradeLogin("SessionMgrBridge OnTPMultiJYConnected OK Sessionid=%d", TypeNumber(type));
        ResetTPJYCData(TypeNumber(type));
        TPJYLoginSend_M(type);
        return;
    }
    // A connection error after a first login leaves the registration, the secrets and the session
    // in place, so the caller hears nothing from here and a later reconnect can log in again.
    if (SessionLoggedInOnce(TypeNumber(type))) return;
    ValueMap failure;
    failure.set("ERR_INFO", *error);
    // Holds the session number, not an error number.
    failure.set("CON_ERR", sessionId);
    const auto it = state_.m_dictTPMultiJYLoginCB.find(TypeNumber(type));
    if (it != state_.m_dictTPMultiJYLoginCB.end()) {
        it->second.erase("LOGINEDZJZH");
        LogTradeLogin("SessionMgrBridge OnTPMultiJYConnected callback Sessionid=%d", TypeNumber(type));
        // Has to come before the quit below, which erases the secrets record and the callback in
        // it.
        SendTradeLoginResult(type, Value(std::move(failure)), sessionId);
    }
    LogTradeLogin("SessionMgrBridge OnTPMultiJYConnected quit Sessionid=%d", TypeNumber(type));
    TPJYQuit_M2(type);
}

// Builds and sends the first login request from the stored option, and serves reconnects as well
// as first logins. Returns 1 when the request was sent and 0 when a record is missing or the send
// was refused.
std::int64_t SessionMgrBridge::TPJYLoginSend_M(std::int64_t sessionType) {
    const auto it = state_.m_dictTPMultiJYLoginCB.find(TypeNumber(sessionType));
    const auto secret = state_.m_TPMultiJYLoginSecrets.find(TypeNumber(sessionType));
    if (it == state_.m_dictTPMultiJYLoginCB.end() || secret == state_.m_TPMultiJYLoginSecrets.end()) return 0;
    ValueMap& registration = it->second;
    // Until this attempt succeeds, GetZJZH_M2 must not report the account of an earlier one.
    registration.erase("LOGINEDZJZH");
    const std::string prefix = TradeText(registration, "LOGINPERFIX");
    const std::string address = GetInternetIP(TypeNumber(sessionType));
    const Value sessionId(sessionType);
    // A prefix containing ":login" sends the stored option with only the address added, and its
    // answer goes to OnTPMultiJYQQLogin, which needs no second request.
    if (prefix.find(":login") != std::string::npos) {
        LogTradeLogin("SessionMgrBridge _TPJYLogin_M logintQQ Sessionid=%d", TypeNumber(sessionType));
        std::string request = CheckUserRequest::WithAddress(std::string(secret->second.option.view()), address);
        const bool sent = LoginTQLGBK(prefix, request, TypeNumber(sessionType),
                                      SelfCallback(&SessionMgrBridge::OnTPMultiJYQQLogin, sessionId));
        // Clears the working copy only; the stored secret stays for a later attempt.
        platform::secureWipe(request.data(), request.size());
        return sent ? 1 : 0;
    }
    LogTradeLogin("SessionMgrBridge _TPJYLogin_M logintJY Sessionid=%d", TypeNumber(sessionType));
    std::string request = CheckUserRequest::WithAddress(std::string(secret->second.option.view()), address);
    const std::string token = TradeText(registration, "RELOGINTOKEN");
    // The token comes from an earlier successful 100 answer, so a token here means a repeated
    // login. The request is then rebuilt field by field to carry it.
    if (!token.empty()) {
        IXCommon reader;
        const std::optional<std::string> bytes = EncodedText::gb18030(request);
        IXCommon writer;
        // Sized from the old request plus 2048, leaving space for the fields added below.
        writer.WriteInit("100", request.size() + kTradeRequestRoom);
        if (bytes && reader.ReadInitIXStr("100", *bytes) && reader.MoveToFirst()) {
            for (int i = 0; i < reader.GetFieldNum(); ++i) {
                const int id = reader.GetFieldIDAt(i);
                // Columns without a positive field id cannot be written back by number and are
                // left out.
                if (id <= 0) continue;
                const std::optional<std::string> value =
                    reader.GetItemValue2(static_cast<std::uint64_t>(id), false, StringEncoding::GB18030, 2048);
                // A field that cannot be read is kept as an empty one, and protection is decided
                // anew for each id.
                writer.SetItemValue2(static_cast<std::uint64_t>(id), value.value_or(std::string()), Protected(id));
            }
        }
        // Written after the copied fields, so the account reported by the earlier login answer is
        // used in place of the one first typed in.
        if (const std::optional<std::string> account = GetResultZJZH(sessionType)) {
            writer.SetItemValue2(kAccountField, *account, false);
        }
        writer.SetItemValue2(1214, std::string_view("1"), false);
        writer.SetItemValue2(kTokenField, token, false);
        writer.AddEOL();
        writer.SetEOR();
        // If the writer yields no text, the request becomes empty; otherwise the NULs at its end
        // are trimmed below so that they are not sent.
        request = writer.GetIXStr(StringEncoding::UTF8).value_or(std::string());
        while (!request.empty() && request.back() == '\0') request.pop_back();
    }
    // A bare prefix "ABC" becomes "ABC:100", while "ABC:200" is used as it stands.
    const std::string name = prefix.find(':') == std::string::npos ? prefix + ":100" : prefix;
    // The mark tells OnTPMultiJYLogin that no 112 request is to follow: "ABC:200" sets it,
    // "ABC:100" does not.
    if (name.find(":100") == std::string::npos) registration.set("TPM_KEY_LOGINNO112", "1");
    const bool sent = LoginTQLGBK(name, request, TypeNumber(sessionType),
                                  SelfCallback(&SessionMgrBridge::OnTPMultiJYLogin, sessionId));
    // The request carried the password in the clear until the job took it.
    platform::secureWipe(request.data(), request.size());
    return sent ? 1 : 0;
}

// Ends the one-request road. Success stores the user id, commits the login and passes the answer
// on; failure passes on a converted answer and then ends the step.
void SessionMgrBridge::OnTPMultiJYQQLogin(const Value& answer, const Value& sessionId) {
    const std::int64_t type = sessionId.toInt64();
    const auto it = state_.m_dictTPMultiJYLoginCB.find(TypeNumber(type));
    // The session may have been quit while the request was out; there is then no callback left to
    // answer.
    if (it == state_.m_dictTPMultiJYLoginCB.end()) return;
    bool ok = DrainDecode::IntegerValue(answer.find("ERR_CODE")) == 0;
    if (ok) {
        const Value* data = answer.find("KEY_DATA");
        const std::optional<std::string> bytes =
            data && data->text() ? EncodedText::gb18030(*data->text()) : std::nullopt;
        IXCommon reader;
        // A zero ERR_CODE is not enough: the payload must also parse and carry return number 0.
        ok = bytes && reader.ReadInitIXStr("0", *bytes) && reader.GetReturnNo() == 0;
    }
    if (ok) {
        // The id is read from the request that was sent, not from the answer.
        if (std::optional<std::string> userId = GetLoginUserID(type)) it->second.set("LOGINEDZJZH", std::move(*userId));
        // Committed before the callback runs, so a caller that reacts at once finds the login
        // already in place.
        TPJYSerLoginSuccess_M(type, "guest", "guest", "guest", 0);
    }
    SendTradeLoginResult(type, ok ? answer : CheckUserAnswer::ForCaller(answer), sessionId);
    // Follows the result because it may quit the session and erase the callback.
    if (!ok) EndFailedTradeStep(type, "OnTPMultiJYQQLogin");
}

// Handles the answer to the first request of the field-based road. On success it keeps the result
// and the token, then either finishes or asks for 112 with the account, password and machine data
// of the same login.
void SessionMgrBridge::OnTPMultiJYLogin(const Value& answer, const Value& sessionId) {
    const std::int64_t type = sessionId.toInt64();
    LogTradeLogin("SessionMgrBridge OnTPMultiJYLogin Sessionid=%d", TypeNumber(type));
    const auto it = state_.m_dictTPMultiJYLoginCB.find(TypeNumber(type));
    const auto secret = state_.m_TPMultiJYLoginSecrets.find(TypeNumber(type));
    if (it == state_.m_dictTPMultiJYLoginCB.end() || secret == state_.m_TPMultiJYLoginSecrets.end()) return;
    ValueMap& registration = it->second;
    IXCommon reader(*this, TypeNumber(type));
    bool ok = false;
    if (DrainDecode::IntegerValue(answer.find("ERR_CODE")) == 0) {
        const Value* data = answer.find("KEY_DATA");
        // Kept even before the return number is checked. GetResultZJZH reads the account from it,
        // and the 112 step hands this text to the caller as the login result.
        if (data && data->text()) registration.set("LOGINRESULT", *data->text());
        const std::optional<std::string> bytes =
            data && data->text() ? EncodedText::gb18030(*data->text()) : std::nullopt;
        ok = bytes && reader.ReadInitIXStr("100", *bytes) && reader.GetReturnNo() == 0;
    }
    if (!ok) {
        LogTradeLogin("SessionMgrBridge OnTPMultiJYLogin callback and quit%sSessionid=%d", kNoBreakSpace,
                      TypeNumber(type));
        // Only failures go through ForCaller; a successful answer is delivered in its own form.
        SendTradeLoginResult(type, CheckUserAnswer::ForCaller(answer), sessionId);
        EndFailedTradeStep(type, "OnTPMultiJYLogin");
        return;
    }
    LogTradeLogin("SessionMgrBridge OnTPMultiJYLogin fetchCache%sSessionid=%d", kNoBreakSpace, TypeNumber(type));
    // The field reads below take their values from the current line, so the reader has to stand on
    // the first one.
    reader.MoveToFirst();
    const std::optional<std::string> token = reader.GetItemValue2(kTokenField, false, StringEncoding::UTF8, 1048);
    const std::optional<std::string> account = reader.GetItemValue2(kAccountField, false, StringEncoding::GB18030, 256);
    // An answer without a token leaves the earlier one in force for the next attempt.
    if (token) registration.set("RELOGINTOKEN", *token);

    const std::string prefix = TradeText(registration, "LOGINPERFIX");
    const std::size_t colon = prefix.find(':');
    // A prefix with its own function number may carry the mark set in TPJYLoginSend_M. The login
    // then ends with this answer: no 112 is sent, no account is stored and no login is committed
    // here.
    if (colon != std::string::npos) {
        const Value* no112 = registration.find("TPM_KEY_LOGINNO112");
        if (DrainDecode::IntegerValue(no112) > 0) {
            SendTradeLoginResult(type, answer, sessionId);
            return;
        }
    }
    // Whatever follows the colon is replaced: "ABC:100" gives "ABC:112". Without a colon, substr
    // takes the whole prefix, so "ABC" gives the same name.
    const std::string name = prefix.substr(0, colon) + ":112";

    const int machFlag = holder().GetAppCore().GetMachFlag();
    // The same choice as in GetLogin1292, so the machine data is written under the id it was read
    // from. Change both together.
    const std::uint16_t machineField = machFlag == 2 || machFlag == 3 ? 1235 : 1292;
    IXCommon writer(*this, TypeNumber(type));
    writer.WriteInit("112", kTradeRequestRoom);
    // The account of the answer is used, not the typed one; when the answer has none, the field is
    // left out.
    if (account) writer.SetItemValue2(kAccountField, *account, false);
    writer.SetItemValue2(125, std::string_view("9"), false);
    // The password is taken back out of the stored login option as a Secret and written as a
    // protected field.
    if (std::optional<platform::Secret<std::string>> password = GetLoginPwd(type)) {
        writer.SetItemValue2(kPasswordField, password->view(), true);
    }
    // The machine data is that of the login request, with the session's present address worked in.
    const std::string machine =
        CheckUserRequest::WithAddress(GetLogin1292(type).value_or(std::string()), GetInternetIP(TypeNumber(type)));
    if (!machine.empty()) writer.SetItemValue2(machineField, machine, false);
    const std::string branch = GetLogin1210(type).value_or(std::string());
    if (!branch.empty()) writer.SetItemValue2(1210, branch, false);
    // The caller's extra fields come last, after the fixed ones, and are protected according to
    // their ids.
    for (const auto& [fieldId, value] : secret->second.fetchFields) {
        writer.SetItemValue2(static_cast<std::uint64_t>(fieldId), value.view(), Protected(fieldId));
    }
    writer.AddEOL();
    writer.SetEOR();
    std::string request = writer.GetIXStr(StringEncoding::UTF8).value_or(std::string());
    while (!request.empty() && request.back() == '\0') request.pop_back();
    LoginTQLGBK(name, request, TypeNumber(type), SelfCallback(&SessionMgrBridge::OnTPMultiJYFetchCacheData, sessionId));
}

// Ends the field-based road. The 112 answer decides only whether the login succeeded; what the
// caller receives on success is the answer of the 100 step.
void SessionMgrBridge::OnTPMultiJYFetchCacheData(const Value& answer, const Value& sessionId) {
    const std::int64_t type = sessionId.toInt64();
    LogTradeLogin("SessionMgrBridge OnTPMultiJYFetchCacheData Sessionid=%d", TypeNumber(type));
    // A copy, because KEY_DATA may be replaced below and the answer is const; an answer that is
    // not a map starts out empty.
    ValueMap copy = answer.map() ? *answer.map() : ValueMap();
    bool ok = false;
    if (DrainDecode::IntegerValue(answer.find("ERR_CODE")) == 0) {
        const Value* data = answer.find("KEY_DATA");
        const std::optional<std::string> bytes =
            data && data->text() ? EncodedText::gb18030(*data->text()) : std::nullopt;
        IXCommon reader(*this, TypeNumber(type));
        ok = bytes && reader.ReadInitIXStr("112", *bytes) && reader.GetReturnNo() == 0;
    }
    // Looked up again by number, since the session may have been quit while the request was out.
    const auto it = state_.m_dictTPMultiJYLoginCB.find(TypeNumber(type));
    if (it == state_.m_dictTPMultiJYLoginCB.end()) return;
    if (ok) {
        LogTradeLogin("SessionMgrBridge OnTPMultiJYFetchCacheData loginOK Sessionid=%d", TypeNumber(type));
        // Puts the stored 100 result where the 112 payload was, so callers see the same kind of
        // data whether or not the second request was made.
        if (const Value* result = it->second.find("LOGINRESULT")) copy.set("KEY_DATA", *result);
        // Read from LOGINRESULT; from now on GetZJZH_M and GetZJZH_M2 report this account.
        if (std::optional<std::string> account = GetResultZJZH(type))
            it->second.set("LOGINEDZJZH", std::move(*account));
        TPJYSerLoginSuccess_M(type, "guest", "guest", "guest", 0);
    }
    LogTradeLogin("SessionMgrBridge OnTPMultiJYFetchCacheData callback Sessionid=%d", TypeNumber(type));
    SendTradeLoginResult(type, ok ? Value(std::move(copy)) : CheckUserAnswer::ForCaller(Value(std::move(copy))),
                         sessionId);
    if (!ok) EndFailedTradeStep(type, "OnTPMultiJYFetchCacheData");
}

// Ends a failed attempt in one of two ways. A session that has logged in before keeps its records
// and only the running login is aborted; one that never has is quit altogether. Call it after the
// result has been sent, since the quit destroys the callback.
void SessionMgrBridge::EndFailedTradeStep(std::int64_t sessionType, const char* handler) {
    SessionMgr::SessionEntry* entry = holder().FindSessionEntry(TypeNumber(sessionType));
    qor::mobile::ISession* session = entry ? entry->pISession : nullptr;
    if (session && session->IsLoginOnce()) {
        LogTradeLogin("SessionMgrBridge %s AbortLoginOperatorSession Sessionid=%d", handler, TypeNumber(sessionType));
        session->AbortLoginOperator();
        return;
    }
    LogTradeLogin("SessionMgrBridge %s TPJYQuit_M2 Sessionid=%d", handler, TypeNumber(sessionType));
    TPJYQuit_M2(sessionType);
}

// Sends a copy of the answer with the session's name and number added, so that one callback can
// serve several logins. If either record is gone, nothing is sent.
void SessionMgrBridge::SendTradeLoginResult(std::int64_t sessionType, const Value& answer, const Value& sessionId) {
    const auto it = state_.m_dictTPMultiJYLoginCB.find(TypeNumber(sessionType));
    const auto secret = state_.m_TPMultiJYLoginSecrets.find(TypeNumber(sessionType));
    if (it == state_.m_dictTPMultiJYLoginCB.end() || secret == state_.m_TPMultiJYLoginSecrets.end()) return;
    ValueMap result = answer.map() ? *answer.map() : ValueMap();
    const std::string name = TradeText(it->second, "LOGINEDSESSIONNAME");
    if (!name.empty()) result.set("KEY_SESSIONNAME", name);
    result.set("KEY_SESSIONID", sessionId);
    // A copy, since the callback may quit this session and so erase the record it was read from.
    const SessionCallParam callback = secret->second.callback;
    callback.Send(Value(std::move(result)));
}

// Reads one field from a stored login text. The key "LOGINOPTION" means the request held in the
// secrets record; another key names an entry of the registration map, such as "LOGINRESULT".
std::optional<std::string> SessionMgrBridge::TradeLoginValue(std::int64_t sessionType, const char* sourceKey,
                                                             const char* function, std::uint16_t fieldId,
                                                             std::uint64_t room) {
    const auto it = state_.m_dictTPMultiJYLoginCB.find(TypeNumber(sessionType));
    if (it == state_.m_dictTPMultiJYLoginCB.end()) return std::nullopt;
    IXCommon reader(*this, TypeNumber(sessionType));
    // Compared as a string_view because == on two char pointers would compare addresses, not text.
    if (std::string_view(sourceKey) == "LOGINOPTION") {
        const auto secret = state_.m_TPMultiJYLoginSecrets.find(TypeNumber(sessionType));
        if (secret == state_.m_TPMultiJYLoginSecrets.end()) return std::nullopt;
        return LoginRequestField(reader, secret->second.option.view(), function, fieldId, nullptr, room);
    }
    return LoginRequestField(reader, TradeText(it->second, sourceKey), function, fieldId, nullptr, room);
}

// The account as given in the login request; GetResultZJZH reads the same field from the login
// answer, and the two may differ.
std::optional<std::string> SessionMgrBridge::GetLoginZJZH(std::int64_t sessionType) {
    return TradeLoginValue(sessionType, "LOGINOPTION", "100", kAccountField, 256);
}

std::optional<std::string> SessionMgrBridge::GetResultZJZH(std::int64_t sessionType) {
    return TradeLoginValue(sessionType, "LOGINRESULT", "100", kAccountField, 256);
}

std::optional<std::string> SessionMgrBridge::GetLoginUserID(std::int64_t sessionType) {
    const auto secret = state_.m_TPMultiJYLoginSecrets.find(TypeNumber(sessionType));
    if (secret == state_.m_TPMultiJYLoginSecrets.end()) return std::nullopt;
    IXCommon reader;
    // This request is read by field name, so the id 0 is only a filler.
    return LoginRequestField(reader, secret->second.option.view(), "0", 0, "user_id", 256);
}

std::optional<platform::Secret<std::string>> SessionMgrBridge::GetLoginPwd(std::int64_t sessionType) {
    std::optional<std::string> plain = TradeLoginValue(sessionType, "LOGINOPTION", "100", kPasswordField, 1024);
    if (!plain) return std::nullopt;
    platform::Secret<std::string> password(*plain);
    // The Secret above has its own copy, so the plain text it was made from is cleared before it
    // goes out of scope.
    platform::secureWipe(plain->data(), plain->size());
    return password;
}

std::optional<std::string> SessionMgrBridge::GetLogin1292(std::int64_t sessionType) {
    const int machFlag = holder().GetAppCore().GetMachFlag();
    // Despite the method's name, field 1235 is read when the machine flag is 2 or 3.
    return TradeLoginValue(sessionType, "LOGINOPTION", "100", machFlag == 2 || machFlag == 3 ? 1235 : 1292, 2048);
}

std::optional<std::string> SessionMgrBridge::GetLogin1210(std::int64_t sessionType) {
    return TradeLoginValue(sessionType, "LOGINOPTION", "100", 1210, 2048);
}

}  // namespace bridge
