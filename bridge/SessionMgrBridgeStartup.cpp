#include "bridge/SessionMgrBridge.h"

#include "appcore/CBreedTypeMap.h"

#include <chrono>

namespace bridge {

namespace {

constexpr std::chrono::seconds kTimerPeriod{1};

}  // namespace

bool SessionMgrBridge::Init(const std::string& clientVersion) {
    const bool started = ops_.Init(clientVersion);
    // One chain: a second successful Init must not start another.
    if (started && !timer_.active()) {
        timer_ = platform::ScopedTimer(loop_->postDelayed(kTimerPeriod, [this] { OnTimer(); }));
    }
    CBreedTypeMap::GetInstance().Load(holder().GetAppInfo().GetAppHomePath());
    return started;
}

void SessionMgrBridge::OnTimer() {
    ops_.RunMainThreadTimers();
    timer_ = platform::ScopedTimer(loop_->postDelayed(kTimerPeriod, [this] { OnTimer(); }));
}

// The core's home is the Caches folder's "home/" on this system whichever way the switch
// stands, so there is nothing to choose.
void SessionMgrBridge::SetWofaFxcpflag(bool) {}

void SessionMgrBridge::ResetZOZCache() { state_.m_zozCache = ValueMap(); }

}  // namespace bridge
