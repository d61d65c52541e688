#pragma once
// The one object through which the application reaches the portable core: it starts the
// core, creates and connects sessions by session type, sends engine jobs under numbered
// callbacks and hands every answer, connection event, push and service notice back on the
// main thread. The application owns it for the life of the process; the sessions belong to
// the process's session holder (SessionMgr), which closes what is left at exit.
//
// Every method runs on the main thread and takes no lock. Results are true/false, empty
// texts or -1; nothing throws at the caller. A request on a session type that has no session
// answers false at once and its callback is never called. Texts are UTF-8 here; the bridge
// converts at the core's boundary (GBK out, GB18030 in).

#include "bridge/ISessionTypes.h"
#include "bridge/NotifyParams.h"
#include "bridge/NotifyProtocols.h"
#include "bridge/SessionCallParam.h"
#include "bridge/SessionMgrOps.h"
#include "bridge/SessionTypeTable.h"
#include "bridge/Value.h"
#include "bridge/util/IXCommon.h"

#include "foundation/LivenessToken.h"
#include "foundation/MainLoop.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace platform {
class NotificationCenter;
}

namespace bridge {

class MachineInfo;

struct SessionMgrBridgeDeps {
    SessionMgr* holder = nullptr;  // SessionMgr::Instance() when null
    platform::MainLoop* loop = nullptr;  // MainLoop::main() when null
    platform::NotificationCenter* center = nullptr;  // the default centre when null
    SessionMgrOps::ServiceRegistrar registrar;  // the quote services when empty
};

class SessionMgrBridge final : public TradeCacheSource, public ISessionTypes {
public:
    using Deps = SessionMgrBridgeDeps;

    // The bridge's registries and receivers. Callers reach them only through the methods;
    // tests read and prepare them directly.
    struct State {
        std::uint32_t m_nJobCurIndex = 0;  // last job number handed out
        std::optional<UpdateNotifyParam> m_updateCB;
        std::optional<SelfStockNotifyParam> m_selfstockCB;
        std::optional<PushNotifyParam> m_hqCB, m_tqCB, m_ctpCB, m_tpserCB, m_tpser2CB, m_HQStreamCB;
        std::optional<HQCacheNotifyParam> m_hqcacheCB;
        std::optional<SessionMsgNotifyParam> m_msgNotifyCB;
        std::weak_ptr<IOCtrlNotifyProtocol> m_ioctrlNotify;
        std::weak_ptr<QorSZCloudeSDKProtocol> m_szcloudesdkNotify;
        // Job callbacks by job number; connect callbacks by session type.
        std::unordered_map<std::uint32_t, SessionCallParam> m_dictJobCB;
        std::map<std::int32_t, SessionCallParam> m_dictConnectCB;
        // Login registrations of the numbered trade sessions by session type; the name
        // lookups read their "LOGINEDSESSIONNAME".
        std::map<std::int32_t, ValueMap> m_dictTPMultiJYLoginCB;
        ValueMap m_zozCache;  // watch-list membership cache
        bool m_bForceTargetL1 = false;
    };

    explicit SessionMgrBridge(Deps deps = {});
    ~SessionMgrBridge() override;
    SessionMgrBridge(const SessionMgrBridge&) = delete;
    SessionMgrBridge& operator=(const SessionMgrBridge&) = delete;

    State& state() { return state_; }
    SessionMgrOps& ops() { return ops_; }
    SessionMgr& holder() { return ops_.holder(); }

    // ---- Start-up --------------------------------------------------------------------------
    // Starts the core (once; a failed start may be retried) and, on success, the one-second
    // timer that runs the core's main-thread timers. Reloads the breed-type table either way.
    bool Init(const std::string& clientVersion);
    // One tick of the timer; not called by anyone else.
    void OnTimer();
    // Chooses the core's home: the Caches folder's "home/" when set, else the program's.
    void SetWofaFxcpflag(bool flag);
    void ResetZOZCache();

