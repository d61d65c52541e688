/*
 * Turns an address into a GET request, sends it over a link of its own and reports the page. get()
 * parses the URL and puts an Exchange on the fetcher's list; the exchange opens its link, writes
 * the request head and feeds what arrives to its answer reader. A complete or refused answer, a
 * closed link and the time-out all lead to Exchange::end(), which takes the exchange off the list
 * before it calls the callback. Clearing the list drops exchanges without a report.
 */
#include "net/WebPageFetch.h"

#include "net/SiteLink.h"
#include "net/WebPageAnswer.h"

#include <algorithm>
#include <cctype>
#include <span>
#include <vector>

namespace platform {

namespace {

// `prefix` must be in lower case, since only `text` is folded.
bool startsNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

std::optional<WebPageFetch::Url> WebPageFetch::parseUrl(std::string_view url) {
    static constexpr std::string_view kScheme = "http://";
    if (!startsNoCase(url, kScheme)) return std::nullopt;
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and count
    // as a blank.
    if (std::any_of(url.begin(), url.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u <= 0x20 || u == 0x7F;
        }))
        return std::nullopt;
    std::string_view rest = url.substr(kScheme.size());
    // Cut before the path is looked for, so a slash in the fragment starts no path: "h#a/b" leaves
    // host "h" and path "/".
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    const std::size_t pathAt = rest.find_first_of("/?");
    const std::string_view authority = rest.substr(0, pathAt);
    if (authority.find('@') != std::string_view::npos) return std::nullopt;

    Url out;
    std::string_view portText;
    // In "[::1]:8080" the closing bracket is at 4, so the host is "::1" and ":8080" remains for
    // the port.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        out.host = std::string(authority.substr(1, close - 1));
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':') return std::nullopt;
        if (!after.empty()) portText = after.substr(1);
        if (!after.empty() && portText.empty()) return std::nullopt;
    } else {
        // The first colon ends the host, so an IPv6 literal without brackets fails: "::1" has an
        // empty host.
        const std::size_t colon = authority.find(':');
        out.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
            if (portText.empty()) return std::nullopt;
        }
    }
    if (out.host.empty() || out.host.find_first_of("[]") != std::string::npos) return std::nullopt;
    if (!portText.empty()) {
        // Five digits keep the sum at 99999 or less, so it cannot overflow before the range check.
        // Leading zeros count as digits: "00080" is port 80, "000080" is refused.
        if (portText.size() > 5) return std::nullopt;
        unsigned port = 0;
        for (char c : portText) {
            if (c < '0' || c > '9') return std::nullopt;
            port = port * 10 + static_cast<unsigned>(c - '0');
        }
        if (port == 0 || port > 65535) return std::nullopt;
        out.port = static_cast<std::uint16_t>(port);
    }
    out.hostHeader = std::string(authority);
    out.path = pathAt == std::string_view::npos ? "/" : std::string(rest.substr(pathAt));
    if (out.path.front() == '?') out.path.insert(out.path.begin(), '/');
    return out;
}

// One page: its link, its time-out and the answer collected so far.
class WebPageFetch::Exchange final : public SiteLinkDelegate {
public:
    Exchange(WebPageFetch& owner, Done done) : owner_(owner), link_(owner.loop_, *this), done_(std::move(done)) {
        if (owner.lookup_) link_.setAddressLookup(owner.lookup_);
    }

    void start(const Url& url, MainLoop::Duration timeout) {
        deadline_ = owner_.loop_.postDelayed(timeout, [this] { end(std::nullopt); });
        const std::string head = "GET " + url.path + " HTTP/1.1\r\nHost: " + url.hostHeader +
            "\r\nAccept: */*\r\nCache-Control: no-cache\r\nPragma: no-cache\r\nConnection: close\r\n\r\n";
        if (!link_.open(url.host, url.port)) {
            // Reported from the loop, as every other end is.
            deadline_ = owner_.loop_.postDelayed(MainLoop::Duration::zero(), [this] { end(std::nullopt); });
            return;
        }
        link_.write(std::span(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()));
        link_.read();
    }

private:
    void linkConnected(const std::string&, std::uint16_t) override {}
    // Each piece that leaves the answer incomplete asks for one more read. After end() nothing
    // more is read.
    void linkData(const std::vector<std::uint8_t>& data) override {
        switch (answer_.feed(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))) {
        case WebPageAnswer::Status::Complete: end(answer_.body()); return;
        case WebPageAnswer::Status::Refused: end(std::nullopt); return;
        case WebPageAnswer::Status::Incomplete: link_.read(); return;
        }
    }
    void linkClosed(const SocketError& error) override {
        // Only an orderly close can end a body framed by the connection.
        const bool orderly = error.kind == SocketError::ClosedByPeer;
        if (orderly && answer_.finish() == WebPageAnswer::Status::Complete)
            end(answer_.body());
        else
            end(std::nullopt);
    }

    // The callback is moved out and the exchange is off the list before the callback runs, so it
    // may start another fetch or call cancelAll() without reaching this object. Nothing here uses
    // the fetcher after that call.
    void end(std::optional<std::string> body) {
        deadline_.cancel();
        link_.close();
        Done done = std::move(done_);
        WebPageFetch& owner = owner_;
        owner.finished(this);  // removal is posted: this object lives until the call returns
        if (done) done(std::move(body));
    }

    WebPageFetch& owner_;
    SiteLink link_;
    Done done_;
    ScopedTimer deadline_;
    WebPageAnswer answer_;
};

WebPageFetch::WebPageFetch(MainLoop& loop) : loop_(loop) {}

WebPageFetch::~WebPageFetch() { cancelAll(); }

void WebPageFetch::cancelAll() { exchanges_.clear(); }

void WebPageFetch::get(const std::string& url, MainLoop::Duration timeout, Done done) {
    const std::optional<Url> parsed = parseUrl(url);
    if (!parsed) {
        // This fetch has no Exchange to be dropped with the fetcher, so the watch keeps the report
        // from running once the fetcher is gone.
        loop_.post([watch = alive_.watch(), done = std::move(done)] {
            if (watch.alive() && done) done(std::nullopt);
        });
        return;
    }
    // Listed before it starts, because finished() looks for it there.
    exchanges_.push_back(std::make_unique<Exchange>(*this, std::move(done)));
    exchanges_.back()->start(*parsed, timeout);
}

void WebPageFetch::finished(Exchange* exchange) {
    const auto it =
        std::find_if(exchanges_.begin(), exchanges_.end(), [&](const auto& e) { return e.get() == exchange; });
    if (it == exchanges_.end()) return;
    // Dropped on the next turn (or with the loop's pending calls), never inside its own report.
    std::shared_ptr<Exchange> held(it->release());
    // release() left this entry empty, so erasing it destroys no exchange.
    exchanges_.erase(it);
    loop_.post([held = std::move(held)]() mutable { held.reset(); });
}

}  // namespace platform
