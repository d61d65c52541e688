/*
 * Plays the proxy side of HTTP CONNECT, SOCKS4 and SOCKS5. The listener calls serve() for each
 * connection on a thread of its own; the handshake for the configured kind reads the request and
 * fills in the target, the bytes received and the final reply. serve() records these, sends the
 * reply and, if the handshake succeeded, connects to the target and relays. The options can
 * replace the normal answers, and an answer that is not a success ends the connection once it is
 * sent. mutex_ guards the record, which connection threads write and callers read.
 */
#include "proxyserver/ProxyServer.h"

#include "foundation/Base64.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <unistd.h>

namespace {

// Network byte order, high byte first: 0x1F 0x90 gives 8080. The caller makes sure both bytes are
// there.
std::uint16_t portAt(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                      static_cast<unsigned char>(bytes[at + 1]));
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower() is undefined for a negative char, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::optional<std::string> ProxyServer::fieldValue(std::string_view head, std::string_view name) {
    // Field lines follow the request line; the head ends at the empty line.
    std::size_t at = head.find("\r\n");
    while (at != std::string_view::npos) {
        const std::size_t start = at + 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string_view line = head.substr(start, end == std::string_view::npos ? end : end - start);
        if (line.empty()) break;
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && sameIgnoringCase(line.substr(0, colon), name))
            return std::string(trimmed(line.substr(colon + 1)));
        // The line end just found is also the start of the next line. The first field with a
        // matching name wins, and a head without a final line end stops here with npos.
        at = end;
    }
    return std::nullopt;
}

bool ProxyServer::authorised(std::string_view head) const {
    const std::optional<std::string> value = fieldValue(head, "Proxy-Authorization");
    if (!value) return false;
    // "Basic" (a scheme of any case), blanks, the credentials.
    constexpr std::string_view kScheme = "Basic";
    const std::string_view v = *value;
    // The length check also makes sure there is a character after the scheme for the next line to
    // look at.
    if (v.size() <= kScheme.size() || !sameIgnoringCase(v.substr(0, kScheme.size()), kScheme)) return false;
    if (v[kScheme.size()] != ' ' && v[kScheme.size()] != '\t') return false;
    // The expected credentials are encoded rather than the client's decoded, so malformed Base64
    // simply fails to match.
    return trimmed(v.substr(kScheme.size())) == platform::Base64::encode(options_.user + ":" + options_.password);
}

ProxyServer::ProxyServer(Options options) : options_(std::move(options)) {
    // Created in the body, when all members are initialised, because a connection may call serve()
    // from another thread straight away.
    listener_ = std::make_unique<loopback::Listener>([this](int fd) { serve(fd); }, options_.port);
}

// Ends the connection threads first, since their handlers use this object's members.
ProxyServer::~ProxyServer() { listener_->stop(); }

std::vector<std::string> ProxyServer::handshakes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handshakes_;
}

std::vector<std::string> ProxyServer::targets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return targets_;
}

// Both lists grow under one lock, so the same index in each means the same connection. Failed
// handshakes are recorded too, with whatever was read and a target that may be empty.
void ProxyServer::record(const std::string& bytes, const std::string& target) {
    std::lock_guard<std::mutex> lock(mutex_);
    handshakes_.push_back(bytes);
    targets_.push_back(target);
}

void ProxyServer::serve(int fd) {
    std::string target, bytes, reply;
    bool ok = false;
    switch (options_.kind) {
    case Kind::HttpConnect:
    case Kind::Relay: ok = httpHandshake(fd, &target, &bytes, &reply); break;
    case Kind::Socks4: ok = socks4Handshake(fd, &target, &bytes, &reply); break;
    case Kind::Socks5: ok = socks5Handshake(fd, &target, &bytes, &reply); break;
    }
    // Recorded before the final reply goes out: a client that has its answer can read the record.
    record(bytes, target);
    if (!reply.empty()) loopback::writeAll(fd, reply);
    // A refusal such as the 407 has been sent by now. The listener closes fd after the return; the
    // upstream socket is this function's own to close.
    if (!ok) return;
    std::string host;
    std::uint16_t port = 0;
    if (!loopback::splitHostPort(target, &host, &port)) return;
    const int upstream = loopback::connectTo(host, port);
    if (upstream < 0) return;
    loopback::relay(fd, upstream);
    close(upstream);
}

bool ProxyServer::httpHandshake(int fd, std::string* target, std::string* bytes, std::string* reply) {
    if (!loopback::readUntil(fd, "\r\n\r\n", bytes)) return false;
    const auto firstSpace = bytes->find(' ');
    // "CONNECT a.test:443 HTTP/1.1" gives the target "a.test:443". With no space at all,
    // firstSpace + 1 wraps to 0 and this search finds nothing either.
    const auto secondSpace = bytes->find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos) return false;
    *target = bytes->substr(firstSpace + 1, secondSpace - firstSpace - 1);
    // Only the HttpConnect kind checks credentials; Relay ignores a configured user.
    if (options_.kind == Kind::HttpConnect && !options_.user.empty()) {
        if (!authorised(*bytes)) {
            *reply = "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n";
            return false;
        }
    }
    *reply = options_.statusLine + "\r\n\r\n";
    if (options_.kind == Kind::Relay && options_.relayInfo) *reply += "IP: 127.0.0.1\r\nPort : 40404\r\n\r\n";
    // Leaving out the first letter accepts both "Established" and "established". Any other status
    // line is still sent, but nothing is relayed.
    return options_.statusLine.find(" 200 ") != std::string::npos &&
        options_.statusLine.find("stablished") != std::string::npos;
}

