#include "CodecFixture.h"

#include "quote/QuoteListCodec.h"
#include "quote/QuoteWire.h"

#include <cmath>
#include <functional>
#include <iterator>

using namespace codectest;
namespace qs = quoteserver;

namespace {

Bytes bytesOf(std::initializer_list<int> list) {
    Bytes b;
    for (int v : list) b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

}  // namespace

TEST(QuoteListRequest, MarketListBodyIsByteExact) {
    Bytes expected = bytesOf({0x2C, 0x12, 0x06, 0x00});
    expected.resize(15, 0);
    Bytes tail = bytesOf(
        {0x0E, 0x00, 0x64, 0x00, 0x00, 0x00, 0x32, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x08, 0x00, 0x00});
    expected.insert(expected.end(), tail.begin(), tail.end());
    expected.resize(45, 0);
    EXPECT_EQ(EGetData::getMultiCurrStockDataReqEx(6, 14, 100, 50, 1), expected);
}

TEST(QuoteListRequest, CombinedQuoteForOneCodeIs48Bytes) {
    Bytes expected = bytesOf({0x2B, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x58, 0x00, 0x04});
    expected.resize(22, 0);
    Bytes tail = bytesOf({0x01, 0x00, 0x01, 0x00, '6', '0', '0', '0', '0', '0'});
    expected.insert(expected.end(), tail.begin(), tail.end());
    expected.resize(48, 0);
    EXPECT_EQ(EGetData::getCombHQReq3("600000", 1, 1), expected);
}

TEST(QuoteListRequest, CombinedQuoteOfItemsFillsOneSlotPerItem) {
    const Bytes b = EGetData::getCombHQReq("1999999"
                                           "0399001"
                                           "1600000",
                                           3);
    ASSERT_EQ(b.size(), 24u + 3 * 24);
    EXPECT_EQ(read<std::int16_t>(b, 22), 3);
    const std::pair<int, std::string> slots[] = {{1, "999999"}, {0, "399001"}, {1, "600000"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read<std::int16_t>(b, 24 + 24 * i), slots[i].first);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 26 + 24 * i), 6), slots[i].second);
        for (std::size_t k = 32 + 24 * i; k < 48 + 24 * i; ++k) EXPECT_EQ(b[k], 0) << k;
    }
    // A count beyond the text leaves the missing slots zero; a negative count gives no slots.
    const Bytes more = EGetData::getCombHQReq("1600000", 2);
    ASSERT_EQ(more.size(), 72u);
    for (std::size_t k = 48; k < 72; ++k) EXPECT_EQ(more[k], 0);
    EXPECT_EQ(EGetData::getCombHQReq("1600000", -1).size(), 24u);
}

TEST(QuoteListRequest, CodeLongerThanItsSlotIsCut) {
    const std::string longCode(40, '7');
    const Bytes b = EGetData::getCombHQReq3(longCode, 0, 2);
    ASSERT_EQ(b.size(), 72u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 26), 22), std::string(22, '7'));
    for (std::size_t k = 48; k < 72; ++k) EXPECT_EQ(b[k], 0) << "slot 1 is untouched";
    EXPECT_EQ(EGetData::getCombHQReq3("600000", 1, 0).size(), 24u);
}

TEST(QuoteListRequest, ShortCombinedQuoteOfTheStatusBar) {
    const std::string items = "19999991999998199999703990010399002039900303990050399006";
    const Bytes b = EGetData::getCombHQReq2(items, 8);
    ASSERT_EQ(b.size(), 4 + items.size());
    EXPECT_EQ(read<std::uint16_t>(b, 0), 4603);
    EXPECT_EQ(read<std::int16_t>(b, 2), 8);
    EXPECT_EQ(std::string(b.begin() + 4, b.end()), items);
}

