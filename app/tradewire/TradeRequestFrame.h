#pragma once
// A trade request on the wire: an HTTP/1.1 POST whose head lines are fixed (their
// spellings, "Accpet" included, are what the servers expect), followed by the packet.
// The client frames requests with TradeRequestFrame; the loopback server cuts its input
// into requests with TradeRequestReader.

#include "tradewire/TradeExtendHead.h"

#include "foundation/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace etrade {

class TradeRequestFrame {
public:
    static constexpr std::int32_t kTouchIndex = 98;  // first key-handshake request
    static constexpr std::int32_t kShakeIndex = 99;  // second key-handshake request

    // "POST /Session.dll?CMD=ssltouch HTTP/1.1\r\n" for 98, "...sslshake..." for 99 and
    // "POST /trade.dll HTTP/1.1\r\n" for every other index.
    static std::string_view requestLine(std::int32_t reqIndex);
    // The request line, the fixed lines, "Content-Length:<n>" and the blank line, then the
    // packet.
    static platform::Bytes frame(std::int32_t reqIndex, std::span<const std::uint8_t> packet,
                                 std::int32_t contentLength);
};

// One request as the server received it.
struct TradeRequest {
    std::string requestLine;  // without its CR LF
    std::string head;  // every byte up to and including the blank line
    platform::Bytes packet;  // the Content-Length bytes behind the head
    platform::Bytes raw;  // head and packet as received
    TradeExtendHead::Fields fields;  // what the packet's head says
    std::string text;  // the deciphered request text, when the server could decipher it

    std::int16_t reqIndex() const { return TradeExtendHead::requestIndex(fields.transkey); }
    std::int16_t winIndex() const { return TradeExtendHead::windowIndex(fields.transkey); }
    std::string path() const;  // "/trade.dll", "/Session.dll?CMD=ssltouch", ...
};

class TradeRequestReader {
public:
    static constexpr std::size_t kMaxHead = 64 * 1024;
    static constexpr std::int64_t kMaxContentLength = 16 * 1024 * 1024;

    void feed(const std::uint8_t* data, std::size_t size);
    // The next complete request, if one is buffered.
    std::optional<TradeRequest> next();
    // The input cannot be cut into requests any more (a head without end, a bad length).
    bool failed() const { return failed_; }
    std::size_t buffered() const { return buffer_.size(); }

private:
    platform::Bytes buffer_;
    bool failed_ = false;
};

}  // namespace etrade
