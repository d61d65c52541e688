#pragma once
// Delivery of the notices the core's data services post to the quote session as finished
// named queries ("Local:" and the service's name): upgrade progress, watch-list results,
// quote-cache and quote-data changes, the level-2 connection and the level-2 converter's
// notices. Receivers are read anew from the bridge's state for every notice and called only
// while they live. Main thread only.

#include "bridge/SessionMgrBridge.h"
#include "bridge/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class NotificationCenter;
}

namespace bridge {

class ServiceNotices {
public:
    enum class Kind {
        UpdateStart,
        UpdateProgress,
        UpdateDone,
        UpgradeService,
        SelfStock,
        CacheNotify,
        HQDataNotify,
        ConnectOk,
        Level2Converter,
    };

    // The notice a job name stands for; nothing for an ordinary answer.
    static std::optional<Kind> KindOf(std::string_view name);
    // The upgrade and watch-list notices, which the drains of the sessions other than the
    // quote session hand on; the quote notices are not theirs and go to the job registry
    // like answers.
    static bool IsUpgradeOrWatchList(Kind kind);

    ServiceNotices(SessionMgrBridge::State& state, platform::NotificationCenter& center);

    // `answer` is the notice's answer dictionary, `content` its decoded body text.
    void Deliver(Kind kind, ValueMap answer, const std::optional<std::string>& content, std::int64_t sessionId);

private:
    void DeliverUpdate(Kind kind, const Value& answer);
    void DeliverSelfStock(const Value& answer);
    void DeliverCacheNotice(const Value& content);
    void DeliverDataNotice(const Value& content);
    void DeliverConnectOk();

    SessionMgrBridge::State& state_;
    platform::NotificationCenter& center_;
};

}  // namespace bridge
