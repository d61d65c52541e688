/*
 * Checks the length rules that decide whether a market-data record may be read, and the byte
 * builders the cases are made with. Complete records are built through hqbytes, then shortened,
 * lengthened or patched in one byte, so that a case breaks one rule at a time. The last test reads
 * builder output back at fixed offsets, which ties the builders to the layouts.
 */
#include "marketdata/HQRecordLayout.h"

#include "testdoubles/HQByteBuilders.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using hqbytes::Bytes;

// The record comes in by value, so a copy is changed and one built record can serve many cases.
Bytes Patched(Bytes b, size_t offset, uint8_t value) {
  b.at(offset) = value;
  return b;
}

Bytes Grown(Bytes b, size_t n) {
  b.resize(b.size() + n);
  return b;
}

// n may not exceed the record's length, or the unsigned subtraction wraps.
Bytes Cut(Bytes b, size_t n) {
  b.resize(b.size() - n);
  return b;
}

Bytes SnapshotWithLevels(size_t levels) {
  hqbytes::Snapshot s;
  s.book.resize(levels);
  return hqbytes::SnapshotBytes(s);
}

Bytes BareQuote() {
  hqbytes::QuoteAnswer a;
  // A default QuoteAnswer already carries a quote row, which has to go to leave the head alone.
  a.quotes.clear();
  return hqbytes::QuoteAnswerBytes(a);
}

