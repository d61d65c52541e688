#include "bridge/SessionMgrBridge.h"

namespace bridge {

CWtCache* SessionMgrBridge::GetTPJYCData(std::int32_t, std::uint64_t) { return nullptr; }
CWtCache* SessionMgrBridge::GetTPJYCData2(const std::string&, std::uint64_t) { return nullptr; }
std::int32_t SessionMgrBridge::GetSessionID_M(const std::string&) { return -1; }
void SessionMgrBridge::ResetTPJYCData(std::int32_t) {}

}  // namespace bridge
