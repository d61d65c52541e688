#pragma once
// A trade answer on the wire: an HTTP/1.1 head ("Content-Length:", and "Raw-Length:" and
// "Compress-Length:" for the answer text) followed by the answer packet. The loopback
// server writes answers with TradeAnswerFrame; the client collects them from the stream
// with TradeAnswerAssembler. The HTTP status is not examined.

#include "foundation/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace etrade {

class TradeAnswerFrame {
public:
    struct Options {
        std::string statusLine = "HTTP/1.1 200 OK";
        bool withContentLength = true;
        std::optional<std::int64_t> contentLength;  // instead of the packet's size (tests lie with it)
        std::optional<std::int64_t> rawLength;
        std::optional<std::int64_t> compressLength;
    };
    static platform::Bytes frame(std::span<const std::uint8_t> packet, const Options& options);
};

class TradeAnswerAssembler {
public:
    // An answer packet larger than this is refused instead of collected.
    static constexpr std::int64_t kMaxContentLength = 64 * 1024 * 1024;
    // Bytes collected without a complete head beyond this end the stream.
    static constexpr std::size_t kMaxHead = 64 * 1024;

    enum class Status {
        Incomplete,  // read on
        Complete,  // `out` holds an answer; bytes behind it stay collected
        Refused,  // the stream cannot be framed (head too long, bad Content-Length)
    };

    struct Answer {
        platform::Bytes packet;  // the Content-Length bytes behind the head
        std::string head;  // from "HTTP/1.1" to the blank line
        std::optional<std::int32_t> rawLength;
        std::optional<std::int32_t> compressLength;
        // The transaction key at offset 5 behind the head, read from whatever was collected
        // (so an answer without Content-Length still names its request); 0 when the bytes
        // are not there.
        std::uint32_t transkey = 0;
    };

    void feed(const std::uint8_t* data, std::size_t size);
    // Examines what is collected. While the length of an incomplete answer is known, the
    // bytes are only counted until they reach it; an incomplete head is examined again at
    // every call.
    Status next(Answer& out);
    void reset();
    std::size_t buffered() const { return buffer_.size(); }

private:
    platform::Bytes buffer_;
    std::size_t expected_ = 0;
};

}  // namespace etrade
