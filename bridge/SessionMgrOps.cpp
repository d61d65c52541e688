/*
 * Starts the application core, and creates, configures and closes its sessions, keeping the
 * results in the SessionMgr holder. Init comes first: it registers the data services, starts the
 * core and stores the session manager, which Started tests and CreateSession requires.
 * CreateSession looks up the type's row, makes the client, sets the session's options and connects
 * it, then files the session, its notify object and its cache object under the type. The trade
 * cache methods later find that cache object by the same type.
 */
#include "bridge/SessionMgrOps.h"

#include "bridge/BridgeLog.h"
#include "bridge/SessionTypeData.h"
#include "bridge/StringEncoding.h"
#include "bridge/util/BridgeText.h"
#include "bridge/util/QorQsCfg.h"

#include "appcore/ILocalCfg.h"
#include "appcore/XLog.h"
#include "marketdata/CProtocolSZSDK2QORSrc.h"
#include "marketdata/RegisterHQDataServices.h"
#include "services/UtilityServices.h"
#include "userdata/UserDataServices.h"

#include <cstdio>
#include <utility>

namespace bridge {

namespace {

constexpr int kLevel2Cluster = 400;
constexpr std::size_t kClusterIdLength = 15;

std::string ProfileText(const char* section, const char* key, const char* defaultText,
                        StringEncoding encoding = StringEncoding::UTF8) {
    return QorQsCfg::sharedInstance().GetValueKeyDefauleEncoding(section, key, defaultText, encoding);
}

// The default is text too and takes the same way through leadingInt32 as a stored value.
std::int32_t ProfileNumber(const char* section, const char* key, const char* defaultText) {
    return BridgeText::leadingInt32(ProfileText(section, key, defaultText));
}

// Without a system config the result is -1, so callers test for a number above 0 or for exactly 0.
int SystemNumber(qor::mobile::IAppCore& core, const char* key) {
    qor::mobile::ILocalCfg* cfg = core.GetSystemCfg();
    return cfg ? cfg->GetIntDef("Public", key, -1, -1, false) : -1;
}

bool QuoteLike(std::int32_t sessionType) { return sessionType == 0 || sessionType == 9; }

// The options every session gets before its Init; the quote and news sessions identify as
// "HQ" without encryption, the others as "QOR" at level 2.
void SetSessionOptions(qor::mobile::ISession& session, qor::mobile::IAppCore& core, std::int32_t sessionType,
                       const SessionTypeRow& row, const std::string& buildName, const std::string& clientVersion) {
    session.SetOpt("OpenJobName", row.openJob.c_str());
    session.SetOpt("LazyTimeOut", 30);
    session.SetOpt("UseJobCache", 0);
    session.SetOpt("PushQueueTag", 1);
    const bool quote = QuoteLike(sessionType);
    if (quote) {
        const int timeOut = SystemNumber(core, "HQJobTimeOut");
        const int maxTimeOuts = SystemNumber(core, "HQMaxTimeOutTimes");
        // Zero, a negative number and the -1 of a missing config all fall back, to 8000 here and
        // to 1 for the count below.
        session.SetOpt("JobTimeOut", timeOut > 0 ? timeOut : 8000);
        session.SetOpt("MaxTimeOutTimes", maxTimeOuts > 0 ? maxTimeOuts : 1);
    }
    session.SetOpt("ClientInfo", "iMac", buildName.c_str(), 39, clientVersion.c_str(), 0, quote ? "HQ" : "QOR", "", "",
                   quote ? 0 : 2);
    if (!row.className.empty()) session.SetOpt("ClassName", row.className.c_str());
}

// The product and broker identity on the session's engine client; for the quote session
// whether the server's signature is checked.
void SetEngineClientOptions(qor::IObject& client, std::int32_t sessionType) {
    const std::string productName =
        EncodedText::gbkPrefix(ProfileText("Frame", "QorPName", "HBKE", StringEncoding::GB18030));
    client.Set("QorPName", productName.c_str());
    // A tag that cannot be converted becomes empty and does not stop the setup.
    const std::string tag = EncodedText::gb18030(ProfileText("Frame", "QSTag", "远图星")).value_or("");
    client.Set("QSID", static_cast<int>(ProfileNumber("Frame", "QSID", "999")), tag.c_str());
    // The check stays on unless the profile switches it off explicitly.
    if (sessionType == 0) client.Set("VerifySignOfServ", ProfileNumber("HQ", "HQ2NOSIGN", "0") > 0 ? 0 : 1);
}

}  // namespace

SessionMgrOps::SessionMgrOps(SessionMgr& holder, ServiceRegistrar registrar)
    : holder_(holder), registrar_(std::move(registrar)) {}

void SessionMgrOps::RegisterServices(CAppCore& core) {
    if (registrar_) {
        registrar_(core);
    } else {
        RegisterUserDataServices(&core);
        RegisterHQDataServices(&core);
        // Last, so that the core's own descriptors win over earlier ones of the same name.
        RegisterUtilityServices(&core);
    }
}

bool SessionMgrOps::Init(const std::string& clientVersion) {
    // A further call restarts nothing, and its clientVersion is ignored.
    if (Started()) return true;
    CAppCore& core = holder_.GetAppCore();
    // A failed start takes the core's data model with it; a retry registers into the model
    // the next start makes, so the services are not lost.
    const bool hadModel = core.GetDataModel() != nullptr;
    if (hadModel) RegisterServices(core);
    // The session manager is stored only after this succeeds, so after a failure Started stays
    // false and Init can be called again.
    if (core.Init(&holder_.GetAppInfo()) != 0) {
        BridgeLog::Write(XLOG_WARN, __LINE__, "AppCore 初始化失败");
        return false;
    }
    if (!hadModel) RegisterServices(core);
    holder_.m_strInitText = clientVersion;
    holder_.m_pISessionManager = core.GetSessionManager();
    // Numbering goes on over absent keys.
    std::vector<std::string> counters;
    // With SCNTR_NUM 3 the keys SCNTR0001 to SCNTR0003 are read. If the second is absent the list
    // holds two values, so a position in it is not the key's number.
    const std::int32_t count = ProfileNumber("Frame", "SCNTR_NUM", "0");
    for (std::int32_t i = 1; i <= count; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "SCNTR%04d", static_cast<int>(i));
        if (auto value = QorQsCfg::sharedInstance().GetValue("Frame", key, StringEncoding::UTF8))
            counters.push_back(std::move(*value));
    }
    // Replaces the whole list at once; SendTradeCall compares its function numbers with these
    // entries.
    holder_.m_arrScntr = std::move(counters);
    return true;
}

