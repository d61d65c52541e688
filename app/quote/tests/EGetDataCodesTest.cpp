/*
 * Checks how stock code pages are requested, decoded into per-market tables and then searched. The
 * helpers lay out an answer body, the hub decodes it into the Shenzhen or Shanghai array, and the
 * code walks, the name lookup and the keyboard search read those arrays. The announced counts
 * (szStockNum, shStockNum) are held apart from the arrays and bound how far a search goes, so a
 * test loads its pages and sets the counts before it searches.
 */
#include "HubFixture.h"
#include "PlainCodeSearch.h"

#include "foundation/TextCodec.h"

#include <algorithm>
#include <chrono>
#include <random>

using namespace hubtest;

namespace {

struct Code {
    std::int16_t market;
    std::string code;
    std::string name;  // UTF-8
    std::string spell;
};

// Fields sit at fixed offsets: market at 0, code at 2 (up to 6 bytes), name at 10 (up to 8 bytes
// of GB text), spelling at 26 (up to 4). Longer text is cut, and shorter text leaves the zeros of
// the fresh record behind it, which is where the NULs in decoded names come from.
void putRecord(Bytes& body, const Code& c) {
    Bytes rec(EGetData::kCodeRecordSize, 0);
    put(rec, 0, c.market);
    std::memcpy(rec.data() + 2, c.code.data(), std::min<std::size_t>(c.code.size(), 6));
    // The width limit applies to the encoded bytes, so the name is converted before it is cut:
    // four Chinese characters take 12 bytes in UTF-8 but 8 here.
    std::string gb = platform::TextCodec::fromUtf8(c.name).text;
    std::memcpy(rec.data() + 10, gb.data(), std::min<std::size_t>(gb.size(), 8));
    std::memcpy(rec.data() + 26, c.spell.data(), std::min<std::size_t>(c.spell.size(), 4));
    body.insert(body.end(), rec.begin(), rec.end());
}

// The count goes into the first two bytes and the records follow. The default -32768 stands for
// the true number of codes; another value lets the count disagree with the records, such as 5 over
// three records or -3 over none.
Bytes page(const std::vector<Code>& codes, std::int16_t count = -32768) {
    Bytes body;
    put(body, 0, count == -32768 ? static_cast<std::int16_t>(codes.size()) : count);
    for (const Code& c : codes) putRecord(body, c);
    return body;
}

std::string padded(std::string text, std::size_t width) {
    text.resize(width, '\0');
    return text;
}

}  // namespace

TEST(CodeRequest, BodyIsByteExact) {
    EXPECT_EQ(EGetData::getAllStockChainReq(1, 500, 500), (Bytes{0x72, 0x10, 0x01, 0x00, 0xF4, 0x01, 0xF4, 0x01}));
    // Arguments wider than 16 bits lose their upper half: 0x10000 is sent as 0, 0x12345 as 0x2345
    // with the low byte first, and -1 as FF FF.
    EXPECT_EQ(EGetData::getAllStockChainReq(0x10000, 0x12345, -1), (Bytes{0x72, 0x10, 0, 0, 0x45, 0x23, 0xFF, 0xFF}));
}

TEST_F(HubTest, PageRecordsGoToTheirMarketWithWholeFields) {
    Bytes body =
        page({{0, "000001", "平安银行", "PAYH"}, {1, "600000", "浦发银行", "PFYH"}, {0, "000002", "万科A", "WKA"}});
    EXPECT_EQ(hub->getAllStockChainAsn(answer(body)), 3);
    ASSERT_EQ(hub->szStockArray.size(), 2u);
    ASSERT_EQ(hub->shStockArray.size(), 1u);
    EXPECT_EQ(hub->shStockArray[0].gpcode, "600000");
    EXPECT_EQ(hub->shStockArray[0].setcode, 1);
    EXPECT_EQ(hub->szStockArray[0].gpname, "平安银行");
    // Five GB18030 bytes in an 8-byte field: the name and three NULs.
    EXPECT_EQ(hub->szStockArray[1].gpname, std::string("万科A") + std::string(3, '\0'));
    EXPECT_EQ(hub->szStockArray[1].gpspell, padded("WKA", 4));
}

