#include "quote/QuoteAnswerAssembler.h"

#include "foundation/Bytes.h"

#include <zlib.h>

namespace etrade {

void QuoteAnswerAssembler::reset() {
    recvdata.clear();
    recvdata.shrink_to_fit();
    m_ntotallen = 0;
}

void QuoteAnswerAssembler::recycle(Bytes buffer) {
    if (!recvdata.empty() || buffer.capacity() > kKeptCapacity || buffer.capacity() <= recvdata.capacity()) return;
    buffer.clear();
    recvdata = std::move(buffer);
}

QuoteAnswerAssembler::Result QuoteAnswerAssembler::feed(const std::uint8_t* data, std::size_t size) {
    if (size) recvdata.insert(recvdata.end(), data, data + size);
    Result r;
    if (recvdata.size() < kHeadSize) return r;

    const platform::ByteReader head(recvdata);
    r.ansInfo = head.at<std::uint8_t>(4);
    r.winIndex = head.at<std::int16_t>(5);
    r.reqIndex = head.at<std::int16_t>(7);
    r.funcCode = head.at<std::int16_t>(10);
    r.bodyLength = head.at<std::int16_t>(12);
    r.rawLength = head.at<std::int16_t>(14);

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
