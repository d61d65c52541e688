/*
 * Builds the CONNECT request that asks an HTTP proxy for a tunnel, then parses the proxy's reply
 * from bytes fed in pieces of any size. feed() gathers them in buffer_ until a blank line ends the
 * head, and judge() then settles the state as Accepted or Refused. Bytes behind the head stay in
 * buffer_, so the caller collects them with takeRemainder() once the state has settled.
 */
#include "net/HttpProxyConnect.h"

#include "foundation/Base64.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

Secret<std::string> HttpProxyConnect::request(const std::string& host, int port, const std::string& user,
                                              const Secret<std::string>& password, bool keepAlive) {
    Secret<std::string> r("CONNECT " + host + ":" + std::to_string(port) + " HTTP/1.1\r\n");
    r += "User-Agent: Mozilla/4.0\r\n";
    if (keepAlive) r += "Connection: Keep-Alive\r\n";
    // With an empty user no credentials are sent, even if a password is given.
    if (!user.empty()) {
        Secret<std::string> credentials(user);
        credentials += ":";
        credentials += password.view();
        Secret<std::vector<char>> encoded(Base64::encodedLength(credentials.size()));
        Base64::encodeTo(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(credentials.c_str()),
                                                       credentials.size()),
                         encoded.data());
        r += "Proxy-Authorization: Basic ";
        r += std::string_view(encoded.data(), encoded.size());
        r += "\r\n";
    }
    r += "\r\n";
    return r;
}

HttpProxyConnect::State HttpProxyConnect::feed(const std::uint8_t* data, std::size_t size) {
    // The verdict is final; later bytes are only kept for takeRemainder().
    if (state_ != State::Waiting) {
        buffer_.insert(buffer_.end(), data, data + size);
        return state_;
    }
    // Search only where a new terminator can be, so a head fed byte by byte stays linear.
    std::size_t from = buffer_.size() >= 3 ? buffer_.size() - 3 : 0;
    buffer_.insert(buffer_.end(), data, data + size);
    static const std::uint8_t crlf2[] = {'\r', '\n', '\r', '\n'};
    auto it = std::search(buffer_.begin() + static_cast<std::ptrdiff_t>(from), buffer_.end(), std::begin(crlf2),
                          std::end(crlf2));
    if (it != buffer_.end()) {
        judge(static_cast<std::size_t>(it - buffer_.begin()) + 4);
    } else if (buffer_.size() > kMaxHead) {
        // Reached only without a terminator: a longer head that arrives complete is still judged.
        // The buffer keeps its bytes.
        state_ = State::Refused;
    }
    return state_;
}

void HttpProxyConnect::judge(std::size_t headEnd) {
    auto lineEnd = std::find(buffer_.begin(), buffer_.end(), '\r');
    statusLine_.assign(buffer_.begin(), lineEnd);
    // The status line had to be copied first, as erasing invalidates lineEnd.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(headEnd));
    // Every early return below leaves this refusal standing and status_ untouched.
    state_ = State::Refused;
    // "HTTP/1.x SSS reason": the code is the three digits after the first blank.
    if (statusLine_.rfind("HTTP/", 0) != 0) return;
    auto blank = statusLine_.find(' ');
    // "HTTP/1.1 200" passes without a reason: the blank is at 8 and 8 + 4 equals the size.
    if (blank == std::string::npos || blank + 4 > statusLine_.size()) return;
    int code = 0;
    for (std::size_t i = blank + 1; i < blank + 4; ++i) {
        char c = statusLine_[i];
        if (c < '0' || c > '9') return;
        code = code * 10 + (c - '0');
    }
    // A fourth digit, as in "2000", is refused.
    if (blank + 4 < statusLine_.size() && statusLine_[blank + 4] != ' ') return;
    status_ = code;
    if (code >= 200 && code <= 299) state_ = State::Accepted;
}

std::vector<std::uint8_t> HttpProxyConnect::takeRemainder() {
    if (state_ == State::Waiting) return {};
    std::vector<std::uint8_t> out;
    out.swap(buffer_);
    return out;
}

}  // namespace platform
