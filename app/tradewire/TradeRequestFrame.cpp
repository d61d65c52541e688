/*
 * Wraps packets in HTTP requests and cuts a received byte stream back into them. The reader
 * collects input through feed, and next removes one complete request per call, so callers repeat
 * it until it returns nothing. A failure is permanent: nothing resets the flag, and later input is
 * ignored.
 */
#include "tradewire/TradeRequestFrame.h"

#include "tradewire/TradeHttpHead.h"

#include <algorithm>

namespace etrade {

using platform::Bytes;

std::string_view TradeRequestFrame::requestLine(std::int32_t reqIndex) {
    if (reqIndex == kTouchIndex) return "POST /Session.dll?CMD=ssltouch HTTP/1.1\r\n";
    if (reqIndex == kShakeIndex) return "POST /Session.dll?CMD=sslshake HTTP/1.1\r\n";
    return "POST /trade.dll HTTP/1.1\r\n";
}

Bytes TradeRequestFrame::frame(std::int32_t reqIndex, std::span<const std::uint8_t> packet,
                               std::int32_t contentLength) {
    std::string head(requestLine(reqIndex));
    head += "Host:test\r\n";
    head += "Referer:500\r\n";
    head += "Accpet: */*\r\n";
    head += "Accpet-Language: zh-cn\r\n";
    head += "Accpet-Encoding: zip\r\n";
    head += "User-Agent: NT 5.1\r\n";
    head += "Connection:Keep-Alive\r\n";
    // The number is written as given, not taken from the packet. It must equal the packet's size,
    // because the reader cuts the body by it.
    head += "Content-Length:" + std::to_string(contentLength) + "\r\n";
    head += "\r\n";
    Bytes out;
    out.reserve(head.size() + packet.size());
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), packet.begin(), packet.end());
    return out;
}

std::string TradeRequest::path() const {
    // The path lies between the first two blanks; without a second blank it runs to the end of the
    // line, and without any it is empty.
    const std::size_t from = requestLine.find(' ');
    if (from == std::string::npos) return {};
    const std::size_t to = requestLine.find(' ', from + 1);
    return requestLine.substr(from + 1, to == std::string::npos ? std::string::npos : to - from - 1);
}

void TradeRequestReader::feed(const std::uint8_t* data, std::size_t size) {
    if (failed_ || size == 0) return;
    buffer_.insert(buffer_.end(), data, data + size);
}

std::optional<TradeRequest> TradeRequestReader::next() {
    if (failed_) return std::nullopt;
    static constexpr std::string_view kBlank = "\r\n\r\n";
    auto end = std::search(buffer_.begin(), buffer_.end(), kBlank.begin(), kBlank.end());
    if (end == buffer_.end()) {
        // A head still without its blank line may wait for more input until the buffer exceeds
        // kMaxHead.
        if (buffer_.size() > kMaxHead) failed_ = true;
        return std::nullopt;
    }
    const std::size_t headSize = static_cast<std::size_t>(end - buffer_.begin()) + kBlank.size();
    std::string head(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(headSize));
    // A missing Content-Length counts as 0, so such a request ends with its head.
    const std::int64_t length = TradeHttpHead::value(head, "Content-Length:").value_or(0);
    if (length < 0 || length > kMaxContentLength) {
        failed_ = true;
        return std::nullopt;
    }
    const std::size_t total = headSize + static_cast<std::size_t>(length);
    // Nothing has been removed yet, so the next call finds the same head again and retries once
    // more bytes have been fed.
    if (buffer_.size() < total) return std::nullopt;

    TradeRequest r;
    r.head = std::move(head);
    r.requestLine = r.head.substr(0, r.head.find("\r\n"));
    r.raw.assign(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(total));
    r.packet.assign(r.raw.begin() + static_cast<std::ptrdiff_t>(headSize), r.raw.end());
    r.fields = TradeExtendHead::read(r.packet);
    // Bytes behind this request stay for the next call: with a 200-byte head, a length of 44 and
    // 300 bytes buffered, 56 remain.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(total));
    return r;
}

}  // namespace etrade
