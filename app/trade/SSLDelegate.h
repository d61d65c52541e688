#pragma once

namespace etrade {

// The owner of a key handshake (the login view, the trade reconnection): told once per
// handshake whether the session key is installed and the login may go out.
class SSLDelegate {
public:
    virtual ~SSLDelegate() = default;
    virtual void StartLogin(bool) {}
};

}  // namespace etrade