// Pages are asked for and counted to the market still short of its count: with Shenzhen's
// met (here announced as none) a page counts for Shanghai, and counts saturate.
TEST_F(HubTest, CodePagesGoToTheMarketStillShort) {
    hub->szStockNum = 0;
    hub->shStockNum = 2;
    hub->szStockRec = hub->shStockRec = 0;
    EXPECT_EQ(hub->nextCodePageReq(500), EGetData::getAllStockChainReq(1, 0, 500));
    EXPECT_EQ(hub->takeCodePage(answer(page({{1, "600000", "浦发银行", "PFYH"}}))), 1);
    EXPECT_EQ(hub->shStockRec, 1);
    EXPECT_EQ(hub->nextCodePageReq(500), EGetData::getAllStockChainReq(1, 1, 500));
    EXPECT_EQ(hub->takeCodePage(answer(page({}))), 0);  // an empty page: the caller fails it
    EXPECT_EQ(hub->takeCodePage(answer(page({{1, "600036", "招商银行", "ZSYH"}}))), 1);
    EXPECT_FALSE(hub->nextCodePageReq(500));
    EXPECT_FALSE(hub->takeCodePage(answer(page({{1, "601398", "工商银行", "GSYH"}}))));  // none awaited
    EXPECT_EQ(hub->shStockRec, 2);

    // Shenzhen is short again by one, so the page counts for it. Adding two records to 32766 would
    // give 32768, past the largest signed 16-bit value; the count stays at 32767 while the call
    // still reports 2.
    hub->szStockNum = 32767;
    hub->szStockRec = 32766;
    EXPECT_EQ(hub->takeCodePage(answer(page({{0, "000001", "平安银行", "PAYH"}, {0, "000002", "万科A", "WKA"}}))), 2);
    EXPECT_EQ(hub->szStockRec, 32767);
}

TEST_F(HubTest, ThreeCharacterNameKeepsItsNuls) {
    EXPECT_EQ(hub->getAllStockChainAsn(answer(page({{0, "000003", "深发展", "SFZ"}}))), 1);
    // Three characters are 9 bytes in UTF-8 but 6 in the 8-byte field, which leaves 2 NULs.
    EXPECT_EQ(hub->szStockArray[0].gpname, padded("深发展", 9 + 2));
}

TEST_F(HubTest, BadPagesDecodeOnlyWholeRecords) {
    EXPECT_EQ(hub->getAllStockChainAsn(answer({})), 0);
    EXPECT_EQ(hub->getAllStockChainAsn(answer(page({}, -3))), -3);
    // Claims five records but holds two and a half.
    Bytes body = page({{0, "000001", "甲", "J"}, {0, "000002", "乙", "Y"}, {0, "000003", "丙", "B"}}, 5);
    // Cutting 15 bytes breaks the third record, so decoding has to stop by the bytes present and
    // not by the announced five.
    body.resize(body.size() - 15);
    EXPECT_EQ(hub->getAllStockChainAsn(answer(body)), 2);
    EXPECT_EQ(hub->szStockArray.size(), 2u);
    // A name whose bytes are not GB18030 gives no text; the record is still kept.
    Bytes bad = page({{0, "000009", "", "X"}});
    // Two count bytes plus the name offset 10 lead to the first byte of the name.
    bad[2 + 10] = static_cast<std::uint8_t>(0x81);  // a lead byte followed by NUL
    EXPECT_EQ(hub->getAllStockChainAsn(answer(bad)), 1);
    EXPECT_EQ(hub->szStockArray.back().gpname, "");
    EXPECT_EQ(hub->szStockArray.back().gpcode, "000009");
}

// Starts each test with three listings per market. Their order matters to the wrap test, and
// 000003 and 600036 share a name but differ in spelling (CSYH, ZSYH), which the swap search relies
// on.
class CodeTableTest : public HubTest {
protected:
    void SetUp() override {
        hub->getAllStockChainAsn(answer(page({{0, "000001", "平安银行", "PAYH"},
                                              {0, "000002", "万科A", "WKA"},
                                              {0, "000003", "招商银行", "CSYH"},
                                              {1, "600000", "浦发银行", "PFYH"},
                                              {1, "600036", "招商银行", "ZSYH"},
                                              {1, "601398", "工商银行", "GSYH"}})));
        // The searches stop at these announced counts, so they are set to match the three records
        // loaded per market.
        hub->szStockNum = 3;
        hub->shStockNum = 3;
    }
};

