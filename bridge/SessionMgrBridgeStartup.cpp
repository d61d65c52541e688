#include "bridge/SessionMgrBridge.h"

namespace bridge {

bool SessionMgrBridge::Init(const std::string&) { return false; }
void SessionMgrBridge::OnTimer() {}
void SessionMgrBridge::SetWofaFxcpflag(bool) {}
void SessionMgrBridge::ResetZOZCache() { state_.m_zozCache = ValueMap(); }

}  // namespace bridge
