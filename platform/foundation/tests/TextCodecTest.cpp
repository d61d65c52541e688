#include "foundation/TextCodec.h"

#include "foundation/Iconv.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

using namespace platform;

namespace {

struct RoundTrip {
    const char* what;
    std::string utf8;
    std::string gb;  // GB18030 bytes
    bool inGbk;  // representable in GBK (same bytes)
};

const RoundTrip kRoundTrips[] = {
    {"ascii", "600036 SZ", "600036 SZ", true},
    {"CJK", "\xe4\xb8\xad\xe6\x96\x87\xe8\xaf\x81\xe5\x88\xb8", "\xd6\xd0\xce\xc4\xd6\xa4\xc8\xaf", true},
    {"full-width forms", "\xef\xbc\xa1\xef\xbc\xa2\xef\xbc\x91\xef\xbc\x92", "\xa3\xc1\xa3\xc2\xa3\xb1\xa3\xb2", true},
    {"ideographic space", "\xe3\x80\x80", "\xa1\xa1", true},
    {"last GBK ideograph", "\xe9\xbe\xa5", "\xfd\x9b", true},
    {"latin with accent", "\xc3\xa9", "\xa8\xa6", true},
    {"four-byte (BMP)", "\xe2\x82\xac", "\xa2\xe3", true},
    {"four-byte (emoji)", "\xf0\x9f\x98\x80", "\x94\x39\xfc\x36", false},
    {"four-byte (ext. B ideograph)", "\xf0\xa0\x80\x80", "\x95\x32\x82\x36", false},
    {"mixed", "A\xe4\xb8\xad\xf0\x9f\x98\x80z", "A\xd6\xd0\x94\x39\xfc\x36z", false},
    {"empty", "", "", true},
};

}  // namespace

TEST(TextCodec, RoundTripTable) {
    for (const auto& c : kRoundTrips) {
        SCOPED_TRACE(c.what);
        auto enc = TextCodec::fromUtf8(c.utf8, Charset::Gb18030);
        ASSERT_TRUE(enc.ok);
        EXPECT_EQ(enc.text, c.gb);
        auto dec = TextCodec::toUtf8(c.gb, Charset::Gb18030);
        ASSERT_TRUE(dec.ok);
        EXPECT_EQ(dec.text, c.utf8);

        auto gbk = TextCodec::fromUtf8(c.utf8, Charset::Gbk);
        EXPECT_EQ(gbk.ok, c.inGbk);
        if (c.inGbk && std::string(c.what) != "four-byte (BMP)") {
            EXPECT_EQ(gbk.text, c.gb);
            auto back = TextCodec::toUtf8(gbk.text, Charset::Gbk);
            ASSERT_TRUE(back.ok);
            EXPECT_EQ(back.text, c.utf8);
        }
    }
}

TEST(TextCodec, InvalidInputIsReportedWithOffset) {
    struct Bad {
        const char* what;
        std::string input;
        Charset charset;
        bool fromUtf8;
        size_t offset;
        std::string prefix;
    };
    const Bad cases[] = {
        {"GB lead byte then space", std::string("ab\x81 ", 4), Charset::Gb18030, false, 2, "ab"},
        {"truncated two-byte", std::string("\xd6\xd0\xce", 3), Charset::Gb18030, false, 2, "\xe4\xb8\xad"},
        {"truncated four-byte", std::string("\x94\x39\xfc", 3), Charset::Gb18030, false, 0, ""},
        {"0xFF is never valid", std::string("x\xff", 2), Charset::Gbk, false, 1, "x"},
        {"GBK has no four-byte forms", std::string("\x94\x39\xfc\x36", 4), Charset::Gbk, false, 0, ""},
        {"bad UTF-8 continuation", std::string("ok\xe4\xb8", 4), Charset::Gb18030, true, 2, "ok"},
        {"overlong UTF-8", std::string("\xc0\xaf", 2), Charset::Gb18030, true, 0, ""},
        {"UTF-8 surrogate", std::string("a\xed\xa0\x80", 4), Charset::Gb18030, true, 1, "a"},
        {"emoji not in GBK", std::string("a\xf0\x9f\x98\x80", 5), Charset::Gbk, true, 1, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = c.fromUtf8 ? TextCodec::fromUtf8(c.input, c.charset) : TextCodec::toUtf8(c.input, c.charset);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errorOffset, c.offset);
        EXPECT_EQ(r.text, c.prefix);
    }
}

