#pragma once
// What the shell uses of the session bridge to the portable core: start it, connect the
// start-up session, read what the cluster reported and move the web pages' files. The bridge
// calls a connection's callback later, on the main thread: with no text once connected, with
// the engine's error text (or "E_PKickout") when the connection fails or is dropped.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace etrade {

struct SessionCallParam {
    std::function<void(const std::optional<std::string>& result)> callback;
};

// A transfer's outcome by the bridge's answer keys ("ERR_TYPE", "ERR_CODE", "ERR_INFO",
// "KEY_DATA"), each value as text.
using TransferResult = std::map<std::string, std::string>;
using TransferDone = std::function<void(const TransferResult& result)>;

class SessionBridge {
public:
    virtual ~SessionBridge() = default;
    virtual void SetWofaFxcpflag(std::uint8_t flag) = 0;
    // Starts the portable core with the client version; true on success.
    virtual bool Init(const std::string& clientVersion) = 0;
    // Connects a session of the type to the cluster; true when the connection was started
    // (or a callback is already held for that type).
    virtual bool ConnectSession(std::int32_t sessionType, SessionCallParam param, const std::string& clusterId) = 0;
    // The machine information the core holds for the session, empty when none.
    virtual std::string GetZedivMacInfo(std::int64_t sessionType) = 0;
    // The internet address the session's cluster reported (its first part), empty when none.
    virtual std::string GetInternetIP(std::int32_t sessionType) = 0;
    // Forgets the quote session's callback and closes that session.
    virtual void HQQuit() = 0;
    // File transfers on the session of the type. The local path is relative to the working
    // folder "home/tmp". True when the transfer started: `done` then runs once, later, on
    // the main thread; otherwise it never runs.
    virtual bool DownLoadFile(const std::string& localPath, const std::string& remoteFile, std::int32_t sessionType,
                              TransferDone done) = 0;
    virtual bool UpLoadFile(const std::string& localPath, const std::string& remoteFile, bool cover,
                            std::int32_t sessionType, TransferDone done) = 0;
};

}  // namespace etrade
