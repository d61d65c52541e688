// Raw piece answers of package downloads (command 9911) as a server may send them: the head
// must be refused when the body is shorter than it, and the piece must lie inside the body.
//
//   [answer bytes]
#include "services/UpgradePiece.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto piece = upgradepiece::ReadAnswer(data, size);
    if (size < upgradepiece::kAnswerHeadSize) {
        if (piece) std::abort();
        return 0;
    }
    if (!piece) return 0;
    if (piece->pData != data + upgradepiece::kAnswerHeadSize) std::abort();
    if (piece->wLength > size - upgradepiece::kAnswerHeadSize) std::abort();
    // Every byte of the piece is readable.
    unsigned sum = 0;
    for (std::size_t i = 0; i < piece->wLength; ++i) sum += piece->pData[i];
    return static_cast<int>(sum & 0);
}