TEST_F(CodeTableTest, NextAndPreviousWrapWithinTheMarket) {
    // Going on from the last listing gives the first, and going back from the first gives the
    // last. The market argument picks the table, so a code of the other market or an unknown
    // market gives nothing.
    EXPECT_EQ(hub->searchNextStockInfo(padded("000003", 6), 0)->gpcode, "000001");
    EXPECT_EQ(hub->searchNextStockInfo("000001", 0)->gpcode, "000002");
    EXPECT_EQ(hub->searchPreStockInfo("000001", 0)->gpcode, "000003");
    EXPECT_EQ(hub->searchPreStockInfo("600036", 1)->gpcode, "600000");
    EXPECT_FALSE(hub->searchNextStockInfo("600000", 0));  // only in the Shanghai table
    EXPECT_FALSE(hub->searchNextStockInfo("000001", 2));
    EXPECT_FALSE(hub->searchPreStockInfo("999999", 1));
    // The walk stops at the announced count.
    hub->szStockNum = 2;
    EXPECT_EQ(hub->searchNextStockInfo("000002", 0)->gpcode, "000001");
    // 000003 is still in the array, but at index 2 it lies past the count of 2 and cannot be a
    // starting point.
    EXPECT_FALSE(hub->searchNextStockInfo("000003", 0));
    hub->szStockNum = 0;
    EXPECT_FALSE(hub->searchNextStockInfo("000001", 0));
}

TEST_F(CodeTableTest, NameOfACode) {
    EXPECT_EQ(hub->searchStockName("600036", 1), "招商银行");
    EXPECT_EQ(hub->searchStockName("600036", 0), "");
    EXPECT_EQ(hub->searchStockName("000002", 0), std::string("万科A") + std::string(3, '\0'));
}

// A match is 1 and a miss is -1. The key may sit anywhere in the spelling, as YH in PAYH. One swap
// changes a letter throughout the key, so XX reaches HHYZ, but XL would need X to H and L to N
// together to reach HNYZ, and misses.
TEST(SpellingMatch, SwapsAreTriedOneAtATime) {
    struct Case {
        const char* key;
        const char* spell;
        int want;
    };
    for (Case c : {Case{"ZSYH", "CSYH", 1},
                   {"XX", "HHYZ", 1},
                   {"XL", "HNYZ", -1},
                   {"PA", "PAYH", 1},
                   {"YH", "PAYH", 1},
                   {"pa", "PAYH", 1},
                   {"ya", "PAYH", -1},
                   {"PAYHX", "PAYH", -1},
                   {"NL", "LLAB", 1},
                   {"CZ", "ZZAB", 1},
                   {"", "ABC", 1}})
        EXPECT_EQ(EGetData::CustomCompareString(c.key, c.spell), c.want) << c.key << " / " << c.spell;
}

// A search appends to what the list holds and counts its limit from there.
TEST_F(CodeTableTest, ASearchAppendsAfterWhatTheListHolds) {
    const std::vector<ProcessInfo> alone = [&] {
        std::vector<ProcessInfo> r;
        hub->getSearchResult("6", r);
        return r;
    }();
    ASSERT_FALSE(alone.empty());
    ProcessInfo earlier;
    earlier.gpcode = "earlier";
    // The list already holds as many entries as one search may add. If the limit were taken from
    // the total size, nothing would be appended.
    std::vector<ProcessInfo> r(EGetData::kMaxSearchResults, earlier);
    hub->getSearchResult("6", r);
    ASSERT_EQ(r.size(), EGetData::kMaxSearchResults + alone.size());
    EXPECT_EQ(r[EGetData::kMaxSearchResults - 1], earlier);
    EXPECT_EQ(std::vector<ProcessInfo>(r.begin() + EGetData::kMaxSearchResults, r.end()), alone);
}

