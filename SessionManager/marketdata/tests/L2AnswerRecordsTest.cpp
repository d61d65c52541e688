/*
 * Checks the l2records builders that turn level-2 SDK JSON into binary records. Requests come from
 * hqbytes, answers from parsed JSON, and the results are read back at fixed offsets. An attach
 * block is filled in a second step: the record is built first, then FillAttach writes into it from
 * a snapshot, which may be null.
 */
#include "marketdata/L2AnswerRecords.h"

#include "testdoubles/HQByteBuilders.h"
#include "docs/CJson.h"
#include "docs/CJsonVariant.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>

namespace {

using hqbytes::Bytes;

// Lets unique_ptr give a parsed tree back through Release, also when an ASSERT ends the test
// early.
struct JsonRelease {
  void operator()(CJsonVariant* h) const { CJsonVariant::Release(h); }
};
using Json = std::unique_ptr<CJsonVariant, JsonRelease>;

Json Parse(const std::string& text) { return Json(CJson::ParseText(text.c_str(), 936, 936)); }

float RecordF32(const Bytes& b, size_t at) { return platform::ByteReader(b).at<float>(at); }

TEST(L2AnswerRecordsTest, MinuteChartPointsInOrderWithMinutesAndPrices) {
  Bytes req = hqbytes::MinuteChartRequestBytes(1, "600000");
  // These four bytes have to come back at 24 of the answer, and the flag at 30 comes back at 28,
  // with a 120-byte attach block after the points.
  hqbytes::PutU32(req, 26, 0xA1B2C3D4);
  req[30] = 1;
  // Prices arrive in thousandths, so 10250 becomes 10.25. The time may be a full date and time or
  // a bare 1431, which is 14 * 60 + 31 = 871 minutes.
  Json data =
      Parse(R"([{"datetime":"202612110931","closePrice":10250,"averagePrice":10100,"tradeVolume":5,)"
            R"("reference_price":9900},{"datetime":1431,"closePrice":10300,"averagePrice":10200,"tradeVolume":7}])");
  Bytes b = l2records::BuildMinuteChart(data.get(), req);
  ASSERT_EQ(b.size(), 35u + 18 * 2 + 120);
  EXPECT_EQ(platform::ByteReader(b).at<uint32_t>(24), 0xA1B2C3D4u);
  EXPECT_EQ(b[28], 1);
  EXPECT_FLOAT_EQ(RecordF32(b, 29), 9.9f);
  EXPECT_EQ(platform::ByteReader(b).at<uint16_t>(33), 2);
  EXPECT_EQ(platform::ByteReader(b).at<uint16_t>(35), 9 * 60 + 31);
  EXPECT_FLOAT_EQ(RecordF32(b, 37), 10.25f);
  EXPECT_FLOAT_EQ(RecordF32(b, 41), 10.1f);
  EXPECT_EQ(platform::ByteReader(b).at<uint16_t>(53), 871);
  EXPECT_EQ(platform::ByteReader(b).at<int32_t>(63), 7);
  hqbytes::Snapshot s;
  s.time = 143100;
  s.last = 10.3f;
  s.volume = 12;
  const Bytes snap = hqbytes::SnapshotBytes(s);
  // The second 18-byte point starts at 53 and its average lies 6 bytes in, so 59 passes on the
  // latest average, 10.2.
  l2records::FillAttach(4653, b, &snap, RecordF32(b, 59));
  const size_t attach = 35 + 18 * 2;
  EXPECT_EQ(l2records::AttachOffset(4653, b), attach);
  EXPECT_EQ(platform::ByteReader(b).at<uint32_t>(attach + 60), 143100u);
  EXPECT_FLOAT_EQ(RecordF32(b, attach + 80), 10.3f);
  EXPECT_EQ(platform::ByteReader(b).at<uint32_t>(attach + 88), 12u);
  EXPECT_FLOAT_EQ(RecordF32(b, attach + 112), 10.2f);
}

TEST(L2AnswerRecordsTest, PriceDecimalsAndIndexFlag) {
  // The market matters as well as the code: 000001 is an index in market 1 but not in market 0.
  const struct {
    int market;
    std::string code;
    int decimals;
    bool index;
  } cases[] = {
      {1, "", 0, false},       {1, "000001", 2, true},  {1, "880101", 2, true},  {1, "990001", 2, true},
      {0, "399001", 2, true},  {0, "131810", 3, false}, {1, "900901", 3, false}, {1, "201000", 3, false},
      {1, "202001", 3, false}, {0, "159915", 3, false}, {1, "510050", 3, false}, {0, "000001", 2, false},
      {1, "600000", 2, false}, {2, "03000", 3, false},  {2, "500", 3, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(l2records::GetPriceDecimals(c.market, c.code), c.decimals) << c.market << "," << c.code;
    if (!c.code.empty()) {
      EXPECT_EQ(l2records::IsIndexCode(c.code, c.market), c.index) << c.market << "," << c.code;
    }
  }
  // The attach block says 1 for an index, as the quote server's block does.
  Bytes req = hqbytes::TickRequestBytes(1, "000001", 0, 1, 1);
  Json none = Parse("[]");
  Bytes b = l2records::BuildTickList(none.get(), req);
  // With no ticks the attach block follows the 39-byte head directly; 44 bytes in are the decimals
  // and 45 bytes in the index flag.
  l2records::FillAttach(4655, b, nullptr, 0);
  EXPECT_EQ(b[39 + 44], 2);
  EXPECT_EQ(b[39 + 45], 1);
}

TEST(L2AnswerRecordsTest, HostileValuesStayInsideTheirFields) {
  Json snap = Parse(R"({"volume":1e300,"lastPrice":1e300,"openInterest":-1e300,"buyPrices":[1,2],)"
                    R"("buyVolumes":["x",null],"sellPrices":{"a":1}})");
  // The 25-character code is cut to 22 and fills bytes 2 to 23 without a closing zero, so it does
  // not spill into the level count at 24.
  const Bytes b = l2records::BuildSnapshot(snap.get(), 1, "6000000000000000000000XYZ", -3, true);
  ASSERT_EQ(b.size(), 99u) << "a negative level count means none";
  EXPECT_EQ(b[24], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[2]), 22), "6000000000000000000000");
  EXPECT_EQ(platform::ByteReader(b).at<int32_t>(67), INT32_MAX);
  EXPECT_EQ(platform::ByteReader(b).at<int32_t>(79), INT32_MIN);
  EXPECT_FLOAT_EQ(RecordF32(b, 59), FLT_MAX);
  // The record has room for all 127 levels asked for (99 + 20 * 127 = 2639 bytes), but its count
  // is 2, the number of buy prices given.
  const Bytes levels = l2records::BuildSnapshot(snap.get(), 1, "600000", 127, false);
  EXPECT_EQ(levels.size(), 99u + 20 * 127);
  EXPECT_EQ(levels[24], 2) << "asks that are not an array count as none";
  Json notArray = Parse(R"({"transactionTime":1})");
  const Bytes ticks = l2records::BuildTickList(notArray.get(), hqbytes::TickRequestBytes(1, "600000", 0, 1, 0));
  EXPECT_EQ(ticks.size(), 39u + 18);
  // Out-of-range counts are held at the ends of the 16-bit field, 0 and 65535, instead of being
  // cut to their low bits.
  Json queue = Parse(R"({"buy1Num":-5,"sell1Num":1e9,"buyList":[{"QUANTITY_":[-100,1e12]}]})");
  const Bytes q = l2records::BuildQueueFromAnswer(queue.get(), 1, "600000");
  EXPECT_EQ(platform::ByteReader(q).at<uint16_t>(36), 0);
  EXPECT_EQ(platform::ByteReader(q).at<uint16_t>(38), 65535);
  EXPECT_EQ(platform::ByteReader(q).at<uint16_t>(40), 0);
  EXPECT_EQ(platform::ByteReader(q).at<uint16_t>(42), 65535);
}

}  // namespace
