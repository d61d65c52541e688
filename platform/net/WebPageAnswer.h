#pragma once
// Collects the answer to a page request (GET) from the stream: the status line, the head,
// and a body framed by Content-Length, by chunks or by the end of the connection. Only a
// 2xx answer yields its body; anything the reader cannot frame is refused. Sizes are
// bounded, so a peer can neither make it hold more than kMaxBody nor read past what
// arrived.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class WebPageAnswer {
public:
    static constexpr std::size_t kMaxHead = 64 * 1024;
    static constexpr std::size_t kMaxBody = 8 * 1024 * 1024;

    enum class Status {
        Incomplete,  // read on
        Complete,  // body() holds the page
        Refused,  // not a 2xx answer, or one that cannot be framed
    };

    // Adds bytes that arrived and examines what is collected.
    Status feed(std::string_view bytes);
    // The connection ended: a body framed by the end of the connection is complete now.
    Status finish();

    Status status() const { return status_; }
    int statusCode() const { return code_; }
    // The page once Complete; empty once Refused.
    const std::string& body() const { return body_; }

private:
    enum class Framing { Length, Chunked, Close };
    Status examine();
    Status readHead();
    Status readChunks();
    Status refuse() {
        body_.clear();
        return status_ = Status::Refused;
    }

    std::string buffer_;  // collected and not yet taken
    std::string body_;
    Status status_ = Status::Incomplete;
    bool headDone_ = false;
    int code_ = 0;
    Framing framing_ = Framing::Close;
    std::size_t length_ = 0;  // Length: the body's size
    std::optional<std::size_t> chunkLeft_;  // Chunked: bytes of the current chunk still to come
    bool chunkDataDone_ = false;  // Chunked: the last chunk came; its trailer is awaited
};

}  // namespace platform
