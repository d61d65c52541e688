/*
 * Logs quote sessions in by two parallel routes: one level-2 session of type 0, and numbered
 * sessions from 5000 upward. Each route stores a registration with the login options and the
 * caller's callback, connects, sends a user check, then tests the quote rights in the answer. The
 * registration is the shared state that drives it all: it must be stored before connecting, and
 * handlers that no longer find it do nothing. Tokens from a good answer are kept in it for later
 * logins. A refused login first reaches the caller and then ends the session.
 */
#include "bridge/SessionMgrBridge.h"

#include "bridge/CheckUserRequest.h"
#include "bridge/DrainDecode.h"
#include "bridge/QorMultiSessionDrain.h"
#include "bridge/util/QorQsCfg.h"

#include "appcore/ISession.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace bridge {

namespace {

constexpr std::int32_t kQuoteLoginType = 0;
// The first number for numbered sessions, far enough from type 0 that the two routes cannot
// collide. It is also subtracted again when the login name is made.
constexpr std::int32_t kQuoteMultiStart = 5000;
constexpr std::int64_t kConnectFailed = 400600;
constexpr std::int64_t kKickedOut = 400601;
constexpr std::int64_t kNoRights = 400602;
constexpr std::int64_t kConnectLost = 400603;
constexpr char kNoRightsText[] = "没有权限";
// Searched for inside the error text of later answers, whereas kNoRightsText is what this code
// itself reports after a failed rights check.
constexpr char kUserNoRightsText[] = "用户没有权限";
constexpr char kKickOutText[] = "E_PKickout";

// Returns a copy of the login options, or an empty map when they are missing or not a map, so
// callers need no null check.
ValueMap LoginValues(const LoginRegistration& registration) {
    const Value* values = registration.values.find("LOGINOPTION");
    return values && values->map() ? *values->map() : ValueMap();
}

// A missing key and a value that is not text both give an empty string.
std::string LoginValueText(const ValueMap& values, std::string_view key) {
    const Value* value = values.find(key);
    const std::string* text = value ? value->text() : nullptr;
    return text ? *text : std::string();
}

// Callers may look at either field, so both carry the same code.
void SetQuoteLoginCode(ValueMap& dictionary, std::int64_t code) {
    dictionary.set("ERR_CODE", code);
    dictionary.set("ERR_TYPE", code);
}

// The dictionary a connection failure hands the caller, and whether the login ends.
std::pair<ValueMap, bool> QuoteConnectFailure(const std::string& error, bool loginOnce) {
    ValueMap failure;
    // Tested before loginOnce, because a kick-out ends the login even for a session that had
    // logged in earlier.
    if (error == kKickOutText) {
        SetQuoteLoginCode(failure, kKickedOut);
        failure.set("ERR_INFO", error);
        return {std::move(failure), true};
    }
    // The connection of a session that had logged in was lost. Returning false keeps the
    // registration, so a later successful connect still finds it and sends the user check again.
    if (loginOnce) {
        SetQuoteLoginCode(failure, kConnectLost);
        failure.set("ERR_INFO", error);
        return {std::move(failure), false};
    }
    SetQuoteLoginCode(failure, kConnectFailed);
    failure.set("ERR_INFO", error);
    // Only a failure before any successful login carries this key.
    failure.set("CON_ERR", 0);
    return {std::move(failure), true};
}

// False when the session has no entry or the entry holds no session object, so an unknown type is
// treated as a first connect.
bool LoggedInBefore(SessionMgr& holder, std::int32_t sessionType) {
    SessionMgr::SessionEntry* entry = holder.FindSessionEntry(sessionType);
    return entry && entry->pISession && entry->pISession->IsLoginOnce();
}

}  // namespace

