// Raw chunk answers of package downloads (command 9911) as a server may send them: the head
// must be refused when the body is shorter than it, and the chunk must lie inside the body.
//
//   [answer bytes]
#include "services/UpgradeChunk.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto chunk = upgradechunk::ReadAnswer(data, size);
    if (size < upgradechunk::kAnswerHeadSize) {
        if (chunk) std::abort();
        return 0;
    }
    if (!chunk) return 0;
    if (chunk->pData != data + upgradechunk::kAnswerHeadSize) std::abort();
    if (chunk->wLength > size - upgradechunk::kAnswerHeadSize) std::abort();
    // Every byte of the chunk is readable.
    unsigned sum = 0;
    for (std::size_t i = 0; i < chunk->wLength; ++i) sum += chunk->pData[i];
    return static_cast<int>(sum & 0);
}
