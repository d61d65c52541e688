#pragma once
// The shell's session bridge over the portable core's own (bridge::SessionMgrBridge): it
// turns the core bridge's answer values into the shell's texts. The process's session holder
// (SessionMgr) must be set up before the object is made and outlive it. Main thread only.

#include "shell/SessionBridge.h"

#include "bridge/SessionMgrBridge.h"

#include "foundation/LivenessToken.h"

#include <cstdint>
#include <optional>
#include <string>

namespace etrade {

class CoreSessionBridge final : public SessionBridge {
public:
    explicit CoreSessionBridge(bridge::SessionMgrBridge::Deps deps = {});
    ~CoreSessionBridge() override;

    // The core bridge itself, for what the shell's interface does not carry (the later
    // logins create their sessions through it).
    bridge::SessionMgrBridge& core() { return bridge_; }

    void SetWofaFxcpflag(std::uint8_t flag) override;
    bool Init(const std::string& clientVersion) override;
    bool ConnectSession(std::int32_t sessionType, SessionCallParam param, const std::string& clusterId) override;
    std::string GetZedivMacInfo(std::int64_t sessionType) override;
    std::string GetInternetIP(std::int32_t sessionType) override;
    void HQQuit() override;
    bool DownLoadFile(const std::string& localPath, const std::string& remoteFile, std::int32_t sessionType,
                      TransferDone done) override;
    bool UpLoadFile(const std::string& localPath, const std::string& remoteFile, bool cover, std::int32_t sessionType,
                    TransferDone done) override;

    // A connect answer: null once connected; a text (the failure) as it is; anything else is
    // a failure without a text of its own.
    static std::optional<std::string> connectResult(const bridge::Value& answer);
    // A transfer answer's members as texts; an answer that is no dictionary reads as an
    // unknown failure.
    static TransferResult transferResult(const bridge::Value& answer);

private:
    bridge::SessionCallParam transferCallback(TransferDone done);

    bridge::SessionMgrBridge bridge_;
    platform::LivenessToken alive_;
};

}  // namespace etrade