TEST(QuoteWireReader, WholeRecordsKeepsOnlyRecordsThatFit) {
    const Bytes data(20, 0);
    const platform::ByteReader r(std::span<const std::uint8_t>(data.data(), data.size()));
    struct Case {
        std::size_t first, size;
        std::int32_t count;
        std::size_t want;
    } cases[] = {
        {2, 6, 3, 3},  // 18 bytes hold exactly three
        {2, 6, 4, 3},  // a count past the end is cut
        {4, 6, 3, 2},  // a partial last record is dropped
        {0, 6, 0, 0},  {0, 6, -5, 0},  // no or a negative count
        {20, 1, 5, 0}, {21, 1, 5, 0},  // records start at or past the end
        {0, 0, 5, 0},  // a zero record size never divides
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.wholeRecords(c.first, c.size, c.count), c.want) << c.first << " " << c.size << " " << c.count;
}

TEST(QuoteListIndexTest, CodesAndMarkets) {
    struct Case {
        const char* code;
        int setcode;
        bool index;
    } cases[] = {
        {"000300", 1, true},
        {"399001", 0, true},
        {"880001", 0, true},
        {"880001", 5, true},
        {"830001", 1, true},
        {"880001", -1, false},
        {"600000", 1, false},
        {"000001", 0, false},
        {"99999", 1, false},
        {"999999", 1, true},
        {"000029", 1, true},
        {"000900", 1, true},
        {"999001", 1, true},
        {"998999", 1, false},
        {"300001", 0, false},
        {"390001", 5, true},
        // Market 1 reads the leading digits as a number: below 30, 300, 900 to 999, above 999000.
        {"999000", 1, false},
        {"000999", 1, true},
        {"001000", 1, false},
        {"ABCDEF", 1, true},
        {"29ABCD", 1, true},
        {"30ABCD", 1, false},
        {"300ABC", 1, true},
        {"301ABC", 1, false},
        {"899ABC", 1, false},
        {"900ABC", 1, true},
        {"999ABC", 1, true},
        {"9990A0", 1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(EGetData::testZS(c.code, c.setcode), c.index) << c.code << " " << c.setcode;
}

TEST_F(CodecTest, ListAnswerFillsRowsWithRuleOne) {
    auto moving = sampleQuote();
    auto matched = sampleQuote("600001");
    matched.nowP = 0;
    matched.buyP[0] = 10.19f;
    matched.sellP[0] = 10.19f;
    auto apart = sampleQuote("600002");
    apart.nowP = 0;
    auto noClose = sampleQuote("600003");
    noClose.closeP = 0;
    noClose.nowP = 5;
    std::vector<SinHqInfo> rows{SinHqInfo{}};
    std::int32_t total = 0;
    hub->getMultiCurrStockDataAsn(rows, total, answer(qs::listAnswer({moving, matched, apart, noClose}, 812)));

    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(total, 812);
    const SinHqInfo& r = rows[0];
    EXPECT_EQ(r.setcode, 1);
    EXPECT_EQ(r.gpcode, "600000");
    EXPECT_EQ(r.gpname, "浦发银行");
    EXPECT_FLOAT_EQ(r.liangbi, 1.25f);
    EXPECT_FLOAT_EQ(r.inside, 6000);
    EXPECT_FLOAT_EQ(r.volume, 12345);
    EXPECT_EQ(r.buyP[0], "10.190000");
    EXPECT_EQ(r.sellV[4], "10");
    EXPECT_NEAR(r.zad, 0.2f, 1e-5);
    EXPECT_NEAR(r.zaf, 2.0f, 1e-4);
    EXPECT_NEAR(r.zef, 7.0f, 1e-4);
    EXPECT_NEAR(r.exchange, 12345.0f * 100 * 100 / (100000.0f * 10000), 1e-6);
    EXPECT_EQ(r.J_hy, 12);
    EXPECT_FLOAT_EQ(r.J_syl, 15.5f);

    EXPECT_NEAR(rows[1].zad, 0.19f, 1e-5);
    EXPECT_FLOAT_EQ(rows[1].zef, 0);
    EXPECT_FLOAT_EQ(rows[2].zad, 0);
    EXPECT_FLOAT_EQ(rows[2].zaf, 0);
    // A zero previous close gives no change values rather than a division by zero.
    EXPECT_FLOAT_EQ(rows[3].zaf, 0);
    EXPECT_TRUE(std::isfinite(rows[3].zef));
    EXPECT_FLOAT_EQ(rows[3].zef, 0);
}

TEST_F(CodecTest, ShortCombinedAnswerUsesRuleTwoAndRuleDecimals) {
    useDecimalsRule("600", 1, 3);
    auto noClose = sampleQuote();
    noClose.closeP = 0;
    auto bidOnly = sampleQuote("600001");
    bidOnly.nowP = 0;
    bidOnly.sellP[0] = 11;
    auto index = sampleQuote("999999");
    std::vector<SinHqInfo> rows;
    hub->getCombHQAns(rows, answer(qs::shortCombAnswer({noClose, bidOnly, index})));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FLOAT_EQ(rows[0].zad, 0);
    EXPECT_FLOAT_EQ(rows[0].zaf, 0);
    EXPECT_FLOAT_EQ(rows[0].zef, 0);
    EXPECT_EQ(rows[0].dataPre, 3);
    EXPECT_EQ(rows[0].buyP[0], "10.190");
    EXPECT_NEAR(rows[1].zad, 0.19f, 1e-5);
    EXPECT_NEAR(rows[1].zaf, 1.9f, 1e-4);
    EXPECT_TRUE(rows[2].zsflag);
    // No rule covers the index: it takes its kind's two decimals.
    EXPECT_EQ(rows[2].dataPre, 2);
    EXPECT_FLOAT_EQ(rows[2].exchange, 0);
    EXPECT_EQ(rows[2].buyP[0], "10.19");
}

// Against the shipped rule file, which covers only some kinds: every code's book keeps the
// decimals its market quotes it in, whether a rule covers the code or not.
TEST_F(CodecTest, TheBookOfEveryKindKeepsItsDecimals) {
    auto info = std::make_shared<ClientInfo>();
    info->scinfos->loadScInfosFile(ETRADE_SOURCE_DIR "/resources/scinfo2.ini");
    ASSERT_TRUE(info->scinfos->m_bHasSCStruc);
    hub->clientinfos = info;
    struct Case {
        const char* kind;
        const char* code;
        std::int16_t setcode;
        float bid;
        std::int32_t decimals;
        const char* text;
    };
    const Case cases[] = {
        {"Shanghai A share", "600000", 1, 10.19f, 2, "10.19"},
        {"Shenzhen A share", "000001", 0, 12.3f, 2, "12.30"},
        {"Shanghai B share", "900901", 1, 0.732f, 3, "0.732"},
        {"Shenzhen B share", "200011", 0, 5.12f, 2, "5.12"},
        {"Shanghai fund under one yuan", "510050", 1, 0.515f, 3, "0.515"},
        {"Shanghai fund under one yuan", "510051", 1, 0.931f, 3, "0.931"},
        {"Shenzhen fund under one yuan", "159901", 0, 0.717f, 3, "0.717"},
        {"Shanghai fund over one yuan", "510300", 1, 3.912f, 3, "3.912"},
        {"fund quoted in tenths", "510990", 1, 27.8f, 1, "27.8"},
        {"fund quoted in whole yuan", "159990", 0, 85, 0, "85"},
        {"Shanghai repo", "204001", 1, 2.345f, 3, "2.345"},
        {"Shenzhen repo", "131810", 0, 1.905f, 3, "1.905"},
        {"Shanghai index", "999999", 1, 3050.12f, 2, "3050.12"},
        {"Shenzhen index", "399001", 0, 9800.5f, 2, "9800.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.code);
        auto v = sampleQuote(c.code, c.setcode);
        v.buyP[0] = c.bid;
        std::vector<SinHqInfo> rows;
        hub->getCombHQAns(rows, answer(qs::shortCombAnswer({v})));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].dataPre, c.decimals);
        EXPECT_EQ(rows[0].buyP[0], c.text);
    }
}

TEST_F(CodecTest, ExtendedAnswerReadsTheMaskedFields) {
    auto v = sampleQuote();
    v.xsflag = 3;
    v.belonghy = 0x12345;
    v.hqdate = 20240412;
    v.hqtime = 150000;
    v.topP = 11;
    v.lowP = 9;
    v.dspectype = 7;
    v.dspecstatus = 9;
    v.fphvol = 123;
    v.ksszt = 2;
    v.zqflag = 0x4000;
    auto index = sampleQuote("999999");
    std::vector<SinHqInfo> rows{SinHqInfo{}, SinHqInfo{}};
    std::int32_t total = 0;
    EGetData::getCombHQAnsNew(rows, total,
                              answer(qs::extendedAnswer({v, index}, 0xFFFFFFFFu, QuoteListCodec::kCombMask2, 4000)));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(total, 4000);
    const SinHqInfo& r = rows[0];
    EXPECT_EQ(r.gpcode, "600000");
    EXPECT_EQ(r.gpname, "浦发银行");
    EXPECT_EQ(r.buyP, std::vector<std::string>{"10.190"});
    EXPECT_EQ(r.sellP, std::vector<std::string>{"10.200"});
    EXPECT_EQ(r.buyV, std::vector<std::string>{"1"});
    EXPECT_EQ(r.sellV, std::vector<std::string>{"6"});
    EXPECT_EQ(r.belonghy, 0x12345);
    EXPECT_EQ(r.J_hy, 0x2345);
    EXPECT_EQ(r.xsflag, 3);
    EXPECT_EQ(r.dataPre, 3);
    EXPECT_EQ(r.hqdate, 20240412);
    EXPECT_EQ(r.nowVol, 77);
    EXPECT_EQ(r.zqflag, 0x4000);
    EXPECT_FLOAT_EQ(r.topP, 11);
    EXPECT_FLOAT_EQ(r.lowP, 9);
    EXPECT_EQ(r.dspectype, 7u);
    EXPECT_EQ(r.dspecstatus, 9u);
    EXPECT_FLOAT_EQ(r.fphvol, 123);
    EXPECT_EQ(r.ksszt, 2);
    EXPECT_NEAR(r.zaf, 2.0f, 1e-4);
    EXPECT_FALSE(r.zsflag);
    EXPECT_TRUE(rows[1].zsflag);

    // Without bits 17 and 18 the book prices stay empty; mask 2 bits outside the table take
    // no room.
    const std::uint32_t mask1 = 0xFFFFFFFFu & ~(3u << 17);
    EGetData::getCombHQAnsNew(rows, total, answer(qs::extendedAnswer({v}, mask1, 0x800, 1)));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].buyP.empty());
    EXPECT_TRUE(rows[0].sellP.empty());
    EXPECT_EQ(rows[0].dspectype, 7u);
    EXPECT_EQ(QuoteListCodec::extendedRecordSize(0, 0xFFFFFFFFu), 68u + 4 * 7);
}

