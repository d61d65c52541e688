/*
 * Keeps the notification holders in the shared state, where setting one replaces its predecessor
 * and removing one resets it, and forwards subscription and data requests to named services as
 * SetOpt or GetOpt calls. A service is asked for anew on each call, and a missing one turns the
 * call into a no-op or leaves a default result. The cloud component and the IO control listener
 * are held weakly, so they are locked before use. Stocks of market 1 can take two ways, to the
 * data service and to the cloud component.
 */
#include "bridge/SessionMgrBridge.h"

#include "bridge/ValueJson.h"

#include "appcore/IMBClient.h"

#include <cstdio>
#include <utility>

namespace bridge {

namespace {

// Level-2 subscriptions of Shanghai securities (market 1) also go to the cloud component.
constexpr std::int32_t kCloudMarket = 1;
constexpr std::int64_t kCloudTarget = 4;

// An absent param is written as the caller's empty value, and a failed write gives an empty
// string, so the callers can pass c_str() in each case.
std::string PrettyJson(const std::optional<Value>& param, const Value& empty) {
    return ValueJson::write(param ? *param : empty, ValueJson::Style::Pretty).value_or(std::string());
}

}  // namespace

void SessionMgrBridge::SetHQNotify(PushNotifyParam holder) { state_.m_hqCB = std::move(holder); }
void SessionMgrBridge::RemoveHQNotify() { state_.m_hqCB.reset(); }
void SessionMgrBridge::SetTQNotify(PushNotifyParam holder) { state_.m_tqCB = std::move(holder); }
void SessionMgrBridge::RemoveTQNotify() { state_.m_tqCB.reset(); }
void SessionMgrBridge::SetCTPNotify(PushNotifyParam holder) { state_.m_ctpCB = std::move(holder); }
void SessionMgrBridge::RemoveCTPNotify() { state_.m_ctpCB.reset(); }
void SessionMgrBridge::SetTPSerNotify(PushNotifyParam holder) { state_.m_tpserCB = std::move(holder); }
void SessionMgrBridge::RemoveTPSerNotify() { state_.m_tpserCB.reset(); }
void SessionMgrBridge::SetTPSer2Notify(PushNotifyParam holder) { state_.m_tpser2CB = std::move(holder); }
void SessionMgrBridge::RemoveTPSer2Notify() { state_.m_tpser2CB.reset(); }
void SessionMgrBridge::RegHQCacheNotify(HQCacheNotifyParam holder) { state_.m_hqcacheCB = std::move(holder); }
void SessionMgrBridge::UnregHQCacheNotify() { state_.m_hqcacheCB.reset(); }
void SessionMgrBridge::RegMsgNotify(SessionMsgNotifyParam holder) { state_.m_msgNotifyCB = std::move(holder); }
void SessionMgrBridge::UnregMsgNotify() { state_.m_msgNotifyCB.reset(); }

// Stores the listener weakly and routes the app info's notices into OnIOCtrlNotify as a
// two-element array, which meets its minimum of code and payload: code 101 with text "x" arrives
// as [101, "x"]. The target is installed even for a null listener, so code 100 still resets the
// cache.
void SessionMgrBridge::SetIOCtrlNotify(const std::shared_ptr<IOCtrlNotifyProtocol>& notify) {
    state_.m_ioctrlNotify = notify;
    holder().GetAppInfo().SetNotifyTarget([alive = alive_.watch(), this](int code, const std::string& text) {
        // The lambda holds a raw this, so the watch is asked first; without it a notice that
        // outlives the bridge would call into a destroyed object.
        if (alive.alive()) OnIOCtrlNotify(Value::Array{Value(code), Value(text)});
    });
}

void SessionMgrBridge::SetSZCloudeSDKNotify(const std::shared_ptr<QorSZCloudeSDKProtocol>& notify) {
    state_.m_szcloudesdkNotify = notify;
}

// The holder is stored and also passed to the cloud component if one is alive now.
// SetSZCloudeSDKNotify does not pass on a holder stored earlier, so the component has to be set
// before this call to receive it here.
void SessionMgrBridge::SetHQStreamNotify(const PushNotifyParam& holder) {
    state_.m_HQStreamCB = holder;
    if (const auto cloud = state_.m_szcloudesdkNotify.lock()) cloud->DelegateHQStreamSetNotify(holder);
}

void SessionMgrBridge::SetEnableHQSessionPushData(bool enable) { holder().m_nEnableHQPushData = enable ? 1 : 0; }

void SessionMgrBridge::SetSZClodeData(const std::string& answer) {
    if (answer.empty()) return;
    if (qor::mobile::IDataService* converter = ops_.GetProtocolSZSDK2QORSrc()) {
        converter->SetOpt("SetAnsData", answer.c_str());
    }
}

void SessionMgrBridge::SetSZClodePushData(const std::string& push, const std::string& code, std::int32_t setcode) {
    if (push.empty() || code.empty()) return;
    if (qor::mobile::IDataService* converter = ops_.GetProtocolSZSDK2QORSrc()) {
        converter->SetOpt("SetPushData", push.c_str(), code.c_str(), static_cast<int>(setcode));
    }
}

// Unlike the Ex form, this neither changes the remembered last stock nor involves the cloud
// component.
void SessionMgrBridge::HQDataMaintainSubscribeStock(const std::string& code, std::int32_t setcode,
                                                    std::int32_t serverType) {
    if (code.empty()) return;
    if (qor::mobile::IDataService* maintain = holder().GetAppCore().GetDataService(nullptr, "HQDataMaintainSvr")) {
        maintain->SetOpt("SubscribeStock", code.c_str(), static_cast<int>(setcode), static_cast<int>(serverType));
    }
}

void SessionMgrBridge::HQDataMaintainSubscribeStockEx(const std::string& code, std::int32_t setcode,
                                                      std::int32_t serverType, const std::optional<Value>& param) {
    if (code.empty()) return;
    // Remembered before the service is looked up, so GetOption's GETLASTSUBSCRIBESTOCK reports the
    // stock even if no service was there to take it.
    state_.m_lastSubscribeStockCode = code;
    state_.m_lastSubscribeStockSetcode = setcode;
    if (qor::mobile::IDataService* maintain = holder().GetAppCore().GetDataService(nullptr, "HQDataMaintainSvr")) {
        const std::string json = PrettyJson(param, Value(ValueMap()));
        maintain->SetOpt("SubscribeStockEx", code.c_str(), static_cast<int>(setcode), static_cast<int>(serverType),
                         json.c_str());
    }
    // The cloud component is told only of server type 1 together with market 1: serverType 1 with
    // setcode 0 ends here, after the data service call.
    if (serverType != 1 || setcode != kCloudMarket) return;
    if (const auto cloud = state_.m_szcloudesdkNotify.lock()) {
        cloud->DelegateHQStreamSubscribeStock(code, kCloudMarket, kCloudTarget, 0, nullptr);
    }
}

void SessionMgrBridge::HQDataMaintainMoreSubscribeStock(const std::string& code, const std::optional<Value>& param) {
    if (code.empty()) return;
    if (qor::mobile::IDataService* maintain = holder().GetAppCore().GetDataService(nullptr, "HQDataMaintainSvr")) {
        // The default here is an empty array, where SubscribeStockEx uses an empty map.
        const std::string json = PrettyJson(param, Value(Value::Array()));
        maintain->SetOpt("MoreSubscribeStock", code.c_str(), json.c_str());
    }
}

void SessionMgrBridge::HQDataMaintainUnSubscribeStock(const std::string& code, std::int32_t setcode) {
    if (!code.empty()) {
        if (qor::mobile::IDataService* maintain = holder().GetAppCore().GetDataService(nullptr, "HQDataMaintainSvr")) {
            maintain->SetOpt("UnSubscribeStock", code.c_str(), static_cast<int>(setcode));
        }
    }
    // No server type is known here, so market 1 alone decides. The cloud component is therefore
    // also told of stocks that were subscribed with another server type and did not reach it
    // through HQDataMaintainSubscribeStockEx.
    if (setcode != kCloudMarket) return;
    if (const auto cloud = state_.m_szcloudesdkNotify.lock()) {
        cloud->DelegateHQStreamUnSubscribeStock(code, kCloudMarket, kCloudTarget, 0, nullptr);
    }
}

bool SessionMgrBridge::HQStreamSubscribeStock(const std::string& code, std::int32_t setcode, std::int64_t target,
                                              std::int32_t sessionType, const SessionCallParam* callback) {
    const auto cloud = state_.m_szcloudesdkNotify.lock();
    if (!cloud) return false;
    // An empty answer counts as false, so the caller cannot tell a refusal from a component that
    // gave no answer or is not alive.
    return cloud->DelegateHQStreamSubscribeStock(code, setcode, target, sessionType, callback).value_or(false);
}

bool SessionMgrBridge::HQStreamUnSubscribeStock(const std::string& code, std::int32_t setcode, std::int64_t target,
                                                std::int32_t sessionType, const SessionCallParam* callback) {
    const auto cloud = state_.m_szcloudesdkNotify.lock();
    if (!cloud) return false;
    return cloud->DelegateHQStreamUnSubscribeStock(code, setcode, target, sessionType, callback).value_or(false);
}

void SessionMgrBridge::CheckLevel2ConnectStat() {
    CAppCore& core = holder().GetAppCore();
    qor::mobile::IMBClient* client = core.FindMBClientBySessionName("HQSession");
    // Without a client for HQSession the test is skipped rather than bound to a null client.
    qor::mobile::IDataService* test = client ? core.GetDataService(client, "TPConTestSvc") : nullptr;
    if (test) test->Execute(0, "", 0);
}

std::int64_t SessionMgrBridge::GenerateBatchID() {
    qor::mobile::IDataService* cache = holder().GetAppCore().GetDataService(nullptr, "DataCache");
    // Stays 0 when the DataCache service is missing, because only GetOpt writes to it through the
    // pointer.
    int batchId = 0;
    if (cache) cache->GetOpt("GetBatchID", &batchId);
    return batchId;
}

// Gives the rate with four decimals, so 0.9 becomes "0.9000". Without the service the initial
// value is formatted, which makes "0.0000" the sign of an unavailable rate.
std::string SessionMgrBridge::GetHK2RMBRate() {
    float rate = 0.0F;
    if (qor::mobile::IDataService* rates = holder().GetAppCore().GetDataService(nullptr, "ExchangeRateSvc")) {
        rates->GetOpt("GetHK2RMBRate", &rate);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", static_cast<double>(rate));
    return text;
}

}  // namespace bridge