// Shared by both login routes. It reads the options, token and id from the registration, so values
// saved from an earlier answer go out with the next request.
std::string SessionMgrBridge::QuoteLoginRequest(const LoginRegistration& registration,
                                                const std::optional<std::chrono::system_clock::time_point>& lastLogin,
                                                std::int32_t sessionType) {
    const std::optional<std::string> flag =
        QorQsCfg::sharedInstance().GetValue("Frame", "UseResetReconnectFlag", StringEncoding::UTF8);
    const Value flagValue(flag.value_or(std::string()));
    // The choice depends on the configured flag, the time of the last successful login and the
    // current time. That time is empty before the first success, and a missing flag is read as
    // empty text.
    const bool reconnect =
        CheckUserRequest::Reconnect(true, lastLogin, DrainDecode::IntegerValue(&flagValue), wallClock_->now());
    const std::string request = CheckUserRequest::RightsLogin(
        LoginValues(registration), registration.Text("LOGINTOKEN"), registration.Text("LOGINOID"), reconnect);
    return CheckUserRequest::WithAddress(request, GetInternetIP(sessionType));
}

// ---- Level-2 quote login -----------------------------------------------------------------

bool SessionMgrBridge::HQL2Login(const std::optional<ValueMap>& values, SessionCallParam callback,
                                 const std::string& clusterId) {
    // Only one level-2 login can be registered. A second attempt returns false and leaves the
    // first one's callback in place.
    if (!values || state_.m_dictHQL2LoginCB) return false;
    LoginRegistration registration;
    registration.values.set("LOGINOPTION", *values);
    registration.callback = std::move(callback);
    // Stored before connecting, because OnHQL2Connected drops any result that arrives while there
    // is no registration.
    state_.m_dictHQL2LoginCB = std::move(registration);
    // A text result is the connect error; anything else means the connection is up. The watch ties
    // the callback to the bridge's lifetime, since the lambda holds a bare pointer to it.
    SessionCallParam connected(alive_.watch(), [this](const Value& result, const Value&) {
        OnHQL2Connected(result.text() ? std::optional<std::string>(*result.text()) : std::nullopt);
    });
    return ConnectSession(kQuoteLoginType, std::move(connected), clusterId);
}

void SessionMgrBridge::OnHQL2Connected(const std::optional<std::string>& error) {
    if (!state_.m_dictHQL2LoginCB) return;
    if (!error) {
        HQL2SendCheckUser();
        return;
    }
    auto [failure, ends] = QuoteConnectFailure(*error, LoggedInBefore(holder(), kQuoteLoginType));
    // Copied, so that the callback stays valid if the registration is reset while Send is running.
    const SessionCallParam callback = state_.m_dictHQL2LoginCB->callback;
    callback.Send(Value(std::move(failure)));
    // Quitting comes after Send, so the caller hears the reason before the session is closed.
    if (ends) HQL2Quit();
}

bool SessionMgrBridge::HQL2SendCheckUser() {
    if (!state_.m_dictHQL2LoginCB) return false;
    const std::string request =
        QuoteLoginRequest(*state_.m_dictHQL2LoginCB, state_.m_lastHQL2LoginOKTime, kQuoteLoginType);
    return CallTQL(CheckUserRequest::kFunction, request, kQuoteLoginType, SelfCallback(&SessionMgrBridge::OnHQL2Login));
}

// Handles the user check answer. Success needs two things, a good answer and quote rights; failing
// either one tells the caller and ends the login.
void SessionMgrBridge::OnHQL2Login(const Value& answer, const Value&) {
    if (!state_.m_dictHQL2LoginCB) return;
    LoginRegistration& registration = *state_.m_dictHQL2LoginCB;
    const CheckUserAnswer result = CheckUserAnswer::Read(answer);
    Value copy = CheckUserAnswer::ForCaller(answer);
    bool ok = result.ok;
    if (ok) {
        // Values missing from the answer leave the earlier ones in place for the next request.
        if (result.token) registration.values.set("LOGINTOKEN", *result.token);
        if (result.oid) registration.values.set("LOGINOID", *result.oid);
        if (CheckUserAnswer::HasQuoteRights(result.rightEx, LoginValueText(LoginValues(registration), "LOGINTYPE"))) {
            // Recorded only once the rights are confirmed, so a refused user does not count as a
            // last login when the reconnect flag is worked out.
            state_.m_lastHQL2LoginOKTime = wallClock_->now();
        } else {
            // Starts from the server's answer, so its other fields still reach the caller; only
            // the two codes and the error text are replaced.
            ValueMap refused = copy.map() ? *copy.map() : ValueMap();
            SetQuoteLoginCode(refused, kNoRights);
            refused.set("ERR_INFO", kNoRightsText);
            copy = Value(std::move(refused));
            ok = false;
        }
    }
    const SessionCallParam callback = registration.callback;
    callback.Send(copy);
    if (!ok) HQL2Quit();
}

