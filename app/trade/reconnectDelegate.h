#pragma once

namespace etrade {

// The reconnection object's side of the trade connection.
class reconnectDelegate {
public:
    virtual ~reconnectDelegate() = default;
    // Starts reconnecting: true when a reconnection is under way (already or now), false
    // when none can start.
    virtual bool AsyncReconnect() { return false; }
    // Stops reconnecting; the connection gave up.
    virtual void stopreconnect() {}
    // The user has been told of the loss by a view (TradeConnection::lossTold).
    virtual void lossTold() {}
};

}  // namespace etrade
