// Faults planted on purpose, built only with -DETRADE_FUZZ_PLANTED_FAULT=ON: they show that
// a fuzz run stops at every kind of finding and that scripts/fuzz.sh fails it. Each fault
// sits behind a four-byte word that the seeds hold with the last byte wrong.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

volatile int g_sink;

bool Starts(const uint8_t* data, size_t size, const char (&word)[5]) {
    return size >= 4 && std::memcmp(data, word, 4) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (Starts(data, size, "OVF!")) {
        volatile int big = INT_MAX;
        g_sink = big + static_cast<int>(size);  // signed overflow: undefined behaviour
    }
    if (Starts(data, size, "HEAP")) {
        std::vector<uint8_t> copy(data, data + size);
        g_sink = copy.data()[size];  // one byte past the end
    }
    if (Starts(data, size, "LEAK")) {
        g_sink = *new int(static_cast<int>(size));  // never freed
    }
    return 0;
}
