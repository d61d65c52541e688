#include "crypto/SealedText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> ParseTable(const std::string& table) {
  std::vector<unsigned char> bytes;
  for (size_t at = table.find("0X"); at != std::string::npos; at = table.find("0X", at + 2))
    bytes.push_back(static_cast<unsigned char>(std::stoi(table.substr(at + 2, 2), nullptr, 16)));
  return bytes;
}

std::string Seal(const char* text, uint32_t mask) {
  std::vector<char> out(4096);
  EXPECT_TRUE(SealTextAsTable(text, 0, mask, out.data(), static_cast<unsigned>(out.size())));
  return out.data();
}

TEST(SealedTextTest, SealThenOpenRoundTrips) {
  for (const char* text : {"", "abcdefg", "abcdefgh", "a longer text with 中文 in it"}) {
    const auto blob = ParseTable(Seal(text, 0x5A17C3E1));
    char out[128];
    const char* opened = UnsealText(blob.data(), static_cast<unsigned>(blob.size()), 0x5A17C3E1, out, sizeof out);
    EXPECT_EQ(opened, out);
    EXPECT_STREQ(opened, text);
  }
}

TEST(SealedTextTest, SizesAndTableLayout) {
  const std::string seven = Seal("abcdefg", 1);
  EXPECT_EQ(ParseTable(seven).size(), 44u);
  EXPECT_EQ(seven.rfind("[44]={", 0), 0u);
  EXPECT_EQ(seven.substr(seven.size() - 2), "};");
  // Two lines of 16 bytes ending in CR LF, then one of 12.
  const size_t first = seven.find("\r\n"), second = seven.find("\r\n", first + 2);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(seven.find("\r\n", second + 2), std::string::npos);
  EXPECT_EQ(ParseTable(seven.substr(second)).size(), 12u);
  EXPECT_EQ(seven.substr(second + 2).find("0X", 0), 0u);
  EXPECT_EQ(seven[second - 1], ',');
  EXPECT_EQ(ParseTable(Seal("abcdefgh", 1)).size(), 52u);
}

TEST(SealedTextTest, WrongMaskOrBadBlobGivesTheEmptyText) {
  const auto blob = ParseTable(Seal("secret", 0x12345678));
  char out[64];
  std::memset(out, 'z', sizeof out);
  EXPECT_STREQ(UnsealText(blob.data(), static_cast<unsigned>(blob.size()), 0x12345679, out, sizeof out), "");
  for (char c : out) EXPECT_EQ(c, 0);
  EXPECT_STREQ(UnsealText(blob.data(), static_cast<unsigned>(blob.size() - 4), 0x12345678, out, sizeof out), "");
  EXPECT_STREQ(UnsealText(nullptr, 44, 0x12345678, out, sizeof out), "");
  EXPECT_STREQ(UnsealText(blob.data(), 3, 0x12345678, out, sizeof out), "");
  // Out smaller than the body: empty and zeroed.
  std::memset(out, 'z', sizeof out);
  EXPECT_STREQ(UnsealText(blob.data(), static_cast<unsigned>(blob.size()), 0x12345678, out, 7), "");
  for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], 0);
  EXPECT_EQ(out[7], 'z');
}

TEST(SealedTextTest, SealRefusals) {
  char out[512];
  EXPECT_FALSE(SealTextAsTable("abc", 1, 0, out, sizeof out));
  EXPECT_STREQ(out, "");
  // d = 44: needs more than 5 * 44 + 2 * 2 + 32 = 256 bytes.
  EXPECT_FALSE(SealTextAsTable("abcdefg", 0, 0, out, 256));
  EXPECT_TRUE(SealTextAsTable("abcdefg", 0, 0, out, 257));
  const std::string tooLong(70000, 'x');
  std::vector<char> big(500000);
  EXPECT_FALSE(SealTextAsTable(tooLong.c_str(), 0, 0, big.data(), static_cast<unsigned>(big.size())));
}

}  // namespace
