// Quote answers and push bodies as a peer may send them. The first byte picks the record
// kind; an accepted record must hold every byte its head counts, so readers stay inside it.
#include "marketdata/HQRecordLayout.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

constexpr int kFunctions[] = {4650, 4651, 4653, 4654, 4655, 4680};

void CheckAnswer(int func, std::span<const uint8_t> b) {
    if (!HQAnswerLengthOk(func, b)) return;
    if (func == 4650 && b.size() < 96) std::abort();
    if (func == 4680 && b.size() < 99 + 20 * static_cast<size_t>(b[24])) std::abort();
}

void CheckPush(uint8_t kind, std::span<const uint8_t> body) {
    const std::span<const uint8_t> record = HQFirstPushBlock(body);
    if (record.size() + 2 > body.size() && !record.empty()) std::abort();
    if (kind == 0 && HQSnapshotRecordOk(record)) {
        const int8_t levels = static_cast<int8_t>(record[24]);
        if (levels < 0 || record.size() < 99 + 20 * static_cast<size_t>(levels)) std::abort();
    }
    if (kind == 1 && HQQueueRecordOk(record) && record.size() < 40) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> rest(data + 1, size - 1);
    const uint8_t choice = data[0] % 8;
    if (choice < 6) {
        CheckAnswer(kFunctions[choice], rest);
    } else {
        CheckPush(static_cast<uint8_t>(choice - 6), rest);
    }
    return 0;
}
