#include "bridge/SessionMgrBridge.h"

namespace bridge {

struct SessionMgrBridge::JobRequest {};

bool SessionMgrBridge::SendJob(const JobRequest&, SessionCallParam) { return false; }
bool SessionMgrBridge::CallTQL(const std::string&, const std::string&, std::int32_t, SessionCallParam) { return false; }
bool SessionMgrBridge::LoginTQL(const std::string&, const std::string&, std::int32_t, SessionCallParam) {
    return false;
}
bool SessionMgrBridge::CallTQLGBK(const std::string&, const std::string&, std::int32_t, SessionCallParam) {
    return false;
}
bool SessionMgrBridge::LoginTQLGBK(const std::string&, const std::string&, std::int32_t, SessionCallParam) {
    return false;
}
bool SessionMgrBridge::CallTQLData(const std::string&, const Value::Bytes&, std::int32_t, SessionCallParam) {
    return false;
}
bool SessionMgrBridge::CallTQL(const std::string&, const std::string&, const HQCacheReqParam&, bool, std::int32_t,
                               SessionCallParam) {
    return false;
}
bool SessionMgrBridge::CallRaw(std::int32_t, const std::string&, const Value::Bytes&, std::int32_t, SessionCallParam) {
    return false;
}
bool SessionMgrBridge::CallRedirectJob(std::int32_t, std::uint64_t, std::int32_t, const Value::Bytes&, std::int32_t,
                                       SessionCallParam) {
    return false;
}
bool SessionMgrBridge::CallRedirectJob(std::int32_t, std::uint64_t, std::int32_t, const Value::Bytes&,
                                       const HQCacheReqParam&, bool, std::int32_t, SessionCallParam) {
    return false;
}
bool SessionMgrBridge::CallRedirectJob(std::int32_t, std::uint64_t, std::int32_t, const Value::Bytes&,
                                       const HQCacheReqParam&, bool, const std::string&, std::int32_t,
                                       SessionCallParam) {
    return false;
}
bool SessionMgrBridge::CallRedirectJob(std::int32_t, std::uint64_t, std::int32_t, const Value::Bytes&, std::int32_t,
                                       SessionCallParam, bool) {
    return false;
}
bool SessionMgrBridge::DownLoadFile(const std::string&, const std::string&, std::int32_t, SessionCallParam) {
    return false;
}
bool SessionMgrBridge::UpLoadFile(const std::string&, const std::string&, bool, std::int32_t, SessionCallParam) {
    return false;
}
bool SessionMgrBridge::CallHQStream(const std::string&, const Value::Bytes&, std::int32_t, SessionCallParam) {
    return false;
}
std::optional<std::string> SessionMgrBridge::GetTQLGBKData(const std::string&, const std::string&) {
    return std::nullopt;
}
void SessionMgrBridge::LogSessionInfo(std::int32_t, const std::string&) {}
std::uint64_t SessionMgrBridge::ChangeTarget(std::uint64_t target) const { return target; }
std::int32_t SessionMgrBridge::ChangeSessionType(std::int32_t sessionType) const { return sessionType; }
Value::Bytes SessionMgrBridge::ChangeHQInfoBspNum(std::uint64_t, std::int32_t, const Value::Bytes& data) const {
    return data;
}

}  // namespace bridge
