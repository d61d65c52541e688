/*
 * Cuts a received byte stream into quote requests and wraps answer bodies in their 16-byte head,
 * deflated on demand. Received bytes pile up in the reader's buffer through feed, and next takes
 * one complete request at a time off its front. Answers carry the indexes and function code of
 * their request.
 */
#include "quoteserver/QuoteFrame.h"

#include "foundation/Bytes.h"
#include "quoteframing/RequestFrame.h"

#include <zlib.h>

#include <stdexcept>

namespace quoteserver {

std::uint16_t getU16(const std::uint8_t* p) {
    return platform::ByteReader(std::span<const std::uint8_t>(p, 2)).u16le();
}

// The function code is not in the head: it is the first two bytes of the body, little-endian.
std::uint16_t QuoteRequest::funcCode() const { return platform::ByteReader(body).u16le(); }

void QuoteRequestReader::feed(const std::uint8_t* data, std::size_t size) {
    buffer_.insert(buffer_.end(), data, data + size);
}

// Call it until it returns nothing, since one feed may bring several requests. An incomplete
// request stays in the buffer untouched, and its head is read again on the next call.
std::optional<QuoteRequest> QuoteRequestReader::next() {
    const auto head = etrade::quoteframing::readRequestHead(buffer_);
    if (!head) return std::nullopt;
    QuoteRequest r;
    r.flags = head->flags;
    r.winIndex = head->winIndex;
    r.reqIndex = head->reqIndex;
    r.constant = head->constant;
    r.bodyLength = head->bodyLength;
    r.bodyLength2 = head->bodyLength2;
    // Only bodyLength decides where the request ends; bodyLength2 is merely handed on.
    const std::size_t total = kRequestHeadSize + r.bodyLength;
    if (buffer_.size() < total) return std::nullopt;

    const std::uint8_t* p = buffer_.data();
    r.body.assign(p + kRequestHeadSize, p + total);
    r.raw.assign(p, p + total);
    // Must come after both copies, as erasing moves the next request's bytes to where p points.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(total));
    return r;
}

Bytes encodeAnswerHead(const AnswerHead& head) {
    Bytes out;
    out.reserve(kAnswerHeadSize);
    platform::ByteWriter w(out);
    // Bytes 0-3 and 9 carry nothing the client reads; a fixed pattern makes dumps readable.
    w.u32le(0x0074cbb1);
    w.u8(head.flags);
    w.u16le(static_cast<std::uint16_t>(head.winIndex));
    w.u16le(static_cast<std::uint16_t>(head.reqIndex));
    w.u8(0);
    w.u16le(head.funcCode);
    w.u16le(head.bodyLength);
    w.u16le(head.rawLength);
    return out;
}

Bytes deflateBytes(const Bytes& raw) {
    // The worst-case size, as incompressible input grows a little. compress2 takes it as the room
    // available and replaces it with the length written.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_SPEED) != Z_OK)
        throw std::runtime_error("deflate failed");
    out.resize(size);
    return out;
}

// rawLength is the size before deflating and bodyLength what follows the head: 9000 bytes deflated
// to 2500 give 9000 and 2500. Uncompressed, both are equal. Both are 16-bit, so larger bodies do
// not fit.
Bytes encodeAnswer(std::int16_t winIndex, std::int16_t reqIndex, std::uint16_t funcCode, const Bytes& body,
                   bool compress) {
    AnswerHead head;
    head.winIndex = winIndex;
    head.reqIndex = reqIndex;
    head.funcCode = funcCode;
    head.rawLength = static_cast<std::uint16_t>(body.size());
    Bytes payload = compress ? deflateBytes(body) : body;
    if (compress) head.flags |= kAnswerCompressed;
    head.bodyLength = static_cast<std::uint16_t>(payload.size());
    Bytes out = encodeAnswerHead(head);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes answerFor(const QuoteRequest& request, const Bytes& body, bool compress) {
    return encodeAnswer(request.winIndex, request.reqIndex, request.funcCode(), body, compress);
}

Bytes encodeRequest(std::int16_t winIndex, std::int16_t reqIndex, const Bytes& body) {
    return etrade::quoteframing::frameRequest(body, static_cast<std::uint16_t>(body.size()), winIndex, reqIndex);
}

}  // namespace quoteserver
