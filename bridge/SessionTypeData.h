#pragma once
// What the bridge keeps in the holder beside an open session (its per-type object): the
// reference on the session's client, which the core's client list does not hold, and, for a
// trade session, its field-value cache. The holder deletes the object when it closes the
// session, after the client has left the core's list, so the client and its session go then.
// Main thread only.

#include "session/SessionMgr.h"

#include <memory>

class CWtCache;

namespace qor::mobile {
class IMBClient;
}

namespace bridge {

class SessionTypeData final : public SessionMgr::CacheObject {
public:
    // Takes a reference on the client (none: nothing held).
    SessionTypeData(qor::mobile::IMBClient* client, bool withTradeCache);
    ~SessionTypeData() override;
    SessionTypeData(const SessionTypeData&) = delete;
    SessionTypeData& operator=(const SessionTypeData&) = delete;

    // Null for a session without a cache.
    CWtCache* tradeCache() const { return tradeCache_.get(); }
    // A fresh empty cache in place of the old one; nothing for a session without a cache.
    void resetTradeCache();

private:
    qor::mobile::IMBClient* client_;
    std::unique_ptr<CWtCache> tradeCache_;
};

}  // namespace bridge
