#pragma once
// The link of a channel to its server: one socket, reached straight or through an HTTP
// proxy tunnel. The quote and the trade connection each keep one; what a lost link means
// for their requests is theirs to decide.
//
// Opening: an address literal is connected at once; a name is looked up off the loop (a
// slow resolver holds up nothing) and connected when the answer comes. A dotted IPv4
// address that the lookup knows nothing of is tried over IPv6 through the NAT64 prefix
// first, then over IPv4 when that attempt cannot start. Every attempt has six seconds to
// connect. Given a tunnel request, the link writes it once connected and judges the
// proxy's reply by its status line; the proxy's bytes never reach the owner.
//
// Reports arrive on the loop's thread; only linkAddressChosen may come from inside open(),
// the others never from inside open() or close(). Opening or closing drops the socket
// before, which says nothing more, and forgets its lookup, so an old link never disturbs
// the next one. The owner may destroy the link from any report but linkAddressChosen.

#include "net/AsyncTcpClient.h"
#include "net/HostResolver.h"
#include "net/HttpProxyConnect.h"

#include "foundation/LivenessToken.h"
#include "foundation/MainLoop.h"
#include "foundation/Secret.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

class SiteLinkDelegate {
public:
    virtual ~SiteLinkDelegate() = default;
    // The address a site was reached at: `properIP` as getProperIPWithAddress answers it.
    // Not told for the NAT64 route.
    virtual void linkAddressChosen(const std::string& host, const std::string& properIP) { (void)host, (void)properIP; }
    // Connected: to the server, or on the proxy route to the proxy (the tunnel request is
    // out by then).
    virtual void linkConnected(const std::string& host, std::uint16_t port) = 0;
    // The proxy opened the tunnel; what the server sends follows as linkData.
    virtual void linkTunnelOpen() {}
    // The proxy answered the tunnel request with another status (its code, and its line for
    // the log); the link reads no more.
    virtual void linkTunnelRefused(int statusCode, const std::string& statusLine) {
        (void)statusCode, (void)statusLine;
    }
    // Bytes from the server, for a read asked for (through the tunnel once it is open).
    virtual void linkData(const std::vector<std::uint8_t>& data) = 0;
    // The link ended on its own: closed by the server, failed, a connect refused or timed
    // out, or a name without a usable address (ConnectFailed). The link is closed by then.
    virtual void linkClosed(const SocketError& error) = 0;
};

class SiteLink : private AsyncTcpClientDelegate {
public:
    static constexpr std::chrono::seconds kConnectTimeout{6};

    SiteLink(MainLoop& loop, SiteLinkDelegate& delegate);
    ~SiteLink() override;
    SiteLink(const SiteLink&) = delete;
    SiteLink& operator=(const SiteLink&) = delete;

    // Drops the link before and starts one to host:port. With `tunnelRequest` (the CONNECT
    // text), host and port are the proxy's. False when the attempt cannot start at once (a
    // literal address the socket refuses); nothing is reported then. A name's attempt
    // starts once it is looked up.
    bool open(const std::string& host, std::uint16_t port, std::optional<Secret<std::string>> tunnelRequest = {});
    // Closes at once, without a report.
    void close();
    // Closes once the writes already queued are out, without a report.
    void closeAfterWriting();

    // Writes are held until the link is connected; reads deliver what arrives, one call
    // per read asked for.
    void write(std::span<const std::uint8_t> bytes);
    void read();

    bool isOpen() const { return socket_ != nullptr; }  // from open() until it ends
    bool connected() const { return connected_; }
    bool tunnelPending() const { return tunnelReply_.has_value(); }
    bool tunnelOpen() const { return tunnelOpen_; }
    AsyncTcpClient* socket() const { return socket_.get(); }

    // How names are looked up (on a thread of their own); the system's resolver unless a
    // test sets another.
    void setAddressLookup(HostResolver::Lookup lookup) { resolver_.setLookup(std::move(lookup)); }

private:
    void socket(AsyncTcpClient& sock, const std::string& host, std::uint16_t port) override;
    void socket(AsyncTcpClient& sock, const std::vector<std::uint8_t>& data, long tag) override;
    void socketDidDisconnect(AsyncTcpClient& sock, const SocketError& error) override;
    using AsyncTcpClientDelegate::socket;

    void drop(bool afterWriting);
    void onResolved(const std::string& host, std::uint16_t port, const ResolvedHost& resolved);
    bool startConnect(const std::string& host, std::uint16_t port, const ResolvedHost& resolved);
    bool connectIPv4(const std::string& host, const std::string& resolvedIPv4, std::uint16_t port);
    bool connectIPv6(const std::string& text, std::uint16_t port);
    void onTunnelReply(const std::vector<std::uint8_t>& data);

    MainLoop& loop_;
    SiteLinkDelegate& delegate_;
    std::shared_ptr<AsyncTcpClient> socket_;
    HostResolver resolver_;
    bool connected_ = false;
    std::optional<Secret<std::string>> tunnelRequest_;  // until connected
    std::optional<HttpProxyConnect> tunnelReply_;  // while the proxy's reply is awaited
    bool tunnelOpen_ = false;
    LivenessToken alive_;
};

}  // namespace platform
