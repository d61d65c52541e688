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
#include "bridge/LoginRegistration.h"
#include "bridge/NotifyParams.h"
#include "bridge/NotifyProtocols.h"
#include "bridge/SessionCallParam.h"
#include "bridge/SessionMgrOps.h"
#include "bridge/SessionTypeTable.h"
#include "bridge/Value.h"
#include "bridge/util/IXCommon.h"

#include "foundation/Clock.h"
#include "foundation/LivenessToken.h"
#include "foundation/MainLoop.h"
#include "foundation/Secret.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
class NotificationCenter;
}

namespace bridge {

class MachineInfo;
class ZedivClusters;
struct TradeField;

struct SessionMgrBridgeDeps {
    SessionMgr* holder = nullptr;  // SessionMgr::Instance() when null
    platform::MainLoop* loop = nullptr;  // MainLoop::main() when null
    platform::NotificationCenter* center = nullptr;  // the default centre when null
    SessionMgrOps::ServiceRegistrar registrar;  // the quote services when empty
};

// The utility calls that some bridge calls make; an empty one answers "".
struct BridgeUtilityCalls {
    std::function<std::string()> wifiName;  // the Wi-Fi network's name
    std::function<std::string(const std::string&)> blowfishCrypto;  // the phone token of a text
    std::function<std::string()> deviceId;  // the installation's device id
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
        bool m_bEnterBackground = false;  // the application is in the background
        // Connect callbacks of the numbered TC sessions by session type; they also get the type.
        std::map<std::int32_t, SessionCallParam> m_dictTCMultiConnectCB;
        // Whether numbered TC sessions watch their answers for the server's kick-out code.
        bool m_bCheckAnsIXErrorType = false;
        // Present while the TPSer login families are registered.
        std::optional<ValueMap> m_dictTPSerLoginCB;
        ValueMap m_OEMDataDict;
        std::int32_t m_cloudSyncType = 0;
        std::string m_lastSubscribeStockCode;  // empty until an extended subscription
        std::int64_t m_lastSubscribeStockSetcode = 0;
        // The TPSer login's callback ("LOGINCALLBACK" of m_dictTPSerLoginCB) and its last
        // successful login.
        SessionCallParam m_TPSerLoginCallBack;
        std::optional<std::chrono::system_clock::time_point> m_lastTPSerLoginOKTime;
        std::optional<LoginRegistration> m_dictTPSer2LoginCB;
        // The numbered TPSer and TPSer2 logins by session type.
        std::map<std::int32_t, LoginRegistration> m_dictTPSerMultiConnectCB;
        std::map<std::int32_t, LoginRegistration> m_dictTPSer2MultiConnectCB;
        // The numbered trade logins' secrets, beside m_dictTPMultiJYLoginCB.
        std::map<std::int32_t, TradeLoginSecrets> m_TPMultiJYLoginSecrets;
        // The level-2 quote login and the numbered quote logins; the login values are the
        // registration's "LOGINOPTION".
        std::optional<LoginRegistration> m_dictHQL2LoginCB;
        std::optional<std::chrono::system_clock::time_point> m_lastHQL2LoginOKTime;
        std::map<std::int32_t, LoginRegistration> m_dictQorMultiConnectCB;

        // Hands a job's answer to the callback registered under the job number (the job
        // data's low 32 bits) and forgets that callback; false when none is registered.
        bool SendJobAnswer(std::int64_t jobData, const Value& answer);
        // Sends a connect result to the session type's callback, which stays registered.
        void SendConnectResult(std::int32_t sessionType, const Value& result);
    };

    explicit SessionMgrBridge(Deps deps = {});
    ~SessionMgrBridge() override;
    SessionMgrBridge(const SessionMgrBridge&) = delete;
    SessionMgrBridge& operator=(const SessionMgrBridge&) = delete;

