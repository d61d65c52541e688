#include "net/SiteLink.h"

#include "net/Nat64.h"

#include "foundation/Log.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace platform {

namespace {

bool isAddressLiteral(const std::string& host) {
    in6_addr a6{};
    in_addr a4{};
    return inet_pton(AF_INET, host.c_str(), &a4) == 1 || inet_pton(AF_INET6, host.c_str(), &a6) == 1;
}

}  // namespace

SiteLink::SiteLink(MainLoop& loop, SiteLinkDelegate& delegate) : loop_(loop), delegate_(delegate), resolver_(loop) {}

SiteLink::~SiteLink() {
    alive_.revoke();
    drop(false);
}

// The old socket says nothing more and a lookup for it is forgotten.
void SiteLink::drop(bool afterWriting) {
    resolver_.cancel();
    if (socket_) {
        auto old = std::move(socket_);
        old->setDelegate(nullptr);
        if (afterWriting)
            old->disconnectAfterWriting();
        else
            old->disconnect();
    }
    connected_ = false;
    tunnelRequest_.reset();
    tunnelReply_.reset();
    tunnelOpen_ = false;
}

void SiteLink::close() { drop(false); }

void SiteLink::closeAfterWriting() { drop(true); }

bool SiteLink::open(const std::string& host, std::uint16_t port, std::optional<Secret<std::string>> tunnelRequest) {
    drop(true);
    socket_ = AsyncTcpClient::create(loop_, this);
    tunnelRequest_ = std::move(tunnelRequest);
    const bool literal = isAddressLiteral(host);
    if (!literal && !isDottedIPv4(host)) {
        // A name may take the resolver seconds. The socket holds reads and writes until it
        // connects.
        LivenessToken::Watch token = alive_.watch();
        resolver_.resolve(host, port, [this, token, host, port](const ResolvedHost& r) {
            if (token.alive()) onResolved(host, port, r);
        });
        return true;
    }
    // An address is its own answer; a dotted text that is no address has none, and no
    // resolver is asked about it.
    ResolvedHost known;
    known.properIP = literal ? AsyncTcpClient::getProperIPWithAddress(host, port) : std::string();
    known.firstIPv4 = isDottedIPv4(host) ? host : std::string();
    if (startConnect(host, port, known)) return true;
    drop(false);
    return false;
}

void SiteLink::onResolved(const std::string& host, std::uint16_t port, const ResolvedHost& resolved) {
    if (!socket_ || startConnect(host, port, resolved)) return;
    Log::warning("no usable address for ", host);
    drop(false);
    SocketError error;
    error.kind = SocketError::ConnectFailed;
    error.message = "no usable address for " + host;
    delegate_.linkClosed(error);
}

bool SiteLink::startConnect(const std::string& host, std::uint16_t port, const ResolvedHost& resolved) {
    const std::string& proper = resolved.properIP;
    if (proper.empty() && isDottedIPv4(host)) {
        // The lookup found nothing: perhaps an IPv6-only network; the NAT64 route first.
        const std::string nat64 = nat64Text(host);
        if (!nat64.empty() && connectIPv6(nat64, port)) return true;
        socket_->setDelegate(nullptr);
        socket_ = AsyncTcpClient::create(loop_, this);
        return connectIPv4(host, resolved.firstIPv4, port);
    }
    delegate_.linkAddressChosen(host, proper);
    if (proper == host) return connectIPv4(host, resolved.firstIPv4, port);
    return connectIPv6(proper, port);
}

bool SiteLink::connectIPv4(const std::string& host, const std::string& resolvedIPv4, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &sa.sin_addr) != 1) {
        // A site given by name: its first IPv4 address.
        if (resolvedIPv4.empty() || inet_pton(AF_INET, resolvedIPv4.c_str(), &sa.sin_addr) != 1) return false;
    }
    return socket_->connectToAddress(reinterpret_cast<sockaddr*>(&sa), sizeof sa,
                                     std::chrono::duration_cast<AsyncTcpClient::Duration>(kConnectTimeout));
}

bool SiteLink::connectIPv6(const std::string& text, std::uint16_t port) {
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    sa.sin6_port = htons(port);
    if (inet_pton(AF_INET6, text.c_str(), &sa.sin6_addr) != 1) return false;
    return socket_->connectToAddress(reinterpret_cast<sockaddr*>(&sa), sizeof sa,
                                     std::chrono::duration_cast<AsyncTcpClient::Duration>(kConnectTimeout));
}

void SiteLink::write(std::span<const std::uint8_t> bytes) {
    if (socket_) socket_->writeData(bytes, AsyncTcpClient::kNoTimeout, 0);
}

void SiteLink::read() {
    if (socket_) socket_->readData(AsyncTcpClient::kNoTimeout, 0);
}

void SiteLink::socket(AsyncTcpClient& sock, const std::string& host, std::uint16_t port) {
    if (&sock != socket_.get()) return;
    connected_ = true;
    if (tunnelRequest_) {
        const Secret<std::string> request = std::move(*tunnelRequest_);
        tunnelRequest_.reset();
        tunnelReply_.emplace();
        const std::string_view text = request.view();
        socket_->writeData(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                           AsyncTcpClient::kNoTimeout, 0);
        read();
    }
    delegate_.linkConnected(host, port);
}

void SiteLink::socket(AsyncTcpClient& sock, const std::vector<std::uint8_t>& data, long) {
    if (&sock != socket_.get()) return;
    if (tunnelReply_) {
        onTunnelReply(data);
        return;
    }
    delegate_.linkData(data);
}

void SiteLink::onTunnelReply(const std::vector<std::uint8_t>& data) {
    const auto state = tunnelReply_->feed(data.data(), data.size());
    if (state == HttpProxyConnect::State::Waiting) {
        read();
        return;
    }
    Log::info(tunnelReply_->statusLine());
    if (state == HttpProxyConnect::State::Refused) {
        const std::string statusLine = tunnelReply_->statusLine();
        const int statusCode = tunnelReply_->statusCode();
        tunnelReply_.reset();
        delegate_.linkTunnelRefused(statusCode, statusLine);
        return;
    }
    std::vector<std::uint8_t> rest = tunnelReply_->takeRemainder();
    tunnelReply_.reset();
    tunnelOpen_ = true;
    LivenessToken::Watch token = alive_.watch();
    delegate_.linkTunnelOpen();
    // Whatever the server sent right behind the proxy's reply.
    if (token.alive() && !rest.empty() && tunnelOpen_) delegate_.linkData(rest);
}

void SiteLink::socketDidDisconnect(AsyncTcpClient& sock, const SocketError& error) {
    if (&sock != socket_.get()) return;
    drop(false);
    delegate_.linkClosed(error);
}

}  // namespace platform
