#pragma once
// The sites side of the data hub: the client state that holds the site lists, the current
// quote and trade sites, host changes and the fastest-site searches.

#include "records/TradeSite.h"

#include <optional>

namespace etrade {

class HubSites {
public:
    virtual ~HubSites() = default;

    // Makes the quote part of the client state when there is none.
    virtual void InitHqInfo() = 0;
    // Makes the whole client state, or adds the login part to a quote-only one.
    virtual void InitClientInfo() = 0;

    // The current site of the quote list (the connection always passes 1), of the ordinary
    // and of the credit trade list; none when there is no usable site.
    virtual std::optional<TradeSite> GetHqLoginSite(int force) = 0;
    virtual std::optional<TradeSite> GetJyLoginSite(bool force) = 0;
    virtual std::optional<TradeSite> GetXYJyLoginSite(bool force) = 0;

    // Closes the quote connection so that the next request connects to the current site.
    virtual void changeHQHost() = 0;
    // Re-logs in to the trade server when a trade login exists.
    virtual void changeJYHost() = 0;
    // The proxy setting changed: the quote connection takes the new route at once; the
    // trade connection keeps a logged-in session and takes it when it next connects.
    virtual void changeHttpProxy() = 0;

    // Start a search over the quote list, or over the trade list chosen by nyybsHT; while
    // one of that kind runs, nothing more. The login view hears the end on the main loop.
    virtual bool FindFastedHqSite() = 0;
    virtual bool FindFastedJySite() = 0;
};

}  // namespace etrade