// Rows are decoded in place over whatever the vector held: the result must equal a decode
// into an empty vector, whatever the earlier rows carried (other decoders, other masks,
// longer names, book lists of five or none, every field set).
TEST_F(CodecTest, AnswersOverEarlierRowsEqualAFreshDecode) {
    auto v = sampleQuote();
    v.xsflag = 2;
    v.belonghy = 7;
    v.topP = 11;
    auto other = sampleQuote("000001", 0);
    other.name = "平安银行A";
    other.xsflag = 4;
    auto shortName = sampleQuote("600001");
    shortName.name = "A";
    const std::uint32_t noBook = 0xFFFFFFFFu & ~((3u << 17) | (3u << 24));
    const PriceDecimals decimals = [](std::string_view code, std::int32_t) { return code == "000001" ? 2 : 3; };
    using Decode = std::function<void(const qs::Bytes&, std::vector<SinHqInfo>&, std::int32_t&)>;
    const Decode extended = [](const qs::Bytes& b, std::vector<SinHqInfo>& rows, std::int32_t& total) {
        QuoteListCodec::decodeExtended(b, rows, total);
    };
    const Decode list = [&](const qs::Bytes& b, std::vector<SinHqInfo>& rows, std::int32_t& total) {
        QuoteListCodec::decodeList(b, rows, total, decimals);
    };
    const Decode shortComb = [&](const qs::Bytes& b, std::vector<SinHqInfo>& rows, std::int32_t&) {
        QuoteListCodec::decodeShortComb(b, rows, decimals);
    };
    const std::pair<qs::Bytes, Decode> answers[] = {
        {qs::extendedAnswer({v, other, sampleQuote("999999")}, 0xFFFFFFFFu, QuoteListCodec::kCombMask2, 3), extended},
        {qs::extendedAnswer({other}, noBook, 0x800, 1), extended},
        {qs::extendedAnswer({v, v}, 0x0000001Fu, 0, 2), extended},
        {qs::extendedAnswer({shortName}, 0xFFFFFFFFu, 0, 1), extended},
        {qs::extendedAnswer({}, 0xFFFFFFFFu, 0, 0), extended},
        {qs::listAnswer({other, v, other}, 30), list},
        {qs::listAnswer({shortName}, 1), list},
        {qs::shortCombAnswer({v, other}), shortComb},
        {qs::shortCombAnswer({shortName}), shortComb},
    };
    std::vector<SinHqInfo> dirty;
    std::int32_t total = 0;
    QuoteListCodec::decodeList(qs::listAnswer({v, other, v, other}, 4), dirty, total, [](auto, auto) { return 3; });
    for (SinHqInfo& row : dirty) {
        row.J_HalfYearFlag = 5;
        row.J_addr = 9;
        row.ksszt = 4;
        row.fphvol = 8;
        row.nowVol = 6;
    }
    for (std::size_t i = 0; i < std::size(answers); ++i) {
        for (std::size_t k = 0; k < std::size(answers); ++k) {
            SCOPED_TRACE(testing::Message() << "answer " << k << " over answer " << i);
            const auto& [first, decodeFirst] = answers[i];
            const auto& [second, decodeSecond] = answers[k];
            std::vector<SinHqInfo> reused = dirty, fresh;
            std::int32_t t1 = 0, t2 = 0;
            decodeFirst(first, reused, t1);
            t1 = 0;
            decodeSecond(second, reused, t1);
            decodeSecond(second, fresh, t2);
            EXPECT_EQ(reused, fresh);
            EXPECT_EQ(t1, t2);
        }
    }
}

