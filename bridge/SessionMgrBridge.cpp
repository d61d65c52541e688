/*
 * Builds the bridge over the session holder, main loop and notification centre, and routes work to
 * the parts that do it. A session's notify object posts a session number to the target made by
 * DrainTarget, which calls Drain, and that picks the handler for the session's family. Machine
 * information comes from a helper built on first use, while plain session lookups go straight to
 * the holder.
 */
#include "bridge/SessionMgrBridge.h"

#include "bridge/MachineInfo.h"
#include "bridge/ZedivClusters.h"
#include "bridge/util/QorUtil.h"

#include "foundation/NotificationCenter.h"

#include <utility>

namespace bridge {

SessionMgrBridge::SessionMgrBridge(Deps deps)
    : ops_(deps.holder ? *deps.holder : SessionMgr::Instance(), std::move(deps.registrar)),
      loop_(deps.loop ? deps.loop : platform::MainLoop::main()),
      center_(deps.center ? deps.center : &platform::NotificationCenter::defaultCenter()),
      wallClock_(platform::RealSystemClock::instance()) {
    // The utilities' own answers unless a test puts others in.
    utilityCalls_.wifiName = [] { return QorUtil::getWifiName(); };
    // A missing result becomes "", since the call's type can only return a text. No default is set
    // for deviceId here.
    utilityCalls_.blowfishCrypto = [](const std::string& text) { return QorUtil::BlowfishCrypto(text).value_or(""); };
}

// Sessions stay open: the holder closes them at exit. Posted drains find the bridge gone
// through the liveness token.
SessionMgrBridge::~SessionMgrBridge() { state_.m_nJobCurIndex = 0; }

CMsgNotify::Target SessionMgrBridge::DrainTarget(DrainFamily family) {
    // The family is fixed when the target is made; only the number comes with each post. The watch
    // is copied into the closure, so it can be tested after the bridge is gone, and `this` must
    // not be touched before that test.
    return [alive = alive_.watch(), this, family](int sessionType) {
        if (alive.alive()) Drain(family, sessionType);
    };
}

void SessionMgrBridge::Drain(DrainFamily family, std::int32_t sessionId) {
    switch (family) {
    case DrainFamily::HQ: OnHQNotify(sessionId); return;
    case DrainFamily::TQ: OnTQNotify(sessionId); return;
    case DrainFamily::JY5xH: OnJY5xHNotify(sessionId); return;
    case DrainFamily::XY5xH: OnXY5xHNotify(sessionId); return;
    case DrainFamily::TPJY: OnTPJYNotify(sessionId); return;
    case DrainFamily::CTP: OnCTPNotify(sessionId); return;
    case DrainFamily::ZX: OnZXNotify(sessionId); return;
    case DrainFamily::TCMultiJY: OnTCMultiJYNotify(sessionId); return;
    case DrainFamily::TPSer: OnTPSerNotify(sessionId); return;
    case DrainFamily::TPSer2: OnTPSer2Notify(sessionId); return;
    case DrainFamily::TPSerMulti: OnTPSerMultiNotify(sessionId); return;
    case DrainFamily::TPSer2Multi: OnTPSer2MultiNotify(sessionId); return;
    case DrainFamily::TPMultiJY: OnTPMultiJYNotify(sessionId); return;
    case DrainFamily::QorMulti: OnQorMultiSessionNotify(sessionId); return;
    default: DrainUnserved(sessionId); return;
    }
}

MachineInfo& SessionMgrBridge::machineInfo() {
    // The core is read from the holder on the first call only; later calls reuse the same object.
    if (!machineInfo_) machineInfo_ = std::make_unique<MachineInfo>(holder().GetAppCore(), *this);
    return *machineInfo_;
}

std::string SessionMgrBridge::GetZedivMacInfo(std::int32_t sessionType) {
    return machineInfo().GetZedivMacInfo(sessionType);
}

std::string SessionMgrBridge::GetInternetIP(std::int32_t sessionType) {
    return machineInfo().GetInternetIP(sessionType);
}

qor::mobile::ISession* SessionMgrBridge::FindSessionOfType(int nType) {
    SessionMgr::SessionEntry* entry = holder().FindSessionEntry(nType);
    return entry ? entry->pISession : nullptr;
}

// Differs from GetInternetIP only in the last letter's case: this one asks the holder directly and
// never creates the MachineInfo.
std::string SessionMgrBridge::GetInternetIp(int nType) { return holder().GetInternetIp(nType); }

}  // namespace bridge