    State& state() { return state_; }
    SessionMgrOps& ops() { return ops_; }
    void SetUtilityCalls(BridgeUtilityCalls calls) { utilityCalls_ = std::move(calls); }
    // The wall clock of the login dates (the real one until set).
    void SetWallClock(std::shared_ptr<platform::SystemClock> clock) { wallClock_ = std::move(clock); }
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
    // The fallback for a family without a drain of its own (every family of the session table
    // has one): job answers reach their callbacks by the quote drain's rules; other events are
    // only released.
    void DrainUnserved(std::int32_t sessionType);
    // The core's I/O-control notices: [code, message].
    void OnIOCtrlNotify(const Value::Array& notice);
    // The drains of the other single sessions: the second quote drain (type 0), the news
    // session (9), the trade-query session (2), the TPJY session (5) and the CTP session (the
    // type posted). The number is "KEY_SESSIONID" where a notice carries one.
    void OnHQ2Notify(std::int32_t sessionId);
    void OnZXNotify(std::int32_t sessionId);
    void OnTQNotify(std::int32_t sessionId);
    void OnTPJYNotify(std::int32_t sessionId);
    void OnCTPNotify(std::int32_t sessionType);
    // The TC trade sessions: types 3 and 4, and the numbered TC sessions (the type posted).
    void OnJY5xHNotify(std::int32_t sessionId);
    void OnXY5xHNotify(std::int32_t sessionId);
    void OnTCMultiJYNotify(std::int32_t sessionType);

    // ---- Configuration ---------------------------------------------------------------------
    void SetOEMData(const ValueMap& oemData);
    void SetInterNetIp(const std::string& ip);
    void SetZOZUseDocumentDir(bool useDocuments);
    // Modes 1 and 2 bind the cloud service to the TPSer session's client (2 with automatic
    // sync of private data); any other mode makes it anonymous.
    void SetCloudSyncType(std::int32_t mode);
    void SetCloudSyncUserID(const std::string& userId);
    std::string GetCloudLastSyncTime();
    void InvalidZOZCacheData();
    static std::int32_t getTelecomOperators() { return 6; }
    // 2 (mobile) reports the carrier with "ReachableViaWWAN", 1 the Wi-Fi name ("Unknow"
    // without one).
    void QORSetNetworkStatus(std::int32_t netType);
    // 32 lower-case hex digits; "" when the file cannot be read.
    static std::string GetMd5Str(const std::string& path);
    void SetSessionPolicy(const std::string& clusterId, bool balance, const std::string& defHost);
    std::optional<std::string> GetSystemCfg(const std::string& section, const std::string& key);
    std::string GetZedivXML();
    void SetZedivXML(const std::string& text);
    // The same, then hands the text to the running engine.
    void SetZedivXML2(const std::string& text);
    // "ZedivSet" of the core's "datacache.json"; nothing when absent or unreadable.
    std::optional<Value> GetZedivSetJson();
    // Host records ("ip", "port", "name", "id") of the engine configuration, which is read
    // once for the bridge's life.
    std::optional<ValueMap> GetCurentConnectAddr(std::int32_t sessionType);
    std::optional<Value::Array> GetAllClusterID();
    std::optional<Value::Array> GetCfgAddr(const std::string& clusterId);
    static std::string GetIXString(CIXCommon* ix);

    // ---- Options ---------------------------------------------------------------------------
    // Commands by "MSGTYPE"; unknown ones do nothing / answer nothing.
    void SetOption(const ValueMap& option);
    std::optional<ValueMap> GetOption(const ValueMap& option);
    // A protected resource file of the core, whole.
    std::optional<std::string> GetFileFromDataService(const std::string& fileName);

    // ---- Trading calls ---------------------------------------------------------------------
    // Field texts are "F<id>=<value>" joined by "&"; the list forms take the fields as they
    // are, so neither "&" nor "=" in a value can change them. Stage 2 sends a simple call,
    // any other stage a login call.
    bool Call5xHCheck(std::int32_t funcId, const std::string& fields, std::int32_t sessionType,
                      SessionCallParam callback, std::int32_t stage = 0);
    bool Call5xHCheck(std::int32_t funcId, const std::vector<TradeField>& fields, std::int32_t sessionType,
                      SessionCallParam callback, std::int32_t stage = 0);
    bool Call5xHJob(std::int32_t funcId, const std::string& fields, std::int32_t sessionType,
                    SessionCallParam callback);
    bool Call5xHJob(std::int32_t funcId, const std::vector<TradeField>& fields, std::int32_t sessionType,
                    SessionCallParam callback);
    bool Call5xhSSLShake(std::int32_t sessionType, SessionCallParam callback);
    bool Call5xhSSLTouch(std::int32_t sessionType, SessionCallParam callback);
    bool CallTQCheck(const std::string& name, const std::string& option, SessionCallParam callback);
    void JYLoginSuccess(const std::string& qorId, const std::string& userId, const std::string& branchId,
                        std::int32_t qsId, std::int32_t sessionType);
    void TQLoginSuccess(const std::string& qorId, const std::string& userId, const std::string& branchId,
                        std::int32_t qsId);
    void JYSetBranchID(std::int32_t branchId, std::int32_t sessionType);
    void JYQuit(std::int32_t sessionType);
    void TQQuit();

