#include "shell/CoreSessionBridge.h"

#include <utility>

namespace etrade {

namespace {

// What the bridge's drain reports for an engine error without a text.
const char* const kUnknownError = "未知错误";

std::string memberText(const bridge::Value& value) {
    if (const bridge::Value::Bytes* bytes = value.bytes()) return std::string(bytes->begin(), bytes->end());
    return value.description();
}

}  // namespace

CoreSessionBridge::CoreSessionBridge(bridge::SessionMgrBridge::Deps deps) : bridge_(std::move(deps)) {}

CoreSessionBridge::~CoreSessionBridge() = default;

void CoreSessionBridge::SetWofaFxcpflag(std::uint8_t flag) { bridge_.SetWofaFxcpflag(flag != 0); }

bool CoreSessionBridge::Init(const std::string& clientVersion) { return bridge_.Init(clientVersion); }

bool CoreSessionBridge::ConnectSession(std::int32_t sessionType, SessionCallParam param, const std::string& clusterId) {
    bridge::SessionCallParam callback(
        alive_.watch(), [callback = std::move(param.callback)](const bridge::Value& answer, const bridge::Value&) {
            if (callback) callback(connectResult(answer));
        });
    return bridge_.ConnectSession(sessionType, std::move(callback), clusterId);
}

std::string CoreSessionBridge::GetZedivMacInfo(std::int64_t sessionType) {
    return bridge_.GetZedivMacInfo(static_cast<std::int32_t>(sessionType));
}

std::string CoreSessionBridge::GetInternetIP(std::int32_t sessionType) { return bridge_.GetInternetIP(sessionType); }

void CoreSessionBridge::HQQuit() { bridge_.HQQuit(); }

bool CoreSessionBridge::DownLoadFile(const std::string& localPath, const std::string& remoteFile,
                                     std::int32_t sessionType, TransferDone done) {
    return bridge_.DownLoadFile(localPath, remoteFile, sessionType, transferCallback(std::move(done)));
}

bool CoreSessionBridge::UpLoadFile(const std::string& localPath, const std::string& remoteFile, bool cover,
                                   std::int32_t sessionType, TransferDone done) {
    return bridge_.UpLoadFile(localPath, remoteFile, cover, sessionType, transferCallback(std::move(done)));
}

std::optional<std::string> CoreSessionBridge::connectResult(const bridge::Value& answer) {
    if (answer.isNull()) return std::nullopt;
    if (const std::string* text = answer.text()) return *text;
    return std::string(kUnknownError);
}

TransferResult CoreSessionBridge::transferResult(const bridge::Value& answer) {
    const bridge::ValueMap* members = answer.map();
    if (!members) return {{"ERR_CODE", "-1"}, {"ERR_INFO", kUnknownError}};
    TransferResult result;
    for (const auto& [key, value] : *members) result[key] = memberText(value);
    return result;
}

bridge::SessionCallParam CoreSessionBridge::transferCallback(TransferDone done) {
    return bridge::SessionCallParam(alive_.watch(),
                                    [done = std::move(done)](const bridge::Value& answer, const bridge::Value&) {
                                        if (done) done(transferResult(answer));
                                    });
}

}  // namespace etrade
