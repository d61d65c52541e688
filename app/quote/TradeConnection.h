#pragma once

#include "records/Bytes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace etrade {

class getdataDelegate;
class TradeComDelegate;
class TradePacketKey;

// What the data hub shares with the trade connection: the calls its request builders and
// session handling make, and the session state both sides read and write (the login sets
// the flags and the session id, the connection keeps them while it reconnects). The trade
// connection derives from it, so the hub (which the trade channel builds on) does not
// depend on the trade channel. Main thread only.
class TradeConnection {
public:
    virtual ~TradeConnection() = default;
    virtual void setMygetDataDelegate(getdataDelegate*) {}
    virtual void setMyDelegate(TradeComDelegate*) {}
    // Seconds a request may stay unanswered.
    virtual void setNjobtimeout(std::int32_t) {}
    // Starts a re-login; true when one is already under way.
    virtual bool reconnect() { return false; }
    // Sends, queues, drops or refuses a request packet (extended head and enciphered text)
    // of `length` bytes for window index `objIndex` and request index `reqIndex`; its asker
    // hears the outcome through the receiver registry. Always true.
    virtual bool AsyncSendData(const Bytes&, std::int32_t, std::int16_t, std::int16_t) { return true; }
    // Leaves the trading system: every waiting request fails and later bytes are ignored.
    virtual void logout() {}
    // Fails and drops every waiting request.
    virtual void clearAllRequest() {}
    // A view has told the user that the link is down (a request of theirs could not go
    // out): the loss needs no notice of its own now, and an open one is closed.
    virtual void lossTold() {}
    // The link of a login in force went and the session is not back yet: a reconnection
    // is under way or will be tried.
    bool sessionLost() const { return tradeLoginFlag != 0 && !m_blogout && (breloginflag || bneedreloginflag); }
    // The key answers are deciphered with; the hub owns it and changes it in place at a key
    // handshake.
    virtual void setPacketKey(std::shared_ptr<const TradePacketKey>) {}  // NOLINT(performance-unnecessary-*): a sink

    std::int8_t tradeLoginFlag = 0;  // 1 while a trade login is in force
    bool m_bconokflag = false;  // the socket to the trade site is connected
    std::uint64_t sessionID = 0;  // written into every request head by the builders
    std::int32_t loginwindindex = 0;  // receiver of the relogin answer during a reconnection
    bool breloginflag = false;  // a reconnection is under way
    bool bneedreloginflag = false;  // the reconnection gave up; a new login is needed
    bool btipreloginflag = false;  // the pending reconnection was started by a user's request
    bool m_blogout = false;  // the user left the trading system
    std::string m_macsstr;  // the hardware address the request builders send
    // The connection a request sent now goes on: its site's address and a mark of this
    // connection alone (what waited when it was made went nowhere); empty before the first.
    // The broker's clock is told by the answers of one connection at a time.
    std::string linkName;
    std::int32_t httpFlag = 0;  // answer head offset for the hub's answer decoder; never changed
    std::int32_t rawLen = 0;  // raw length for the hub's answer decoder; never changed
    // Received bytes of an older answer form that a few answer readers look at; the
    // connection keeps none, so those readers answer that nothing was received.
    Bytes readData;
};

}  // namespace etrade
