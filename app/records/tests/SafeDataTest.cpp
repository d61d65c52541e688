/*
 * Bounds-checked reads from a byte buffer are tested here, first as raw copies of a range and then
 * as typed little-endian values built on the same idea. A read either fits completely and fills
 * its destination, or returns false and leaves the destination as it was.
 */
#include "records/SafeData.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <numeric>
#include <vector>

using namespace etrade;

namespace {

std::vector<std::uint8_t> twentyBytes() {
    std::vector<std::uint8_t> data(20);
    std::iota(data.begin(), data.end(), std::uint8_t{100});  // 100, 101, ... 119
    return data;
}

}  // namespace

TEST(SafeData, RangeTable) {
    // With the largest location and length 1 the sum wraps to 0, and 4 + (kMax - 2) wraps to 1.
    // Both sums look smaller than 20, so a check that merely adds location and length would let
    // them through.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* what;
        ByteRange range;
        bool fits;  // for getBytes_safe
        bool qorFits;
    };
    const Case cases[] = {
        {"inside", {2, 3}, true, true},
        {"ends at the data's end", {16, 4}, true, true},
        {"one past the end", {17, 4}, false, false},
        {"zero length at the end", {20, 0}, true, true},
        {"zero length past the end", {21, 0}, false, false},
        {"whole data", {0, 20}, true, true},
        {"longer than the data", {0, 21}, false, false},
        {"sum wraps to zero", {kMax, 1}, false, false},
        {"huge length wraps", {4, kMax - 2}, false, false},
        {"not-found marker, zero length", {kNotFoundLocation, 0}, false, false},
        {"not-found marker, some length", {kNotFoundLocation, 4}, false, false},
    };
    const auto data = twentyBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int reader = 0; reader < 2; ++reader) {
            // Larger than the 20 data bytes and prefilled with 0xEE, so a write beyond the
            // requested length, or during a refused read, shows up as a changed byte.
            std::array<std::uint8_t, 24> dest;
            dest.fill(0xEE);
            const bool fitted =
                reader == 0 ? getBytes_safe(data, dest.data(), c.range) : getQorBytes(data, dest.data(), c.range);
            EXPECT_EQ(fitted, reader == 0 ? c.fits : c.qorFits);
            for (std::size_t i = 0; i < dest.size(); ++i) {
                const bool copied = fitted && i < c.range.length;
                const std::uint8_t expected = copied ? data[c.range.location + i] : 0xEE;
                ASSERT_EQ(dest[i], expected) << "reader " << reader << " byte " << i;
            }
        }
    }
}

TEST(SafeData, EmptyDataOnlyFitsEmptyRangesAtZero) {
    std::uint8_t dest = 7;
    EXPECT_TRUE(getQorBytes({}, &dest, {0, 0}));
    EXPECT_FALSE(getQorBytes({}, &dest, {0, 1}));
    EXPECT_EQ(dest, 7);
}

TEST(SafeData, ReadsLittleEndianFields) {
    // Offset 1 holds 34 12, read as 0x1234; offset 3 holds FE FF, read as -2; offset 5 holds 00 00
    // 80 3F, the float 1.0.
    const std::vector<std::uint8_t> head{0x10, 0x34, 0x12, 0xFE, 0xFF, 0x00, 0x00, 0x80, 0x3F};
    std::uint16_t u16 = 0;
    EXPECT_TRUE(getQorValue(head, 1, u16));
    EXPECT_EQ(u16, 0x1234);
    std::int16_t s16 = 0;
    EXPECT_TRUE(getQorValue(head, 3, s16));
    EXPECT_EQ(s16, -2);
    float f = 0;
    EXPECT_TRUE(getQorValue(head, 5, f));
    EXPECT_EQ(f, 1.0f);
    std::int32_t untouched = 42;
    // Only three of the nine bytes remain from offset 6, one too few for a 32-bit value, so the
    // variable keeps its 42.
    EXPECT_FALSE(getQorValue(head, 6, untouched));
    EXPECT_EQ(untouched, 42);
    EXPECT_FALSE(getQorValue(head, kNotFoundLocation, untouched));
}
