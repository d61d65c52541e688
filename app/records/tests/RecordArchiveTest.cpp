/*
 * These tests fix the archive format of StockInfo and GridCellInfo and how reading behaves when
 * the data does not match. A record is encoded into a KeyedArchiver, turned into bytes and read
 * back under the same root name. The key names and the class tag are the contract with stored
 * files, so the tests check them directly and also use handwritten archivables to imitate older or
 * foreign content. Lists follow the same path, with finish called before a KeyedUnarchiver opens
 * the bytes.
 */
#include "records/GridCellInfo.h"
#include "records/RecordArchive.h"
#include "records/StockInfo.h"

#include <gtest/gtest.h>

#include <set>

using namespace etrade;

namespace {

// Gathers the keys into a sorted set, so comparisons catch a missing, extra or respelled key but
// ignore the order in which fields were encoded.
std::set<std::string> keysOf(const platform::KeyedArchiver& coder) {
    std::set<std::string> keys;
    for (const auto& [key, value] : coder.fields()) keys.insert(key);
    return keys;
}

// Writes a StockInfo the way an older file without the spell key would look.
struct StockWithoutSpell : platform::Archivable {
    // The tag must equal the real record's, otherwise unarchiveRecord<StockInfo> would refuse the
    // archive before the missing key came into play.
    std::string classTag() const override { return "StockInfo"; }
    void encode(platform::KeyedArchiver& coder) const override {
        coder.encodeInt32("StockInfoSetcode", 1);
        coder.encodeText("StockInfoGpcode", "600000");
        coder.encodeText("StockInfoGpname", "浦发银行");
    }
    void decode(const platform::KeyedUnarchiver&) override {}
};

// Carries a key that GridCellInfo reads but the tag of another class, so a refusal has to come
// from the tag and not from a lack of usable keys.
struct SomethingElse : platform::Archivable {
    std::string classTag() const override { return "TradeSite"; }
    void encode(platform::KeyedArchiver& coder) const override { coder.encodeInt32("GridCellInfoCellID", 5); }
    void decode(const platform::KeyedUnarchiver&) override {}
};

}  // namespace

TEST(RecordArchive, StockInfoKeysAndRoundTrip) {
    const StockInfo stock{1, "600000", "浦发银行", "PFYH"};
    platform::KeyedArchiver coder;
    stock.encodeWithCoder(coder);
    EXPECT_EQ(keysOf(coder),
              (std::set<std::string>{"StockInfoSetcode", "StockInfoGpcode", "StockInfoGpname", "StockInfoGpspell"}));

    const auto bytes = archiveRecord("root", stock);
    ASSERT_TRUE(bytes);
    const auto back = unarchiveRecord<StockInfo>(*bytes, "root");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, stock);
}

// The stored key ends in "Market" although the field is spelled cellMarktet. Changing the key to
// follow the field would cut the record off from archives already written.
TEST(RecordArchive, GridCellInfoKeepsItsMarketKeySpelling) {
    const GridCellInfo cell{14, "涨幅%", 80, -1, true, false, 2};
    platform::KeyedArchiver coder;
    cell.encodeWithCoder(coder);
    EXPECT_EQ(keysOf(coder),
              (std::set<std::string>{"GridCellInfoCellID", "GridCellInfoCellName", "GridCellInfoCellWidth",
                                     "GridCellInfoCellSortID", "GridCellInfoCellShowFlag", "GridCellInfoCellFixFlag",
                                     "GridCellInfoCellMarket"}));
    ASSERT_NE(coder.fields().find("GridCellInfoCellMarket"), coder.fields().end());
    // get returns a pointer that is null when the value is held as another type, so this requires
    // the market number to be stored as a 64-bit integer.
    EXPECT_NE(coder.fields().at("GridCellInfoCellMarket").get<std::int64_t>(), nullptr);

    // Covers an ordinary column, a default one, and one with negative numbers and an empty name,
    // so that blanks and signs survive as well.
    for (const GridCellInfo& original : {cell, GridCellInfo{}, GridCellInfo{-7, "", 0, 0, false, true, -1}}) {
        const auto bytes = archiveRecord("cells", original);
        ASSERT_TRUE(bytes);
        const auto back = unarchiveRecord<GridCellInfo>(*bytes, "cells");
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, original);
    }
}

