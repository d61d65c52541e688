#pragma once
// Fetches web pages with GET over plain HTTP, never from a cache: one connection per page,
// closed after it. Names are looked up off the loop and the sockets are the loop's, so a
// slow or silent server holds up nothing; each fetch has one time-out for the whole
// exchange on the loop's clock. `done` runs exactly once for every fetch, on the loop and
// never inside get(): with the body of a 2xx answer, or with nothing for any failure. A
// fetcher that is destroyed (or cancelled) first calls none of its callbacks.

#include "net/HostResolver.h"

#include "foundation/LivenessToken.h"
#include "foundation/MainLoop.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class WebPageFetch {
public:
    using Done = std::function<void(std::optional<std::string> body)>;

    struct Url {
        std::string host;  // without the brackets of an IPv6 literal
        std::uint16_t port = 80;
        std::string path;  // from the first "/", with the query; "/" when the URL has none
        std::string hostHeader;  // host and port as the Host line names them
    };
    // "http://host[:port][/path][?query][#fragment]". Refused: other schemes, user names,
    // an empty host, a bad port, and blanks or control characters anywhere (they would
    // change the request's head).
    static std::optional<Url> parseUrl(std::string_view url);

    explicit WebPageFetch(MainLoop& loop);
    ~WebPageFetch();
    WebPageFetch(const WebPageFetch&) = delete;
    WebPageFetch& operator=(const WebPageFetch&) = delete;

    void get(const std::string& url, MainLoop::Duration timeout, Done done);
    // Drops every fetch under way without calling its callback.
    void cancelAll();
    std::size_t pending() const { return exchanges_.size(); }

    // How names are looked up; the system's resolver unless a test sets another.
    void setAddressLookup(HostResolver::Lookup lookup) { lookup_ = std::move(lookup); }

private:
    class Exchange;
    void finished(Exchange* exchange);

    MainLoop& loop_;
    HostResolver::Lookup lookup_;
    std::list<std::unique_ptr<Exchange>> exchanges_;
    LivenessToken alive_;
};

}  // namespace platform
