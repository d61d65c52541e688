// The quote server's file-information (4629) and file-chunk (4631) answers as a peer may
// send them. The first byte picks the answer; whatever is accepted lies inside the answer.
#include "marketdata/HQFileRecords.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> answer(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        const auto info = hqfile::ParseInfoAnswer(answer);
        if (info && (answer.size() < 8 || info->digest.size() > hqfile::kMaxDigestText)) std::abort();
        if (info && info->digest.size() + 9 > answer.size() && !info->digest.empty()) std::abort();
    } else {
        const auto chunk = hqfile::ParseChunkAnswer(answer);
        if (chunk && !chunk->empty() &&
            (chunk->data() < answer.data() + 8 || chunk->data() + chunk->size() > answer.data() + answer.size()))
            std::abort();
        volatile uint8_t sum = 0;
        if (chunk)
            for (uint8_t b : *chunk) sum = static_cast<uint8_t>(sum + b);
    }
    return 0;
}