// The table-driven path for two-byte characters must give exactly what the converter gives,
// for every pair of bytes and for texts that mix them with ASCII, four-byte sequences and
// bytes that do not convert.
TEST(TextCodec, DecodingMatchesTheConverterForEveryPairAndMixedTexts) {
    for (const auto& [set, name] : {std::pair{Charset::Gb18030, "GB18030"}, std::pair{Charset::Gbk, "GBK"}}) {
        SCOPED_TRACE(name);
        Iconv reference("UTF-8", name);
        const Charset charset = set;  // clang 14 cannot capture a structured binding in a lambda
        auto same = [&](const std::string& bytes) {
            const TextResult got = TextCodec::toUtf8(bytes, charset);
            const Iconv::Result want = reference.convert(bytes);
            return got.ok == want.ok && got.text == want.output && got.errorOffset == want.errorOffset;
        };
        int mismatches = 0;
        for (int lead = 0x80; lead <= 0xFF; ++lead)
            for (int trail = 0; trail <= 0xFF; ++trail)
                if (!same(std::string{static_cast<char>(lead), static_cast<char>(trail)})) ++mismatches;
        EXPECT_EQ(mismatches, 0);

        const std::string pieces[] = {
            "A",    "7",    " ",    "\xd6\xd0",           "\xb9\xfa", "\xa2\xe3", "\x94\x39\xfc\x36",
            "\xff", "\x81", "\x80", std::string(1, '\0'), "\xfd\x9b"};
        std::mt19937 rng(7);
        std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1), len(0, 9);
        for (int i = 0; i < 2000; ++i) {
            std::string text;
            for (std::size_t n = len(rng); n > 0; --n) text += pieces[pick(rng)];
            ASSERT_TRUE(same(text)) << i;
        }
    }
}

TEST(FixedField, ReadStopsAtNulAndNeverPastField) {
    const uint8_t withNul[6] = {'a', 'b', 0, 'c', 0, 0};
    EXPECT_EQ(FixedField::read(withNul), "ab");
    const uint8_t full[3] = {'x', 'y', 'z'};  // no terminator: read stays within bounds
    EXPECT_EQ(FixedField::read(full), "xyz");

    const uint8_t gb[8] = {0xd6, 0xd0, 0xce, 0xc4, 0, 0, 0, 0};
    auto t = FixedField::readText(gb);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.text, "\xe4\xb8\xad\xe6\x96\x87");
    const uint8_t bad[4] = {'a', 0xff, 0, 0};
    EXPECT_FALSE(FixedField::readText(bad).ok);
}

TEST(FixedField, WriteTruncatesOnCharacterBoundaries) {
    struct Case {
        const char* what;
        size_t width;
        bool terminate;
        std::string utf8;
        std::string expect;  // GB18030 content bytes
        bool truncated;
    };
    const std::string zhongwen = "\xe4\xb8\xad\xe6\x96\x87";  // two two-byte characters
    const std::string emojiA = "\xf0\x9f\x98\x80"
                               "A";  // four bytes then one
    const Case cases[] = {
        {"fits with terminator", 5, true, zhongwen, "\xd6\xd0\xce\xc4", false},
        {"cut before split two-byte", 4, true, zhongwen, "\xd6\xd0", true},
        {"full width without terminator", 4, false, zhongwen, "\xd6\xd0\xce\xc4", false},
        {"cut before split four-byte", 4, true, emojiA, "", true},
        {"four-byte kept whole", 5, false, emojiA,
         "\x94\x39\xfc\x36"
         "A",
         false},
        {"ascii cut", 3, true, "abcdef", "ab", true},
        {"zero width", 0, true, "abc", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> field(c.width, 0xEE);
        auto w = FixedField::writeText(field, c.utf8, Charset::Gb18030, c.terminate);
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.truncated, c.truncated);
        EXPECT_EQ(w.written, c.expect.size());
        EXPECT_EQ(std::string(field.begin(), field.begin() + c.expect.size()), c.expect);
        for (size_t i = c.expect.size(); i < field.size(); ++i) EXPECT_EQ(field[i], 0) << "padding at " << i;
        auto back = FixedField::readText(field);
        EXPECT_TRUE(back.ok) << "a truncated field still decodes cleanly";
    }

    std::array<uint8_t, 4> f{1, 2, 3, 4};
    auto w = FixedField::writeText(f, "\xf0\x9f\x98\x80", Charset::Gbk);
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(f, (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST(TextCodec, Utf8BoundaryPrefix) {
    const std::string s = "a\xe4\xb8\xad\xf0\x9f\x98\x80";
    EXPECT_EQ(TextCodec::utf8BoundaryPrefix(s, 0), 0u);
    EXPECT_EQ(TextCodec::utf8BoundaryPrefix(s, 3), 1u);
    EXPECT_EQ(TextCodec::utf8BoundaryPrefix(s, 4), 4u);
    EXPECT_EQ(TextCodec::utf8BoundaryPrefix(s, 7), 4u);
    EXPECT_EQ(TextCodec::utf8BoundaryPrefix(s, 100), s.size());
}

// Texts of every length from empty to several hundred bytes (short ones are converted on the
// stack, long ones measured first), converted into a string that held another text.
TEST(TextCodec, ConversionIntoAReusedStringMatchesTheConverterAtEveryLength) {
    Iconv reference("UTF-8", "GB18030");
    const std::string pieces[] = {"A", "\xd6\xd0", "\xb9\xfa", "\xa3\xc1", "\xfd\x9b", "\x94\x39\xfc\x36", "\x81"};
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1), len(0, 200);
    std::string reused = "an earlier text";
    for (int i = 0; i < 600; ++i) {
        std::string text;
        // Mostly characters that convert, now and then a byte that does not.
        for (std::size_t n = len(rng); n > 0; --n) text += pieces[pick(rng) % (i % 3 == 0 ? 7 : 5)];
        const Iconv::Result want = reference.convert(text);
        const bool ok = TextCodec::toUtf8Into(text, Charset::Gb18030, reused);
        ASSERT_EQ(ok, want.ok) << i;
        ASSERT_EQ(reused, want.output) << i;
    }
}