bool SessionMgrOps::CreateSession(CMsgNotify::Target drainTarget, std::int32_t sessionType,
                                  const std::string& clusterId) {
    if (!Started()) return false;
    // An existing session is kept as it is; the drain target and cluster given now are not applied
    // to it.
    if (holder_.FindSessionEntry(sessionType)) return true;
    const std::optional<SessionTypeRow> row = SessionTypeTable::Lookup(sessionType);
    if (!row) return false;
    const bool longConnections = ProfileNumber("Frame", "TPSer2LongCon", "0") > 0;
    auto notify = std::make_unique<CMsgNotify>(holder_.GetPoster(), std::move(drainTarget), sessionType);
    CAppCore& core = holder_.GetAppCore();
    // 64 needs both a row that follows the setting and long connections switched off; every other
    // case is 16. The client and the session's Init must get the same number.
    const int kind = row->kindFollowsLongConnections && !longConnections ? 64 : 16;
    core.CreateMBClient(kind, row->sessionName.c_str());
    qor::mobile::IMBClient* client = core.FindMBClientBySessionName(row->sessionName.c_str());
    // Cut to 15 characters before either use, the build name and Init. A cluster "400" leads to
    // the "#L2" build name.
    const std::string cluster = clusterId.substr(0, kClusterIdLength);
    const std::string buildName = MakeBuildName(BridgeText::leadingInt32(cluster));
    if (!client) {
        BridgeLog::Write(XLOG_ERR, __LINE__, "IMBClient 创建失败");
        return false;
    }
    qor::mobile::ISession* session = client->GetSession();
    if (!session) return false;

    SetSessionOptions(*session, core, sessionType, *row, buildName, holder_.m_strInitText);
    // Overrides the 0 that SetSessionOptions has just set, so it has to follow that call.
    if (row->kindFollowsLongConnections) session->SetOpt("UseJobCache", 1);
    // The session gets a bare pointer while the unique_ptr still owns the notify object. An early
    // return between here and AddSession would delete the object while the session still had its
    // address.
    session->Init(notify.get(), kind, cluster.c_str());
    // Becomes 1 only when the config number is 0; a missing config gives -1 and therefore 0.
    session->SetOpt("UseBGBalance", SystemNumber(core, "NoUseBGBalance") == 0 ? 1 : 0);
    if (qor::IObject* engineClient = session->GetTAClient()) SetEngineClientOptions(*engineClient, sessionType);
    session->Connect();

    SessionMgr::SessionEntry entry;
    entry.pNotify = std::move(notify);
    entry.pISession = session;
    holder_.AddSession(sessionType, std::move(entry));
    // TradeCache and ResetDataCache cast to SessionTypeData, so an object of an unrelated class
    // stored here would look to them like no cache.
    holder_.SetCacheObject(sessionType, std::make_unique<SessionTypeData>(client, row->tradeCache));
    return true;
}

