#include "bridge/SessionMgrBridge.h"

namespace bridge {

void SessionMgrBridge::OnHQNotify(std::int32_t) {}
void SessionMgrBridge::DrainUnserved(std::int32_t) {}
void SessionMgrBridge::OnIOCtrlNotify(const Value::Array&) {}

}  // namespace bridge
