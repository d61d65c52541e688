#pragma once
// What the quote connection asks of the data hub: the site to use, the proxy settings, the
// network state and the server clock offsets. Every answer has a harmless default.
// It also remembers credentials the proxy refused, for both links: the quote and the trade
// link ask the same hub.

#include "records/TradeSite.h"

#include "foundation/Secret.h"

#include <optional>
#include <string>
#include <utility>

namespace etrade {

// The proxy a link went to and the credentials it offered there.
struct ProxyCredentials {
    std::string address;
    std::string port;
    std::string user;
    platform::Secret<std::string> password;
    bool operator==(const ProxyCredentials&) const = default;
};

class getdataDelegate {
public:
    virtual ~getdataDelegate() = default;

    virtual bool IsNetWorkOk() { return true; }
    virtual bool IsHttpProxyWork() { return false; }
    virtual std::string getHttpProxyAddress() { return {}; }
    // Decimal text; see HttpProxyInfo::parsePort.
    virtual std::string getHttpProxyPort() { return {}; }
    virtual std::string getHttpProxyUsername() { return {}; }
    virtual platform::Secret<std::string> getHttpProxyPassword() { return {}; }
    // The current quote site (the connection always passes 1), none when there is none.
    virtual std::optional<TradeSite> GetHqLoginSite(int) { return std::nullopt; }
    // The site after the current one; none with fewer than two sites. Changes nothing.
    virtual std::optional<TradeSite> getNextHqLoginSite() { return std::nullopt; }
    // Makes the next site current, stores the list, closes the connection and resends.
    virtual void dealChangeNextHqSite() {}
    // Server clock minus local clock, per component.
    virtual int getHourDiff() { return 0; }
    virtual int getMinuteDiff() { return 0; }
    virtual int getSecondDiff() { return 0; }

    // The proxy settings as they are now.
    ProxyCredentials proxyCredentials() {
        return {getHttpProxyAddress(), getHttpProxyPort(), getHttpProxyUsername(), getHttpProxyPassword()};
    }
    // The proxy refused `offered` (HTTP 407). Neither link offers them again: a proxy that
    // locks an account after a few bad passwords would otherwise lock the user out, one
    // retry every few seconds.
    void proxyRefused(ProxyCredentials offered) { refusedProxy_ = std::move(offered); }
    // The settings still name credentials the proxy refused: nothing goes to it until they
    // change, or the user confirms them again (forgetProxyRefusal).
    bool proxyCredentialsRefused() { return refusedProxy_ && *refusedProxy_ == proxyCredentials(); }
    void forgetProxyRefusal() { refusedProxy_.reset(); }

private:
    std::optional<ProxyCredentials> refusedProxy_;
};

}  // namespace etrade