TEST(HQRecordLayoutTest, AnswersAreTakenOnlyWhenTheirLengthFitsTheHead) {
  hqbytes::QuoteAnswer full;
  full.extras = 1;
  full.kindC = 1;
  full.levelTwo = 1;
  full.book.resize(5);
  const Bytes quote = hqbytes::QuoteAnswerBytes(full);
  const Bytes attach = hqbytes::AttachBytes({});
  const Bytes chart = hqbytes::MinuteChartBytes({{570, 10.0f, 10.0f, 5, 0}}, &attach);
  const Bytes ticks = hqbytes::TickListBytes({{34200, 10.0f, 5, 0, 1}, {34201, 10.1f, 3, 0, 2}});
  const Bytes kline = hqbytes::KLineBytes({{20261211, 1, 2, 0.5f, 1.5f, 100}});
  // Two bits set in the first mask and one in the second call for three values, so cutting four
  // bytes leaves the last value missing.
  const Bytes masked = hqbytes::MaskedQuoteBytes(0x5, 0x80000000u, {1, 2, 3});
  const Bytes snapshot = SnapshotWithLevels(10);
  // Patched counts are signed: 0xFF reads as -1 and 0xF6 as -10, and both are refused. A quote's
  // length must match exactly, while a masked answer may carry extra bytes.
  const struct {
    std::string name;
    int func;
    Bytes bytes;
    bool ok;
  } cases[] = {
      {"quote", 4650, quote, true},
      {"quote bare head", 4650, BareQuote(), true},
      {"quote one byte short", 4650, Cut(quote, 1), false},
      {"quote one byte long", 4650, Grown(quote, 1), false},
      {"quote negative book count", 4650, Patched(quote, 5, 0xFF), false},
      {"quote counts past the data", 4650, Patched(quote, 0, 0x7F), false},
      {"quote shorter than a head", 4650, Bytes(95, 0), false},
      {"masked", 4651, masked, true},
      {"masked with more bytes", 4651, Grown(masked, 8), true},
      {"masked missing a value", 4651, Cut(masked, 4), false},
      {"masked shorter than 26", 4651, Bytes(25, 0), false},
      {"chart with attach", 4653, chart, true},
      {"chart without its attach", 4653, Cut(chart, 120), false},
      {"chart with a negative attach count", 4653, Patched(chart, 28, 0xFF), false},
      {"ticks", 4655, ticks, true},
      {"ticks one row short", 4655, Cut(ticks, 18), false},
      {"ticks too short for any list", 4655, hqbytes::TickListBytes({}), false},
      {"kline", 4654, kline, true},
      {"kline with an attach count and none sent", 4654, Patched(kline, 26, 4), false},
      {"snapshot", 4680, snapshot, true},
      {"snapshot one level short", 4680, Cut(snapshot, 20), false},
      {"snapshot negative levels", 4680, Patched(snapshot, 24, 0xF6), false},
      {"other functions", 4671, Bytes{}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(HQAnswerLengthOk(c.func, c.bytes), c.ok) << c.name;
}

TEST(HQRecordLayoutTest, PushRecordsHoldTheLevelsTheyCount) {
  const Bytes five = SnapshotWithLevels(5);
  // Levels take 20 bytes each, so a count of 120 would need 2400 bytes where five levels give 100.
  // 0x80 reads as -128.
  const struct {
    std::string name;
    Bytes bytes;
    bool ok;
  } snapshots[] = {
      {"five levels", five, true},
      {"trailing bytes kept", Grown(five, 3), true},
      {"one level short", Cut(five, 1), false},
      {"count past the data", Patched(five, 24, 120), false},
      {"negative count", Patched(five, 24, 0x80), false},
      {"head only", Bytes(40, 0), false},
      {"empty", Bytes{}, false},
  };
  for (const auto& c : snapshots) EXPECT_EQ(HQSnapshotRecordOk(c.bytes), c.ok) << c.name;
  EXPECT_TRUE(HQQueueRecordOk(hqbytes::OrderQueueBytes(1, "600000", 3, 4)));
  EXPECT_FALSE(HQQueueRecordOk(hqbytes::OrderQueueBytes(1, "600000", 3, 4, 39)));
}

TEST(HQRecordLayoutTest, PushBodyGivesItsFirstWholeBlock) {
  const Bytes record = hqbytes::OrderQueueBytes(0, "000001", 1, 2);
  const Bytes body = hqbytes::PushBody(record);
  const auto block = HQFirstPushBlock(body);
  EXPECT_EQ(Bytes(block.begin(), block.end()), record);
  // A block cut short yields nothing rather than the part that is there, and so do a one-byte and
  // an empty body.
  EXPECT_TRUE(HQFirstPushBlock(Cut(body, 1)).empty());
  EXPECT_TRUE(HQFirstPushBlock(Bytes{1}).empty());
  EXPECT_TRUE(HQFirstPushBlock(Bytes{}).empty());
}

TEST(HQRecordLayoutTest, BuildersPutFieldsWhereTheServicesReadThem) {
  hqbytes::QuoteAnswer a;
  a.descriptor.market = 0;
  a.descriptor.code = "000001";
  a.descriptor.index = 1;
  a.descriptor.status = 7;
  a.quotes[0].volume = 1234;
  a.book.resize(2);
  a.book[1].ask = 10.5f;
  const Bytes quote = hqbytes::QuoteAnswerBytes(a);
  const platform::ByteReader r(quote);
  // The descriptor starts at 8 and the quote row at 96; the sums below are a part's start plus the
  // offset within it.
  EXPECT_EQ(r.at<uint16_t>(8), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(quote.data() + 10)), "000001");
  EXPECT_EQ(r.at<uint8_t>(8 + 78), 1);
  EXPECT_EQ(r.at<uint8_t>(94), 7);
  EXPECT_EQ(r.at<uint32_t>(96 + 36), 1234u);
  // The book closes the record, so stepping back 20 bytes reaches the second and last level, whose
  // ask lies 10 bytes in.
  EXPECT_EQ(r.at<float>(quote.size() - 20 + 10), 10.5f);
  const Bytes tick = hqbytes::TickRequestBytes(1, "600000", 9, 20, 1);
  const platform::ByteReader t(tick);
  EXPECT_EQ(tick.size(), 46u);
  EXPECT_EQ(t.at<uint16_t>(0), 4655);
  EXPECT_EQ(t.at<uint32_t>(30), 9u);
  EXPECT_EQ(t.at<uint16_t>(34), 20);
  EXPECT_EQ(t.at<uint8_t>(36), 1);
  const Bytes queue = hqbytes::OrderQueueBytes(1, "600000", 3, 4);
  EXPECT_EQ(platform::ByteReader(queue).at<uint16_t>(38), 4);
}

}  // namespace
