// Combined first-screen (PageAll) answers as a quote server may send them. The first byte
// picks the page type and the K-line type; every first-screen answer is built from the
// rest. An answer whose counts do not fit builds nothing; one that fits builds answers of
// exactly the size its counts give, which the quote records' own checks accept.
#include "marketdata/HQRecordLayout.h"
#include "marketdata/PageAllSplitter.h"

#include "foundation/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

constexpr int kRequests[] = {4650, 4651, 4653, 4654, 4655, 4668, 4669, 4670, 4680};

int64_t Count(const platform::ByteReader& r, size_t k) { return r.at<int32_t>(88 + 4 * k); }

// The size an answer must have, from the PageAll counts; -1 when any size goes.
int64_t WantSize(int req, const platform::ByteReader& r) {
    switch (req) {
    case 4650: return 96 + Count(r, 0) + Count(r, 1) + Count(r, 2) + Count(r, 3) + Count(r, 4) + 20 * Count(r, 5);
    case 4653: return 155 + 18 * Count(r, 7);
    case 4654: return 153 + 36 * Count(r, 10);
    case 4655: return 159 + 18 * Count(r, 9);
    case 4668: return Count(r, 6);
    case 4669: return 36 + 16 * Count(r, 8);
    case 4670: return 191 + 14 * Count(r, 11);
    default: return -1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int pageType = data[0] % 4;
    const uint16_t lineType = static_cast<uint16_t>(data[0] >> 2);
    const std::span<const uint8_t> answer(data + 1, size - 1);
    const platform::ByteReader r(answer);
    const bool fits = PageAllSplitter::Fits(answer);
    for (int req : kRequests) {
        const platform::Bytes part = PageAllSplitter::Build(req, pageType, answer, lineType);
        if (part.empty()) continue;
        if (!fits) std::abort();
        const int64_t want = WantSize(req, r);
        if (want >= 0 && static_cast<int64_t>(part.size()) != want) std::abort();
        if (req == 4651 && (part.size() < 94 || part.size() > 342 || !HQAnswerLengthOk(4651, part))) std::abort();
        if (req == 4650 && Count(r, 5) < 256 && !HQAnswerLengthOk(4650, part)) {
            // The quote answer's head counts sections in bytes; a section of another size
            // than the server's is passed on as it came.
            const bool standard = (Count(r, 0) == 0 || Count(r, 0) == 120) && (Count(r, 1) == 0 || Count(r, 1) == 80) &&
                (Count(r, 2) == 0 || Count(r, 2) == 240) && (Count(r, 3) == 0 || Count(r, 3) == 240) &&
                (Count(r, 4) == 0 || Count(r, 4) == 240);
            if (standard) std::abort();
        }
    }
    return 0;
}
