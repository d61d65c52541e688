#include "kline/SeriesKernels.h"
#include "kline/SixDecimals.h"

#include "TextRoundTrip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace etrade {
namespace {

using test::textIntegerPart;
using test::viaText;

bool sameBitsOrBothNan(float a, float b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

class SixDecimalsTest : public ::testing::Test {
protected:
    // NOLINTNEXTLINE(concurrency-mt-unsafe): reads the locale, before any thread
    void SetUp() override { ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C"); }
};

TEST_F(SixDecimalsTest, EdgeCasesEqualTheTextRoundTrip) {
    const float cases[] = {0.0f,
                           -0.0f,
                           1.0f,
                           -1.0f,
                           0.1f,
                           -0.1f,
                           1e-6f,
                           5e-7f,
                           4.9999997e-7f,
                           5.0000006e-7f,
                           -5e-7f,
                           1e-7f,
                           -1e-7f,
                           1.0f / 128,
                           3.0f / 128,
                           -5.0f / 128,
                           1.0f / 64,
                           0.0078125f,
                           1.5e-6f,
                           2.5e-6f,  // ties at the sixth decimal
                           0.000001f,
                           0.0000015f,
                           0.0000025f,
                           0.0000035f,
                           99.999999f,
                           100.0f,
                           100.00001f,
                           10.005f,
                           10.02f,
                           12.345678f,
                           0.333333343f,
                           2.99999976f,
                           15.999999f,
                           31.999998f,
                           123456.789f,
                           131072.015625f,
                           262144.03125f,
                           7654321.0f,
                           8388607.5f,
                           8388608.0f,
                           16777215.0f,
                           16777216.0f,
                           20000001.0f,
                           3e9f,
                           -3e9f,
                           1e20f,
                           FLT_MAX,
                           -FLT_MAX,
                           FLT_MIN,
                           -FLT_MIN,
                           FLT_TRUE_MIN,
                           -FLT_TRUE_MIN,
                           1e-30f,
                           INFINITY,
                           -INFINITY,
                           NAN,
                           std::nextafter(0.5e-6f, 1.0f),
                           std::nextafter(0.5e-6f, 0.0f),
                           std::nextafter(1.0f, 2.0f),
                           std::nextafter(1.0f, 0.0f),
                           std::nextafter(100.0f, 200.0f),
                           std::nextafter(100.0f, 0.0f)};
    for (float v : cases)
        EXPECT_TRUE(sameBitsOrBothNan(sixDecimals(v), viaText(v))) << v << " -> " << test::percentF(v);
}

TEST_F(SixDecimalsTest, TiesAtTheSixthDecimalGoToTheEvenDigit) {
    EXPECT_EQ(test::percentF(1.0f / 128), "0.007812");  // 0.0078125
    EXPECT_EQ(sixDecimals(1.0f / 128), 0.007812f);
    EXPECT_EQ(sixDecimals(3.0f / 128), 0.023438f);  // 0.0234375
    EXPECT_TRUE(sameBitsOrBothNan(sixDecimals(-1e-7f), -0.0f));
}

// The rounding's edges on both sides of zero, through the scalar rule and the vector pass:
// ties at the sixth decimal, micros just either side of a half, zeros that must keep a minus
// sign, the last values below the exact range and the first in it.
TEST_F(SixDecimalsTest, EdgesOfTheRoundingKeepSignAndParity) {
    std::vector<float> cases;
    for (float v : {1.0f / 128,
                    3.0f / 128,
                    5.0f / 128,
                    1.0f / 1024,
                    0.5e-6f,
                    1.5e-6f,
                    4.9999997e-7f,
                    5.0000006e-7f,
                    1e-7f,
                    0.0f,
                    2.5f,
                    0.0000025f,
                    15.999999f,
                    15.9999995f,
                    16.0f,
                    8388607.5f,
                    8388608.0f,
                    FLT_MAX,
                    FLT_TRUE_MIN,
                    std::nextafter(16.0f, 0.0f),
                    std::nextafter(1.0f / 128, 0.0f),
                    std::nextafter(1.0f / 128, 1.0f)}) {
        cases.push_back(v);
        cases.push_back(-v);
    }
    // A whole vector's worth past the edges, so that the pass takes its eight-wide path too.
    while (cases.size() % 8 != 0) cases.push_back(0.25f);
    std::vector<float> stored = cases;
    kernels::storeAll(stored.data(), stored.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const float v = cases[i];
        EXPECT_TRUE(sameBitsOrBothNan(sixDecimals(v), viaText(v))) << std::hexfloat << v;
        EXPECT_TRUE(sameBitsOrBothNan(stored[i], viaText(v))) << std::hexfloat << v;
        EXPECT_EQ(sixDecimalsIntegerPart(v), textIntegerPart(v)) << std::hexfloat << v;
    }
    for (float v : {INFINITY, -INFINITY, NAN}) {
        EXPECT_TRUE(sameBitsOrBothNan(sixDecimals(v), v));
        EXPECT_EQ(sixDecimalsIntegerPart(v), 0.0f);
    }
}

// The chains round with the one-instruction form where the processor has it and with the
// constant elsewhere; the two must agree on every float, or a chart would differ between
// machines; so must the stored value worked out without a branch on the size. Edges on both
// sides of zero, then random patterns where the decimals matter.
TEST_F(SixDecimalsTest, BothRoundingFormsAgree) {
    std::vector<float> cases;
    for (float v : {0.0f, 1e-7f, 4.9999997e-7f, 5e-7f, 5.0000006e-7f, 1.5e-6f, 2.5e-6f, 1.0f / 128, 3.0f / 128, 0.5f,
                    2.5f, 12.345678f, 15.999999f, 16.0f, 1e20f, FLT_MAX, FLT_TRUE_MIN, INFINITY, NAN}) {
        cases.push_back(v);
        cases.push_back(-v);
    }
    std::mt19937 gen(41);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::uniform_int_distribution<std::uint32_t> exponent(127 - 30, 127 + 5);
    for (int i = 0; i < 300'000; ++i)
        cases.push_back(std::bit_cast<float>((bits(gen) & 0x807fffffu) | (exponent(gen) << 23)));
    for (float v : cases) {
        ASSERT_TRUE(sameBitsOrBothNan(sixDecimals<InstructionRounding>(v), sixDecimals<ConstantRounding>(v)))
            << std::hexfloat << v;
        ASSERT_TRUE(sameBitsOrBothNan(storedValue<InstructionRounding>(v), storedValue<ConstantRounding>(v)))
            << std::hexfloat << v;
        // The form without a branch on the size, in both roundings, gives the same.
        ASSERT_TRUE(sameBitsOrBothNan(storedValueUnbranched<InstructionRounding>(v), storedValue(v)))
            << std::hexfloat << v;
        ASSERT_TRUE(sameBitsOrBothNan(storedValueUnbranched<ConstantRounding>(v), storedValue(v)))
            << std::hexfloat << v;
    }
}

// Random bit patterns: a third anywhere, the rest with the exponents prices, volumes and
// indicator values have, where every decimal matters.
TEST_F(SixDecimalsTest, MillionsOfFloatsEqualTheTextRoundTrip) {
    std::mt19937 gen(20240531);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::uniform_int_distribution<std::uint32_t> exponent(127 - 30, 127 + 34);
    long mismatches = 0;
    constexpr int kCount = 3'000'000;
    for (int i = 0; i < kCount; ++i) {
        std::uint32_t u = bits(gen);
        if (i % 3 != 0) u = (u & 0x807fffffu) | (exponent(gen) << 23);
        const float v = std::bit_cast<float>(u);
        if (!sameBitsOrBothNan(sixDecimals(v), viaText(v)) && ++mismatches < 10) ADD_FAILURE() << std::hexfloat << v;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(SixDecimalsTest, IntegerPartEqualsTheTextBeforeThePoint) {
    const float cases[] = {0.0f,         -0.0f,       0.5f,  -0.5f,  0.9999995f, 0.99999994f,
                           -0.99999994f, 2.99999976f, 12.5f, -12.5f, 15.999999f, 20000001.0f,
                           -20000001.0f, 8388607.5f,  3e9f,  1e20f,  1e-30f};
    for (float v : cases) EXPECT_EQ(sixDecimalsIntegerPart(v), textIntegerPart(v)) << test::percentF(v);
    std::mt19937 gen(7);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::uniform_int_distribution<std::uint32_t> exponent(127 - 24, 127 + 40);
    for (int i = 0; i < 300'000; ++i) {
        const float v = std::bit_cast<float>((bits(gen) & 0x807fffffu) | (exponent(gen) << 23));
        ASSERT_EQ(sixDecimalsIntegerPart(v), textIntegerPart(v)) << test::percentF(v);
    }
}

TEST_F(SixDecimalsTest, StoredValuesAreAlwaysFinite) {
    EXPECT_EQ(storedValue(INFINITY), 0.0f);
    EXPECT_EQ(storedValue(-INFINITY), 0.0f);
    EXPECT_EQ(storedValue(NAN), 0.0f);
    EXPECT_EQ(storedValue(1.0f / 3), 0.333333f);
    EXPECT_EQ(finiteOrZero(NAN), 0.0f);
    EXPECT_EQ(finiteOrZero(2.5f), 2.5f);
}

// The eight-at-a-time pass every series goes through gives what the scalar rule gives.
TEST_F(SixDecimalsTest, VectorPassEqualsScalarRule) {
    std::mt19937 gen(99);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::uniform_int_distribution<std::uint32_t> exponent(127 - 30, 127 + 10);
    std::vector<float> values(1'000'003);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t u = bits(gen);
        if (i % 4 != 0) u = (u & 0x807fffffu) | (exponent(gen) << 23);
        values[i] = std::bit_cast<float>(u);
    }
    values[5] = NAN;
    values[6] = INFINITY;
    values[7] = -0.0f;
    std::vector<float> stored = values;
    kernels::storeAll(stored.data(), stored.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_TRUE(sameBitsOrBothNan(stored[i], storedValue(values[i]))) << std::hexfloat << values[i];
}

// The eight-at-a-time whole parts give what the scalar rule gives, on both sides of every
// edge: whole micros, halves, the cut toward zero, 2^23 and the values that pass through.
TEST_F(SixDecimalsTest, VectorIntegerPartsEqualScalarRule) {
    std::vector<float> values;
    for (float v : {0.0f, 0.5f, 0.9999995f, 0.99999994f, 1.0f, 2.99999976f, 12.5f, 999999.5f, 1e6f, 8388607.5f,
                    8388608.0f, 20000001.0f, 3e9f, FLT_MAX, FLT_TRUE_MIN, INFINITY, NAN}) {
        values.push_back(v);
        values.push_back(-v);
    }
    std::mt19937 gen(31);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::uniform_int_distribution<std::uint32_t> exponent(127 - 24, 127 + 40);
    while (values.size() < 1'000'003)
        values.push_back(std::bit_cast<float>((bits(gen) & 0x807fffffu) | (exponent(gen) << 23)));
    std::vector<float> whole = values;
    kernels::integerPartAll(whole.data(), whole.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_TRUE(sameBitsOrBothNan(whole[i], sixDecimalsIntegerPart(values[i]))) << std::hexfloat << values[i];
}

// Every one of the 2^32 bit patterns against the text round trip, through the scalar rule
// and the vector pass. Takes many minutes, so it runs on request:
//   kline_tests --gtest_also_run_disabled_tests --gtest_filter='*EveryFloat*'
TEST_F(SixDecimalsTest, DISABLED_EveryFloatEqualsTheTextRoundTrip) {
    constexpr std::uint64_t kChunk = 4096;
    const unsigned threads = std::max(1u, std::min(3u, std::thread::hardware_concurrency()));
    std::atomic<long> mismatches{0};
    std::atomic<std::uint64_t> firstBad{~0ull};
    auto report = [&](std::uint64_t u) {
        ++mismatches;
        std::uint64_t expected = ~0ull;
        firstBad.compare_exchange_strong(expected, u);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            std::vector<float> chunk(kChunk);
            for (std::uint64_t start = t * kChunk; start <= 0xffffffffull; start += threads * kChunk) {
                for (std::uint64_t k = 0; k < kChunk; ++k)
                    chunk[k] = std::bit_cast<float>(static_cast<std::uint32_t>(start + k));
                std::vector<float> stored = chunk;
                kernels::storeAll(stored.data(), stored.size());
                for (std::uint64_t k = 0; k < kChunk; ++k) {
                    const float v = chunk[k];
                    const float text = viaText(v);
                    const float expectedStored = std::isfinite(v) ? text : 0.0f;
                    if (!sameBitsOrBothNan(sixDecimals(v), text) || !sameBitsOrBothNan(stored[k], expectedStored) ||
                        (std::isfinite(v) && sixDecimalsIntegerPart(v) != textIntegerPart(v)))
                        report(start + k);
                }
            }
        });
    }
    for (auto& th : pool) th.join();
    EXPECT_EQ(mismatches.load(), 0) << "first at bits " << std::hex << firstBad.load();
}

}  // namespace
}  // namespace etrade
