#pragma once
// What the shell uses of the session bridge to the portable core: start it, connect the
// start-up session and read what the cluster reported. The bridge calls a connection's
// callback later, on the main thread: with no text once connected, with the engine's error
// text (or "E_PKickout") when the connection fails or is dropped.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace etrade {

struct SessionCallParam {
    std::function<void(const std::optional<std::string>& result)> callback;
};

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
};

// Stands in until the bridge to the portable core exists: the core does not start and no
// session connects, which the shell treats like a failed start-up connection (nothing is
// stored, nothing is shown to the user).
class SessionBridgePlaceholder final : public SessionBridge {
public:
    void SetWofaFxcpflag(std::uint8_t flag) override { fxcpflag = flag; }
    bool Init(const std::string&) override { return false; }
    bool ConnectSession(std::int32_t, SessionCallParam, const std::string&) override { return false; }
    std::string GetZedivMacInfo(std::int64_t) override { return {}; }
    std::string GetInternetIP(std::int32_t) override { return {}; }
    void HQQuit() override {}

    std::uint8_t fxcpflag = 0;
};

}  // namespace etrade