TEST(RecordArchive, MissingKeyLeavesOnlyThatFieldEmpty) {
    const auto bytes = platform::KeyedArchiver::archive("root", StockWithoutSpell{});
    ASSERT_TRUE(bytes);
    const auto back = unarchiveRecord<StockInfo>(*bytes, "root");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->setcode, 1);
    EXPECT_EQ(back->gpcode, "600000");
    EXPECT_EQ(back->gpname, "浦发银行");
    EXPECT_TRUE(back->gpspell.empty());
}

TEST(RecordArchive, ForeignCorruptOrMissingArchivesGiveNothing) {
    const auto foreign = platform::KeyedArchiver::archive("root", SomethingElse{});
    ASSERT_TRUE(foreign);
    EXPECT_FALSE(unarchiveRecord<GridCellInfo>(*foreign, "root"));

    const auto good = archiveRecord("root", GridCellInfo{1, "a", 2, 3, true, true, 4});
    ASSERT_TRUE(good);
    EXPECT_FALSE(unarchiveRecord<GridCellInfo>(*good, "other root"));
    // The cuts are no bytes at all, a single byte, half the archive, and everything but the last
    // byte. Even the last cut must yield nothing rather than a partly filled record.
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, good->size() / 2, good->size() - 1}) {
        SCOPED_TRACE(cut);
        const platform::Bytes truncated(good->begin(), good->begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(unarchiveRecord<GridCellInfo>(truncated, "root"));
    }
    // Begins with the binary property list header, so the content after it has to be rejected too.
    const platform::Bytes garbage{'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(unarchiveRecord<StockInfo>(garbage, "root"));
}

TEST(RecordArchive, ListsOfRecordsKeepTheirOrder) {
    std::vector<StockInfo> stocks;
    stocks.reserve(3000);
    // Market codes alternate between 0 and 1 and stock codes run from 600000 to 602999, so each
    // entry is unique and any reordering or loss breaks the equality below.
    for (int i = 0; i < 3000; ++i)
        stocks.push_back(StockInfo{i % 2, std::to_string(600000 + i), "名称" + std::to_string(i), "MC"});
    std::vector<GridCellInfo> cells{{1, "代码", 60, -1, true, true, 0}, {14, "涨幅%", 80, 14, true, false, 0}};

    platform::KeyedArchiver coder;
    encodeRecords(coder, "stocks", stocks);
    encodeRecords(coder, "cells", cells);
    encodeRecord(coder, "one", cells.back());
    const auto bytes = coder.finish();
    ASSERT_TRUE(bytes);

    const auto reader = platform::KeyedUnarchiver::open(*bytes);
    ASSERT_TRUE(reader);
    EXPECT_EQ(decodeRecords<StockInfo>(*reader, "stocks"), stocks);
    EXPECT_EQ(decodeRecords<GridCellInfo>(*reader, "cells"), cells);
    EXPECT_EQ(decodeRecord<GridCellInfo>(*reader, "one"), cells.back());
    EXPECT_TRUE(decodeRecords<StockInfo>(*reader, "cells").empty());  // other class skipped
    EXPECT_TRUE(decodeRecords<StockInfo>(*reader, "absent").empty());
    // A single record under a key is held to its class just like list entries: "one" contains a
    // GridCellInfo, so asking for a StockInfo gives nothing.
    EXPECT_FALSE(decodeRecord<StockInfo>(*reader, "one"));
}

// decodeRecords returns an empty list for an absent key, so it can't tell "saved with no entries"
// from "never saved". decodeOptionalRecords keeps the two apart: an engaged but empty list against
// no value.
TEST(RecordArchive, OptionalListsKeepEmptyApartFromAbsent) {
    platform::KeyedArchiver coder;
    encodeRecords(coder, "empty", std::vector<StockInfo>{});
    encodeRecords(coder, "one", std::vector<StockInfo>{{1, "600000", "浦发银行", "PFYH"}});
    const auto bytes = coder.finish();
    ASSERT_TRUE(bytes);
    const auto reader = platform::KeyedUnarchiver::open(*bytes);
    ASSERT_TRUE(reader);
    const auto empty = decodeOptionalRecords<StockInfo>(*reader, "empty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    const auto one = decodeOptionalRecords<StockInfo>(*reader, "one");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(), 1u);
    EXPECT_FALSE(decodeOptionalRecords<StockInfo>(*reader, "absent"));
}
