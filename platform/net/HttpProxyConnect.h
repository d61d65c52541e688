#pragma once
// The client side of an HTTP proxy tunnel: the CONNECT request, and the judgement of the
// proxy's reply by the status line of its complete head.

#include "foundation/Secret.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class HttpProxyConnect {
public:
    enum class State { Waiting, Accepted, Refused };

    // A proxy head larger than this is refused rather than buffered without end.
    static constexpr std::size_t kMaxHead = 16384;

    // "CONNECT host:port HTTP/1.1", a user agent, keep-alive (unless `keepAlive` is false)
    // and, when a user name is given, Basic proxy authorisation of "user:password". The text
    // carries the credentials, so it is a secret too.
    static Secret<std::string> request(const std::string& host, int port, const std::string& user,
                                       const Secret<std::string>& password, bool keepAlive = true);

    // Takes reply bytes. Stays Waiting until the head (up to CR LF CR LF) is complete, then
    // is Accepted for a 2xx status and Refused otherwise; later calls change nothing.
    State feed(const std::uint8_t* data, std::size_t size);
    State state() const { return state_; }
    int statusCode() const { return status_; }
    const std::string& statusLine() const { return statusLine_; }
    // Bytes received after the head (already from the far end of the tunnel).
    std::vector<std::uint8_t> takeRemainder();

private:
    void judge(std::size_t headEnd);

    State state_ = State::Waiting;
    int status_ = 0;
    std::string statusLine_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace platform
