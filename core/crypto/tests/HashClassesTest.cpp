#include "OpenSslOracle.h"

#include "clib/ClibVerify.h"
#include "crypto/Sha1Core.h"
#include "crypto/Sm3Core.h"
#include "crypto/TMD2.h"
#include "crypto/TMD5.h"
#include "crypto/TSHA.h"
#include "crypto/TSHA2.h"
#include "crypto/TSHA4.h"
#include "crypto/TSM3.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace oracle;

namespace {

// Never null, so that an empty message is not taken for missing data.
const unsigned char* P(const Bytes& b) {
  static const unsigned char kNone = 0;
  return b.empty() ? &kNone : b.data();
}
unsigned int N(const Bytes& b) { return static_cast<unsigned int>(b.size()); }

Bytes DigestOf(THashModule& h, const Bytes& data) {
  Bytes out(h.DigestSize());
  h.CalculateDigest(out.data(), P(data), N(data));
  return out;
}

// Lengths around every block boundary that matters, plus a few large ones.
std::vector<size_t> Lengths() {
  std::vector<size_t> v;
  for (size_t n = 0; n <= 140; ++n) v.push_back(n);
  for (size_t n : {255u, 256u, 257u, 1000u, 4096u, 10007u}) v.push_back(n);
  return v;
}

struct StandardCase {
  const char* name;
  const char* openssl;
  std::function<std::unique_ptr<THashModule>()> make;
};

void PrintTo(const StandardCase& c, std::ostream* os) { *os << c.name; }

class RestartingHashTest : public ::testing::TestWithParam<StandardCase> {};

// TSHA1, TSHA2, TSHA4 and TSM3 give the standard digests of one Update's data.
TEST_P(RestartingHashTest, AgreesWithOpenSslOnRandomInputs) {
  std::mt19937 rng(7);
  auto h = GetParam().make();
  for (size_t n : Lengths()) {
    const Bytes data = Random(rng, n);
    ASSERT_EQ(ToHex(DigestOf(*h, data)), ToHex(Digest(GetParam().openssl, data))) << "length " << n;
  }
}

TEST_P(RestartingHashTest, EveryUpdateStartsAgain) {
  auto h = GetParam().make();
  const Bytes ab = FromText("ab"), c = FromText("c");
  h->Update(P(ab), N(ab));
  h->Update(P(c), N(c));
  Bytes out(h->DigestSize());
  h->Final(out.data());
  EXPECT_EQ(ToHex(out), ToHex(Digest(GetParam().openssl, c)));
}

INSTANTIATE_TEST_SUITE_P(
    Standard, RestartingHashTest,
    ::testing::Values(StandardCase{"SHA1", "SHA1", [] { return std::make_unique<TSHA1>(); }},
                      StandardCase{"SHA224", "SHA224", [] { return std::make_unique<TSHA2>(true); }},
                      StandardCase{"SHA256", "SHA256", [] { return std::make_unique<TSHA2>(false); }},
                      StandardCase{"SHA384", "SHA384", [] { return std::make_unique<TSHA4>(true); }},
                      StandardCase{"SHA512", "SHA512", [] { return std::make_unique<TSHA4>(false); }},
                      StandardCase{"SM3", "SM3", [] { return std::make_unique<TSM3>(); }}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(HashClassesTest, DigestSizes) {
  EXPECT_EQ(TSHA2(true).DigestSize(), 28u);
  EXPECT_EQ(TSHA2(false).DigestSize(), 32u);
  EXPECT_EQ(TSHA4(true).DigestSize(), 48u);
  EXPECT_EQ(TSHA4(false).DigestSize(), 64u);
  EXPECT_EQ(TSM3().DigestSize(), 32u);
  EXPECT_EQ(TMD5().DigestSize(), 16u);
  EXPECT_EQ(TMD2().DigestSize(), 16u);
  EXPECT_EQ(TSHA().DigestSize(), 20u);
  EXPECT_EQ(TSHA1().DigestSize(), 20u);
}

TEST(HashClassesTest, FinalWithoutUpdateGivesTheEmptyMessageDigest) {
  const Bytes empty;
  TSHA2 sha256(false);
  TSHA4 sha384(true);
  TSM3 sm3;
  const std::pair<THashModule*, const char*> cases[] = {{&sha256, "SHA256"}, {&sha384, "SHA384"}, {&sm3, "SM3"}};
  for (const auto& [h, name] : cases) {
    Bytes out(h->DigestSize());
    h->Final(out.data());
    EXPECT_EQ(ToHex(out), ToHex(Digest(name, empty))) << name;
  }
}

TEST(HashClassesTest, Sha1FinalBeforeUpdateIsZeroAndNullDataGivesZeros) {
  TSHA1 h;
  Bytes out(20, 0xAA);
  h.Final(out.data());
  EXPECT_EQ(out, Bytes(20, 0));
  const Bytes abc = FromText("abc");
  h.Update(P(abc), 3);
  h.Update(nullptr, 5);
  h.Final(out.data());
  EXPECT_EQ(out, Bytes(20, 0));
}

TEST(HashClassesTest, Sha1FinalWithNullOutputIsReportedAndKeepsTheDigest) {
  TSHA1 h;
  const Bytes abc = FromText("abc");
  h.Update(P(abc), 3);
  h.Final(nullptr);
  Bytes out(20);
  h.Final(out.data());
  EXPECT_EQ(ToHex(out), ToHex(Digest("SHA1", abc)));
}

// The accumulating classes: published or documented vectors, and any split of the input.
struct VectorCase {
  const char* name;
  std::function<std::unique_ptr<THashModule>()> make;
  const char* input;
  const char* digest;
};

void PrintTo(const VectorCase& c, std::ostream* os) { *os << c.name; }

class AccumulatingHashTest : public ::testing::TestWithParam<VectorCase> {};

TEST_P(AccumulatingHashTest, MatchesVector) {
  auto h = GetParam().make();
  EXPECT_EQ(ToHex(DigestOf(*h, FromText(GetParam().input))), GetParam().digest);
  // The object starts over after Final.
  EXPECT_EQ(ToHex(DigestOf(*h, FromText(GetParam().input))), GetParam().digest);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, AccumulatingHashTest,
    ::testing::Values(
        VectorCase{"Md2Empty", [] { return std::make_unique<TMD2>(); }, "", "8350e5a3e24c153df2275c9f80692773"},
        VectorCase{"Md2A", [] { return std::make_unique<TMD2>(); }, "a", "32ec01ec4a6dac72c0ab96fb34c0b5d1"},
        VectorCase{"Md2Abc", [] { return std::make_unique<TMD2>(); }, "abc", "da853b0d3f88d99b30283a69e6ded6bb"},
        VectorCase{"Md2MessageDigest", [] { return std::make_unique<TMD2>(); }, "message digest",
                   "ab4f496bfb2a530b219ff33031fe06b0"},
        VectorCase{"Md2Alphabet", [] { return std::make_unique<TMD2>(); }, "abcdefghijklmnopqrstuvwxyz",
                   "4e8ddff3650292ab5a4108c3aa47940b"},
        VectorCase{"Md5VariantAbc", [] { return std::make_unique<TMD5>(); }, "abc", "142d0f234a271aa946ed858ff3a7af3e"},
        VectorCase{"ShaVariantAbc", [] { return std::make_unique<TSHA>(); }, "abc",
                   "3c15c2d697b44d24e3472b1773b8b636adf9ab5d"},
        VectorCase{"ShaVariantEmpty", [] { return std::make_unique<TSHA>(); }, "",
                   "1ef84498ecf608147d1332b9cfd7be33a318f5dc"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(HashClassesTest, AccumulatingClassesIgnoreHowTheInputIsSplit) {
  std::mt19937 rng(11);
  std::vector<std::function<std::unique_ptr<THashModule>()>> makers = {[] { return std::make_unique<TMD2>(); },
                                                                       [] { return std::make_unique<TMD5>(); },
                                                                       [] { return std::make_unique<TSHA>(); }};
  for (auto& make : makers) {
    for (size_t n : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 300u}) {
      const Bytes data = Random(rng, n);
      auto whole = make();
      const Bytes expected = DigestOf(*whole, data);
      auto parts = make();
      size_t at = 0;
      while (at < n) {
        const size_t take = std::min<size_t>(n - at, 1 + rng() % 70);
        // Offsets that are not word-aligned exercise the copy into the buffer.
        parts->Update(data.data() + at, static_cast<unsigned int>(take));
        at += take;
      }
      Bytes out(parts->DigestSize());
      parts->Final(out.data());
      ASSERT_EQ(ToHex(out), ToHex(expected)) << "length " << n;
    }
  }
}

TEST(HashClassesTest, Md5VariantSplitOneFiftyFiveEight) {
  std::mt19937 rng(3);
  const Bytes data = Random(rng, 64);
  TMD5 whole;
  const Bytes expected = DigestOf(whole, data);
  TMD5 h;
  h.Update(data.data(), 1);
  h.Update(data.data() + 1, 55);
  h.Update(data.data() + 56, 8);
  Bytes out(16);
  h.Final(out.data());
  EXPECT_EQ(out, expected);
}

TEST(HashClassesTest, ShaVariantSecondFinalIsTheEmptyDigest) {
  TSHA h;
  const Bytes abc = FromText("abc");
  for (unsigned char c : abc) h.Update(&c, 1);
  Bytes out(20);
  h.Final(out.data());
  EXPECT_EQ(ToHex(out), "3c15c2d697b44d24e3472b1773b8b636adf9ab5d");
  h.Final(out.data());
  EXPECT_EQ(ToHex(out), "1ef84498ecf608147d1332b9cfd7be33a318f5dc");
}

TEST(HashClassesTest, Md2TwoMessagesThroughOneObject) {
  TMD2 h;
  const Bytes a = FromText("abc"), b = FromText("message digest");
  EXPECT_EQ(ToHex(DigestOf(h, a)), "da853b0d3f88d99b30283a69e6ded6bb");
  EXPECT_EQ(ToHex(DigestOf(h, b)), "ab4f496bfb2a530b219ff33031fe06b0");
}

TEST(HashClassesTest, Sha1WordArrayDigestRefusals) {
  unsigned char out[20];
  const unsigned char data[3] = {'a', 'b', 'c'};
  EXPECT_EQ(Sha1WordArrayDigest(nullptr, 3, out, 20), nullptr);
  EXPECT_EQ(Sha1WordArrayDigest(data, -1, out, 20), nullptr);
  EXPECT_EQ(Sha1WordArrayDigest(data, 3, out, 19), nullptr);
  EXPECT_EQ(Sha1WordArrayDigest(data, 3, out, 20), out);
  EXPECT_EQ(ToHex(out, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

}  // namespace
