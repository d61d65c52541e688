/*
 * Cuts synthetic page-all answers into the answers of single requests and compares the results
 * with the input bytes. PageAll assembles the input from a head, twelve counts and numbered
 * sections; Build asks for one request's answer, and the small readers pick values out of it.
 * Sections are filled with counting bytes, so a copy from a wrong offset shows up. An empty result
 * means no answer, as for a page type the request does not belong to or counts that exceed the
 * body.
 */
#include "marketdata/PageAllSplitter.h"

#include "marketdata/HQRecordLayout.h"
#include "testdoubles/PageAllBytes.h"
#include "testdoubles/HQByteBuilders.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using hqbytes::Bytes;
using pageallbytes::Counting;
using pageallbytes::PageAll;

uint32_t U32(const Bytes& b, size_t at) {
  // Little-endian; the top byte is widened before its shift, which as an int could run into the
  // sign bit. Reading past the end throws.
  return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) | (static_cast<uint32_t>(b.at(at + 3)) << 24);
}

uint16_t PageU16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8)); }

// Iterators are not checked, so at + n must lie inside b.
Bytes Slice(const Bytes& b, size_t at, size_t n) { return Bytes(b.begin() + at, b.begin() + at + n); }

PageAll WithBaseQuote() {
  PageAll p;
  p.sections[0] = Counting(120, 1);
  return p;
}

Bytes Build(int req, int pageType, const Bytes& answer, uint16_t lineType = 0) {
  return PageAllSplitter::Build(req, pageType, answer, lineType);
}

// The 32-bit values of a masked quote, in order.
std::vector<uint32_t> MaskedValues(const Bytes& masked) {
  std::vector<uint32_t> values;
  // The values follow a head of 94 bytes; an incomplete one at the end is left out.
  for (size_t at = 94; at + 4 <= masked.size(); at += 4) values.push_back(U32(masked, at));
  return values;
}

