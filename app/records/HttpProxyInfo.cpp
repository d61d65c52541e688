#include "records/HttpProxyInfo.h"

#include "records/RecordArchive.h"

namespace etrade {

HttpProxyInfo HttpProxyInfo::deepcopy() const {
    HttpProxyInfo copy{beUsedFlag, httpProxyAddress, httpProxyPort, httpProxyUsername, httpProxyPassword.copy()};
    copy.normalise();
    return copy;
}

std::optional<std::uint16_t> HttpProxyInfo::parsePort(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

void HttpProxyInfo::normalise() {
    for (std::string* text : {&httpProxyAddress, &httpProxyPort, &httpProxyUsername}) {
        if (isBlank(*text)) text->clear();
    }
    if (isBlank(httpProxyPassword.view())) httpProxyPassword.clear();
}

}  // namespace etrade

namespace etrade {

// The password key is kept for the archive's shape but never carries the password: it
// stays in memory until a credential store holds it.
void HttpProxyInfo::encodeWithCoder(platform::KeyedArchiver& coder) const {
    const HttpProxyInfo& proxy = *this;
    coder.encodeBool("HttpProxyUseFlag", proxy.beUsedFlag);
    coder.encodeText("HttpProxyAddress", proxy.httpProxyAddress);
    coder.encodeText("HttpProxyPort", proxy.httpProxyPort);
    coder.encodeText("HttpProxyUsername", proxy.httpProxyUsername);
    coder.encodeText("HttpProxyPassword", "");
}

HttpProxyInfo HttpProxyInfo::initWithCoder(const platform::KeyedUnarchiver& coder) {
    HttpProxyInfo proxy;
    proxy.beUsedFlag = coder.decodeBool("HttpProxyUseFlag");
    proxy.httpProxyAddress = coder.decodeText("HttpProxyAddress");
    proxy.httpProxyPort = coder.decodeText("HttpProxyPort");
    proxy.httpProxyUsername = coder.decodeText("HttpProxyUsername");
    // Settings saved before the password left the archive still carry it; keep it in memory.
    proxy.httpProxyPassword = coder.decodeText("HttpProxyPassword");
    proxy.normalise();
    return proxy;
}

}  // namespace etrade
