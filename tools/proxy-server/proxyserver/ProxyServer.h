#pragma once
// A loopback proxy for the connection tests: HTTP CONNECT (optionally with Basic
// credentials, read from the head as HTTP reads its fields), SOCKS4 and SOCKS4A, SOCKS5 (no
// authentication or user name and password) and the relay's CONNECT/PROXYTO form with its
// information block. It records each handshake's bytes and target, connects to the target
// and relays until either side closes. Options make it refuse or answer oddly, for the
// client's error paths.

#include "loopbackio/LoopbackIo.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ProxyServer {
public:
    enum class Kind { HttpConnect, Socks4, Socks5, Relay };

    struct Options {
        Kind kind = Kind::HttpConnect;
        // The port to listen on; 0 takes a free one. A given port lets a test stop the proxy
        // and start it again at the same address.
        std::uint16_t port = 0;
        // Credentials the proxy asks for (HTTP Basic, SOCKS5 method 2) when user is not empty.
        std::string user;
        std::string password;
        // HTTP and relay: the status line sent on success.
        std::string statusLine = "HTTP/1.1 200 Connection established";
        // SOCKS: the method byte to choose (-1: 2 with credentials, else 0) and the reply code
        // (-1: success).
        int socks5Method = -1;
        int replyCode = -1;
        // SOCKS5: the type of the bound address in the reply (1, 3 or 4).
        int boundAddressType = 1;
        // Relay: add the information block with IP and Port.
        bool relayInfo = true;
    };

    explicit ProxyServer(Options options);
    ~ProxyServer();

    std::uint16_t port() const { return listener_->port(); }
    // Handshake bytes and "host:port" targets, one entry per connection, in arrival order.
    std::vector<std::string> handshakes() const;
    std::vector<std::string> targets() const;

private:
    void serve(int fd);
    // Each handshake writes its intermediate answers itself and leaves the final one in reply.
    bool httpHandshake(int fd, std::string* target, std::string* bytes, std::string* reply);
    bool socks4Handshake(int fd, std::string* target, std::string* bytes, std::string* reply);
    bool socks5Handshake(int fd, std::string* target, std::string* bytes, std::string* reply);
    // The value of the head's field `name`, matched in any case, without the blanks around
    // it, as HTTP reads a field; none when the head has no such field.
    static std::optional<std::string> fieldValue(std::string_view head, std::string_view name);
    // The head carries Basic credentials that are the options' user and password.
    bool authorised(std::string_view head) const;
    void record(const std::string& bytes, const std::string& target);

    Options options_;
    mutable std::mutex mutex_;
    std::vector<std::string> handshakes_;
    std::vector<std::string> targets_;
    std::unique_ptr<loopback::Listener> listener_;
};