TEST_F(CodecTest, MaskedAnswerReadsNowVolBeforeAmountAndAppends) {
    useDecimalsRule("600", 1, 3);
    auto v = sampleQuote();
    v.xsflag = 4;
    const std::uint32_t mask =
        0x1Fu | (1u << 5) | (1u << 26) | (1u << 7) | (1u << 11) | (1u << 14) | (1u << 15) | (1u << 31);
    std::vector<SinHqInfo> rows{SinHqInfo{}};
    hub->getCombHQMaskAns(rows, answer(qs::maskedAnswer({v}, mask)));
    ASSERT_EQ(rows.size(), 2u);
    const SinHqInfo& r = rows[1];
    EXPECT_EQ(r.nowVol, 77);
    EXPECT_FLOAT_EQ(r.amount, 1.5e7f);
    EXPECT_FLOAT_EQ(r.J_zsz, 2.04e10f);
    EXPECT_EQ(r.dataPre, 4) << "bit 31 overwrites the rule's decimals";
    EXPECT_NEAR(r.zaf, 2.0f, 1e-4);
    EXPECT_NEAR(r.exchange, 12345.0f * 100 * 100 / (100000.0f * 10000), 1e-6);
    EXPECT_TRUE(r.buyP.empty());

    // Without nowP the change values stay 0; without ActiveCapital so does the turnover.
    rows.clear();
    hub->getCombHQMaskAns(rows, answer(qs::maskedAnswer({v}, 0x0Fu | (1u << 5))));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FLOAT_EQ(rows[0].zaf, 0);
    EXPECT_FLOAT_EQ(rows[0].exchange, 0);
    EXPECT_EQ(rows[0].dataPre, 3);
}

