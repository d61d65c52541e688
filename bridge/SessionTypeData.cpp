/*
 * Ties one client reference and an optional cache to the object's lifetime.
 */
#include "bridge/SessionTypeData.h"

#include "ix/CWtCache.h"
#include "appcore/IMBClient.h"

namespace bridge {

SessionTypeData::SessionTypeData(qor::mobile::IMBClient* client, bool withTradeCache)
    : client_(client), tradeCache_(withTradeCache ? std::make_unique<CWtCache>() : nullptr) {
    if (client_) client_->AddRef();
}

SessionTypeData::~SessionTypeData() {
    tradeCache_.reset();
    if (client_) client_->Release();
}

void SessionTypeData::resetTradeCache() {
    if (!tradeCache_) return;
    // The old cache dies here, so pointers taken earlier from tradeCache() dangle and must be
    // fetched again.
    tradeCache_.reset();
    tradeCache_ = std::make_unique<CWtCache>();
}

}  // namespace bridge
