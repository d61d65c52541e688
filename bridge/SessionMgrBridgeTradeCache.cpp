/*
 * Finds a trade session's field cache by type or by session name, and resets it. The caches are
 * reached through ops_, while names are resolved through the login registrations in state_.
 */
#include "bridge/SessionMgrBridge.h"

namespace bridge {

CWtCache* SessionMgrBridge::GetTPJYCData(std::int32_t sessionType, std::uint64_t) {
    return ops_.TradeCache(sessionType);
}

CWtCache* SessionMgrBridge::GetTPJYCData2(const std::string& sessionName, std::uint64_t dataType) {
    const std::int32_t sessionType = GetSessionID_M(sessionName);
    return sessionType == -1 ? nullptr : GetTPJYCData(sessionType, dataType);
}

std::int32_t SessionMgrBridge::GetSessionID_M(const std::string& sessionName) {
    // Registrations without a text name are skipped; if two share a name, the first in map order
    // wins.
    for (const auto& [sessionType, registration] : state_.m_dictTPMultiJYLoginCB) {
        const Value* name = registration.find("LOGINEDSESSIONNAME");
        const std::string* text = name ? name->text() : nullptr;
        if (text && *text == sessionName) return sessionType;
    }
    return -1;
}

void SessionMgrBridge::ResetTPJYCData(std::int32_t sessionType) { ops_.ResetDataCache(sessionType); }

}  // namespace bridge