// Truncated or lying answers give the whole records only, never more than the count.
TEST_F(CodecTest, ListDecodersKeepWholeRecordsOnly) {
    const std::vector<qs::SnapshotValues> three = {sampleQuote("600000"), sampleQuote("600001"), sampleQuote("600002")};
    struct Kind {
        const char* name;
        qs::Bytes body;
        std::size_t first;
        std::size_t size;
        std::function<std::size_t(const qs::Bytes&)> decode;
    };
    std::vector<Kind> kinds = {
        {"4604", qs::listAnswer(three, 3), 4, 157,
         [&](const qs::Bytes& b) {
             std::vector<SinHqInfo> rows;
             std::int32_t total = 0;
             hub->getMultiCurrStockDataAsn(rows, total, answer(b));
             return rows.size();
         }},
        {"4603", qs::shortCombAnswer(three), 2, 157,
         [&](const qs::Bytes& b) {
             std::vector<SinHqInfo> rows;
             hub->getCombHQAns(rows, answer(b));
             return rows.size();
         }},
        {"4651", qs::extendedAnswer(three, 0xFFFFFFFFu, QuoteListCodec::kCombMask2, 3), 26,
         QuoteListCodec::extendedRecordSize(0xFFFFFFFFu, QuoteListCodec::kCombMask2),
         [&](const qs::Bytes& b) {
             std::vector<SinHqInfo> rows;
             std::int32_t total = 0;
             EGetData::getCombHQAnsNew(rows, total, answer(b));
             return rows.size();
         }},
        {"4618", qs::maskedAnswer(three, 0xFFFFFFFFu), 6, QuoteListCodec::maskedRecordSize(0xFFFFFFFFu),
         [&](const qs::Bytes& b) {
             std::vector<SinHqInfo> rows;
             hub->getCombHQMaskAns(rows, answer(b));
             return rows.size();
         }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(k.body.size(), k.first + 3 * k.size);
        EXPECT_EQ(k.decode(k.body), 3u);
        for (std::size_t cut : {std::size_t{0}, std::size_t{1}, k.first, k.first + k.size - 1, k.first + k.size,
                                k.first + 2 * k.size + 5, k.body.size() - 1})
            EXPECT_EQ(k.decode(qs::Bytes(k.body.begin(), k.body.begin() + static_cast<std::ptrdiff_t>(cut))),
                      cut < k.first ? 0 : (cut - k.first) / k.size)
                << "cut at " << cut;
        qs::Bytes lying = k.body;
        patch<std::int16_t>(lying, k.first == 26 ? 24 : 0, 30000);
        EXPECT_EQ(k.decode(lying), 3u);
        patch<std::int16_t>(lying, k.first == 26 ? 24 : 0, -5);
        EXPECT_EQ(k.decode(lying), 0u);
        patch<std::int16_t>(lying, k.first == 26 ? 24 : 0, 2);
        EXPECT_EQ(k.decode(lying), 2u);
    }
}

TEST_F(CodecTest, ListTotalsAreStoredEvenWithoutRows) {
    std::vector<SinHqInfo> rows{SinHqInfo{}};
    std::int32_t total = -1;
    hub->getMultiCurrStockDataAsn(rows, total, answer(qs::listAnswer({}, 65000)));
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(total, 65000);
    EGetData::getCombHQAnsNew(rows, total, answer(qs::extendedAnswer({}, 1, 0, 77)));
    EXPECT_EQ(total, 77);
    // No answer body at all: nothing to read, the rows are emptied.
    rows.push_back(SinHqInfo{});
    HqResultData none;
    EGetData::getCombHQAnsNew(rows, total, none);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(total, 0);
}

TEST_F(CodecTest, HugeDecimalsFromALyingAnswerStayBounded) {
    auto v = sampleQuote();
    v.xsflag = 1 << 30;
    std::vector<SinHqInfo> rows;
    std::int32_t total = 0;
    EGetData::getCombHQAnsNew(rows, total, answer(qs::extendedAnswer({v}, 0xFFFFFFFFu, 0, 1)));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].buyP[0], "10.1899995804");
}
