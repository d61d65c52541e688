#include "bridge/SessionMgrOps.h"

#include <utility>

namespace bridge {

SessionMgrOps::SessionMgrOps(SessionMgr& holder, ServiceRegistrar registrar)
    : holder_(holder), registrar_(std::move(registrar)) {}

bool SessionMgrOps::Init(const std::string&) { return false; }
bool SessionMgrOps::CreateSession(CMsgNotify::Target, std::int32_t, const std::string&) { return false; }
bool SessionMgrOps::CloseSession(std::int32_t) { return false; }
std::string SessionMgrOps::MakeBuildName(int) { return "iMac"; }
CWtCache* SessionMgrOps::TradeCache(std::int32_t) { return nullptr; }
void SessionMgrOps::ResetDataCache(std::int32_t) {}
qor::mobile::IDataService* SessionMgrOps::GetProtocolSZSDK2QORSrc() { return nullptr; }

}  // namespace bridge
