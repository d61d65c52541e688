/*
 * Drives the core's watch-list and upgrade services and closes sessions by type. The service
 * starters store the caller's callback in state_ first, then find the client of the session, set
 * the options and call Execute last, so both the callback and the options are in place when the
 * service runs. Quitting a session forgets its connect record before the core closes it.
 */
#include "bridge/SessionMgrBridge.h"

#include "bridge/StringEncoding.h"
#include "bridge/TradeFields.h"
#include "bridge/util/BridgeText.h"

#include "appcore/HostMachineInfo.h"
#include "appcore/IMBClient.h"

#include <cstdio>
#include <utility>

namespace bridge {

namespace {

// The client of the type's session, or null.
qor::mobile::IMBClient* ClientOfType(SessionMgr& holder, std::int32_t sessionType) {
    SessionMgr::SessionEntry* entry = holder.FindSessionEntry(sessionType);
    if (!entry || !entry->pISession) return nullptr;
    return holder.GetAppCore().FindMBClientBySession(entry->pISession);
}

// Starts the watch-list service for the session's client; false when something is missing.
bool StartWatchListSync(SessionMgr& holder, std::int32_t sessionType, int localChanged, int forceUp, int mergeDown,
                        const std::string& userId) {
    // Everything needed is looked up before the first option is set, so a missing client or
    // service leaves no half-made setup behind.
    qor::mobile::IMBClient* client = ClientOfType(holder, sessionType);
    qor::mobile::IDataService* stocks = holder.GetAppCore().GetDataService(nullptr, "SelfStockDS");
    if (!client || !stocks) return false;
    // The service comes from the core rather than from the client, so it has to be told which
    // client it works for.
    stocks->SetOpt("SetCurClient", client);
    stocks->SetOpt("GroupName", "zoz", localChanged);
    stocks->SetOpt("FroceUp", forceUp);
    stocks->SetOpt("MergeDown", mergeDown);
    stocks->SetOpt("UserID", EncodedText::gbkPrefix(userId).c_str());
    stocks->Execute(0, "", 0);
    return true;
}

}  // namespace

bool SessionMgrBridge::SelfStockDS(SelfStockNotifyParam callback, std::int32_t sessionType, bool localChanged,
                                   bool forceUp, const std::string& userId) {
    // Replaces the earlier callback even when the start below fails and returns false.
    state_.m_selfstockCB = std::move(callback);
    return StartWatchListSync(holder(), sessionType, localChanged ? 1 : 0, forceUp ? 1 : 0, 0, userId);
}

// Uses the same service as SelfStockDS, but with only the merge option on and both the
// local-change and force-up options off.
bool SessionMgrBridge::StockDSMerge(SelfStockNotifyParam callback, std::int32_t sessionType,
                                    const std::string& userId) {
    state_.m_selfstockCB = std::move(callback);
    return StartWatchListSync(holder(), sessionType, 0, 0, 1, userId);
}

void SessionMgrBridge::SetSelfStockCallback(SelfStockNotifyParam callback) {
    state_.m_selfstockCB = std::move(callback);
}

void SessionMgrBridge::ResetSelfStockCallback() { state_.m_selfstockCB.reset(); }

// Keeps the first two parts and pads the second to two digits: "5.3.1" becomes "5.03" and "5.12"
// stays "5.12". A version without a dot gives "0.00".
std::string SessionMgrBridge::UpgradeVersionText(const std::string& shortVersion) {
    const std::vector<std::string> parts = TradeFields::SplitText(shortVersion, '.');
    int major = 0;
    int minor = 0;
    if (parts.size() >= 2) {
        major = BridgeText::leadingInt32(parts[0]);
        minor = BridgeText::leadingInt32(parts[1]);
    }
    // Two 32-bit numbers of up to 11 characters, the dot and the terminator need 24, so nothing is
    // cut.
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d", major, minor);
    return text;
}

bool SessionMgrBridge::Update(UpdateNotifyParam callback, std::int32_t sessionType) {
    state_.m_updateCB = std::move(callback);
    qor::mobile::IMBClient* client = ClientOfType(holder(), sessionType);
    qor::mobile::IDataService* upgrade = client ? client->GetDataService("UpgradeService") : nullptr;
    if (!upgrade) return false;
    const std::string version = UpgradeVersionText(BundleShortVersion());
    // A first value of 0 goes with the fixed name "apple"; the overload for a module passes 1 and
    // the module's name.
    upgrade->SetOpt("Param", 0, "apple", version.c_str());
    // The switch is turned round: a nonzero m_nUseOldUpdate sends 0.
    upgrade->SetOpt("ExpandParam", holder().m_nUseOldUpdate ? 0 : 1, 0);
    upgrade->Execute(0, "", 0);
    return true;
}

bool SessionMgrBridge::Update(UpdateNotifyParam callback, std::int32_t sessionType, const std::string& moduleName) {
    // Stored before the module name is checked, so even a call that returns false replaces the
    // former callback.
    state_.m_updateCB = std::move(callback);
    const std::string module = EncodedText::gbkPrefix(moduleName);
    if (module.empty()) return false;
    qor::mobile::IMBClient* client = ClientOfType(holder(), sessionType);
    qor::mobile::IDataService* upgrade = client ? client->GetDataService("UpgradeService") : nullptr;
    if (!upgrade) return false;
    const std::string version = UpgradeVersionText(BundleShortVersion());
    upgrade->SetOpt("Param", 1, module.c_str(), version.c_str());
    upgrade->SetOpt("ExpandParam", holder().m_nUseOldUpdate ? 0 : 1, 0);
    upgrade->Execute(0, "", 0);
    return true;
}

void SessionMgrBridge::ResetUpdateCallback() { state_.m_updateCB.reset(); }

void SessionMgrBridge::QuitSession(std::int32_t sessionType) {
    // Must go, or the next ConnectSession of this type would find the record and return true
    // without making a session.
    state_.m_dictConnectCB.erase(sessionType);
    ops_.CloseSession(sessionType);
}

void SessionMgrBridge::HQ2Quit() { QuitSession(0); }

// Judges by the callback record and not by the session, so a session connected with a callback
// that does not respond reads as absent.
bool SessionMgrBridge::HasHQ2Session() const { return state_.m_dictConnectCB.count(0) != 0; }

void SessionMgrBridge::CTPQuit() { QuitSession(8); }

void SessionMgrBridge::ZXQuit() { QuitSession(9); }

void SessionMgrBridge::HQSetNeedInfo(const std::string& qorId, const std::string& userId, const std::string& branchId,
                                     std::int32_t qsId) {
    // An empty id leaves the user name alone, but the login success below is passed on either way.
    if (!qorId.empty()) holder().GetAppInfo().SetUserName("guest");
    ops_.SetLoginSuccess("HQSession", qorId, userId, branchId, qsId);
}

}  // namespace bridge
