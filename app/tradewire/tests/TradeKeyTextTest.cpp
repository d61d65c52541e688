// The handshake's key texts and the pinned fingerprint.
#include "tradewire/TradeKeyText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace etrade {
namespace {

TEST(TradeKeyTextTest, RoundTripsAndTheExactCoding) {
    const std::vector<std::uint8_t> bytes = {0xFB, 0xFF, 0x00, 'a', '-', 0x7E};
    const auto text = TradeKeyText::encode(bytes);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "%2B%2F8AYS1%2B");  // Base64 "+/8AYS1+", then every byte but A-Z a-z 0-9 - _ coded
    EXPECT_EQ(TradeKeyText::decode(*text), bytes);
    // A blank coded as "+" is skipped by Base64, as is everything outside its alphabet.
    EXPECT_EQ(TradeKeyText::decode("YW+I%0A%3D"), (std::vector<std::uint8_t>{'a', 'b'}));
}

TEST(TradeKeyTextTest, MaterialBeyondTheBuffersIsRefused) {
    // 1,023 Base64 characters fit with their terminator; 768 bytes become 1,024.
    EXPECT_TRUE(TradeKeyText::encode(std::vector<std::uint8_t>(765, 'A')));
    EXPECT_FALSE(TradeKeyText::encode(std::vector<std::uint8_t>(768, 'A')));
    // Coded, most bytes take three characters.
    EXPECT_FALSE(TradeKeyText::encode(std::vector<std::uint8_t>(600, 0xFF)));
    EXPECT_FALSE(TradeKeyText::decode(std::string(1024, 'A')));
    EXPECT_TRUE(TradeKeyText::decode(std::string(1020, 'A')));
}

TEST(TradeKeyTextTest, FingerprintsAndPins) {
    const std::vector<std::uint8_t> record = {'a', 'b', 'c'};
    const std::string print = TradeKeyText::fingerprint(record);
    EXPECT_EQ(print, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");  // SHA-256("abc")
    EXPECT_TRUE(TradeKeyText::matchesPin("", record));
    EXPECT_TRUE(TradeKeyText::matchesPin(print, record));
    EXPECT_TRUE(
        TradeKeyText::matchesPin("BA:78:16:BF 8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", record));
    EXPECT_FALSE(TradeKeyText::matchesPin(print.substr(1), record));
    EXPECT_FALSE(TradeKeyText::matchesPin("00", record));
}

}  // namespace
}  // namespace etrade
