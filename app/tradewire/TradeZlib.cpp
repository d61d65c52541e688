#include "tradewire/TradeZlib.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace etrade {

namespace {

// The buffers of one answer stay far below 4 GiB (the answer size is capped), but zlib's
// counters are 32-bit, so larger requests are cut to what it can count.
uInt window(std::size_t n) { return n > UINT_MAX ? UINT_MAX : static_cast<uInt>(n); }

// Counting only, the output goes through this much scratch at a time.
constexpr std::size_t kScratch = 64 * 1024;

// Inflates into `out`, or, without `out`, only counts what the stream yields.
int inflateWith(int windowBits, const std::uint8_t* in, std::size_t inLength, std::uint8_t* out, std::size_t& outLength,
                bool* truncated) {
    if (truncated) *truncated = false;
    z_stream zs{};
    if (inflateInit2(&zs, windowBits) != Z_OK) return -1;
    std::vector<std::uint8_t> scratch(out ? 0 : kScratch);
    const std::size_t capacity = outLength;
    std::size_t produced = 0;
    std::size_t consumed = 0;
    bool ended = false;
    bool failed = false;
    while (produced < capacity && consumed < inLength) {
        zs.next_in = const_cast<Bytef*>(in + consumed);
        zs.avail_in = window(inLength - consumed);
        zs.next_out = out ? out + produced : scratch.data();
        zs.avail_out = window(out ? capacity - produced : std::min(kScratch, capacity - produced));
        const uInt inBefore = zs.avail_in;
        const uInt outBefore = zs.avail_out;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        consumed += inBefore - zs.avail_in;
        produced += outBefore - zs.avail_out;
        if (rc == Z_STREAM_END) {
            ended = true;
            break;
        }
        if (rc == Z_BUF_ERROR) break;  // no progress possible with what is left
        if (rc != Z_OK) {
            failed = true;
            break;
        }
    }
    if (inflateEnd(&zs) != Z_OK) failed = true;
    if (failed) return -1;
    // A full output without the stream's end means more was there than the buffer holds.
    if (truncated && !ended && produced == capacity && capacity > 0) *truncated = true;
    outLength = produced;
    return 0;
}

}  // namespace

int inflateAuto(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out, std::size_t& outLength,
                bool* truncated) {
    return inflateWith(15 + 32, in, inLength, out, outLength, truncated);
}

int inflatedLengthAuto(const std::uint8_t* in, std::size_t inLength, std::size_t& length, bool* truncated) {
    return inflateWith(15 + 32, in, inLength, nullptr, length, truncated);
}

int inflateRaw(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out, std::size_t& outLength,
               bool* truncated) {
    return inflateWith(-15, in, inLength, out, outLength, truncated);
}

int deflateRaw(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out, std::size_t& outLength) {
    if (in == nullptr || inLength == 0) return -1;
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return -1;
    const std::size_t capacity = outLength;
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = window(inLength);
    zs.next_out = out;
    zs.avail_out = window(capacity);
    while (zs.avail_in > 0) {
        if (zs.total_out >= capacity) {
            const int left = static_cast<int>(zs.avail_in > INT_MAX ? INT_MAX : zs.avail_in);
            deflateEnd(&zs);
            return left;
        }
        if (deflate(&zs, Z_NO_FLUSH) != Z_OK) {
            deflateEnd(&zs);
            return -1;
        }
    }
    int rc = Z_OK;
    while ((rc = deflate(&zs, Z_FINISH)) == Z_OK) {}
    const std::size_t written = zs.total_out;
    if (rc != Z_STREAM_END) {
        deflateEnd(&zs);
        return -1;
    }
    if (deflateEnd(&zs) != Z_OK) return -1;
    outLength = written;
    return 0;
}

}  // namespace etrade
