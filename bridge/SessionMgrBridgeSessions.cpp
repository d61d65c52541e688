#include "bridge/SessionMgrBridge.h"

namespace bridge {

bool SessionMgrBridge::ConnectSession(std::int32_t, SessionCallParam) { return false; }
bool SessionMgrBridge::ConnectSession(std::int32_t, SessionCallParam, const std::string&) { return false; }
void SessionMgrBridge::DisConnectSession(std::int32_t) {}
void SessionMgrBridge::ActivationSession(std::int32_t) {}
void SessionMgrBridge::ReConnectSession(std::int32_t) {}
std::int32_t SessionMgrBridge::GetCurentConnectID(std::int32_t) { return -1; }
void SessionMgrBridge::HQQuit() {}

}  // namespace bridge