TEST_F(CodeTableTest, KeyboardSearchCases) {
    std::vector<ProcessInfo> r;
    hub->getSearchResult("", r);
    // An empty key lists the 75 command records and none of the six loaded codes.
    EXPECT_EQ(r.size(), 75u);

    r.clear();
    hub->getSearchResult("m", r);
    std::vector<std::string> signs;
    signs.reserve(r.size());
    for (auto& p : r) signs.push_back(p.showcode);
    EXPECT_EQ(signs, (std::vector<std::string>{"MONTH", "M5", "M15", "M30", "M60", "MACD", "MTM"}));

    r.clear();
    hub->getSearchResult("ZSYH", r);
    ASSERT_EQ(r.size(), 2u);  // CSYH by the swap, then ZSYH itself
    // The Shenzhen table is walked first, so the swapped match comes before the exact one in
    // Shanghai.
    EXPECT_EQ(r[0].gpcode, "000003");
    EXPECT_EQ(r[0].setcode, 0);
    EXPECT_EQ(r[0].typeID, 6001);
    EXPECT_EQ(r[0].paraOne, -1);
    EXPECT_EQ(r[1].gpcode, "600036");
    EXPECT_EQ(r[1].setcode, 1);

    r.clear();
    hub->getSearchResult("招商", r);
    // Two loaded names begin with this key, yet nothing is found: the search does not look at
    // names.
    EXPECT_TRUE(r.empty());

    r.clear();
    hub->getSearchResult("DAY", r);
    ASSERT_EQ(r.size(), 1u);
    // A command result takes its type and parameters from its record, turned from text into
    // numbers. The sign 96 has the same values in the table and so gives the same result.
    EXPECT_EQ(r[0].typeID, 6002);
    EXPECT_EQ(r[0].paraOne, 4);
    EXPECT_EQ(r[0].paraTwo, 0);
    r.clear();
    hub->getSearchResult("96", r);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].typeID, 6002);
    EXPECT_EQ(r[0].paraOne, 4);
    r.clear();
    hub->getSearchResult("MACD", r);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].paraOne, -1);
    EXPECT_EQ(r[0].paraTwo, 0);

    r.clear();
    hub->getSearchResult("0036", r);  // contained, not leading
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].gpcode, "600036");

    // The index shortcut carries its own code and market.
    r.clear();
    hub->getSearchResult("03", r);
    // Commands come before codes, so the shortcut is first although 000003 and 600036 also contain
    // 03.
    EXPECT_EQ(r[0].gpcode, "999999");
    EXPECT_EQ(r[0].setcode, 1);
    EXPECT_EQ(r[0].typeID, 6001);
}

TEST_F(HubTest, DigitSixListsRankingsFirstAndStopsAtOneHundred) {
    Bytes body;
    std::vector<Code> codes;
    codes.reserve(150);
    for (int i = 0; i < 150; ++i) codes.push_back({1, std::to_string(600000 + i), "股", "G"});
    hub->getAllStockChainAsn(answer(page(codes)));
    hub->shStockNum = 150;
    std::vector<ProcessInfo> r;
    hub->getSearchResult("6", r);
    ASSERT_EQ(r.size(), 100u);
    const std::vector<std::string> first = {"6",  "61", "62", "63",  "64",  "65", "66",
                                            "67", "68", "69", "611", "612", "613"};
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(r[i].showcode, first[i]);
    EXPECT_EQ(r[first.size()].gpcode, "600000");
    // The 13 commands leave 87 places, so the last entry is 600000 + 99 - 13 = 600086.
    EXPECT_EQ(r[99].gpcode, std::to_string(600000 + 99 - static_cast<int>(first.size())));
}

TEST_F(HubTest, SearchWalksTwentyThousandCodesToTheEnd) {
    std::vector<Code> sz, sh;
    for (int i = 0; i < 10000; ++i) {
        sz.push_back({0, std::to_string(100000 + i), "深股", "SGAB"});
        sh.push_back({1, std::to_string(700000 + i), "沪股", "HGAB"});
    }
    hub->getAllStockChainAsn(answer(page(sz)));
    hub->getAllStockChainAsn(answer(page(sh)));
    hub->szStockNum = hub->shStockNum = 10000;
    // Keys that walk both tables, under the sanitizers. How fast they do it is the keyboard
    // search benchmark's to say: a time limit here only measured the machine's load.
    const char* keys[] = {"Q", "QW", "1999", "7", "X", "招"};
    std::vector<ProcessInfo> r;
    for (const char* k : keys) {
        r.clear();
        hub->getSearchResult(k, r);
        EXPECT_LE(r.size(), 100u) << k;
    }
}