    // ---- Holders, subscriptions and the level-2 hand-off -----------------------------------
    void SetHQNotify(PushNotifyParam holder);
    void RemoveHQNotify();
    void SetTQNotify(PushNotifyParam holder);
    void RemoveTQNotify();
    void SetCTPNotify(PushNotifyParam holder);
    void RemoveCTPNotify();
    void SetTPSerNotify(PushNotifyParam holder);
    void RemoveTPSerNotify();
    void SetTPSer2Notify(PushNotifyParam holder);
    void RemoveTPSer2Notify();
    void RegHQCacheNotify(HQCacheNotifyParam holder);
    void UnregHQCacheNotify();
    void RegMsgNotify(SessionMsgNotifyParam holder);
    void UnregMsgNotify();
    // Also routes the core's notices 100 and 101 to OnIOCtrlNotify.
    void SetIOCtrlNotify(const std::shared_ptr<IOCtrlNotifyProtocol>& notify);
    void SetSZCloudeSDKNotify(const std::shared_ptr<QorSZCloudeSDKProtocol>& notify);
    void SetHQStreamNotify(const PushNotifyParam& holder);
    void SetEnableHQSessionPushData(bool enable);
    void SetSZClodeData(const std::string& answer);
    void SetSZClodePushData(const std::string& push, const std::string& code, std::int32_t setcode);
    void HQDataMaintainSubscribeStock(const std::string& code, std::int32_t setcode, std::int32_t serverType = 0);
    void HQDataMaintainSubscribeStockEx(const std::string& code, std::int32_t setcode, std::int32_t serverType,
                                        const std::optional<Value>& param);
    void HQDataMaintainMoreSubscribeStock(const std::string& code, const std::optional<Value>& param);
    void HQDataMaintainUnSubscribeStock(const std::string& code, std::int32_t setcode);
    bool HQStreamSubscribeStock(const std::string& code, std::int32_t setcode, std::int64_t target,
                                std::int32_t sessionType, const SessionCallParam* callback);
    bool HQStreamUnSubscribeStock(const std::string& code, std::int32_t setcode, std::int64_t target,
                                  std::int32_t sessionType, const SessionCallParam* callback);
    void CheckLevel2ConnectStat();
    std::int64_t GenerateBatchID();
    // Four decimals; "0.0000" without the exchange-rate service.
    std::string GetHK2RMBRate();

    // ---- Watch-list sync, upgrade check, quits, quote-login hand-over ----------------------
    // The callback is kept even when the start fails.
    bool SelfStockDS(SelfStockNotifyParam callback, std::int32_t sessionType, bool localChanged, bool forceUp,
                     const std::string& userId);
    bool StockDSMerge(SelfStockNotifyParam callback, std::int32_t sessionType, const std::string& userId);
    void SetSelfStockCallback(SelfStockNotifyParam callback);
    void ResetSelfStockCallback();
    bool Update(UpdateNotifyParam callback, std::int32_t sessionType);
    bool Update(UpdateNotifyParam callback, std::int32_t sessionType, const std::string& moduleName);
    void ResetUpdateCallback();
    // The version text the upgrade check sends: "%d.%02d" of the first two parts, "0.00"
    // for fewer than two.
    static std::string UpgradeVersionText(const std::string& shortVersion);
    void HQ2Quit();
    bool HasHQ2Session() const;
    void CTPQuit();
    void ZXQuit();
    void HQSetNeedInfo(const std::string& qorId, const std::string& userId, const std::string& branchId,
                       std::int32_t qsId);

