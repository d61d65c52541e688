#pragma once

#include "records/Bytes.h"
#include "records/TradeSite.h"

#include <cstdint>
#include <optional>

namespace etrade {

// What the trade connection asks of the data hub beyond the network and proxy questions of
// getdataDelegate: the trade sites, the relogin packet and the session id of a heartbeat
// answer, and a heartbeat when the connection wants to know the link lives.
class TradeComDelegate {
public:
    virtual ~TradeComDelegate() = default;
    virtual void SetCHBSessionID(std::uint64_t) {}
    // The current site of the ordinary (GetJyLoginSite) or credit (GetXYJyLoginSite) trade
    // site list for the last-site flag; none when there is no usable site. The data hub
    // answers them with its own members of these names.
    virtual std::optional<TradeSite> GetJyLoginSite(bool) { return std::nullopt; }
    virtual std::optional<TradeSite> GetXYJyLoginSite(bool) { return std::nullopt; }
    // Appends the complete relogin packet (extended head and enciphered text) to the buffer.
    virtual void genReloginData(Bytes&) {}
    // Sends a heartbeat now (request 0), as the heartbeat's own timer does.
    virtual void startSendCHB() {}
};

}  // namespace etrade
