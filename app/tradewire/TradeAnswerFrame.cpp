/*
 * Writes trade answers as an HTTP/1.1 head plus packet, and cuts them back out of a byte stream.
 * The reading side takes bytes through feed() in pieces of any size and is asked with next(),
 * which hands over one answer per call and keeps the rest; after Complete, call it again before
 * reading on, since another answer may already be waiting. Refused leaves the buffer as it is, so
 * reset() has to come before a new stream.
 */
#include "tradewire/TradeAnswerFrame.h"

#include "tradewire/TradeHttpHead.h"

#include <algorithm>
#include <string_view>

namespace etrade {

using platform::Bytes;

Bytes TradeAnswerFrame::frame(std::span<const std::uint8_t> packet, const Options& options) {
    std::string head = options.statusLine + "\r\n";
    head += "Server: trade-server\r\n";
    if (options.withContentLength)
        head += "Content-Length:" +
            std::to_string(options.contentLength.value_or(static_cast<std::int64_t>(packet.size()))) + "\r\n";
    if (options.rawLength) head += "Raw-Length:" + std::to_string(*options.rawLength) + "\r\n";
    if (options.compressLength) head += "Compress-Length:" + std::to_string(*options.compressLength) + "\r\n";
    head += "\r\n";
    Bytes out(head.begin(), head.end());
    out.insert(out.end(), packet.begin(), packet.end());
    return out;
}

void TradeAnswerAssembler::feed(const std::uint8_t* data, std::size_t size) {
    if (size > 0) buffer_.insert(buffer_.end(), data, data + size);
}

void TradeAnswerAssembler::reset() {
    buffer_.clear();
    expected_ = 0;
}

TradeAnswerAssembler::Status TradeAnswerAssembler::next(Answer& out) {
    if (expected_ > 0 && buffer_.size() < expected_) return Status::Incomplete;
    expected_ = 0;
    static constexpr std::string_view kVersion = "HTTP/1.1";
    static constexpr std::string_view kBlank = "\r\n\r\n";
    auto start = std::search(buffer_.begin(), buffer_.end(), kVersion.begin(), kVersion.end());
    if (start == buffer_.end()) return buffer_.size() > kMaxHead ? Status::Refused : Status::Incomplete;
    auto end = std::search(start, buffer_.end(), kBlank.begin(), kBlank.end());
    if (end == buffer_.end())
        return static_cast<std::size_t>(buffer_.end() - start) > kMaxHead ? Status::Refused : Status::Incomplete;
    // bodyAt counts from the start of the buffer, so stray bytes before "HTTP/1.1" are included
    // and go away with the answer in the erase below.
    const std::size_t bodyAt = static_cast<std::size_t>(end - buffer_.begin()) + kBlank.size();
    std::string head(start, buffer_.begin() + static_cast<std::ptrdiff_t>(bodyAt));
    const std::int64_t length = TradeHttpHead::value(head, "Content-Length:").value_or(0);
    // This bound also keeps the cast and the sum below in range.
    if (length < 0 || length > kMaxContentLength) return Status::Refused;
    const std::size_t total = bodyAt + static_cast<std::size_t>(length);
    if (buffer_.size() < total) {
        expected_ = total;
        return Status::Incomplete;
    }
    out.packet.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(bodyAt),
                      buffer_.begin() + static_cast<std::ptrdiff_t>(total));
    out.transkey = 0;
    // 9 is the key's offset of 5 plus its 4 bytes, lowest first: 01 02 00 00 gives 513. The test
    // is on the buffer, not on total, and has to run before the erase.
    if (bodyAt + 9 <= buffer_.size())
        for (std::size_t i = 0; i < 4; ++i)
            out.transkey |= static_cast<std::uint32_t>(buffer_[bodyAt + 5 + i]) << (8 * i);
    out.rawLength = TradeHttpHead::value32(head, "Raw-Length:");
    out.compressLength = TradeHttpHead::value32(head, "Compress-Length:");
    out.head = std::move(head);
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(total));
    return Status::Complete;
}

}  // namespace etrade