    // ---- Behaviour logging -----------------------------------------------------------------
    // A missing text drops the record; the notification is posted before the service call.
    void SetBehaviorAnalysisData(const std::optional<std::string>& pageId, const std::optional<std::string>& pageName,
                                 const std::optional<std::string>& funcId, const std::optional<std::string>& funcName,
                                 const std::optional<std::string>& oper, const std::optional<std::string>& param,
                                 const std::optional<std::string>& otherParam);
    void SetBehaviorLogininfo(const std::optional<std::string>& funcId, const std::optional<std::string>& funcName,
                              const std::optional<std::string>& param);

    // ---- Machine information of a session --------------------------------------------------
    std::string GetZedivMacInfo(std::int32_t sessionType);
    // Only the first item when the server reported several.
    std::string GetInternetIP(std::int32_t sessionType);
    MachineInfo& machineInfo();

    // ---- Service calls ---------------------------------------------------------------------
    // Tell the push-login session (type 6) whether the application is in the background;
    // their answers are not used.
    void EnterBackground();
    void EnterForeground();
    void OnEnterBackgroundRecieve(const Value& answer, const Value& option);
    void OnEnterForegroundRecieve(const Value& answer, const Value& option);
    // The cluster of the type's session: read from its engine client (-1 when unknown), or
    // set for its next connection (false without a session).
    std::int32_t GetGroupID(std::int32_t sessionType);
    bool SetGroupID(std::int32_t sessionType, std::int32_t clusterId);
    // The branch id of a fund account by the broker's account ranges in "jycfg/eTrade.xml";
    // -1 for an empty account, an unreadable profile or no matching range.
    std::int32_t UseMapFindYYBID(std::int32_t brokerId, const std::string& zjzh);
    // Limit-up then limit-down price with that many decimals (2 when not given); both zero
    // when the code or the name is empty.
    std::vector<std::string> GetSecuZDT(const std::string& code, const std::string& name, std::int32_t setcode,
                                        double zsPrice, std::int32_t xsFlag = 2);
    // The password store service "CryptoSvr" (nothing without it). GetPassword gives the
    // stored, enciphered form when secure is true and the plain password otherwise.
    void SavePassword(const std::string& clientId, const platform::Secret<std::string>& value);
    std::optional<platform::Secret<std::string>> GetPassword(const std::string& clientId, bool secure);
    // The service's enciphered form of the text; its scratch entry is emptied again after.
    std::optional<std::string> Encrypt(const platform::Secret<std::string>& text);
    // The text under the fixed-key triple-DES text wrapper as Base64 (obfuscation only: the
    // key ships with the program); nothing for an empty text or one above 744 bytes.
    std::optional<std::string> GetMNTradePassword(const platform::Secret<std::string>& text);

    // Clears the caches of the process's core (SessionMgr::Instance()).
    static void ClearCache();
    // ---- Login chains -----------------------------------------------------------------------
    // Connect, check the user ("ACL.checkuser"), hand the login to the session manager, quit.
    // A start answers the session type when the session was made, else 0 (also while the
    // family's single registration exists). The caller's callback gets the answer or an
    // error dictionary ("ERR_INFO", "CON_ERR") and its parameter; a failure inside the
    // answer's body reaches it with a non-zero "ERR_CODE".
    std::int64_t TPSerLogin(const std::string& name, const std::string& option, SessionCallParam callback,
                            const std::string& clusterId);
    // A token login from "TOKEN", "OID", "DEVICETOKEN" and "MMINFO".
    std::int64_t TPSerLoginWithDict(const ValueMap& values, SessionCallParam callback, const std::string& clusterId);
    // "ACL.logout" with the dictionary's "Token" and "OID".
    void TPSerLogoutWithDict(const ValueMap& values, SessionCallParam callback);
    void OnTPSerConnected(const std::optional<std::string>& error);
    void OnTPSerLogin(const Value& answer, const Value& option);
    void TPSerLoginSuccess(const std::string& qorId, const std::string& userId, const std::string& branchId,
                           std::uint64_t qsId);
    void TPSerQuit();
    std::vector<std::string> GetTPLoginInfo();
    // The token or whole answer text of the TPSer (6) or TPSer2 (7) login; nothing when empty.
    std::optional<std::string> GetToken(std::int32_t sessionType) const;
    std::optional<std::string> GetLoginRetData(std::int32_t sessionType) const;

