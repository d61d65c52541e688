/*
 * Runs the login life of the single type 6 session, from login through connect, answer and relogin
 * to quit. TPSerLogin stores a registration and opens the session, OnTPSerConnected turns that
 * registration into a request, and OnTPSerLogin handles the answer. The registration in state_ is
 * the shared switch: while it is set a second login is refused, and once TPSerQuit clears it, late
 * connect and login events are dropped. A token returned by the first login joins the registration
 * and makes later connects send a relogin request instead of the caller's option.
 */
#include "bridge/SessionMgrBridge.h"

#include "bridge/CheckUserRequest.h"
#include "bridge/DrainDecode.h"
#include "bridge/ValueJson.h"
#include "bridge/util/QorQsCfg.h"

#include "appcore/ISession.h"
#include "foundation/NotificationCenter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bridge {

namespace {

// The types serve both as session keys and as the nonzero result of a login, so neither may be 0.
// kTPSer2Type has to equal the type under which the TPSer2 session is opened, because the getters
// below compare against it.
constexpr std::int32_t kTPSerType = 6;
constexpr std::int32_t kTPSer2Type = 7;
constexpr char kTPSerName[] = "TPSerSession";
constexpr char kTPSerLoginOk[] = "MSG_TPSER_LOGIN_OK";

// A missing key and a value that is not text both come back as an empty string, so callers cannot
// tell the two apart.
std::string RegistrationText(const ValueMap& values, std::string_view key) {
    const Value* value = values.find(key);
    const std::string* text = value ? value->text() : nullptr;
    return text ? *text : std::string();
}

std::optional<std::string> NonEmpty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

std::int64_t SessionMgrBridge::TPSerLogin(const std::string& name, const std::string& option, SessionCallParam callback,
                                          const std::string& clusterId) {
    // One registration at a time: a second call returns 0 and leaves the first caller's callback
    // untouched. The registration is stored before CreateSession because OnTPSerConnected returns
    // early without it.
    if (state_.m_dictTPSerLoginCB) return 0;
    ValueMap registration;
    registration.set("LOGININFO", name);
    registration.set("LOGINOPTION", option);
    state_.m_dictTPSerLoginCB = std::move(registration);
    state_.m_TPSerLoginCallBack = std::move(callback);
    return ops_.CreateSession(DrainTarget(DrainFamily::TPSer), kTPSerType, clusterId) ? kTPSerType : 0;
}

std::int64_t SessionMgrBridge::TPSerLoginWithDict(const ValueMap& values, SessionCallParam callback,
                                                  const std::string& clusterId) {
    // The dictionary is first written out as a token login request, which then takes the place of
    // the option text in an ordinary TPSerLogin.
    IXCommon writer(*this, kTPSerType);
    const std::string request = CheckUserRequest::TokenLogin(writer, values);
    return TPSerLogin(CheckUserRequest::kFunction, request, std::move(callback), clusterId);
}

void SessionMgrBridge::TPSerLogoutWithDict(const ValueMap& values, SessionCallParam callback) {
    // The request is an array holding one object with the keys Token and OID; a key absent from
    // the input is sent as empty text. The local registration stays as it is, since only TPSerQuit
    // drops it.
    ValueMap member;
    member.set("Token", RegistrationText(values, "Token"));
    member.set("OID", RegistrationText(values, "OID"));
    Value::Array request;
    request.emplace_back(std::move(member));
    const std::string text = ValueJson::write(Value(std::move(request)), ValueJson::Style::Compact).value_or("");
    CallTQL("ACL.logout", text, kTPSerType, std::move(callback));
}

void SessionMgrBridge::OnTPSerConnected(const std::optional<std::string>& error) {
    SessionMgr::SessionEntry* entry = holder().FindSessionEntry(kTPSerType);
    const bool loginOnce = entry && entry->pISession && entry->pISession->IsLoginOnce();
    if (!state_.m_dictTPSerLoginCB) return;
    if (error) {
        // An established session reconnects by itself; its failures are not the caller's.
        if (loginOnce) return;
        ValueMap failure;
        failure.set("ERR_INFO", *error);
        failure.set("CON_ERR", kTPSerType);
        // Copied because TPSerQuit replaces the stored callback, and the caller's code may itself
        // quit while it runs.
        const SessionCallParam callback = state_.m_TPSerLoginCallBack;
        callback.Send(Value(std::move(failure)));
        TPSerQuit();
        return;
    }
    const ValueMap& registration = *state_.m_dictTPSerLoginCB;
    const std::string name = RegistrationText(registration, "LOGININFO");
    std::string request = RegistrationText(registration, "LOGINOPTION");
    // Without a token this is the first login and the caller's option goes out unchanged. With
    // one, the request is rebuilt from the values parsed out of that option plus the stored token
    // and OID.
    if (registration.contains("LOGINTOKEN")) {
        const std::vector<std::string> caller = GetTPLoginInfo();
        const std::optional<std::string> flag =
            QorQsCfg::sharedInstance().GetValue("Frame", "UseResetReconnectFlag", StringEncoding::UTF8);
        // An unset configuration entry is passed on as empty text rather than skipping the
        // reconnect decision.
        const Value flagValue(flag.value_or(std::string()));
        const bool reconnect = CheckUserRequest::Reconnect(loginOnce, state_.m_lastTPSerLoginOKTime,
                                                           DrainDecode::IntegerValue(&flagValue), wallClock_->now());
        IXCommon writer(*this, kTPSerType);
        request = CheckUserRequest::TPSerRelogin(writer, caller, RegistrationText(registration, "LOGINTOKEN"),
                                                 RegistrationText(registration, "LOGINOID"), reconnect);
    }
    SendCheckUser(name, request, kTPSerType, SelfCallback(&SessionMgrBridge::OnTPSerLogin));
}

void SessionMgrBridge::OnTPSerLogin(const Value& answer, const Value&) {
    if (!state_.m_dictTPSerLoginCB) return;
    const CheckUserAnswer result = CheckUserAnswer::Read(answer);
    const SessionCallParam callback = state_.m_TPSerLoginCallBack;
    if (!result.ok) {
        callback.Send(CheckUserAnswer::ForCaller(answer));
        TPSerQuit();
        return;
    }
    SessionMgr::SessionEntry* entry = holder().FindSessionEntry(kTPSerType);
    // Read before TPSerLoginSuccess, so it tells whether the session had logged in before this
    // answer was committed.
    const bool again = entry && entry->pISession && entry->pISession->IsLoginOnce();
    // The account is the first value parsed from LOGINOPTION, so the registration must still be
    // present here; at() throws if the list is empty.
    const std::string account = GetTPLoginInfo().at(0);
    TPSerLoginSuccess(result.qorId, account, result.branchId, static_cast<std::uint64_t>(result.qsId));
    // Only the first login stores token, OID and return data; a relogin leaves the stored ones in
    // place. The registration is tested again because it is dereferenced after the calls above.
    if (!again && state_.m_dictTPSerLoginCB) {
        ValueMap& registration = *state_.m_dictTPSerLoginCB;
        if (result.token) registration.set("LOGINTOKEN", *result.token);
        if (result.oid) {
            registration.set("LOGINOID", *result.oid);
            SetCloudOID(*result.oid);
        }
        const Value* data = answer.find("KEY_DATA");
        registration.set("LOGINRETDATA", data && data->text() ? *data->text() : std::string());
    }
    if (state_.m_bEnterBackground) EnterBackground();
    SetBehaviorLogininfo(std::string("1"), std::string(), std::string());
    // The caller hears of the first success only, while the notification below is posted after
    // relogins too.
    if (!again) callback.Send(answer);
    center_->post(kTPSerLoginOk);
}

void SessionMgrBridge::TPSerLoginSuccess(const std::string& qorId, const std::string& userId,
                                         const std::string& branchId, std::uint64_t qsId) {
    CommitLogin(kTPSerName, qorId, userId, branchId, qsId);
    BindCloudService(state_.m_cloudSyncType);
    // OnTPSerConnected feeds this time into its next reconnect decision.
    state_.m_lastTPSerLoginOKTime = wallClock_->now();
}

void SessionMgrBridge::TPSerQuit() {
    // Cleared before the session closes, so an event arriving during the close finds no
    // registration and is ignored.
    state_.m_dictTPSerLoginCB.reset();
    state_.m_TPSerLoginCallBack = SessionCallParam();
    ClearServiceClients();
    ops_.CloseSession(kTPSerType);
    BindCloudService(0);
}

std::vector<std::string> SessionMgrBridge::GetTPLoginInfo() {
    IXCommon reader(*this, kTPSerType);
    // With no registration the parser gets an empty option instead of the call failing.
    const std::string option =
        state_.m_dictTPSerLoginCB ? RegistrationText(*state_.m_dictTPSerLoginCB, "LOGINOPTION") : std::string();
    return CheckUserRequest::TPSerValues(reader, option);
}

std::optional<std::string> SessionMgrBridge::GetToken(std::int32_t sessionType) const {
    // Only types 6 and 7 are answered here, and only while their registration exists. An absent or
    // empty token gives nullopt, as does any other type, including the numbered multi-sessions.
    if (sessionType == kTPSerType && state_.m_dictTPSerLoginCB) {
        return NonEmpty(RegistrationText(*state_.m_dictTPSerLoginCB, "LOGINTOKEN"));
    }
    if (sessionType == kTPSer2Type && state_.m_dictTPSer2LoginCB) {
        return NonEmpty(state_.m_dictTPSer2LoginCB->Text("LOGINTOKEN"));
    }
    return std::nullopt;
}

std::optional<std::string> SessionMgrBridge::GetLoginRetData(std::int32_t sessionType) const {
    if (sessionType == kTPSerType && state_.m_dictTPSerLoginCB) {
        return NonEmpty(RegistrationText(*state_.m_dictTPSerLoginCB, "LOGINRETDATA"));
    }
    if (sessionType == kTPSer2Type && state_.m_dictTPSer2LoginCB) {
        return NonEmpty(state_.m_dictTPSer2LoginCB->Text("LOGINRETDATA"));
    }
    return std::nullopt;
}

}  // namespace bridge