void SessionMgrBridge::HQL2Quit() {
    // Cleared before HQQuit, so a connect result or login answer that comes in late finds no
    // registration and is ignored.
    state_.m_dictHQL2LoginCB.reset();
    HQQuit();
}

// ---- Numbered quote sessions -------------------------------------------------------------

std::int64_t SessionMgrBridge::GetQorMultiSessionTyppe() const {
    // Takes the lowest free number: with 5000 and 5002 in use it gives 5001. A number becomes free
    // again once its session quits.
    std::int32_t type = kQuoteMultiStart;
    while (state_.m_dictQorMultiConnectCB.count(type)) ++type;
    return type;
}

std::int64_t SessionMgrBridge::QorMultiSessionLogin(const ValueMap& values, SessionCallParam callback,
                                                    const std::string& clusterId) {
    const auto type = static_cast<std::int32_t>(GetQorMultiSessionTyppe());
    LoginRegistration& registration = state_.m_dictQorMultiConnectCB[type];
    registration.values.set("LOGINOPTION", values);
    registration.callback = std::move(callback);
    // The number is the caller's handle for the session. Zero can stand for failure because real
    // numbers start at 5000.
    return ops_.CreateSession(DrainTarget(DrainFamily::QorMulti), type, clusterId) ? type : 0;
}

std::int64_t SessionMgrBridge::QorMultiSessionLogin2(const ValueMap& values, SessionCallParam callback,
                                                     const std::string& clusterId, std::int32_t sessionType) {
    // A number already registered is returned as it is, and the new values and callback are not
    // used. Otherwise a fresh number is picked, which can differ from the one asked for: 5003 with
    // nothing registered yields 5000.
    if (state_.m_dictQorMultiConnectCB.count(sessionType)) return sessionType;
    return QorMultiSessionLogin(values, std::move(callback), clusterId);
}

// Gives the drain two ways back: connect results continue the login, and answers are checked for a
// loss of rights. Both carry the session number, since several sessions can be open at once.
void SessionMgrBridge::OnQorMultiSessionNotify(std::int32_t sessionId) {
    QorMultiSessionDrain(
        state_, ops_, *center_,
        [this, sessionId](const std::optional<std::string>& error) {
            OnQorMultiSessionConnected(error, Value(sessionId));
        },
        [this, sessionId](const Value& answer) { QorMultiSessionAuthCheck(sessionId, answer); })
        .Run(sessionId);
}

void SessionMgrBridge::OnQorMultiSessionConnected(const std::optional<std::string>& error, const Value& sessionId) {
    const std::int64_t type = sessionId.toInt64();
    const auto it = state_.m_dictQorMultiConnectCB.find(static_cast<std::int32_t>(type));
    if (it == state_.m_dictQorMultiConnectCB.end()) return;
    if (!error) {
        QorMultiSessionSendCheckUser(sessionId);
        return;
    }
    auto [failure, ends] = QuoteConnectFailure(*error, LoggedInBefore(holder(), static_cast<std::int32_t>(type)));
    // Lets a caller that uses one callback for several sessions tell which one failed.
    failure.set("KEY_SESSIONID", sessionId);
    const SessionCallParam callback = it->second.callback;
    callback.Send(Value(std::move(failure)));
    if (ends) QorMultiSessionQuit(type);
}

bool SessionMgrBridge::QorMultiSessionSendCheckUser(const Value& sessionId) {
    const auto type = static_cast<std::int32_t>(sessionId.toInt64());
    const auto it = state_.m_dictQorMultiConnectCB.find(type);
    if (it == state_.m_dictQorMultiConnectCB.end()) return false;
    // Each numbered session keeps its own login time in its registration, unlike the level-2
    // route, which keeps it in the shared state.
    const std::string request = QuoteLoginRequest(it->second, it->second.loginTime, type);
    return LoginTQLGBK(CheckUserRequest::kFunction, request, type,
                       SelfCallback(&SessionMgrBridge::OnQorMultiSessionLogin, sessionId));
}