    // The device logins (type 7 and the numbered 3000 upward) and the numbered TPSer logins
    // (4000 upward). A numbered type is taken while its registration exists, even when its
    // session could not be made; the family's quit with the type frees it.
    std::int64_t TPSer2Login(const std::string& option, SessionCallParam callback, const std::string& clusterId);
    std::vector<std::string> GetTPLogin2Info();
    // Whether the session has logged in once: its reconnects are then its own affair.
    bool SessionLoggedInOnce(std::int32_t sessionType);
    // A connect failure of a login chain's session: unless the session has logged in once,
    // the caller hears the error and `quit` ends the session.
    void FailChainConnect(std::int32_t sessionType, const SessionCallParam& callback, const std::string& error,
                          const Value& sessionId, const std::function<void()>& quit);
    void OnTPSer2Connected(const std::optional<std::string>& error);
    void OnTPSer2Login(const Value& answer, const Value& option);
    void TPSer2Quit();
    std::int64_t GetTPSer2MultiSessionTyppe() const;
    std::int64_t TPSer2MultiLogin(const std::string& option, SessionCallParam callback, const std::string& clusterId);
    std::vector<std::string> GetTPSer2MutilLoginInfo(std::int64_t sessionType);
    void OnTPSer2MultiConnected(const std::optional<std::string>& error, const Value& sessionId);
    void OnTPSer2MultiLogin(const Value& answer, const Value& sessionId);
    void TPSer2MultiQuit(std::int64_t sessionType);
    std::int64_t GetTPSerMultiSessionTyppe() const;
    std::int64_t TPSerMultiLogin(const std::string& name, const std::string& option, SessionCallParam callback,
                                 const std::string& clusterId);
    std::vector<std::string> GetTPSerMultiLoginInfo(std::int64_t sessionType);
    void OnTPSerMultiConnected(const std::optional<std::string>& error, const Value& sessionId);
    void OnTPSerMultiLogin(const Value& answer, const Value& sessionId);
    void TPSerMultiLoginSuccess(const Value& sessionId, const std::string& qorId, const std::string& userId,
                                const std::string& branchId, std::uint64_t qsId);
    void TPSerMultiQuit(std::int64_t sessionType);

    // The guest check-user on the quote (0) or news (9) session; its answer goes to the
    // caller as it is. 1 when sent, else 0.
    std::int64_t TPHqLogin(SessionCallParam callback);
    std::int64_t TPZxLogin(SessionCallParam callback);
    std::int64_t TPJYLogin(const std::string& name, const std::string& option, SessionCallParam callback);
    void TPJYSerLoginSuccess(const std::string& qorId, const std::string& userId, const std::string& branchId,
                             std::uint64_t qsId);
    void TPJYQuit();

