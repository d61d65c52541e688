/*
 * Pins down Base64 encoding against known texts, round trips for lengths 0 to 69, and the points
 * where the two decoding rules part. Lenient steps over pads and foreign characters and runs the
 * remaining bits together, so it has a result for each text tried here. Groups works in fours,
 * lets only the last group be cut short, and gives no result for the irregular texts.
 */
#include "foundation/Base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using platform::Base64;
using platform::Bytes;
using platform::toBytes;

namespace {

TEST(Base64, EncodesTheStandardVectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"用户:密", "55So5oi3OuWvhg=="},
        {std::string("\0\xFF\xFE", 3), "AP/+"},
    };
    // Padded text without line breaks must decode alike under both rules; they differ only on
    // irregular input.
    for (const auto& [raw, text] : vectors) {
        EXPECT_EQ(Base64::encode(raw), text) << text;
        EXPECT_EQ(Base64::encodedLength(raw.size()), text.size());
        for (Base64::Rules rules : {Base64::Rules::Lenient, Base64::Rules::Groups})
            EXPECT_EQ(Base64::decode(text, rules), std::optional<Bytes>(toBytes(raw))) << text;
    }
}

TEST(Base64, RoundTripsEveryLength) {
    Bytes data;
    for (int n = 0; n < 70; ++n) {
        const std::string text = Base64::encode(data);
        EXPECT_LE(data.size(), Base64::decodedLimit(text.size()));
        EXPECT_EQ(Base64::decode(text, Base64::Rules::Groups), std::optional<Bytes>(data)) << n;
        // Appending after the checks makes the first pass cover empty input.
        data.push_back(static_cast<std::uint8_t>(n * 37 + 11));
    }
}

TEST(Base64, TheTwoDecodingRules) {
    struct Case {
        std::string text;
        std::optional<std::string> lenient;
        std::optional<std::string> groups;
    };
    // Lenient reads Zg==Zm8= without its pads as 30 bits: 01100110 00000110 01100110 and six left
    // over, which are dropped, hence f, 06, f. That literal is split because the f would otherwise
    // be taken into the hex escape.
    const Case cases[] = {
        {"Zm9v\r\nYmFy", "foobar", std::nullopt},  // line breaks
        {" Zm 9v", "foo", std::nullopt},
        {"Zm8", "fo", "fo"},  // a cut last group reads as padded
        {"Zg", "f", "f"},
        {"Z", "", std::nullopt},  // six bits are no byte
        {"Z===", "", std::nullopt},
        {"====", "", std::nullopt},
        {"Zg==Zm8=",
         "f\x06"
         "f",
         "ffo"},  // padded chunks one after another
        {"Zg==Zg", "f\x06`", "ff"},  // and a cut chunk after them
        {"Zg==Z===", "f\x06", std::nullopt},  // a later group is still a whole group
        {"Z=9v", "g\xDB", std::nullopt},  // a pad inside a group
        {"Zm9*", "fo", std::nullopt},  // a character outside the alphabet
        {"Zm9v*", "foo", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Bytes> lenient = Base64::decode(c.text, Base64::Rules::Lenient);
        ASSERT_TRUE(lenient) << c.text;
        EXPECT_EQ(*lenient, toBytes(*c.lenient)) << c.text;
        const std::optional<Bytes> groups = Base64::decode(c.text, Base64::Rules::Groups);
        EXPECT_EQ(groups.has_value(), c.groups.has_value()) << c.text;
        // A mismatch is already reported above; the guard keeps an empty optional from being
        // dereferenced.
        if (groups && c.groups) {
            EXPECT_EQ(*groups, toBytes(*c.groups)) << c.text;
        }
    }
}

}  // namespace
