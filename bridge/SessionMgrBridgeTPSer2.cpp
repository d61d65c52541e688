/*
 * Handles login, connect, answer and quit for the single type 7 session and for two families of
 * numbered sessions that can run side by side. Each login stores a LoginRegistration holding the
 * request values and the callback, then opens a session; the connect handler builds the request
 * from it and the login handler commits the answer. Numbered sessions live in maps keyed by
 * session type, and the session id handed to each handler leads back to the right entry. Handlers
 * do nothing once the registration is gone, so quitting also silences late events. Connect
 * failures of all three kinds pass through FailChainConnect.
 */
#include "bridge/SessionMgrBridge.h"

#include "bridge/CheckUserRequest.h"

#include "foundation/NotificationCenter.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bridge {

namespace {

constexpr std::int32_t kDeviceLoginType = 7;
// Each family counts upwards from its own start without an upper bound, so the two number ranges
// stay apart only while fewer than 1000 device sessions are registered at once.
constexpr std::int32_t kDeviceMultiStart = 3000;
constexpr std::int32_t kAccountMultiStart = 4000;
constexpr char kDeviceLoginOk[] = "MSG_TPSER2_LOGIN_OK";

// Returns the lowest unused number, so gaps left by a quit are filled again: with 3000 and 3002
// taken the result is 3001, and an empty store gives start itself.
std::int32_t FirstFreeType(const std::map<std::int32_t, LoginRegistration>& store, std::int32_t start) {
    std::int32_t type = start;
    while (store.count(type)) ++type;
    return type;
}

// The suffix is the offset from the family's start: type 3002 with start 3000 and family
// TPSer2MultiSession gives TPSer2MultiSession2. Text beyond 63 characters would be cut off by
// snprintf.
std::string NumberedName(const char* family, std::int64_t sessionType, std::int32_t start) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%lld", family, static_cast<long long>(sessionType - start));
    return name;
}

// Returns null for an unknown type. The pointer refers into the map and stays valid while other
// entries come and go, but not after its own entry is erased.
LoginRegistration* FindRegistration(std::map<std::int32_t, LoginRegistration>& store, std::int64_t sessionType) {
    const auto it = store.find(static_cast<std::int32_t>(sessionType));
    return it == store.end() ? nullptr : &it->second;
}

// Token and OID are replaced only when the answer carries them, so earlier ones survive an answer
// without them. LOGINRETDATA is overwritten every time, with empty text if KEY_DATA is missing or
// not text.
void KeepAnswer(LoginRegistration& registration, const CheckUserAnswer& result, const Value& answer) {
    if (result.token) registration.values.set("LOGINTOKEN", *result.token);
    if (result.oid) registration.values.set("LOGINOID", *result.oid);
    const Value* data = answer.find("KEY_DATA");
    registration.values.set("LOGINRETDATA", data && data->text() ? *data->text() : std::string());
}

// CON_ERR carries whatever identifies the session: the plain type for TPSer2, the session id value
// for numbered sessions.
Value ErrorDictionary(const std::string& error, Value source) {
    ValueMap failure;
    failure.set("ERR_INFO", error);
    failure.set("CON_ERR", std::move(source));
    return Value(std::move(failure));
}

}  // namespace

// ---- TPSer2 ------------------------------------------------------------------------------

std::int64_t SessionMgrBridge::TPSer2Login(const std::string& option, SessionCallParam callback,
                                           const std::string& clusterId) {
    // While a registration exists, further logins return 0 and the first one keeps its callback.
    // TPSer2Quit has to clear it before a new login can start.
    if (state_.m_dictTPSer2LoginCB) return 0;
    LoginRegistration registration;
    registration.values.set("LOGINOPTION", option);
    registration.callback = std::move(callback);
    state_.m_dictTPSer2LoginCB = std::move(registration);
    return ops_.CreateSession(DrainTarget(DrainFamily::TPSer2), kDeviceLoginType, clusterId) ? kDeviceLoginType : 0;
}

std::vector<std::string> SessionMgrBridge::GetTPLogin2Info() {
    IXCommon reader(*this, kDeviceLoginType);
    const std::string option =
        state_.m_dictTPSer2LoginCB ? state_.m_dictTPSer2LoginCB->Text("LOGINOPTION") : std::string();
    // Without a registration the values are read from an empty option.
    return CheckUserRequest::TPSer2Values(reader, option);
}

