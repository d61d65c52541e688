/*
 * Opens, closes and queries core sessions by their type number. A successful connect keeps the
 * caller's callback in state_.m_dictConnectCB, and that record also marks the type as taken, so a
 * repeated connect returns at once. The other methods look the session up on each call and do
 * nothing, or report -1, when it is absent.
 */
#include "bridge/SessionMgrBridge.h"

#include "appcore/ISession.h"

namespace bridge {

namespace {

// The session of the type, or null.
qor::mobile::ISession* SessionOfType(SessionMgr& holder, std::int32_t sessionType) {
    SessionMgr::SessionEntry* entry = holder.FindSessionEntry(sessionType);
    return entry ? entry->pISession : nullptr;
}

}  // namespace

bool SessionMgrBridge::ConnectSession(std::int32_t sessionType, SessionCallParam callback) {
    // The new callback is dropped here: the one kept from the first connect stays in charge.
    if (state_.m_dictConnectCB.count(sessionType)) return true;
    const std::optional<SessionTypeRow> row = SessionTypeTable::Lookup(sessionType);
    // Types without a fixed cluster must use the overload that names one.
    if (!row || row->fixedCluster.empty()) return false;
    return ConnectSession(sessionType, std::move(callback), row->fixedCluster);
}

bool SessionMgrBridge::ConnectSession(std::int32_t sessionType, SessionCallParam callback,
                                      const std::string& clusterId) {
    if (state_.m_dictConnectCB.count(sessionType)) return true;
    const std::optional<SessionTypeRow> row = SessionTypeTable::Lookup(sessionType);
    if (!row) return false;
    // A callback kept for a session that was never made would answer every later connect
    // of the type with success and no session.
    if (!ops_.CreateSession(DrainTarget(row->family), sessionType, clusterId)) return false;
    // A callback that does not respond leaves no record, so a later connect of the type goes on to
    // CreateSession again.
    if (callback.RespondsToSel()) state_.m_dictConnectCB[sessionType] = std::move(callback);
    return true;
}

void SessionMgrBridge::DisConnectSession(std::int32_t sessionType) {
    qor::mobile::ISession* session = SessionOfType(holder(), sessionType);
    if (!session) return;
    qor::zediv::IJob* job = session->CreateJob("CTAJob_CloseEx", 0, 5);
    if (!job) return;
    session->Execute(job);
    // Gives up this method's hold on the job once Execute has been handed it.
    job->Release();
}

void SessionMgrBridge::ActivationSession(std::int32_t sessionType) {
    if (qor::mobile::ISession* session = SessionOfType(holder(), sessionType)) session->ReConnect();
}

// Only asks the session to disconnect; the direct ReConnect call is in ActivationSession.
void SessionMgrBridge::ReConnectSession(std::int32_t sessionType) {
    if (qor::mobile::ISession* session = SessionOfType(holder(), sessionType)) session->SetOpt("DisConnect");
}

std::int32_t SessionMgrBridge::GetCurentConnectID(std::int32_t sessionType) {
    qor::mobile::ISession* session = SessionOfType(holder(), sessionType);
    qor::IObject* engineClient = session ? session->GetTAClient() : nullptr;
    // Stays -1 when there is no session, no engine client, or no value written by Get.
    int hostId = -1;
    if (engineClient) engineClient->Get("HostID", &hostId);
    return hostId;
}

void SessionMgrBridge::HQQuit() { QuitSession(0); }

}  // namespace bridge
