#pragma once
// What the user is told when the proxy in front of a link fails it. The quote and the trade
// link say the same, so that the status bar and a login's box name one cause.

#include <string_view>

namespace etrade::proxytext {

// The proxy could not be reached, closed before it tunnelled, or would not tunnel.
inline constexpr std::string_view kFailed = "连接代理服务器失败!";
// The proxy asked for credentials and refused the user name or password given.
inline constexpr std::string_view kCredentialsRefused = "代理服务器拒绝了用户名或密码!";
inline constexpr int kAuthenticationRequired = 407;

// The text for a proxy that answered the tunnel request with `statusCode`.
constexpr std::string_view forRefusal(int statusCode) {
    return statusCode == kAuthenticationRequired ? kCredentialsRefused : kFailed;
}

}  // namespace etrade::proxytext
