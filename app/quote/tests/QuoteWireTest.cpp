#include "quote/QuoteWire.h"

#include "foundation/TextCodec.h"
#include "quote/FixedText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace etrade;

namespace {

std::string printfText(float value, int decimals) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(value));
    return buf;
}

}  // namespace

TEST(QuoteWire, PriceTextTable) {
    struct Case {
        float value;
        int decimals;  // -1: the "%f" form
        const char* text;
    };
    const Case cases[] = {
        {0.0f, -1, "0.000000"},
        {-0.0f, -1, "-0.000000"},
        {12.34f, -1, "12.340000"},
        {12.34f, 2, "12.34"},
        {12.345f, 2, "12.35"},  // the float lies just above the tie
        {0.125f, 2, "0.12"},  // an exact tie rounds to even
        {0.375f, 2, "0.38"},
        {2.5f, 0, "2"},
        {3.5f, 0, "4"},
        {-0.001f, 2, "-0.00"},
        {-1.005f, 2, "-1.00"},  // the float lies just below the tie
        {9.999999f, 3, "10.000"},
        {1e-7f, -1, "0.000000"},
        {5e-7f, -1, "0.000000"},  // the float lies just below the tie
        {1.5e-6f, -1, "0.000002"},
        {16777216.0f, 2, "16777216.00"},
        {123456.789f, 10, "123456.7890625000"},
        {7.0f, 15, "7.0000000000"},  // decimals past 10 are held at 10
        {1e20f, 2, "100000002004087734272.00"},
        {std::numeric_limits<float>::max(), 0, "340282346638528859811704183484516925440"},
        {std::numeric_limits<float>::infinity(), 2, "inf"},
        {-std::numeric_limits<float>::infinity(), -1, "-inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.decimals < 0 ? wire::priceText(c.value) : wire::priceText(c.value, c.decimals), c.text);
    }
    EXPECT_EQ(wire::priceText(7.0f, -3), "7");  // decimals below 0 are held at 0
    EXPECT_EQ(wire::priceText(std::numeric_limits<float>::quiet_NaN(), 2),
              printfText(std::numeric_limits<float>::quiet_NaN(), 2));
}

// Every decimals count against printf over floats of every magnitude, prices on the cent
// grid and the halfway points between them.
TEST(QuoteWire, PriceTextMatchesPrintf) {
    std::mt19937 rng(20240412);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::uniform_int_distribution<int> cents(0, 10000000);
    for (int i = 0; i < 60000; ++i) {
        float v;
        if (i % 3 == 0) {
            const std::uint32_t b = bits(rng);
            std::memcpy(&v, &b, sizeof v);
        } else if (i % 3 == 1) {
            v = static_cast<float>(cents(rng)) / 100.0f;
        } else {
            v = (static_cast<float>(cents(rng)) + 0.5f) / 1000.0f;
        }
        const int d = i % 11;
        if (std::isnan(v)) continue;
        ASSERT_EQ(wire::priceText(v, d), printfText(v, d)) << v << " with " << d;
        if (d == 6) {
            ASSERT_EQ(wire::priceText(v), printfText(v, 6)) << v;
        }
    }
}

// Volumes in the book: the same text as std::to_string at every digit count, on both sides
// of each power of ten, and written over a text of another length.
TEST(QuoteWire, IntTextMatchesToString) {
    std::vector<std::int32_t> values = {0, std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max()};
    for (std::int64_t p = 1; p <= 1000000000; p *= 10)
        for (std::int64_t v : {p - 1, p, p + 1}) {
            values.push_back(static_cast<std::int32_t>(v));
            values.push_back(static_cast<std::int32_t>(-v));
        }
    std::string reused = "previous text";
    for (std::int32_t v : values) {
        ASSERT_EQ(wire::intText(v), std::to_string(v));
        wire::intText(v, reused);
        ASSERT_EQ(reused, std::to_string(v));
    }
}

// Rows refreshed in place write a price over the text the row held: every length change,
// both ways, gives the same text as a fresh one.
TEST(QuoteWire, PriceTextOverAnEarlierText) {
    const float values[] = {0.0f, 7.5f, -12.345f, 99.995f, 123456.78f, 1e12f, 3.0e-3f};
    std::string reused;
    for (int d = 0; d <= 10; ++d)
        for (float a : values)
            for (float b : values) {
                wire::priceText(a, d, reused);
                wire::priceText(b, d, reused);
                ASSERT_EQ(reused, printfText(b, d)) << a << " then " << b << " with " << d;
            }
}

// Fixed-width text fields end at their first zero byte wherever it falls in the word the
// scan reads, or at the field's end without one; whatever follows the zero never counts.
TEST(QuoteWire, GbTextStopsAtTheFirstZeroByte) {
    const std::string pieces[] = {"A", "7", "\xd6\xd0", "\xb9\xfa", "\xa3\xc1", std::string(1, '\0'), "\xff"};
    std::mt19937 rng(5);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1), len(0, 30);
    std::string reused = "an earlier name";
    for (int i = 0; i < 4000; ++i) {
        std::string bytes;
        for (std::size_t n = len(rng); n > 0; --n) bytes += pieces[pick(rng)];
        const std::span<const std::uint8_t> field(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        const std::string want = platform::TextCodec::toUtf8(std::string_view(bytes.c_str())).text;
        ASSERT_EQ(wire::gbText(field), want) << i;
        wire::gbText(field, reused);
        ASSERT_EQ(reused, want) << i;
    }
}

// A bid and an ask formatted together give what each gives alone, also when one of them
// needs printf (huge, infinite or not a number).
TEST(QuoteWire, BidAndAskTogetherMatchPrintf) {
    const float values[] = {0.0f,
                            -0.0f,
                            12.345f,
                            -1.005f,
                            99.995f,
                            1e20f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    std::string bid = "earlier", ask;
    for (int d = 0; d <= 10; ++d)
        for (float a : values)
            for (float b : values) {
                wire::fixed::fixedTexts(a, b, d, bid, ask);
                ASSERT_EQ(bid, printfText(a, d)) << a << " and " << b << " with " << d;
                ASSERT_EQ(ask, printfText(b, d)) << a << " and " << b << " with " << d;
            }
}