TEST(PageAllSplitterTest, OneBaseQuoteGivesA216ByteQuoteAndA194ByteMaskedQuote) {
  const PageAll p = WithBaseQuote();
  const Bytes answer = p.build();
  const Bytes& s0 = p.sections[0];

  const Bytes quote = Build(4650, 0, answer);
  // The size is 8 flag bytes, the answer's first 88 bytes and the 120 of section 0.
  ASSERT_EQ(quote.size(), 216u);
  EXPECT_EQ(Slice(quote, 0, 8), (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Slice(quote, 8, 88), Slice(answer, 0, 88));
  EXPECT_EQ(Slice(quote, 96, 120), s0);
  EXPECT_TRUE(HQAnswerLengthOk(4650, quote));

  const Bytes masked = Build(4651, 0, answer);
  ASSERT_EQ(masked.size(), 194u);
  // This mask has 18 bits set and the next one 7, so 25 values of four bytes follow the 94-byte
  // head, which gives 194.
  const uint32_t maskA = 0x3FFu | 1u << 14 | 0x1Fu << 19 | 1u << 27 | 1u << 31;
  const uint32_t maskB = 1u << 2 | 1u << 4 | 1u << 6 | 1u << 7 | 1u << 14 | 1u << 15 | 1u << 26;
  EXPECT_EQ(U32(masked, 0), maskA);
  EXPECT_EQ(U32(masked, 4), maskB);
  EXPECT_EQ(Slice(masked, 8, 12), Bytes(12, 0));
  EXPECT_EQ(U32(masked, 20), 1u);
  EXPECT_EQ(PageU16(masked, 24), 1u);
  EXPECT_EQ(Slice(masked, 26, 2), Slice(answer, 0, 2));
  EXPECT_EQ(Slice(masked, 28, 66), Slice(answer, 2, 66));
  std::vector<uint32_t> want;
  // Offsets into section 0, in the order of the mask bits. The three values pushed singly below
  // come from the answer's head instead, so byte 86 there is not the 86 in this list.
  for (size_t at : {12, 16, 20, 24, 28, 36, 86, 40, 44, 48, 32, 0, 4, 70, 74, 78, 90}) want.push_back(U32(s0, at));
  want.push_back(static_cast<uint32_t>(-3));  // byte 68, sign-extended
  want.push_back(static_cast<uint32_t>(-5));  // byte 81, sign-extended
  for (size_t at : {58, 94, 66, 98, 102}) want.push_back(U32(s0, at));
  want.push_back(200);  // byte 86, unsigned
  EXPECT_EQ(MaskedValues(masked), want);
  EXPECT_TRUE(HQAnswerLengthOk(4651, masked));
}

TEST(PageAllSplitterTest, EverySectionPresentFillsBothMasks) {
  PageAll p = WithBaseQuote();
  p.sections[1] = Counting(80, 2);
  p.sections[3] = Counting(240, 3);
  p.sections[4] = Counting(240, 4);
  p.sections[5] = Counting(40, 5);
  const Bytes masked = Build(4651, 0, p.build());
  // 32 and 30 set bits make 62 values, or 248 bytes after the 94 of the head. With no bit missing
  // in between, an index is a bit number counted over both masks: 59 is bit 27 of the second.
  ASSERT_EQ(masked.size(), 342u);
  EXPECT_EQ(U32(masked, 0), 0xFFFFFFFFu);
  EXPECT_EQ(U32(masked, 4), 0x3FFFFFFFu);
  const std::vector<uint32_t> values = MaskedValues(masked);
  EXPECT_EQ(values.at(10), U32(p.sections[3], 4));  // field 2 follows field 1
  EXPECT_EQ(values.at(17), U32(p.sections[5], 0));  // the first book level
  EXPECT_EQ(values.at(59), U32(p.sections[4], 60));  // field 27, last row
  EXPECT_EQ(values.at(61), U32(p.sections[4], 44));

  const Bytes quote = Build(4650, 0, p.build());
  EXPECT_EQ(quote.size(), 96u + 120 + 80 + 240 + 240 + 40);
  // Bytes 0 to 4 flag sections 0 to 4, and byte 5 is the number of book levels: 40 bytes at 20
  // each make 2.
  EXPECT_EQ(Slice(quote, 0, 6), (Bytes{1, 1, 0, 1, 1, 2}));
  EXPECT_EQ(Slice(quote, 96 + 120 + 80, 240), p.sections[3]);  // absent section 2 takes no room
  EXPECT_TRUE(HQAnswerLengthOk(4650, quote));
}

TEST(PageAllSplitterTest, NoSectionsGiveHeadOnlyAnswers) {
  PageAll p;
  // Four spare bytes are needed because an answer that ends with its head is refused.
  p.trailing = 4;
  const Bytes answer = p.build();
  EXPECT_EQ(Build(4650, 0, answer).size(), 96u);
  const Bytes masked = Build(4651, 0, answer);
  // Three values are left, 94 + 12 bytes: the ones taken from the head, for bit 31 and for bits 2
  // and 26 of the second mask.
  ASSERT_EQ(masked.size(), 106u);
  EXPECT_EQ(U32(masked, 0), 1u << 31);
  EXPECT_EQ(U32(masked, 4), 1u << 2 | 1u << 26);
  const Bytes records = Build(4669, 0, answer);
  ASSERT_EQ(records.size(), 36u);
  EXPECT_EQ(PageU16(records, 24), 0u);
  // 4668 hands out section 6 bare, so without that section there is nothing to return, while the
  // other requests here still have a head.
  EXPECT_TRUE(Build(4668, 0, answer).empty());
  // Without a base quote the attach block keeps only the name and the two head bytes.
  const Bytes chart = Build(4653, 0, answer);
  ASSERT_EQ(chart.size(), 155u);
  EXPECT_EQ(Slice(chart, chart.size() - 120 + 46, 74), Bytes(74, 0));
  EXPECT_EQ(U32(chart, 29), 0u);
}

TEST(PageAllSplitterTest, ChartAnswersCarryTheirSectionAndTheAttachBlock) {
  PageAll p = WithBaseQuote();
  p.sections[7] = Counting(18 * 241, 7);
  p.sections[9] = Counting(18 * 3, 9);
  p.sections[10] = Counting(36 * 2, 10);
  p.sections[11] = Counting(14 * 5, 11);
  const Bytes answer = p.build();
  const Bytes& s0 = p.sections[0];
  // The expected attach block: the name, two head bytes at 44 and 45, and pieces of section 0 from
  // 55 on. The five copies leave no gap up to the end: 56 + 8 = 64, 64 + 32 = 96, 96 + 12 = 108,
  // 108 + 8 = 116, 116 + 4 = 120.
  Bytes attach(120, 0);
  hqbytes::PutText(attach, 0, "PUFA BANK", 44);
  attach[44] = static_cast<uint8_t>(-3);
  attach[45] = 1;
  attach[55] = s0[118];
  for (auto [to, from, n] : {std::array<size_t, 3>{56, 0, 8}, {64, 12, 32}, {96, 70, 12}, {108, 90, 8}, {116, 38, 4}})
    std::copy_n(s0.begin() + from, n, attach.begin() + to);
  // Each size is the section's start, its bytes and 120 for the attach block; for the minute chart
  // 35 + 18 * 241 + 120 = 4493. Counts are rows, not bytes.
  const struct {
    std::string name;
    int req;
    int pageType;
    size_t size;
    size_t countAt;
    uint16_t count;
    size_t sectionAt;
    size_t section;
  } cases[] = {
      {"minute chart", 4653, 0, 18 * 241 + 155, 33, 241, 35, 7},
      {"tick list", 4655, 0, 18 * 3 + 159, 29, 3, 39, 9},
      {"K-line", 4654, 2, 36 * 2 + 153, 27, 2, 33, 10},
      {"multi-day chart", 4670, 1, 14 * 5 + 191, 69, 5, 71, 11},
  };
  for (const auto& c : cases) {
    const Bytes b = Build(c.req, c.pageType, answer, 4);
    ASSERT_EQ(b.size(), c.size) << c.name;
    EXPECT_EQ(PageU16(b, 0), 1u) << c.name;
    EXPECT_EQ(Slice(b, 2, 22), Slice(hqbytes::DescriptorBytes({}), 2, 22)) << c.name;
    EXPECT_EQ(PageU16(b, c.countAt), c.count) << c.name;
    EXPECT_EQ(Slice(b, c.sectionAt, p.sections[c.section].size()), p.sections[c.section]) << c.name;
    EXPECT_EQ(Slice(b, b.size() - 120, 120), attach) << c.name;
    EXPECT_TRUE(HQAnswerLengthOk(c.req, b)) << c.name;
  }
  const Bytes chart = Build(4653, 0, answer);
  EXPECT_EQ(chart[28], 1u);
  EXPECT_EQ(U32(chart, 29), U32(s0, 12));
  const Bytes kline = Build(4654, 2, answer, 4);
  // The line type passed to Build comes back at bytes 24 and 25, low byte first.
  EXPECT_EQ(Slice(kline, 24, 3), (Bytes{4, 0, 1}));
  const Bytes days = Build(4670, 1, answer);
  EXPECT_EQ(Slice(days, 24, 40), Slice(answer, 140, 40));
  EXPECT_EQ(Slice(days, 64, 5), (Bytes{136, 137, 1, 138, 139}));
}

TEST(PageAllSplitterTest, EachRequestIsAnsweredOnlyOnItsPageType) {
  PageAll p = WithBaseQuote();
  p.sections[6] = Counting(5, 6);
  p.sections[8] = Counting(32, 8);
  const Bytes answer = p.build();
  // Charts are tied to one page type: 4653 and 4655 to 0, 4670 to 1, 4654 to 2. On the right one,
  // an empty section still gives an answer, as 35 + 120 = 155 for 4653.
  const struct {
    int req;
    int pageType;
    size_t size;  // 0: empty
  } cases[] = {
      {4650, 1, 216}, {4651, 2, 194}, {4653, 0, 155}, {4653, 1, 0}, {4653, 2, 0},
      {4654, 2, 153}, {4654, 0, 0},   {4655, 0, 159}, {4655, 1, 0}, {4668, 2, 5},
      {4669, 1, 68},  {4670, 1, 191}, {4670, 0, 0},   {4680, 0, 0}, {4679, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Build(c.req, c.pageType, answer).size(), c.size) << c.req << " on page type " << c.pageType;
  EXPECT_EQ(Build(4668, 0, answer), p.sections[6]);
  const Bytes records = Build(4669, 0, answer);
  // Two records of 16 bytes follow a head of 36, hence 68 in the table.
  EXPECT_EQ(PageU16(records, 24), 2u);
  EXPECT_EQ(Slice(records, 36, 32), p.sections[8]);
}

TEST(PageAllSplitterTest, CountsAreCheckedAgainstTheLength) {
  // Writes the counts as given and fills the body separately, so the two can contradict each
  // other.
  auto counted = [](std::array<int32_t, 12> counts, size_t body) {
    PageAll p;
    p.countsGiven = true;
    p.counts = counts;
    p.trailing = body;
    return p.build();
  };
  // Counts are in the section's own unit: bytes for 0 and 6, levels of 20 bytes for 5, rows of 18
  // for 7 and of 36 for 10. A negative count has to be refused by itself, because -18 bytes and
  // one row of 18 add up to 0. 0x7FFFFFFF rows of 36 bytes would come to -36 in 32 bits and slip
  // under the limit.
  const struct {
    std::string name;
    Bytes answer;
    bool fits;
  } cases[] = {
      {"head only", PageAll().build(), false},
      {"sections exactly fill the body", counted({120, 0, 0, 0, 0, 2, 0, 1}, 120 + 40 + 18), true},
      {"one byte past the body", counted({120, 0, 0, 0, 0, 2, 0, 1}, 120 + 40 + 17), false},
      {"negative count", counted({0, 0, 0, 0, 0, 0, 0, -1}, 100), false},
      {"negative count made up by a later one", counted({0, 0, 0, 0, 0, 0, -18, 1}, 100), false},
      {"count whose length overflows 32 bits", counted({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7FFFFFFF}, 100), false},
      {"sum past the body", counted({60, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 100), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PageAllSplitter::Fits(c.answer), c.fits) << c.name;
    // What Fits refuses, these requests must refuse too. 4668 stays empty even in the fitting
    // case, because the count of section 6 is 0 there.
    for (int req : {4650, 4651, 4653, 4668, 4669})
      EXPECT_EQ(Build(req, 0, c.answer).empty(), !c.fits || req == 4668) << c.name << " " << req;
  }
}

}  // namespace
