// Feeds arbitrary answer fragments of a raw command to the fragment reader and the joined
// answer: the first byte picks the packet family (bit 0: 11 or 14) and whether sizes are
// recorded (bit 1); then frames follow, each behind a 16-bit little-endian length. A fragment's
// body never reaches outside its frame, the joined body is the bodies in order, the recorded
// sizes add up to it, and nothing is taken after the last fragment.
#include "zediv/CTARawAnswer.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 18)) return 0;
    using qor::zediv::CTARawAnswer;
    const int family = (data[0] & 1) != 0 ? 14 : 11;
    CTARawAnswer answer;
    answer.SetRecording((data[0] & 2) != 0);
    std::size_t at = 1;
    std::size_t joined = 0;
    int count = 0;
    while (at + 2 <= size) {
        const std::size_t length = data[at] | (static_cast<std::size_t>(data[at + 1]) << 8);
        at += 2;
        if (length > size - at) break;
        const std::span<const std::uint8_t> frame(data + at, length);
        at += length;
        CTARawAnswer::Fragment fragment;
        if (!CTARawAnswer::ReadFragment(family, frame, fragment)) continue;
        if (fragment.body.data() < frame.data() ||
            fragment.body.data() + fragment.body.size() > frame.data() + frame.size())
            std::abort();
        answer.Add(fragment.body);
        joined += fragment.body.size();
        ++count;
        if (fragment.nMark >= 100) break;
    }
    if (answer.Body().size() != joined) std::abort();
    if (answer.IsRecording()) {
        if (answer.FragCount() != count) std::abort();
        std::size_t sum = 0;
        for (int i = 0; i < count; ++i) {
            int n = -1;
            if (!answer.FragDataLen(i, &n) || n < 0) std::abort();
            sum += static_cast<std::size_t>(n);
        }
        if (sum != joined) std::abort();
        int untouched = -5;
        if (answer.FragDataLen(count, &untouched) || untouched != -5) std::abort();
    } else if (answer.FragCount() != 0) {
        std::abort();
    }
    return 0;
}