void SessionMgrBridge::OnTPSer2Connected(const std::optional<std::string>& error) {
    if (!state_.m_dictTPSer2LoginCB) return;
    if (error) {
        // The quit step is passed as a function because FailChainConnect skips it when the session
        // has logged in before.
        FailChainConnect(kDeviceLoginType, state_.m_dictTPSer2LoginCB->callback, *error, Value(kDeviceLoginType),
                         [this] { TPSer2Quit(); });
        return;
    }
    const std::vector<std::string> caller = GetTPLogin2Info();
    IXCommon writer;
    const LoginRegistration& registration = *state_.m_dictTPSer2LoginCB;
    // Every connect builds the same kind of request. Token and OID are those kept from the last
    // successful answer, so a connect after a login carries them along.
    const std::string request = CheckUserRequest::TPSer2Login(
        writer, caller, DeviceId(), registration.Text("LOGINTOKEN"), registration.Text("LOGINOID"));
    SendCheckUser(CheckUserRequest::kFunction, request, kDeviceLoginType,
                  SelfCallback(&SessionMgrBridge::OnTPSer2Login));
}

void SessionMgrBridge::OnTPSer2Login(const Value& answer, const Value&) {
    if (!state_.m_dictTPSer2LoginCB) return;
    // Copied because the callback lives inside the registration, which TPSer2Quit destroys.
    const SessionCallParam callback = state_.m_dictTPSer2LoginCB->callback;
    const CheckUserAnswer result = CheckUserAnswer::Read(answer);
    if (!result.ok) {
        callback.Send(CheckUserAnswer::ForCaller(answer));
        TPSer2Quit();
        return;
    }
    // An answer without an id of its own is committed under the device id instead.
    const std::string qorId = result.qorId.empty() ? DeviceId() : result.qorId;
    CommitLogin("TPSer2Session", qorId, "", result.branchId, static_cast<std::uint64_t>(result.qsId));
    BindCloudService(0);
    // Kept before the callback runs, so the caller can already ask GetToken for type 7 there, and
    // because the callback may quit and remove the registration dereferenced here.
    KeepAnswer(*state_.m_dictTPSer2LoginCB, result, answer);
    SetBehaviorLogininfo(std::string("1"), std::string(), std::string());
    callback.Send(answer);
    center_->post(kDeviceLoginOk);
}

void SessionMgrBridge::TPSer2Quit() {
    // The registration goes first, so events raised while the session closes are ignored.
    state_.m_dictTPSer2LoginCB.reset();
    ops_.CloseSession(kDeviceLoginType);
}

// ---- TPSer2 multi-sessions ---------------------------------------------------------------

std::int64_t SessionMgrBridge::GetTPSer2MultiSessionTyppe() const {
    // This only looks up the number and reserves nothing: two calls with no login between them
    // return the same type.
    return FirstFreeType(state_.m_dictTPSer2MultiConnectCB, kDeviceMultiStart);
}

std::int64_t SessionMgrBridge::TPSer2MultiLogin(const std::string& option, SessionCallParam callback,
                                                const std::string& clusterId) {
    const auto type = static_cast<std::int32_t>(GetTPSer2MultiSessionTyppe());
    // Indexing the map creates the entry, which is what claims the number. It must be filled
    // before CreateSession, since the connect handler looks the registration up by this type.
    LoginRegistration& registration = state_.m_dictTPSer2MultiConnectCB[type];
    registration.values.set("LOGINOPTION", option);
    registration.callback = std::move(callback);
    return ops_.CreateSession(DrainTarget(DrainFamily::TPSer2Multi), type, clusterId) ? type : 0;
}

std::vector<std::string> SessionMgrBridge::GetTPSer2MutilLoginInfo(std::int64_t sessionType) {
    IXCommon reader;
    // An unknown session type is read like an empty option.
    const LoginRegistration* registration = FindRegistration(state_.m_dictTPSer2MultiConnectCB, sessionType);
    return CheckUserRequest::TPSer2Values(reader, registration ? registration->Text("LOGINOPTION") : std::string());
}

