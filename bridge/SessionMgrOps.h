#pragma once
// The bridge's operations on the process's session holder: starting the core, the session
// factory, popping a session's events, the guest login commit, the trade caches and the
// level-2 converter lookup. Main thread only (the holder's own lock guards its maps).

#include "bridge/SessionTypeTable.h"

#include "session/CMsgNotify.h"
#include "session/SessionMgr.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

class CWtCache;

namespace qor::mobile {
class IAppCore;
class IDataService;
}  // namespace qor::mobile

namespace bridge {

class SessionMgrOps {
public:
    // Registers the core's data services with its data model (before IAppCore::Init).
    using ServiceRegistrar = std::function<void(qor::mobile::IAppCore&)>;

    // The holder must outlive the object. An empty registrar registers the quote services and
    // then the utility services.
    explicit SessionMgrOps(SessionMgr& holder, ServiceRegistrar registrar = {});

    SessionMgr& holder() { return holder_; }

    // Starts the core once: the services, IAppCore::Init, the client version, the session
    // manager and the server counters ("SCNTR_NUM" and "SCNTR%04d" of section "Frame").
    // True when the core runs (now or from before).
    bool Init(const std::string& clientVersion);
    bool Started() const { return holder_.m_pISessionManager != nullptr; }

    // The factory: a client and session under the type's name, its options, the drain
    // target, the cluster, connect. True when the type has a session now. The quote session
    // checks the server's signature unless the profile's "HQ2NOSIGN" of section "HQ" is a
    // number above 0 (default 0: checked).
    bool CreateSession(CMsgNotify::Target drainTarget, std::int32_t sessionType, const std::string& clusterId);
    // Exit, pause, client removed, notify object and trade cache deleted; false when the
    // type had no session.
    bool CloseSession(std::int32_t sessionType);
    // "iMac" and the profile's build name, "#L2" for cluster 400; at most 31 characters.
    static std::string MakeBuildName(int clusterNumber);

    // The oldest queued event of the type's session (record cleared first); false when the
    // type has no session or nothing is queued. The caller releases the event's job.
    bool PopSessionEvent(std::int32_t sessionType, qor::mobile::SESSIONEVENT& event);
    bool CommitGuestLogin(qor::mobile::ISession* session, const char* userId, const char* userName,
                          const char* userCode, int userType);
    // Hands a login's user to the named session's client (when a QORID is given) and
    // commits the session's login; false when no client has a session of that name.
    bool SetLoginSuccess(const std::string& sessionName, const std::optional<std::string>& qorId,
                         const std::string& userId, const std::string& branchId, int qsId);

    // The trade session's field cache, null for a type without one.
    CWtCache* TradeCache(std::int32_t sessionType);
    // A fresh empty cache in place of the type's; nothing for a type without one.
    void ResetDataCache(std::int32_t sessionType);

    // The level-2 converter bound to the quote session's client, or null.
    qor::mobile::IDataService* GetProtocolSZSDK2QORSrc();

    // Fires the core's due main-thread timers (IAppCore::RunMainThreadTimers).
    void RunMainThreadTimers();
    // Replaces the core's timers as what RunMainThreadTimers runs (tests count the pumps).
    void SetMainThreadTimers(std::function<void()> pump) { timerPump_ = std::move(pump); }

private:
    void RegisterServices(CAppCore& core);

    SessionMgr& holder_;
    ServiceRegistrar registrar_;
    std::function<void()> timerPump_;
};

}  // namespace bridge
