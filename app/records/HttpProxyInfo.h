#pragma once

#include "foundation/KeyedArchiver.h"
#include "foundation/Secret.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace etrade {

// HTTP proxy settings used by both server connections. The password lives in memory only,
// as a secret wiped when let go: archives carry its key with an empty value. Movable; a copy
// is made with deepcopy().
struct HttpProxyInfo {
    bool beUsedFlag = false;
    std::string httpProxyAddress;
    std::string httpProxyPort;  // decimal text
    std::string httpProxyUsername;  // non-empty: send Basic proxy authorisation
    platform::Secret<std::string> httpProxyPassword;

    // Blank texts (empty or "(null)") become empty in the copy.
    HttpProxyInfo deepcopy() const;
    // Replaces each blank text by the empty text.
    void normalise();

    // Empty, or the placeholder older settings stored for an absent text.
    static bool isBlank(std::string_view text) { return text.empty() || text == "(null)"; }
    // The port a port text names: decimal digits, blanks around them allowed, 1 to 65535;
    // nothing for any other text (a sign, trailing letters, an overflow).
    static std::optional<std::uint16_t> parsePort(std::string_view text);

    // Keyed archiving (see records/RecordArchive.h).
    static constexpr const char* kArchiveClass = "HttpProxyInfo";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    static HttpProxyInfo initWithCoder(const platform::KeyedUnarchiver& coder);

    bool operator==(const HttpProxyInfo&) const = default;
};

}  // namespace etrade