void SessionMgrBridge::OnTPSer2MultiConnected(const std::optional<std::string>& error, const Value& sessionId) {
    // The session id is the session type in Value form; it is the only link from this event to its
    // map entry.
    const std::int64_t type = sessionId.toInt64();
    LoginRegistration* registration = FindRegistration(state_.m_dictTPSer2MultiConnectCB, type);
    if (!registration) return;
    if (error) {
        // The type is captured by value, so the quit step does not depend on the registration,
        // which the callback may already have removed.
        FailChainConnect(static_cast<std::int32_t>(type), registration->callback, *error, sessionId,
                         [this, type] { TPSer2MultiQuit(type); });
        return;
    }
    const std::vector<std::string> caller = GetTPSer2MutilLoginInfo(type);
    IXCommon writer;
    const std::string request = CheckUserRequest::TPSer2Login(
        writer, caller, DeviceId(), registration->Text("LOGINTOKEN"), registration->Text("LOGINOID"));
    // The session id is bound into the callback so that OnTPSer2MultiLogin can find the same entry
    // when the answer arrives.
    SendCheckUser(CheckUserRequest::kFunction, request, static_cast<std::int32_t>(type),
                  SelfCallback(&SessionMgrBridge::OnTPSer2MultiLogin, sessionId));
}

void SessionMgrBridge::OnTPSer2MultiLogin(const Value& answer, const Value& sessionId) {
    const std::int64_t type = sessionId.toInt64();
    LoginRegistration* registration = FindRegistration(state_.m_dictTPSer2MultiConnectCB, type);
    if (!registration) return;
    const SessionCallParam callback = registration->callback;
    // The second argument pairs the session id with the caller's own parameter, so one callback
    // shared by several sessions can tell their answers apart. Success and failure both send it.
    Value::Array second;
    second.push_back(sessionId);
    second.push_back(callback.Param());
    const CheckUserAnswer result = CheckUserAnswer::Read(answer);
    if (!result.ok) {
        callback.SendPair(CheckUserAnswer::ForCaller(answer), Value(std::move(second)));
        TPSer2MultiQuit(type);
        return;
    }
    const std::string qorId = result.qorId.empty() ? DeviceId() : result.qorId;
    CommitLogin(NumberedName("TPSer2MultiSession", type, kDeviceMultiStart), qorId, "", result.branchId,
                static_cast<std::uint64_t>(result.qsId));
    // Must come before the callback: the caller may quit this session there, which erases the
    // entry that registration points to.
    KeepAnswer(*registration, result, answer);
    callback.SendPair(answer, Value(std::move(second)));
}

void SessionMgrBridge::TPSer2MultiQuit(std::int64_t sessionType) {
    // erase returns 0 for a type that is unknown or has already quit, so repeated calls do not
    // close the session again.
    if (!state_.m_dictTPSer2MultiConnectCB.erase(static_cast<std::int32_t>(sessionType))) return;
    ops_.CloseSession(static_cast<std::int32_t>(sessionType));
}

// ---- TPSer multi-sessions ----------------------------------------------------------------

std::int64_t SessionMgrBridge::GetTPSerMultiSessionTyppe() const {
    // Same search as for the device family, but in a separate map and starting at 4000.
    return FirstFreeType(state_.m_dictTPSerMultiConnectCB, kAccountMultiStart);
}

std::int64_t SessionMgrBridge::TPSerMultiLogin(const std::string& name, const std::string& option,
                                               SessionCallParam callback, const std::string& clusterId) {
    const auto type = static_cast<std::int32_t>(GetTPSerMultiSessionTyppe());
    // The new entry takes the number. Unlike the device family it also keeps LOGININFO, which is
    // later sent as the function name of the request.
    LoginRegistration& registration = state_.m_dictTPSerMultiConnectCB[type];
    registration.values.set("LOGININFO", name);
    registration.values.set("LOGINOPTION", option);
    registration.callback = std::move(callback);
    return ops_.CreateSession(DrainTarget(DrainFamily::TPSerMulti), type, clusterId) ? type : 0;
}

std::vector<std::string> SessionMgrBridge::GetTPSerMultiLoginInfo(std::int64_t sessionType) {
    IXCommon reader(*this, 6);
    const LoginRegistration* registration = FindRegistration(state_.m_dictTPSerMultiConnectCB, sessionType);
    return CheckUserRequest::TPSerValues(reader, registration ? registration->Text("LOGINOPTION") : std::string());
}