bool SessionMgrOps::CloseSession(std::int32_t sessionType) { return holder_.CloseSession(sessionType) != 0; }

std::string SessionMgrOps::MakeBuildName(int clusterNumber) {
    std::string build = ProfileText("Public", "BuildName_IOS", "");
    // BuildName_IOS wins, and the general name is read only when that one is empty.
    if (build.empty()) build = ProfileText("Public", "BuildName", "");
    char name[32];
    // Build "1.2" gives "iMac1.2", or "iMac1.2#L2" for cluster 400. Text beyond 31 bytes is cut
    // from the end, so the suffix stays whole for build names of up to 24 bytes.
    std::snprintf(name, sizeof name, clusterNumber == kLevel2Cluster ? "iMac%s#L2" : "iMac%s", build.c_str());
    return name;
}

CWtCache* SessionMgrOps::TradeCache(std::int32_t sessionType) {
    // A missing cache object passes through the cast as null, so an unknown type needs no check of
    // its own.
    auto* data = dynamic_cast<SessionTypeData*>(holder_.GetCacheObject(sessionType));
    return data ? data->tradeCache() : nullptr;
}

void SessionMgrOps::ResetDataCache(std::int32_t sessionType) {
    // The object stays in the holder and only its cache is reset, so fetch the pointer again
    // through TradeCache afterwards.
    if (auto* data = dynamic_cast<SessionTypeData*>(holder_.GetCacheObject(sessionType))) data->resetTradeCache();
}

qor::mobile::IDataService* SessionMgrOps::GetProtocolSZSDK2QORSrc() {
    CAppCore& core = holder_.GetAppCore();
    // There is no converter before the quote session's client exists, so a null result can change
    // once that session is created.
    qor::mobile::IMBClient* client = core.FindMBClientBySessionName("HQSession");
    return client ? core.GetDataService(client, CProtocolSZSDK2QORSrc::kServiceName) : nullptr;
}

void SessionMgrOps::RunMainThreadTimers() {
    // An installed pump runs instead of the core's timers, not in addition to them; setting an
    // empty one brings the core's back.
    if (timerPump_) {
        timerPump_();
    } else {
        holder_.GetAppCore().RunMainThreadTimers();
    }
}

}  // namespace bridge
