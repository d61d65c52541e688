#include "CodecFixture.h"

#include "quote/CombDataCodec.h"

#include <limits>

using namespace codectest;
namespace qs = quoteserver;

namespace {

qs::CombParts sampleParts(std::uint32_t flags) {
    qs::CombParts p;
    p.flags = flags;
    p.snapshot = sampleQuote("600000", 1);
    p.minutes = {{571, 10.1f, 10.05f, 300}, {572, 10.2f, 10.1f, 200}, {573, 10.15f, 10.12f, 100}};
    p.barOffset = 7;
    p.bars = {{20240410, 0, 10, 10.5f, 9.9f, 10.2f, 1e6f, 123}, {20240411, 0, 10.2f, 10.4f, 10, 10.3f, 2e6f, 456}};
    p.ticks = {{571, 10.1f, 5, 0}, {572, 0, 9, 1}, {905, 10.2f, 7, 1}, {906, 10.2f, 8, 5}};
    p.finance.ActiveCapital = 100000;
    p.finance.J_gxrq = (std::int64_t{5} << 32) | 20240331;
    p.finance.tail[0] = 200000;  // J_zgb
    p.finance.tail[7] = 1.5f;  // J_zzc, in thousands
    p.finance.tail[28] = 3.25f;  // J_tzmgjz
    p.finance.tail[29] = 2;  // J_HalfYearFlag
    p.capital = {{20230601, 1, 0.5f, 0, 2, 0}, {20220601, 1, 0.3f, 0, 0, 0}};
    return p;
}

CombDataResult decode(const qs::Bytes& body, std::int32_t period = 4, std::string_view zqlb = "") {
    CombDataResult dict;
    CombDataCodec::decode(std::span<const std::uint8_t>(body.data(), body.size()), 1, dict, period, zqlb, nullptr);
    return dict;
}

const char* const kKeys[] = {"GGHQ", "ZST", "FXTOFFSET", "FXT", "TICK", "CWSJ", "GBBQ"};

std::uint32_t bitOfKey(std::string_view key) {
    if (key == "GGHQ") return 0x01;
    if (key == "ZST") return 0x02;
    if (key == "FXTOFFSET" || key == "FXT") return 0x04;
    if (key == "TICK") return 0x08;
    if (key == "CWSJ") return 0x20;
    return 0x40;
}

}  // namespace

