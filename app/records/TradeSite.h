#pragma once

#include "foundation/KeyedArchiver.h"

#include <cstdint>
#include <string>

namespace etrade {

// One server site: trade, credit-trade, VIP trade or quote server.
struct TradeSite {
    std::int32_t nport = 0;
    std::int32_t weight = 0;
    std::int32_t hosttype = 0;  // trade sites: 0 ordinary, other values credit trade
    bool tradever = false;
    bool bfindbest = false;  // set by the fastest-site search on each probed site
    double ntime = -1.0;  // connection time in seconds measured by the search
    double stime = -1.0;  // request-to-answer time in seconds measured by the search
    std::string sname;  // display name
    std::string ip;  // host name or numeric address
    std::string yybids;  // branch identifiers served, as one text
    // Trade sites: the SHA-256 fingerprint of the server's public key that the key handshake
    // insists on; empty takes whatever key the server sends.
    std::string keypin;

    // A copy of the configured fields; the search marks start over (false, -1.0, -1.0).
    TradeSite deepcopy() const {
        TradeSite copy = *this;
        copy.bfindbest = false;
        copy.ntime = -1.0;
        copy.stime = -1.0;
        return copy;
    }

    // Keyed archiving (see records/RecordArchive.h); the search marks are not stored.
    static constexpr const char* kArchiveClass = "TradeSite";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    static TradeSite initWithCoder(const platform::KeyedUnarchiver& coder);

    bool operator==(const TradeSite&) const = default;
};

}  // namespace etrade
