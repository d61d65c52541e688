/*
 * Sends user-behaviour records out along two paths. Each public method first posts a ValueMap
 * through the notification center, then hands the same fields to the BehaviorAnalysisSvc data
 * service through SetOpt. The post does not depend on the service, so observers still get the
 * record when no client or service is found. Whether m_dictTPSerLoginCB holds a value decides
 * which session's client the service is pointed at.
 */
#include "bridge/SessionMgrBridge.h"

#include "bridge/StringEncoding.h"

#include "appcore/IMBClient.h"
#include "foundation/NotificationCenter.h"

#include <utility>

namespace bridge {

namespace {

// The client whose session reports behaviour, and the service; a pair of nulls when either
// is missing.
std::pair<qor::mobile::IMBClient*, qor::mobile::IDataService*> BehaviorTarget(SessionMgr& holder, bool tpserLogin) {
    CAppCore& core = holder.GetAppCore();
    // True looks up the client of "TPSerSession", false that of "TPSer2Session"; there is no
    // fallback from one to the other.
    qor::mobile::IMBClient* client = core.FindMBClientBySessionName(tpserLogin ? "TPSerSession" : "TPSer2Session");
    if (!client) return {nullptr, nullptr};
    qor::mobile::IDataService* service = core.GetDataService(nullptr, "BehaviorAnalysisSvc");
    if (!service) return {nullptr, nullptr};
    return {client, service};
}

// Returns a temporary, so its c_str() stays valid only until the end of the full expression. Use
// it directly inside the SetOpt call and don't store the pointer.
std::string Gbk(const std::string& text) { return EncodedText::gbkPrefix(text); }

}  // namespace

void SessionMgrBridge::SetBehaviorAnalysisData(const std::optional<std::string>& pageId,
                                               const std::optional<std::string>& pageName,
                                               const std::optional<std::string>& funcId,
                                               const std::optional<std::string>& funcName,
                                               const std::optional<std::string>& oper,
                                               const std::optional<std::string>& param,
                                               const std::optional<std::string>& otherParam) {
    // One absent field drops the whole record, including the post; an empty string counts as
    // present.
    if (!pageId || !pageName || !funcId || !funcName || !oper || !param || !otherParam) return;
    ValueMap info;
    info.set("PageID", *pageId);
    info.set("PageName", *pageName);
    info.set("FuncID", *funcId);
    info.set("FuncName", *funcName);
    info.set("Oper", *oper);
    info.set("Param", *param);
    info.set("OtherParam", *otherParam);
    center_->post("MSG_BEHAVIOR_ANALYSIS", nullptr, Value(std::move(info)));
    const auto [client, service] = BehaviorTarget(holder(), state_.m_dictTPSerLoginCB.has_value());
    // Testing the service alone is enough, because BehaviorTarget returns both pointers or
    // neither.
    if (!service) return;
    service->SetOpt("SetCurClient", client);
    // The operation text goes over as it is (UTF-8); the service keeps it apart.
    service->SetOpt("ClientOperInfo", Gbk(*pageId).c_str(), Gbk(*pageName).c_str(), Gbk(*funcId).c_str(),
                    Gbk(*funcName).c_str(), oper->c_str(), Gbk(*param).c_str(), 0, 0, Gbk(*otherParam).c_str());
}

void SessionMgrBridge::SetBehaviorLogininfo(const std::optional<std::string>& funcId,
                                            const std::optional<std::string>& funcName,
                                            const std::optional<std::string>& param) {
    if (!funcId || !funcName || !param) return;
    ValueMap info;
    info.set("FuncID", *funcId);
    info.set("FuncName", *funcName);
    info.set("Param", *param);
    center_->post("MSG_BEHAVIOR_LOGIN", nullptr, Value(std::move(info)));
    const auto [client, service] = BehaviorTarget(holder(), state_.m_dictTPSerLoginCB.has_value());
    if (!service) return;
    // The client is set before the login record is handed over, the same order as in
    // SetBehaviorAnalysisData.
    service->SetOpt("SetCurClient", client);
    service->SetOpt("ClientLoginInfo", Gbk(*funcId).c_str(), Gbk(*funcName).c_str(), Gbk(*param).c_str());
}

}  // namespace bridge
