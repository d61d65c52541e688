#include "quote/QuoteAnswerAssembler.h"

#include <zlib.h>

namespace etrade {

namespace {

std::int16_t readI16(const Bytes& b, std::size_t at) {
    // A field beyond the bytes received so far reads as 0.
    if (at + 2 > b.size()) return 0;
    return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

void QuoteAnswerAssembler::reset() {
    recvdata.clear();
    recvdata.shrink_to_fit();
    m_ntotallen = 0;
}

QuoteAnswerAssembler::Result QuoteAnswerAssembler::feed(const std::uint8_t* data, std::size_t size) {
    if (size) recvdata.insert(recvdata.end(), data, data + size);
    Result r;
    if (recvdata.size() < kHeadSize) return r;

    r.ansInfo = recvdata[4];
    r.winIndex = readI16(recvdata, 5);
    r.reqIndex = readI16(recvdata, 7);
    r.funcCode = readI16(recvdata, 10);
    r.bodyLength = readI16(recvdata, 12);
    r.rawLength = readI16(recvdata, 14);

    if (r.bodyLength < 0) {
        // Lengths travel as signed 16-bit values; 32768 and above cannot be answered.
        reset();
        r.status = Status::Dropped;
        return r;
    }
    m_ntotallen = kHeadSize + static_cast<std::size_t>(r.bodyLength);
    if (recvdata.size() < m_ntotallen) return r;
    return finish(std::move(r));
}

QuoteAnswerAssembler::Result QuoteAnswerAssembler::finish(Result r) {
    r.surplus.assign(recvdata.begin() + static_cast<std::ptrdiff_t>(m_ntotallen), recvdata.end());
    if (!(r.ansInfo & kCompressed)) {
        r.readData = std::move(recvdata);
        reset();
        r.status = Status::Complete;
        return r;
    }
    // A compressed body must unpack to exactly the announced length; anything else would
    // hand the view bytes that the server never sent.
    if (r.rawLength < 0) {
        reset();
        r.status = Status::Failed;
        return r;
    }
    Bytes out(kHeadSize + static_cast<std::size_t>(r.rawLength));
    std::copy(recvdata.begin(), recvdata.begin() + kHeadSize, out.begin());
    uLongf outLen = static_cast<uLongf>(r.rawLength);
    int rc = uncompress(out.data() + kHeadSize, &outLen, recvdata.data() + kHeadSize, static_cast<uLong>(r.bodyLength));
    reset();
    if (rc != Z_OK || outLen != static_cast<uLongf>(r.rawLength)) {
        r.status = Status::Failed;
        return r;
    }
    r.readData = std::move(out);
    r.status = Status::Complete;
    return r;
}

}  // namespace etrade