namespace {

// Two markets of distinct listings: codes of six digits, names of two to four characters,
// spellings of one to four letters drawn mostly from the interchangeable ones, some in lower
// case, some short (padded with zero bytes on the wire).
std::vector<Code> realisticCodes(int market, int count, unsigned seed) {
    std::mt19937 rng(seed);
    // The six swap letters appear twice, so they make up 12 of the 21 choices.
    const std::string letters = "XHLNCZXHLNCZSJGYQWPAB";
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::uniform_int_distribution<int> len(1, 4), coin(0, 9);
    const char* names[] = {"平安", "银行", "招商", "中国", "发展", "科技", "万科", "工商"};
    std::vector<Code> codes;
    for (int i = 0; i < count; ++i) {
        // Steps of 7 keep the codes distinct and within six digits: entry 3 of Shenzhen is 1 + 21
        // = 22, which becomes 000022 once the zeros are added below.
        Code c{static_cast<std::int16_t>(market), std::to_string((market ? 600000 : 1) + i * 7), "", ""};
        c.code = std::string(6 - std::min<std::size_t>(6, c.code.size()), '0') + c.code;
        for (int k = len(rng); k > 0; --k) {
            char l = letters[pick(rng)];
            if (coin(rng) == 0) l = static_cast<char>(std::tolower(static_cast<unsigned char>(l)));
            c.spell += l;
        }
        // The index pair runs through 64 combinations before it repeats. Two names of two
        // characters fill the 8-byte field exactly.
        c.name = std::string(names[i % 8]) + names[(i / 8) % 8];
        codes.push_back(c);
    }
    return codes;
}

}  // namespace

TEST_F(HubTest, IndexedSearchGivesThePlainWalksResultsInOrder) {
    hub->getAllStockChainAsn(answer(page(realisticCodes(0, 1500, 1))));
    hub->getAllStockChainAsn(answer(page(realisticCodes(1, 1500, 2))));
    hub->szStockNum = 1500;
    hub->shStockNum = 1400;  // the announced count limits the walk
    // The length is given because the constructor from a plain string would end at the zero byte
    // and make this the key X again.
    const std::string xNul("X\0", 2);  // a key with a zero byte inside
    const std::string keys[] = {"X",  "XH", "HX",   "XHLN", "CZ",    "ZC", "ZZZC", "NL", "LN", "Xh", "xh",   "A",
                                "AB", "BA", "QWPA", "QQQQ", "XHLNC", "S",  "Z",    "H",  "6",  "60", "0000", "0007",
                                "1",  "7",  "600",  "06",   "0",     "99", "6a",   "M",  "MA", "",   "招",   xNul};
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        std::vector<ProcessInfo> r;
        hub->getSearchResult(key, r);
        EXPECT_EQ(r, plaincodesearch::plainScan(*hub, key));
    }
}

// The index follows the tables: a new page, and a table edited and grown or emptied in
// place are searched as they now are.
TEST_F(HubTest, SearchFollowsTheTablesAsTheyChange) {
    auto codes = [&](const std::string& key) {
        std::vector<ProcessInfo> r;
        hub->getSearchResult(key, r);
        std::vector<std::string> out;
        // Leaves out commands of other types. A few commands share type 6001, such as the one for
        // 03, so a key passed here must not match those.
        for (const ProcessInfo& p : r)
            if (p.typeID == 6001) out.push_back(p.gpcode.substr(0, 6));
        return out;
    };
    hub->getAllStockChainAsn(answer(page({{0, "000001", "平安银行", "PAYH"}})));
    // The announced five stay above the table size throughout, so the array's own end is what
    // stops these searches.
    hub->szStockNum = 5;
    EXPECT_EQ(codes("PA"), std::vector<std::string>{"000001"});
    hub->getAllStockChainAsn(answer(page({{0, "000002", "浦安", "PAXY"}})));
    EXPECT_EQ(codes("PA"), (std::vector<std::string>{"000001", "000002"}));

    // The table keeps its size while its contents change, so an index refreshed by size alone
    // would still answer for the old spelling.
    hub->szStockArray[1].gpspell = padded("QQ", 4);
    hub->szStockArray[1].gpcode = "000777";
    // push_back may take an element of the same vector. Equal entries are both listed afterwards.
    hub->szStockArray.push_back(hub->szStockArray[1]);
    EXPECT_EQ(codes("QQ"), (std::vector<std::string>{"000777", "000777"}));
    EXPECT_EQ(codes("777"), (std::vector<std::string>{"000777", "000777"}));

    hub->szStockArray.clear();
    EXPECT_TRUE(codes("PA").empty());
}