void SessionMgrBridge::OnQorMultiSessionLogin(const Value& answer, const Value& sessionId) {
    const std::int64_t type = sessionId.toInt64();
    const auto it = state_.m_dictQorMultiConnectCB.find(static_cast<std::int32_t>(type));
    if (it == state_.m_dictQorMultiConnectCB.end()) return;
    LoginRegistration& registration = it->second;
    const CheckUserAnswer result = CheckUserAnswer::Read(answer);
    Value copy = CheckUserAnswer::ForCaller(answer);
    bool ok = result.ok;
    if (ok) {
        if (result.token) registration.values.set("LOGINTOKEN", *result.token);
        if (result.oid) registration.values.set("LOGINOID", *result.oid);
        // The rights are checked before the login is handed on, so a user without them is
        // never logged in.
        if (CheckUserAnswer::HasQuoteRights(result.rightEx, LoginValueText(LoginValues(registration), "LOGINTYPE"))) {
            // The login is committed before the callback runs, so the caller is told of success
            // only afterwards. The same id is passed as both qorId and userId.
            QorMultiSessionLoginSuccess(sessionId, result.qorId, result.qorId, result.branchId,
                                        static_cast<std::uint64_t>(result.qsId));
            registration.loginTime = wallClock_->now();
        } else {
            ValueMap refused = copy.map() ? *copy.map() : ValueMap();
            SetQuoteLoginCode(refused, kNoRights);
            refused.set("ERR_INFO", kNoRightsText);
            copy = Value(std::move(refused));
            ok = false;
        }
    }
    // An answer that is not a map becomes a map holding just the session number, so the caller can
    // look up KEY_SESSIONID in every case.
    ValueMap delivered = copy.map() ? *copy.map() : ValueMap();
    delivered.set("KEY_SESSIONID", sessionId);
    const SessionCallParam callback = registration.callback;
    callback.Send(Value(std::move(delivered)));
    if (!ok) QorMultiSessionQuit(type);
}

void SessionMgrBridge::QorMultiSessionLoginSuccess(const Value& sessionId, const std::string& qorId,
                                                   const std::string& userId, const std::string& branchId,
                                                   std::uint64_t qsId) {
    char name[64];
    // The name counts from zero: session 5000 becomes "QorMultiSession0" and 5003 becomes
    // "QorMultiSession3".
    std::snprintf(name, sizeof name, "QorMultiSession%lld",
                  static_cast<long long>(sessionId.toInt64() - kQuoteMultiStart));
    CommitLogin(name, qorId, userId, branchId, qsId);
}

void SessionMgrBridge::QorMultiSessionQuit(std::int64_t sessionType) {
    // Erasing first makes a repeated quit harmless: the second call finds nothing and does not
    // close the session again.
    if (!state_.m_dictQorMultiConnectCB.erase(static_cast<std::int32_t>(sessionType))) return;
    ops_.CloseSession(static_cast<std::int32_t>(sessionType));
}

// Watches answers that arrive after connecting. If one says the user has no rights, the caller
// gets code 400602 and the session ends.
void SessionMgrBridge::QorMultiSessionAuthCheck(std::int64_t sessionType, const Value& answer) {
    const auto it = state_.m_dictQorMultiConnectCB.find(static_cast<std::int32_t>(sessionType));
    if (it == state_.m_dictQorMultiConnectCB.end()) return;
    const Value* info = answer.find("ERR_INFO");
    const std::string* text = info ? info->text() : nullptr;
    // A substring match, so the phrase may sit inside a longer message. Answers without error
    // text, or with another error, pass untouched.
    if (!text || text->find(kUserNoRightsText) == std::string::npos) return;
    ValueMap refused;
    SetQuoteLoginCode(refused, kNoRights);
    refused.set("KEY_SESSIONID", sessionType);
    refused.set("ERR_INFO", *text);
    const SessionCallParam callback = it->second.callback;
    callback.Send(Value(std::move(refused)));
    QorMultiSessionQuit(sessionType);
}

}  // namespace bridge