void SessionMgrBridge::OnTPSerMultiConnected(const std::optional<std::string>& error, const Value& sessionId) {
    const std::int64_t type = sessionId.toInt64();
    LoginRegistration* registration = FindRegistration(state_.m_dictTPSerMultiConnectCB, type);
    if (!registration) return;
    if (error) {
        FailChainConnect(static_cast<std::int32_t>(type), registration->callback, *error, sessionId,
                         [this, type] { TPSerMultiQuit(type); });
        return;
    }
    std::string request = registration->Text("LOGINOPTION");
    // The first connect sends the caller's option as given. Once an answer has left a token, the
    // request is rebuilt as a relogin, with the reconnect argument fixed to false.
    if (registration->Has("LOGINTOKEN")) {
        IXCommon writer;
        request = CheckUserRequest::TPSerRelogin(writer, GetTPSerMultiLoginInfo(type), registration->Text("LOGINTOKEN"),
                                                 registration->Text("LOGINOID"), false);
    }
    SendCheckUser(registration->Text("LOGININFO"), request, static_cast<std::int32_t>(type),
                  SelfCallback(&SessionMgrBridge::OnTPSerMultiLogin, sessionId));
}

void SessionMgrBridge::OnTPSerMultiLogin(const Value& answer, const Value& sessionId) {
    const std::int64_t type = sessionId.toInt64();
    LoginRegistration* registration = FindRegistration(state_.m_dictTPSerMultiConnectCB, type);
    if (!registration) return;
    // Held by value, since TPSerMultiQuit erases the entry that owns the callback.
    const SessionCallParam callback = registration->callback;
    const CheckUserAnswer result = CheckUserAnswer::Read(answer);
    if (!result.ok) {
        callback.Send(CheckUserAnswer::ForCaller(answer));
        TPSerMultiQuit(type);
        return;
    }
    // The account is the first value parsed from this session's option; at() throws if the parser
    // returns none.
    const std::string account = GetTPSerMultiLoginInfo(type).at(0);
    TPSerMultiLoginSuccess(sessionId, result.qorId, account, result.branchId, static_cast<std::uint64_t>(result.qsId));
    // Stored ahead of the callback, which may quit the session and leave registration dangling.
    KeepAnswer(*registration, result, answer);
    if (state_.m_bEnterBackground) EnterBackground();
    callback.Send(answer);
}

void SessionMgrBridge::TPSerMultiLoginSuccess(const Value& sessionId, const std::string& qorId,
                                              const std::string& userId, const std::string& branchId,
                                              std::uint64_t qsId) {
    // Session 4001 is committed as TPSerMultiSession1, the number being its offset from 4000.
    CommitLogin(NumberedName("TPSerMultiSession", sessionId.toInt64(), kAccountMultiStart), qorId, userId, branchId,
                qsId);
}

void SessionMgrBridge::TPSerMultiQuit(std::int64_t sessionType) {
    // Erasing first both guards against a second close and makes handlers drop events that arrive
    // during the close.
    if (!state_.m_dictTPSerMultiConnectCB.erase(static_cast<std::int32_t>(sessionType))) return;
    ops_.CloseSession(static_cast<std::int32_t>(sessionType));
}

bool SessionMgrBridge::SessionLoggedInOnce(std::int32_t sessionType) {
    SessionMgr::SessionEntry* entry = holder().FindSessionEntry(sessionType);
    // A missing entry and an entry without a session object both count as never logged in.
    return entry && entry->pISession && entry->pISession->IsLoginOnce();
}

void SessionMgrBridge::FailChainConnect(std::int32_t sessionType, const SessionCallParam& callback,
                                        const std::string& error, const Value& sessionId,
                                        const std::function<void()>& quit) {
    // A session that has logged in before keeps its registration and the caller is not told, so a
    // later connect can log in again with the stored values.
    if (SessionLoggedInOnce(sessionType)) return;
    // A copy: the caller's code may quit the session, which forgets the registration that
    // holds the callback, while the callback runs.
    const SessionCallParam held = callback;  // NOLINT(performance-unnecessary-copy-initialization)
    held.Send(ErrorDictionary(error, sessionId));
    // Runs after the callback, so the registration is still there while the caller handles the
    // error. If the caller has already quit a numbered session, this second quit finds no entry
    // and does nothing.
    quit();
}

}  // namespace bridge