TEST(CombDataRequest, LongAndShortFormsAreByteExact) {
    const Bytes longForm = EGetData::getCombDataReqEx("600000", 1, 13, 4, 1, 0, 280, -1, 50, 1, 0);
    const Bytes expected = {0x09, 0x12, 0x01, 0x00, '6',  '0',  '0',  '0',  '0',  '0',  0x04, 0x00,
                            0x01, 0x00, 0x00, 0x00, 0x18, 0x01, 0x0D, 0x00, 0x00, 0x00, 0xFF, 0xFF,
                            0x32, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(longForm, expected);
    const Bytes shortForm = EGetData::getCombDataReq("600000", 1, 13, 4, 1, 0, 280, -1, 50);
    EXPECT_EQ(shortForm, Bytes(expected.begin(), expected.begin() + 26));
}

TEST_F(CodecTest, CombinedAnswerWithFlags11) {
    useDecimalsRule("600", 1, 3);
    qs::CombParts parts = sampleParts(11);
    parts.snapshot.ksszt = 7;  // trading after hours
    const qs::Bytes body = qs::combAnswer(parts);
    // The snapshot occupies 4 to 168, the minute count sits at 169, the ticks follow.
    EXPECT_EQ(read<std::int16_t>(body, 169), 3);
    EXPECT_EQ(read<std::int16_t>(body, 171 + 3 * 14), 4);
    CombDataResult dict;
    hub->getCombDataAns(answer(body), dict, 4, "");
    EXPECT_EQ(dict.RESULTSTAT, 1);
    EXPECT_EQ(dict.FLAG, 11);
    ASSERT_TRUE(dict.GGHQ);
    const SinHqInfo& q = *dict.GGHQ;
    EXPECT_EQ(q.gpcode, "600000");
    EXPECT_EQ(q.gpname, "浦发银行");
    EXPECT_EQ(q.nowVol, 77);
    EXPECT_EQ(q.ksszt, 7);  // from the part's head: the record has no field for it
    EXPECT_FLOAT_EQ(q.inside, 6000);
    EXPECT_FLOAT_EQ(q.liangbi, 0);
    EXPECT_EQ(q.dataPre, 3);
    EXPECT_EQ(q.buyP[0], "10.190");
    EXPECT_EQ(q.buyV[0], "1");
    EXPECT_NEAR(q.zaf, 2.0f, 1e-4);
    EXPECT_NEAR(q.exchange, 12345.0f * 100 * 100 / (100000.0f * 10000), 1e-6);
    ASSERT_TRUE(dict.ZST);
    ASSERT_EQ(dict.ZST->size(), 3u);
    EXPECT_EQ((*dict.ZST)[2].minute, 573);
    EXPECT_FLOAT_EQ((*dict.ZST)[2].now, 10.15f);
    EXPECT_EQ((*dict.ZST)[0].nowvol, 300);
    EXPECT_FLOAT_EQ((*dict.ZST)[0].zaf, 0);
    ASSERT_TRUE(dict.TICK);
    EXPECT_FALSE(dict.contains("FXT"));
    EXPECT_FALSE(dict.contains("CWSJ"));
    EXPECT_TRUE(dict.contains("RESULTSTAT"));
    EXPECT_TRUE(dict.contains("FLAG"));
}

TEST(CombDataDecode, EveryCombinationOfPartsGivesExactlyItsKeys) {
    const std::uint32_t bits[] = {0x01, 0x02, 0x04, 0x08, 0x20, 0x40};
    for (std::uint32_t combo = 0; combo < 64; ++combo) {
        std::uint32_t flags = 0;
        for (int i = 0; i < 6; ++i)
            if (combo & (1u << i)) flags |= bits[i];
        SCOPED_TRACE(flags);
        const CombDataResult dict = decode(qs::combAnswer(sampleParts(flags)));
        EXPECT_EQ(dict.FLAG, static_cast<std::int32_t>(flags));
        for (const char* key : kKeys) EXPECT_EQ(dict.contains(key), (flags & bitOfKey(key)) != 0) << key;
        // Each part read at the right place: its contents come out as sent.
        if (flags & 0x02) {
            EXPECT_EQ(dict.ZST->back().nowvol, 100);
        }
        if (flags & 0x04) {
            EXPECT_EQ(*dict.FXTOFFSET, 7);
            ASSERT_EQ(dict.FXT->size(), 2u);
            EXPECT_EQ(dict.FXT->back().date, 20240411);
            EXPECT_FLOAT_EQ(dict.FXT->back().closep, 10.3f);
        }
        if (flags & 0x08) {
            ASSERT_EQ(dict.TICK->size(), 3u);
            EXPECT_EQ(dict.TICK->back().nowVol, 8);
        }
        if (flags & 0x20) {
            EXPECT_FLOAT_EQ(dict.CWSJ->J_tzmgjz, 3.25f);
        }
        if (flags & 0x40) {
            ASSERT_EQ(dict.GBBQ->size(), 2u);
            EXPECT_EQ(dict.GBBQ->back().theDate, 20220601);
            EXPECT_FLOAT_EQ(dict.GBBQ->front().B03, 2);
        }
    }
}

TEST(CombDataDecode, BarVolumesAreScaledByPeriodAndBreed) {
    struct Case {
        std::int32_t period;
        const char* breed;
        std::int64_t expected;
    } cases[] = {
        {5, "ABGG", 12300}, {5, "JYSZS", 1230000},   {4, "ABGG", 123},   {6, "KCB", 12300},      {11, "BKZS", 1230000},
        {10, "CYB", 12300}, {10, "HYBKZS", 1230000}, {6, "ZQHG", 12300}, {11, "ABOTHER", 12300}, {5, "NONE", 123},
        {5, "", 123},       {0, "JYSZS", 123},       {7, "ABGG", 123},
    };
    qs::CombParts p = sampleParts(0x04);
    p.bars.resize(1);
    const qs::Bytes body = qs::combAnswer(p);
    for (const Case& c : cases) {
        const CombDataResult dict = decode(body, c.period, c.breed);
        ASSERT_TRUE(dict.FXT);
        EXPECT_EQ(dict.FXT->at(0).volumn, c.expected) << c.period << " " << c.breed;
    }
    // With the snapshot part the breed comes from its code, not from the caller.
    p.flags = 0x05;
    p.snapshot = sampleQuote("999999", 1);
    EXPECT_EQ(decode(qs::combAnswer(p), 5, "ABGG").FXT->at(0).volumn, 1230000);
    // Scaled volumes past 32 bits are kept whole: a year of a large stock, 10^10 shares, and
    // the largest answer an index can give.
    p.flags = 0x04;
    p.bars[0].volumn = 100000000;
    EXPECT_EQ(decode(qs::combAnswer(p), 11, "ABGG").FXT->at(0).volumn, 10000000000);
    p.bars[0].volumn = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(decode(qs::combAnswer(p), 5, "JYSZS").FXT->at(0).volumn, 21474836470000);
    EXPECT_EQ(CombDataCodec::scaleVolume(-2000000000, 5, "JYSZS"), -20000000000000);
}

TEST(CombDataDecode, EmptyBarPartStillStoresItsKeysAndTheNextPartFollows) {
    qs::CombParts p = sampleParts(0x0C);
    p.bars.clear();
    const CombDataResult dict = decode(qs::combAnswer(p));
    ASSERT_TRUE(dict.FXTOFFSET);
    EXPECT_EQ(*dict.FXTOFFSET, 7);
    ASSERT_TRUE(dict.FXT);
    EXPECT_TRUE(dict.FXT->empty());
    ASSERT_TRUE(dict.TICK);
    EXPECT_EQ(dict.TICK->size(), 3u);
}

TEST(CombDataDecode, AfterHoursMarksAndZeroPriceTicks) {
    qs::CombParts p = sampleParts(0x08);
    p.ticks = {{900, 10, 1, 1},       {905, 10, 2, 1}, {800, 10, 3, 5}, {572, 0, 4, 1},
               {573, 0.00001f, 5, 1}, {574, 10, 6, 0}, {0, 10, 7, 1}};
    const qs::Bytes body = qs::combAnswer(p);
    const CombDataResult kcb = decode(body, 4, "KCB");
    ASSERT_EQ(kcb.TICK->size(), 5u) << "ticks without a price are dropped";
    std::vector<std::int32_t> marks, vols;
    for (const TickInfo& t : *kcb.TICK) {
        marks.push_back(t.nphflag);
        vols.push_back(t.nowVol);
    }
    EXPECT_EQ(marks, (std::vector<std::int32_t>{0, 1, 1, 0, 0}));
    EXPECT_EQ(vols, (std::vector<std::int32_t>{1, 2, 3, 6, 7}));
    EXPECT_EQ(decode(body, 4, "CYB").TICK->at(1).nphflag, 1);
    const CombDataResult plain = decode(body, 4, "ABGG");
    for (const TickInfo& t : *plain.TICK) EXPECT_EQ(t.nphflag, 0);
}

TEST(CombDataDecode, AfterHoursTestOfATick) {
    struct Case {
        std::int32_t minute;
        bool after;
    } cases[] = {{902, false}, {903, true}, {0, false}, {-5, false}, {1439, true}, {570, false}};
    for (const Case& c : cases) {
        TickInfo t;
        t.minute = c.minute;
        EXPECT_EQ(EGetData::isKCBPHFlag(t), c.after) << c.minute;
    }
}

TEST(CombDataDecode, FinancePartStoresThousandsAsUnits) {
    const CombDataResult dict = decode(qs::combAnswer(sampleParts(0x20)));
    ASSERT_TRUE(dict.CWSJ);
    const FinanceData& f = *dict.CWSJ;
    EXPECT_FLOAT_EQ(f.ActiveCapital, 100000);
    EXPECT_FLOAT_EQ(f.J_zgb, 200000);
    EXPECT_FLOAT_EQ(f.J_zzc, 1500);
    EXPECT_FLOAT_EQ(f.J_tzmgjz, 3.25f);
    EXPECT_FLOAT_EQ(f.J_HalfYearFlag, 2);
    EXPECT_EQ(f.J_gxrq, 20240331) << "only the first four bytes of the date are used";
}

TEST(CombDataDecode, ShortBodiesAndLyingCounts) {
    // No flags word: no parts.
    for (std::size_t n : {0, 1, 3}) {
        const CombDataResult dict = decode(qs::Bytes(n, 0xFF));
        EXPECT_EQ(dict.FLAG, 0);
        for (const char* key : kKeys) EXPECT_FALSE(dict.contains(key)) << key;
    }
    // Cut anywhere: whole records only, never a part after the cut, never more than sent.
    const qs::Bytes full = qs::combAnswer(sampleParts(0x6F));
    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
        const CombDataResult dict = decode(qs::Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
        if (dict.ZST) {
            EXPECT_LE(dict.ZST->size(), 3u);
        }
        if (dict.FXT) {
            EXPECT_LE(dict.FXT->size(), 2u);
        }
        if (dict.TICK) {
            EXPECT_LE(dict.TICK->size(), 3u);
        }
        if (dict.GBBQ) {
            EXPECT_LE(dict.GBBQ->size(), 2u);
        }
        if (cut < full.size()) {
            EXPECT_FALSE(dict.GBBQ && dict.GBBQ->size() == 2u) << cut;
        }
        if (dict.GBBQ) {
            EXPECT_TRUE(dict.CWSJ);
        }
    }
    EXPECT_EQ(decode(full).GBBQ->size(), 2u);

    // A minute count that promises more than the body holds: whole records, then stop.
    qs::Bytes lying = qs::combAnswer(sampleParts(0x0A));
    patch<std::int16_t>(lying, 4, 30000);
    CombDataResult dict = decode(lying);
    ASSERT_TRUE(dict.ZST);
    EXPECT_EQ(dict.ZST->size(), (lying.size() - 6) / 14);
    EXPECT_FALSE(dict.TICK);
    // A negative count reads as none, and the next part follows the count.
    qs::CombParts none = sampleParts(0x0A);
    none.minutes.clear();
    lying = qs::combAnswer(none);
    patch<std::int16_t>(lying, 4, -3);
    dict = decode(lying);
    EXPECT_TRUE(dict.ZST->empty());
    ASSERT_TRUE(dict.TICK);
    EXPECT_EQ(dict.TICK->size(), 3u);
}

TEST(CombDataBreed, BreedWordsOfCodes) {
    struct Case {
        std::int16_t setcode;
        const char* code;
        const char* breed;
    } cases[] = {
        {0, "", "NONE"},        {2, "600000", "NONE"},   {-1, "000001", "ABOTHER"}, {0, "399001", "JYSZS"},
        {0, "131810", "ZQHG"},  {0, "000001", "ABGG"},   {0, "300750", "ABGG"},     {0, "200011", "ABGG"},
        {0, "159901", "JYSJJ"}, {1, "880301", "HYBKZS"}, {1, "880401", "HYBKZS"},   {1, "880001", "BKZS"},
        {1, "204001", "ZQHG"},  {1, "000300", "JYSZS"},  {1, "999999", "JYSZS"},    {1, "688001", "KCB"},
        {1, "689009", "KCB"},   {1, "787001", "KCB"},    {1, "789001", "KCB"},      {1, "600000", "ABGG"},
        {1, "900901", "ABGG"},  {1, "510050", "JYSJJ"},
    };
    for (const Case& c : cases) EXPECT_EQ(EGetData::GetBreedTypeStr2(c.setcode, c.code), c.breed) << c.code;
}
