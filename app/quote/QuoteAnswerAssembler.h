#pragma once
// Reassembles one quote answer from the pieces the socket delivers: a 16-byte head
// (little-endian: flags at 4, window index at 5, request index at 7, function code at 10,
// body length at 12, unpacked length at 14) and the body, inflated when the head says so.

#include "records/Bytes.h"

#include <cstddef>
#include <cstdint>

namespace etrade {

class QuoteAnswerAssembler {
public:
    static constexpr std::size_t kHeadSize = 16;
    static constexpr std::uint8_t kCompressed = 0x10;

    enum class Status {
        Incomplete,  // more bytes needed; everything so far is kept
        Complete,  // readData holds the answer
        Dropped,  // the head announced an impossible length; the bytes were thrown away
        Failed,  // the head was whole but the body could not be unpacked
    };

    struct Result {
        Status status = Status::Incomplete;
        Bytes readData;  // head + unpacked body (Complete only)
        std::uint8_t ansInfo = 0;  // head byte 4
        std::int16_t winIndex = 0;
        std::int16_t reqIndex = 0;
        std::int16_t funcCode = 0;
        std::int16_t bodyLength = 0;
        std::int16_t rawLength = 0;
        // Bytes received beyond 16 + body length (Complete and Failed). An uncompressed
        // answer keeps them in readData as well; they are never kept for a next answer,
        // but a caller that drops this answer may feed them again.
        Bytes surplus;
    };

    // Appends a piece. An answer is finished as soon as 16 + body length bytes are buffered,
    // whatever the split; bytes that arrived with it beyond that length stay with an
    // uncompressed answer and are not kept for a next one. After anything but Incomplete
    // the assembler is empty again.
    Result feed(const std::uint8_t* data, std::size_t size);
    Result feed(const Bytes& piece) { return feed(piece.data(), piece.size()); }

    void reset();
    // Takes back the buffer of a delivered answer (a Result's readData) for the next answer
    // to fill, so that a steady stream of answers reads without allocating. Only a buffer of
    // at most kKeptCapacity is kept, and only while nothing is buffered.
    void recycle(Bytes buffer);
    static constexpr std::size_t kKeptCapacity = 64 * 1024;
    bool empty() const { return recvdata.empty(); }
    std::size_t buffered() const { return recvdata.size(); }
    // What the answer needs in all (16 + body length) once the head is in, else 0.
    std::size_t expected() const { return m_ntotallen; }

private:
    Result finish(Result head);

    Bytes recvdata;
    std::size_t m_ntotallen = 0;
};

}  // namespace etrade
