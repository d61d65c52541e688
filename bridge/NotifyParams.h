#pragma once
// The holder records the bridge keeps for its push and notice receivers: a weak reference to
// the receiver and the caller's own value, handed back with every delivery; and the
// identification of a cached quote request.

#include "bridge/NotifyProtocols.h"
#include "bridge/Value.h"

#include <cstdint>
#include <memory>

namespace bridge {

template <class Protocol>
struct NotifyParam {
    std::weak_ptr<Protocol> notify;
    Value Param;
};

using UpdateNotifyParam = NotifyParam<UpdateNotifyProtocol>;
using SelfStockNotifyParam = NotifyParam<SelfStockNotifyProtocol>;
using PushNotifyParam = NotifyParam<PushNotifyProtocol>;
using SessionMsgNotifyParam = NotifyParam<SessionMsgNotifyProtocol>;

struct HQCacheNotifyParam {
    std::weak_ptr<HQCacheNotifyProtocol> notify;
    Value Param;
    std::uint64_t pageID = 0;
};

struct HQCacheReqParam {
    std::uint64_t pageID = 0;
    std::uint64_t viewID = 0;
    std::uint64_t batchID = 0;
};

}  // namespace bridge
