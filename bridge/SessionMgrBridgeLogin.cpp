/*
 * Connects login requests and connection notices to the bridge. Each notice method builds a
 * temporary LoginChainDrain over the shared state and runs it at once, with a lambda that passes
 * the connection error, if there is one, to the matching connected handler. User checks go out
 * through LoginTQLGBK, and login results are written through the shared ops.
 */
#include "bridge/SessionMgrBridge.h"

#include "bridge/CheckUserRequest.h"
#include "bridge/LoginChainDrain.h"
#include "bridge/LoginUserId.h"
#include "bridge/util/QorKeychain.h"

#include "appcore/IMBClient.h"
#include "sys/MemoryCredentialStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace bridge {

namespace {

constexpr char kLoginCloudService[] = "CloudSvc";
constexpr char kLoginTPSerSessionName[] = "TPSerSession";

}  // namespace

// Wraps a member function as a job callback. The alive watch travels with it because the lambda
// holds a raw this and the answer may come after the bridge is gone.
SessionCallParam SessionMgrBridge::SelfCallback(void (SessionMgrBridge::*method)(const Value&, const Value&),
                                                Value param) {
    return SessionCallParam(
        alive_.watch(), [this, method](const Value& answer, const Value& passed) { (this->*method)(answer, passed); },
        std::move(param));
}

bool SessionMgrBridge::SendCheckUser(const std::string& name, const std::string& request, std::int32_t sessionType,
                                     SessionCallParam callback) {
    // The address is added before LoginTQLGBK encodes the text, so it is encoded together with the
    // rest.
    const std::string text = CheckUserRequest::WithAddress(request, GetInternetIP(sessionType));
    return LoginTQLGBK(name, text, sessionType, std::move(callback));
}

void SessionMgrBridge::CommitLogin(const std::string& sessionName, const std::string& qorId, const std::string& userId,
                                   const std::string& branchId, std::uint64_t qsId) {
    ops_.SetLoginSuccess(sessionName, LoginUserId::ForFolder(qorId), userId, branchId, static_cast<int>(qsId));
}

void SessionMgrBridge::ClearServiceClients() {
    CAppCore& core = holder().GetAppCore();
    for (const char* name : {kLoginCloudService, "SelfStockDS", "BehaviorAnalysisSvc"}) {
        if (qor::mobile::IDataService* service = core.GetDataService(nullptr, name)) {
            // The cast gives the argument the client pointer type instead of nullptr_t. A missing
            // service is skipped and the others are still cleared.
            service->SetOpt("SetCurClient", static_cast<qor::mobile::IMBClient*>(nullptr));
        }
    }
}

void SessionMgrBridge::SetCloudOID(const std::string& oid) {
    if (oid.empty()) return;
    CAppCore& core = holder().GetAppCore();
    qor::mobile::IDataService* cloud = core.GetDataService(nullptr, kLoginCloudService);
    // Without a client for the TPSerSession the id is dropped, not kept for later, so this has to
    // be called while that client exists.
    if (!cloud || !core.FindMBClientBySessionName(kLoginTPSerSessionName)) return;
    cloud->SetOpt("OID", oid.c_str());
}

std::string SessionMgrBridge::DeviceId() {
    if (utilityCalls_.deviceId) return utilityCalls_.deviceId();
    // The id lives in its own file; the credential store is not touched for it.
    platform::MemoryCredentialStore unused;
    return QorKeychain(unused).getQorIDFV();
}

void SessionMgrBridge::OnTPSerNotify(std::int32_t sessionId) {
    // The member pointer selects the holder to serve, so one drain class covers both chains.
    LoginChainDrain(state_, ops_, *center_, &State::m_tpserCB, [this](const std::optional<std::string>& error) {
        OnTPSerConnected(error);
    }).Run(6, sessionId);
}

void SessionMgrBridge::OnTPSer2Notify(std::int32_t sessionId) {
    LoginChainDrain(state_, ops_, *center_, &State::m_tpser2CB, [this](const std::optional<std::string>& error) {
        OnTPSer2Connected(error);
    }).Run(7, sessionId);
}

// Runs the drain with the session id in both places, where the single forms pass a fixed 6 or 7
// first, and hands the id on so the handler knows which session connected.
void SessionMgrBridge::OnTPSerMultiNotify(std::int32_t sessionId) {
    LoginChainDrain(
        state_, ops_, *center_, &State::m_tpserCB,
        [this, sessionId](const std::optional<std::string>& error) { OnTPSerMultiConnected(error, Value(sessionId)); })
        .Run(sessionId, sessionId);
}

void SessionMgrBridge::OnTPSer2MultiNotify(std::int32_t sessionId) {
    LoginChainDrain(
        state_, ops_, *center_, &State::m_tpser2CB,
        [this, sessionId](const std::optional<std::string>& error) { OnTPSer2MultiConnected(error, Value(sessionId)); })
        .Run(sessionId, sessionId);
}

}  // namespace bridge