    // Several trade accounts at once, each on a numbered session (1000 upward) named by the
    // caller: connect, log in (":login" in the prefix: the QQ login; else the prefix, with
    // ":100" when it names no function), then fetch the account's data (":112"). Every step
    // reports to the caller with "KEY_SESSIONNAME" and "KEY_SESSIONID" added; a successful
    // fetch hands over the login answer. The password travels flagged secure.
    std::int64_t GetTPMultiSessionTyppe() const;
    std::int64_t TPJYLogin_M(const std::string& prefix, platform::Secret<std::string> option, SessionCallParam callback,
                             const std::string& clusterId, const std::string& sessionName,
                             const std::optional<ValueMap>& fetchFields = std::nullopt);
    void TPJYSerLoginSuccess_M(std::int64_t sessionType, const std::string& qorId, const std::string& userId,
                               const std::string& branchId, std::uint64_t qsId);
    std::optional<std::string> GetZJZH_M2(std::int64_t sessionType) const;
    std::optional<std::string> GetZJZH_M(const std::string& sessionName);
    bool CallTQL_M(const std::string& name, const std::string& option, const std::string& sessionName,
                   SessionCallParam callback);
    bool CallTQLGBK_M(const std::string& name, const std::string& option, const std::string& sessionName,
                      SessionCallParam callback);
    void TPJYQuit_M2(std::int64_t sessionType);
    void TPJYQuit_M(const std::string& sessionName);
    void OnTPMultiJYConnected(const std::optional<std::string>& error, const Value& sessionId);
    // Sends the login request of the type's registration; 0 without one.
    std::int64_t TPJYLoginSend_M(std::int64_t sessionType);
    void OnTPMultiJYQQLogin(const Value& answer, const Value& sessionId);
    void OnTPMultiJYLogin(const Value& answer, const Value& sessionId);
    void OnTPMultiJYFetchCacheData(const Value& answer, const Value& sessionId);
    // Values of the registration's request and login answer; nothing without a registration.
    std::optional<std::string> GetLoginZJZH(std::int64_t sessionType);
    std::optional<std::string> GetResultZJZH(std::int64_t sessionType);
    std::optional<std::string> GetLoginUserID(std::int64_t sessionType);
    std::optional<platform::Secret<std::string>> GetLoginPwd(std::int64_t sessionType);
    std::optional<std::string> GetLogin1292(std::int64_t sessionType);
    std::optional<std::string> GetLogin1210(std::int64_t sessionType);
    void OnTPMultiJYNotify(std::int32_t sessionId);

    // TC trade sessions opened by the caller (2000 upward), whose logins it drives itself with
    // the 5xH calls. Calls on a type that is not open do nothing and answer 0. The connect
    // callback gets the error text (null when connected) and the session's number.
    std::int64_t GetTCMultiSessionType() const;
    std::int64_t TCJYConnectSession(SessionCallParam callback, const std::string& clusterId);
    std::int64_t TCJYCall5xHCheck(std::uint64_t funcId, const std::string& data, std::int64_t sessionType,
                                  SessionCallParam callback, std::int32_t stage = 0);
    std::int64_t TCJYCall5xHJob(std::uint64_t funcId, const std::string& data, std::int64_t sessionType,
                                SessionCallParam callback);
    void TCJYLoginSuccess(const std::string& qorId, const std::string& userId, const std::string& branchId,
                          std::uint64_t qsId, std::int64_t sessionType);
    void TCJYSetBranchID(std::uint64_t branchId, std::int64_t sessionType);
    void TCJYSetCliType(const Value& cliType, std::int64_t sessionType);
    void TCJYSessionQuit(std::int64_t sessionType);
    void TCJYSetCheckAnsIXErrorType(bool check);

    // Quote logins from a dictionary of login values that check the user's rights: the
    // level-2 login on the quote session and numbered quote sessions (5000 upward). Codes the
    // bridge reports: 400600 connection failed before any login (quit), 400601 kicked out
    // (quit), 400602 no rights (quit), 400603 connection lost after a login (kept). The
    // rights are checked before the login is handed to the session manager.
    bool HQL2Login(const std::optional<ValueMap>& values, SessionCallParam callback, const std::string& clusterId);
    void OnHQL2Connected(const std::optional<std::string>& error);
    bool HQL2SendCheckUser();
    void OnHQL2Login(const Value& answer, const Value& option);
    void HQL2Quit();
    std::int64_t GetQorMultiSessionTyppe() const;
    std::int64_t QorMultiSessionLogin(const ValueMap& values, SessionCallParam callback, const std::string& clusterId);
    std::int64_t QorMultiSessionLogin2(const ValueMap& values, SessionCallParam callback, const std::string& clusterId,
                                       std::int32_t sessionType);
    void OnQorMultiSessionConnected(const std::optional<std::string>& error, const Value& sessionId);
    bool QorMultiSessionSendCheckUser(const Value& sessionId);
    void OnQorMultiSessionLogin(const Value& answer, const Value& sessionId);
    void QorMultiSessionLoginSuccess(const Value& sessionId, const std::string& qorId, const std::string& userId,
                                     const std::string& branchId, std::uint64_t qsId);
    void QorMultiSessionQuit(std::int64_t sessionType);
    // A later answer saying the user has no rights ends the login.
    void QorMultiSessionAuthCheck(std::int64_t sessionType, const Value& answer);
    void OnQorMultiSessionNotify(std::int32_t sessionId);

