/*
 * Marks a named session's login as done, first storing the user info on its client when an id is
 * given.
 */
#include "bridge/SessionMgrOps.h"

#include "appcore/IMBClient.h"
#include "appcore/ISession.h"

namespace bridge {

bool SessionMgrOps::SetLoginSuccess(const std::string& sessionName, const std::optional<std::string>& qorId,
                                    const std::string& userId, const std::string& branchId, int qsId) {
    qor::mobile::IMBClient* client = holder_.GetAppCore().FindMBClientBySessionName(sessionName.c_str());
    if (!client) return false;
    if (qorId) client->SetUserInfo(qorId->c_str(), userId.c_str(), branchId.c_str(), qsId);
    // A client that has no session yet still counts as success; only a missing client gives false.
    if (qor::mobile::ISession* session = client->GetSession()) session->CommitLoginSuccess();
    return true;
}

}  // namespace bridge
