#pragma once
// zlib over caller buffers, as the trade answers need it. The output length is in/out:
// the capacity on entry, the bytes written on return.

#include <cstddef>
#include <cstdint>

namespace etrade {

// Inflates zlib or gzip data (the header is detected). 0 on success, -1 on a bad stream.
// Output beyond the capacity is cut (not an error; `truncated`, when given, tells); input
// that ends before the stream does gives what was inflated so far.
int inflateAuto(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out, std::size_t& outLength,
                bool* truncated = nullptr);
// What inflateAuto would write into `length` bytes, counted without keeping it: `length`
// becomes the count, `truncated` tells that the stream yields more.
int inflatedLengthAuto(const std::uint8_t* in, std::size_t inLength, std::size_t& length, bool* truncated = nullptr);
// The same for raw deflate data without a header.
int inflateRaw(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out, std::size_t& outLength,
               bool* truncated = nullptr);
// Raw deflate at the default level. 0 with the compressed length; a positive count of
// input bytes left unconsumed when the output filled up; -1 for empty input or an error.
int deflateRaw(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out, std::size_t& outLength);

}  // namespace etrade
