#pragma once
// What the bridge calls on the receivers the application registers for pushes, notices and
// service results. Every method has an empty default, so a receiver implements only what it
// answers; the bridge holds receivers weakly and calls them on the main thread only.

#include "bridge/SessionCallParam.h"
#include "bridge/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace bridge {

struct HQCacheReqParam;

class UpdateNotifyProtocol {
public:
    virtual ~UpdateNotifyProtocol() = default;
    virtual void OnStart(const Value& /*answer*/, const Value& /*param*/) {}
    virtual void OnProcess(const Value& /*answer*/, const Value& /*param*/) {}
    virtual void OnUpdateDone(const Value& /*answer*/, const Value& /*param*/) {}
};

class SelfStockNotifyProtocol {
public:
    virtual ~SelfStockNotifyProtocol() = default;
    virtual void OnSelfStockDone(const Value& /*answer*/, const Value& /*param*/) {}
};

class PushNotifyProtocol {
public:
    virtual ~PushNotifyProtocol() = default;
    // The push dictionary: "PUSH_DATA", "PUSH_TYPE", "KEY_SESSIONID" and, on quote pushes
    // that carry one, "PUSH_VIEWID".
    virtual void OnPushNotify(const Value& /*push*/, const Value& /*param*/) {}
};

class HQCacheNotifyProtocol {
public:
    virtual ~HQCacheNotifyProtocol() = default;
    virtual void OnHQViewRefresh(const HQCacheReqParam& /*request*/, const Value& /*param*/) {}
    virtual void OnHQUpdateTime(const Value& /*updateTime*/, std::int32_t /*pageID*/, const Value& /*param*/) {}
    virtual void OnTickUpdate(const Value& /*code*/, std::int32_t /*setcode*/, const Value& /*param*/) {}
    virtual void OnZSTUpdate(const Value& /*code*/, std::int32_t /*setcode*/, const Value& /*param*/) {}
    virtual void OnCombHQUpdate(const Value& /*code*/, std::int32_t /*setcode*/, const Value& /*param*/) {}
    virtual void OnHQInfoUpdate(const Value& /*code*/, std::int32_t /*setcode*/, const Value& /*param*/) {}
    virtual void OnQueueUpdate(const Value& /*code*/, std::int32_t /*setcode*/, const Value& /*param*/) {}
};

class SessionMsgNotifyProtocol {
public:
    virtual ~SessionMsgNotifyProtocol() = default;
    virtual void OnSessionMsgLevel2ConnectOK(const Value& /*info*/, const Value& /*param*/) {}
};

class IOCtrlNotifyProtocol {
public:
    virtual ~IOCtrlNotifyProtocol() = default;
    virtual void OnIOCtrlNotify(std::int64_t /*code*/, const Value& /*data*/, const Value& /*param*/) {}
    virtual void OnShowToast(const Value& /*text*/, const Value& /*param*/) {}
};

// An optional delegate that may take over the quote-stream calls and receives the level-2
// converter's notices.
class QorSZCloudeSDKProtocol {
public:
    virtual ~QorSZCloudeSDKProtocol() = default;
    // Nothing when the delegate does not take the call; else whether the call was sent.
    virtual std::optional<bool> DelegateHQStream(const std::string& /*name*/, const Value::Bytes& /*data*/,
                                                 std::int32_t /*sessionType*/, const SessionCallParam& /*callback*/) {
        return std::nullopt;
    }
    virtual void DelegateCall(const Value& /*object*/) {}
    // The tick-by-tick JSON request; nothing when the delegate does not take the call.
    virtual std::optional<bool> DelegateHQPBJson(const std::string& /*name*/, const std::string& /*jsonStr*/,
                                                 std::int32_t /*sessionType*/, const SessionCallParam& /*callback*/) {
        return std::nullopt;
    }
};

}  // namespace bridge