    // ---- Watch-list commands and cloud sync --------------------------------------------------
    // The command named by "MSGTYPE" on the watch-list service: groups (at most 400 besides
    // "JY_WDCC", names of at most 48 bytes) and their items (at most 700). Changes empty the
    // membership cache and post "MSG_ZOZ_ADD", "MSG_ZOZ_DEL" or "MSG_ZOZ_CHANGE" with the
    // command as information ("NOMESSAGE" keeps adds and deletes quiet); a full group posts
    // "MSG_POPUP_INFO" with the message as information. Nothing for an unknown command.
    std::optional<Value> OperateZOZ(const ValueMap& command);
    // Cloud data of the TPSer session's user; nothing without the service or that session.
    void AddCloudUserGS(const std::string& text);
    void DelCloudUserGS(const std::string& title);
    void UpDownAllCloud(bool up, std::int32_t syncType, std::int32_t flag = 1);
    void DownCloudZOZ(bool flag);

    // The drains of the sessions with login chains: connection events go to the chain.
    void OnTPSerNotify(std::int32_t sessionId);
    void OnTPSer2Notify(std::int32_t sessionId);
    void OnTPSerMultiNotify(std::int32_t sessionId);
    void OnTPSer2MultiNotify(std::int32_t sessionId);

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
    // The user-state job ("State" 0 background, 1 foreground) on the push-login session.
    void SendUserState(const char* state, SessionCallParam::Selector selector);
    // The common road of the 5xH function calls.
    bool SendTradeCall(const char* className, int jobType, std::int32_t funcId, const std::vector<TradeField>& fields,
                       std::int32_t sessionType, SessionCallParam callback, std::int32_t stage);
    // The parsed engine configuration, made on first use.
    const ZedivClusters* Clusters();
    // Removes the type's connect callback and closes its session.
    void QuitSession(std::int32_t sessionType);
    // The cloud service bound to the TPSer session's client (modes 1 and 2) or anonymous.
    void BindCloudService(std::int32_t mode);
    // Login chains: the user services detached from their client; the OID to the cloud
    // service; the check-user request sent with every address placeholder filled in.
    void ClearServiceClients();
    void SetCloudOID(const std::string& oid);
    bool SendCheckUser(const std::string& name, const std::string& request, std::int32_t sessionType,
                       SessionCallParam callback);
    // Commits a login on the named session with a QORID that can name a user folder.
    void CommitLogin(const std::string& sessionName, const std::string& qorId, const std::string& userId,
                     const std::string& branchId, std::uint64_t qsId);
    std::int64_t SendGuestCheckUser(std::int32_t sessionType, SessionCallParam callback);
    // The numbered trade logins: a failed step's ending, the callback with the session's keys.
    void EndFailedTradeStep(std::int64_t sessionType, const char* handler);
    void SendTradeLoginResult(std::int64_t sessionType, const Value& answer, const Value& sessionId);
    std::optional<std::string> TradeLoginValue(std::int64_t sessionType, const char* sourceKey, const char* function,
                                               std::uint16_t fieldId, std::uint64_t room);
    bool TCMultiOpen(std::int64_t sessionType) const;
    // The cloud service bound to the TPSer session's client, or null.
    qor::mobile::IDataService* BoundCloudService();
    std::string QuoteLoginRequest(const LoginRegistration& registration,
                                  const std::optional<std::chrono::system_clock::time_point>& lastLogin,
                                  std::int32_t sessionType);
    SessionCallParam SelfCallback(void (SessionMgrBridge::*method)(const Value&, const Value&), Value param = {});
    std::string DeviceId();

    State state_;
    SessionMgrOps ops_;
    platform::MainLoop* loop_;
    platform::NotificationCenter* center_;
    std::shared_ptr<platform::SystemClock> wallClock_;
    platform::ScopedTimer timer_;
    std::unique_ptr<MachineInfo> machineInfo_;
    std::unique_ptr<ZedivClusters> m_taapidoc;
    BridgeUtilityCalls utilityCalls_;
    platform::LivenessToken alive_;
};

}  // namespace bridge