bool ProxyServer::socks4Handshake(int fd, std::string* target, std::string* bytes, std::string* reply) {
    if (!loopback::readExact(fd, 8, bytes)) return false;
    std::string user, host;
    if (!loopback::readUntilNul(fd, &user)) return false;
    *bytes += user + '\0';
    // Taken after the append above, which may move the string's storage. The port is at offset 2
    // and the address at 4.
    const auto* ip = reinterpret_cast<const unsigned char*>(bytes->data() + 4);
    // An address 0.0.0.x with x not zero is the SOCKS4a form: the host name follows the user name,
    // with its own NUL.
    if (ip[0] == 0 && ip[1] == 0 && ip[2] == 0 && ip[3] != 0) {
        if (!loopback::readUntilNul(fd, &host)) return false;
        *bytes += host + '\0';
    } else {
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, ip, text, sizeof(text));
        host = text;
    }
    *target = host + ":" + std::to_string(portAt(*bytes, 2));
    // 90 is the SOCKS4 code for a granted request; a negative replyCode selects it.
    const int code = options_.replyCode < 0 ? 90 : options_.replyCode;
    *reply = {0, static_cast<char>(code), 0, 0, 0, 0, 0, 0};
    return code == 90;
}

bool ProxyServer::socks5Handshake(int fd, std::string* target, std::string* bytes, std::string* reply) {
    if (!loopback::readExact(fd, 2, bytes)) return false;
    // The second byte says how many method bytes follow. The offsets in this function rely on
    // readExact() appending to the string.
    if (!loopback::readExact(fd, static_cast<unsigned char>((*bytes)[1]), bytes)) return false;
    int method = options_.socks5Method;
    // Unless the options force a method, 0 means no credentials and 2 a user name and password.
    if (method < 0) method = options_.user.empty() ? 0 : 2;
    loopback::writeAll(fd, std::string{5, static_cast<char>(method)});
    if (method == 2) {
        std::string auth;
        if (!loopback::readExact(fd, 2, &auth)) return false;
        // Reads the user name and one byte more, the password's length, which auth.back() then
        // gives. For "bob" and "pw" the bytes are 1, 3, bob, 2, pw: the name starts at 2 and the
        // password at 3 + 3 = 6.
        if (!loopback::readExact(fd, static_cast<unsigned char>(auth[1]) + 1u, &auth)) return false;
        const std::size_t userLength = static_cast<unsigned char>(auth[1]);
        if (!loopback::readExact(fd, static_cast<unsigned char>(auth.back()), &auth)) return false;
        *bytes += auth;
        const std::string user = auth.substr(2, userLength);
        const std::string password = auth.substr(3 + userLength);
        if (user != options_.user || password != options_.password) {
            *reply = std::string{1, 1};
            return false;
        }
        // Sent at once, because the client waits for it before its request. The refusal above is a
        // final reply, left to serve().
        loopback::writeAll(fd, std::string{1, 0});
    } else if (method != 0) {
        // The forced method has already been announced; the connection ends with no further reply.
        return false;
    }
    std::string request;
    if (!loopback::readExact(fd, 4, &request)) return false;
    std::string host;
    const int type = static_cast<unsigned char>(request[3]);
    // Type 1 is an IPv4 address, 4 an IPv6 one, and 3 a name preceded by its length.
    if (type == 1 || type == 4) {
        const std::size_t n = type == 1 ? 4 : 16;
        if (!loopback::readExact(fd, n, &request)) return false;
        char text[INET6_ADDRSTRLEN];
        inet_ntop(type == 1 ? AF_INET : AF_INET6, request.data() + 4, text, sizeof(text));
        // The brackets keep the address's colons apart from the port's, as in "[::1]:443".
        host = type == 1 ? text : std::string("[") + text + "]";
    } else if (type == 3) {
        if (!loopback::readExact(fd, 1, &request)) return false;
        if (!loopback::readExact(fd, static_cast<unsigned char>(request[4]), &request)) return false;
        host = request.substr(5);
    } else {
        return false;
    }
    if (!loopback::readExact(fd, 2, &request)) return false;
    *bytes += request;
    *target = host + ":" + std::to_string(portAt(request, request.size() - 2));
    const int code = options_.replyCode < 0 ? 0 : options_.replyCode;
    *reply = {5, static_cast<char>(code), 0, static_cast<char>(options_.boundAddressType)};
    // The length of the bound address depends on its type: 16 bytes, a length byte and a name, or
    // 4 bytes. The explicit sizes keep the NUL bytes inside the literals.
    if (options_.boundAddressType == 4)
        *reply += std::string(16, '\0');
    else if (options_.boundAddressType == 3)
        *reply += std::string("\x04host", 5);
    else
        *reply += std::string("\x7f\0\0\x01", 4);
    *reply += std::string("\x12\x34", 2);
    // With an IPv6 bound address the reply goes out, but the connection ends there even when the
    // code is 0.
    return code == 0 && options_.boundAddressType != 4;
}