    // ---- Sessions --------------------------------------------------------------------------
    // Connects the type to its fixed cluster (types 0, 2, 3, 4, 5, 8, 9) or to the caller's.
    // True when a session of the type exists now, or a connect callback is already held. The
    // callback gets null once connected, else the error text or "E_PKickout".
    bool ConnectSession(std::int32_t sessionType, SessionCallParam callback);
    bool ConnectSession(std::int32_t sessionType, SessionCallParam callback, const std::string& clusterId);
    void DisConnectSession(std::int32_t sessionType);
    void ActivationSession(std::int32_t sessionType);
    void ReConnectSession(std::int32_t sessionType);
    std::int32_t GetCurentConnectID(std::int32_t sessionType);
    // Forgets the quote session's connect callback and closes that session.
    void HQQuit();

    // ---- Job calls -------------------------------------------------------------------------
    bool CallTQL(const std::string& name, const std::string& option, std::int32_t sessionType,
                 SessionCallParam callback);
    bool LoginTQL(const std::string& name, const std::string& option, std::int32_t sessionType,
                  SessionCallParam callback);
    bool CallTQLGBK(const std::string& name, const std::string& option, std::int32_t sessionType,
                    SessionCallParam callback);
    bool LoginTQLGBK(const std::string& name, const std::string& option, std::int32_t sessionType,
                     SessionCallParam callback);
    bool CallTQLData(const std::string& name, const Value::Bytes& data, std::int32_t sessionType,
                     SessionCallParam callback);
    bool CallTQL(const std::string& name, const std::string& option, const HQCacheReqParam& reqParam, bool isGetCache,
                 std::int32_t sessionType, SessionCallParam callback);
    bool CallRaw(std::int32_t cmdNo, const std::string& entry, const Value::Bytes& data, std::int32_t sessionType,
                 SessionCallParam callback);
    bool CallRedirectJob(std::int32_t reqNo, std::uint64_t target, std::int32_t useBridge, const Value::Bytes& data,
                         std::int32_t sessionType, SessionCallParam callback);
    bool CallRedirectJob(std::int32_t reqNo, std::uint64_t target, std::int32_t useBridge, const Value::Bytes& data,
                         const HQCacheReqParam& reqParam, bool isGetCache, std::int32_t sessionType,
                         SessionCallParam callback);
    bool CallRedirectJob(std::int32_t reqNo, std::uint64_t target, std::int32_t useBridge, const Value::Bytes& data,
                         const HQCacheReqParam& reqParam, bool isGetCache, const std::string& operType,
                         std::int32_t sessionType, SessionCallParam callback);
    bool CallRedirectJob(std::int32_t reqNo, std::uint64_t target, std::int32_t useBridge, const Value::Bytes& data,
                         std::int32_t sessionType, SessionCallParam callback, bool isUpdateHQDataMaintain);
    // File transfers for web pages, on types 0, 2, 6, 7, 9 and 3000 upward. The local path is
    // relative to the "home/tmp" folder: absolute paths and ".." are refused.
    bool DownLoadFile(const std::string& localPath, const std::string& remoteFile, std::int32_t sessionType,
                      SessionCallParam callback);
    bool UpLoadFile(const std::string& localPath, const std::string& remoteFile, bool cover, std::int32_t sessionType,
                    SessionCallParam callback);
    // Offered to the level-2 delegate first, else sent as a marked data query.
    bool CallHQStream(const std::string& name, const Value::Bytes& data, std::int32_t sessionType,
                      SessionCallParam callback);
    // Always nothing; sends nothing.
    std::optional<std::string> GetTQLGBKData(const std::string& name, const std::string& option);
    void LogSessionInfo(std::int32_t sessionType, const std::string& func);

    // The forced level-1 rewriting of redirect requests.
    std::uint64_t ChangeTarget(std::uint64_t target) const;
    std::int32_t ChangeSessionType(std::int32_t sessionType) const;
    Value::Bytes ChangeHQInfoBspNum(std::uint64_t target, std::int32_t funcId, const Value::Bytes& data) const;

    // ---- Trade caches ----------------------------------------------------------------------
    CWtCache* GetTPJYCData(std::int32_t sessionType, std::uint64_t dataType) override;
    CWtCache* GetTPJYCData2(const std::string& sessionName, std::uint64_t dataType) override;
    std::int32_t GetSessionID_M(const std::string& sessionName);
    void ResetTPJYCData(std::int32_t sessionType);

