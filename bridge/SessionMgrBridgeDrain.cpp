/*
 * Hands quote session notices to a short-lived HQNotifyDrain built over the bridge's shared state,
 * and turns IO control notices, an array of code and payload, into calls on a weakly held
 * listener.
 */
#include "bridge/SessionMgrBridge.h"

#include "bridge/DrainDecode.h"
#include "bridge/HQNotifyDrain.h"

namespace bridge {

void SessionMgrBridge::OnHQNotify(std::int32_t sessionId) { HQNotifyDrain(state_, ops_, *center_).Run(sessionId); }

void SessionMgrBridge::DrainUnserved(std::int32_t sessionType) {
    HQNotifyDrain(state_, ops_, *center_, sessionType, true).Run(sessionType);
}

void SessionMgrBridge::OnIOCtrlNotify(const Value::Array& notice) {
    if (notice.size() < 2) return;
    const std::int64_t code = DrainDecode::IntegerValue(&notice[0]);
    const auto notify = state_.m_ioctrlNotify.lock();
    if (code == 100) {
        // The cache is reset even when no listener is alive.
        ResetZOZCache();
        if (notify) notify->OnIOCtrlNotify(100, notice[1], Value());
    } else if (code == 101) {
        if (notify) notify->OnShowToast(notice[1], Value());
    }
}

}  // namespace bridge
