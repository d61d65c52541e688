/*
 * Manages a family of sessions whose type numbers are handed out from 2000 up. TCJYConnectSession
 * picks a number, files the callback in m_dictTCMultiConnectCB and creates the session; the
 * returned number is then the handle for the other calls. That map is also the list of open
 * handles: TCMultiOpen consults it, and a call with an unknown handle returns 0 or does nothing.
 * TCJYSessionQuit removes the entry, which frees the number.
 */
#include "bridge/SessionMgrBridge.h"

#include "appcore/IMBClient.h"
#include "appcore/ISession.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace bridge {

namespace {

constexpr std::int32_t kTCMultiStart = 2000;

// The name counts from zero: type 2003 gives "TCMultiJYSession3". The login commit and the client
// lookups all take it from here, so they agree.
std::string TCMultiName(std::int64_t sessionType) {
    char name[256];
    std::snprintf(name, sizeof name, "TCMultiJYSession%lld", static_cast<long long>(sessionType - kTCMultiStart));
    return name;
}

}  // namespace

// Finds the lowest free number, so gaps are filled: with 2000 and 2002 taken it returns 2001.
// Nothing is reserved until the caller stores an entry.
std::int64_t SessionMgrBridge::GetTCMultiSessionType() const {
    std::int32_t type = kTCMultiStart;
    while (state_.m_dictTCMultiConnectCB.count(type)) ++type;
    return type;
}

std::int64_t SessionMgrBridge::TCJYConnectSession(SessionCallParam callback, const std::string& clusterId) {
    const auto type = static_cast<std::int32_t>(GetTCMultiSessionType());
    // Filed before the session is created, so the callback can be found as soon as the connection
    // reports.
    state_.m_dictTCMultiConnectCB[type] = std::move(callback);
    return ops_.CreateSession(DrainTarget(DrainFamily::TCMultiJY), type, clusterId) ? type : 0;
}

bool SessionMgrBridge::TCMultiOpen(std::int64_t sessionType) const {
    // The range test runs on the full 64-bit number before it is narrowed, so the 0 returned by a
    // failed connect is turned away.
    return sessionType >= kTCMultiStart && state_.m_dictTCMultiConnectCB.count(static_cast<std::int32_t>(sessionType));
}

std::int64_t SessionMgrBridge::TCJYCall5xHCheck(std::uint64_t funcId, const std::string& data, std::int64_t sessionType,
                                                SessionCallParam callback, std::int32_t stage) {
    if (!TCMultiOpen(sessionType)) return 0;
    return Call5xHCheck(static_cast<std::int32_t>(funcId), data, static_cast<std::int32_t>(sessionType),
                        std::move(callback), stage)
        ? 1
        : 0;
}

// Returns 0 both for an unknown handle and for a job that was not taken; the callback is passed on
// only in the second case.
std::int64_t SessionMgrBridge::TCJYCall5xHJob(std::uint64_t funcId, const std::string& data, std::int64_t sessionType,
                                              SessionCallParam callback) {
    if (!TCMultiOpen(sessionType)) return 0;
    return Call5xHJob(static_cast<std::int32_t>(funcId), data, static_cast<std::int32_t>(sessionType),
                      std::move(callback))
        ? 1
        : 0;
}

void SessionMgrBridge::TCJYLoginSuccess(const std::string& qorId, const std::string& userId,
                                        const std::string& branchId, std::uint64_t qsId, std::int64_t sessionType) {
    if (!TCMultiOpen(sessionType)) return;
    CommitLogin(TCMultiName(sessionType), qorId, userId, branchId, qsId);
}

void SessionMgrBridge::TCJYSetBranchID(std::uint64_t branchId, std::int64_t sessionType) {
    if (!TCMultiOpen(sessionType)) return;
    qor::mobile::IMBClient* client = holder().GetAppCore().FindMBClientBySessionName(TCMultiName(sessionType).c_str());
    qor::mobile::ISession* session = client ? client->GetSession() : nullptr;
    qor::IObject* engineClient = session ? session->GetTAClient() : nullptr;
    // The engine client is reached through the session's name; if a link of that chain is missing,
    // the branch is not set and the caller is not told.
    if (engineClient) engineClient->Set("BranchID", static_cast<int>(branchId));
}

void SessionMgrBridge::TCJYSetCliType(const Value& cliType, std::int64_t sessionType) {
    if (!TCMultiOpen(sessionType)) return;
    qor::mobile::IMBClient* client = holder().GetAppCore().FindMBClientBySessionName(TCMultiName(sessionType).c_str());
    qor::mobile::ISession* session = client ? client->GetSession() : nullptr;
    qor::IObject* engineClient = session ? session->GetTAClient() : nullptr;
    // The three settings below are made together or not at all.
    if (!engineClient) return;
    engineClient->Set("CliType", static_cast<int>(cliType.toInt64()));
    engineClient->Set("FuncID_KHJY", 100);
    engineClient->Set("InitQueryOn", 0);
}

void SessionMgrBridge::TCJYSessionQuit(std::int64_t sessionType) {
    if (!TCMultiOpen(sessionType)) return;
    // Once erased, the number can be given out again by the next connect, so the old handle must
    // not be used after this.
    state_.m_dictTCMultiConnectCB.erase(static_cast<std::int32_t>(sessionType));
    ops_.CloseSession(static_cast<std::int32_t>(sessionType));
}

// One switch for the whole bridge state, not one per session.
void SessionMgrBridge::TCJYSetCheckAnsIXErrorType(bool check) { state_.m_bCheckAnsIXErrorType = check; }

}  // namespace bridge
