/*
 * Each notification builds a drain on the spot from the bridge's shared state, its ops and the
 * dereferenced center, runs it once and drops it. The single-session handlers differ only in the
 * rules they pass in, while the trade handlers use a second drain type, of Single or Numbered
 * kind.
 */
#include "bridge/SessionMgrBridge.h"

#include "bridge/SingleSessionDrain.h"
#include "bridge/IXResultText.h"
#include "bridge/TCTradeDrain.h"

namespace bridge {

void SessionMgrBridge::OnHQ2Notify(std::int32_t sessionId) {
    SingleSessionDrain(state_, ops_, *center_, SingleDrainRules::HQ2()).Run(sessionId);
}

void SessionMgrBridge::OnZXNotify(std::int32_t sessionId) {
    SingleSessionDrain(state_, ops_, *center_, SingleDrainRules::ZX()).Run(sessionId);
}

void SessionMgrBridge::OnTQNotify(std::int32_t sessionId) {
    SingleSessionDrain(state_, ops_, *center_, SingleDrainRules::TQ()).Run(sessionId);
}

void SessionMgrBridge::OnTPJYNotify(std::int32_t sessionId) {
    SingleSessionDrain(state_, ops_, *center_, SingleDrainRules::TPJY()).Run(sessionId);
}

// The session type does two jobs here: it shapes the rules and names the session to drain.
void SessionMgrBridge::OnCTPNotify(std::int32_t sessionType) {
    SingleSessionDrain(state_, ops_, *center_, SingleDrainRules::CTP(sessionType)).Run(sessionType);
}

// The incoming id is ignored: this runs with 3, and OnXY5xHNotify with 4.
void SessionMgrBridge::OnJY5xHNotify(std::int32_t) {
    TCTradeDrain(state_, ops_, *center_, TCTradeDrain::Kind::Single).Run(3);
}

void SessionMgrBridge::OnXY5xHNotify(std::int32_t) {
    TCTradeDrain(state_, ops_, *center_, TCTradeDrain::Kind::Single).Run(4);
}

void SessionMgrBridge::OnTCMultiJYNotify(std::int32_t sessionType) {
    TCTradeDrain(state_, ops_, *center_, TCTradeDrain::Kind::Numbered).Run(sessionType);
}

std::string SessionMgrBridge::GetIXString(CIXCommon* ix) { return IXResultText::Render(ix); }

}  // namespace bridge
