/*
 * Takes the next queued event off the open session of a type, for the drains that loop over it,
 * and completes a guest login.
 */
#include "bridge/SessionMgrOps.h"

#include "appcore/IMBClient.h"

namespace bridge {

bool SessionMgrOps::PopSessionEvent(std::int32_t sessionType, qor::mobile::SESSIONEVENT& event) {
    // A false return for a type without an open session must leave no pointers from the last pop.
    event = qor::mobile::SESSIONEVENT{0, nullptr, nullptr};
    SessionMgr::SessionEntry* entry = holder_.FindSessionEntry(sessionType);
    if (!entry || !entry->pISession) return false;
    return entry->pISession->PopEvent(&event);
}

bool SessionMgrOps::CommitGuestLogin(qor::mobile::ISession* session, const char* userId, const char* userName,
                                     const char* userCode, int userType) {
    if (!session) return false;
    qor::mobile::IMBClient* client = holder_.GetAppCore().FindMBClientBySession(session);
    // Without a client or a user id the login is still committed.
    if (client && userId) client->SetUserInfo(userId, userName, userCode, userType);
    session->CommitLoginSuccess();
    return true;
}

}  // namespace bridge
