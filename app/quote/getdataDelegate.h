#pragma once
// What the quote connection asks of the data hub: the site to use, the proxy settings, the
// network state and the server clock offsets. Every answer has a harmless default.

#include "records/TradeSite.h"

#include "foundation/Secret.h"

#include <optional>
#include <string>

namespace etrade {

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
};

}  // namespace etrade