    // ---- Drains ----------------------------------------------------------------------------
    // What the sessions' notify objects post: drains every queued event of the session.
    void Drain(DrainFamily family, std::int32_t sessionId);
    // The quote session's drain (type 0 whatever the number; the number is the
    // "KEY_SESSIONID" of notices).
    void OnHQNotify(std::int32_t sessionId);
    // Sessions whose own drain is not built: job answers reach their callbacks by the quote
    // drain's rules (web pages' file transfers among them); other events are only released.
    void DrainUnserved(std::int32_t sessionType);
    // The core's I/O-control notices: [code, message].
    void OnIOCtrlNotify(const Value::Array& notice);

    // ---- Machine information of a session --------------------------------------------------
    std::string GetZedivMacInfo(std::int32_t sessionType);
    // Only the first item when the server reported several.
    std::string GetInternetIP(std::int32_t sessionType);
    MachineInfo& machineInfo();

    // ---- Quote pairs ------------------------------------------------------------------------
    // Each request builds a binary body from the caller's dictionary and sends it as a
    // redirect job (the symbol search as a raw one) with the pair's answer method as the
    // bridge's callback; it returns 0 when no body could be built, else the job call's result.
    // An answer method replaces the body under "KEY_DATA" by its decoded value (an answer
    // without a body is passed on as it is) and calls the caller back with it.
    std::optional<Value::Bytes> GetCombHQData(const Value& request);
    std::int64_t GetCombHQ(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                           std::int32_t sessionType, SessionCallParam callback);
    std::optional<Value::Bytes> GetMultiHQData(const Value& request);
    std::int64_t GetMultiHQ(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                            std::int32_t sessionType, SessionCallParam callback);
    void OnCombHQRecive(const Value& answer, const SessionCallParam& option);
    std::int64_t GetTickInfo(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                             std::int32_t sessionType, SessionCallParam callback);
    void OnGetTickRecive(const Value& answer, const SessionCallParam& option);
    // Takes no request: the first argument is the target.
    std::int64_t GetXGSG2(std::uint64_t target, std::uint64_t useBridge, std::int32_t sessionType,
                          SessionCallParam callback);
    void OnXGSG2Recive(const Value& answer, const SessionCallParam& option);
    std::int64_t GetHQInfo(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                           std::int32_t sessionType, SessionCallParam callback);
    void OnHQInfoRecive(const Value& answer, const SessionCallParam& option);
    std::optional<Value::Bytes> GetSymbolData(const Value& request);
    // A raw job (command 10003); target and use-bridge value are not used.
    std::int64_t GetSymbol(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                           std::int32_t sessionType, SessionCallParam callback);
    void OnFindSymbolRecive(const Value& answer, const SessionCallParam& option);
    std::int64_t GetXGNum(const Value& request, std::uint64_t target, std::uint64_t useBridge, std::int32_t sessionType,
                          SessionCallParam callback);
    void OnGetXGNumRecive(const Value& answer, const SessionCallParam& option);
    std::int64_t GetTMGPX(const Value& request, std::uint64_t target, std::uint64_t useBridge, std::int32_t sessionType,
                          SessionCallParam callback);
    void OnGetTMGPXRecive(const Value& answer, const SessionCallParam& option);
    std::int64_t GetTMGTK(const Value& request, std::uint64_t target, std::uint64_t useBridge, std::int32_t sessionType,
                          SessionCallParam callback);
    void OnGetTMGTKRecive(const Value& answer, const SessionCallParam& option);
    // Deep warnings: "ZSFLAG" chooses the short answer form. The bridge's record carries the
    // caller's record with the request's "WANTNUM" and "XSFLAG".
    struct DeepWarnOption {
        SessionCallParam caller;
        std::int64_t wantNum = 0;
        std::int64_t xsFlag = 0;
    };
    std::int64_t GetDeepWarn(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                             std::int32_t sessionType, SessionCallParam callback);
    void OnGetDeepWarnRecive(const Value& answer, const DeepWarnOption& option);
    void OnGetDeepWarnZSRecive(const Value& answer, const DeepWarnOption& option);
    std::int64_t GetKeyLine(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                            std::int32_t sessionType, SessionCallParam callback);
    void OnGetKeylineRecive(const Value& answer, const SessionCallParam& option);
    std::int64_t GetTipInfo(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                            std::int32_t sessionType, SessionCallParam callback);
    void OnGetTipsRecive(const Value& answer, const SessionCallParam& option);
    std::int64_t GetSeatInfo(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                             std::int32_t sessionType, SessionCallParam callback);
    void OnGetSeatInfoRecive(const Value& answer, const SessionCallParam& option);
    std::int64_t GetMarketChange(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                                 std::int32_t sessionType, SessionCallParam callback);
    void OnGetMarketChangeRecive(const Value& answer, const SessionCallParam& option);
    std::int64_t GetZSTInfo(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                            std::int32_t sessionType, SessionCallParam callback);
    void OnGetZSTInfoRecive(const Value& answer, const SessionCallParam& option);
    std::int64_t GetFXTInfo(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                            std::int32_t sessionType, SessionCallParam callback);
    void OnGetFXTInfoRecive(const Value& answer, const SessionCallParam& option);
    std::int64_t GetXmlBlockInfo(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                                 std::int32_t sessionType, SessionCallParam callback);
    void OnGetXmlBlockInfo(const Value& answer, const SessionCallParam& option);
    std::int64_t GetQQSearchInfo(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                                 std::int32_t sessionType, SessionCallParam callback);
    void OnGetQQSearchInfo(const Value& answer, const SessionCallParam& option);
    std::int64_t GetCalcDate(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                             std::int32_t sessionType, SessionCallParam callback);
    void OnGetCalcDate(const Value& answer, const SessionCallParam& option);
    std::int64_t GetHotInfo(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                            std::int32_t sessionType, SessionCallParam callback);
    void OnGetHotInfoReceive(const Value& answer, const SessionCallParam& option);
    std::int64_t GetOptionInfo(const Value& request, std::uint64_t target, std::uint64_t useBridge,
                               std::int32_t sessionType, SessionCallParam callback);
    void OnGetOptionInfoReceive(const Value& answer, const SessionCallParam& option);
    // The tick-by-tick trades in JSON: offered to the quote-stream delegate when one is set
    // (false when it does not take the call); else the name must end with "PBZBCJ" and the
    // text must parse, and the answer reaches the caller as JSON text under "KEY_DATA".
    bool CallPBJson(const std::string& name, const std::string& jsonStr, std::int32_t sessionType,
                    SessionCallParam callback);
    void OnGetTick2Recive(const Value& answer, const SessionCallParam& option);
    // Answers from the core's quote cache instead of the network: always 1; the callback runs
    // on a later turn of the main loop, with the cached bytes or with error 100.
    std::int64_t GetHQCacheData(const Value& request, SessionCallParam callback);
    // The deferred delivery of a cache read: the caller's record and its answer.
    void OnGetOptionInfoReceive(const std::pair<SessionCallParam, Value>& delivery);

    // ISessionTypes
    qor::mobile::ISession* FindSessionOfType(int nType) override;
    std::string GetInternetIp(int nType) override;

private:
    // The drain selector a session of the family is created with.
    CMsgNotify::Target DrainTarget(DrainFamily family);
    // The common road of a quote pair: the bridge's own record around the caller's.
    using QuoteAnswerMethod = void (SessionMgrBridge::*)(const Value&, const SessionCallParam&);
    SessionCallParam QuoteRecord(QuoteAnswerMethod method, SessionCallParam caller);
    std::int64_t SendQuotePair(const std::optional<Value::Bytes>& body, std::uint64_t target, std::uint64_t useBridge,
                               std::int32_t sessionType, SessionCallParam callback, QuoteAnswerMethod method);
    // The common road of a job call after its checks (see the job calls).
    struct JobRequest;
    bool SendJob(const JobRequest& request, SessionCallParam callback);

    State state_;
    SessionMgrOps ops_;
    platform::MainLoop* loop_;
    platform::NotificationCenter* center_;
    platform::ScopedTimer timer_;
    std::unique_ptr<MachineInfo> machineInfo_;
    platform::LivenessToken alive_;
};

}  // namespace bridge
