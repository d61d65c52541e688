/*
 * Checks the byte layout of the F10, info title and stock pick requests, and the decoding of their
 * answers. Requests are compared at fixed offsets with little-endian numbers. Answers are built by
 * the quoteserver helpers, wrapped by answer() and passed to the decoder, often after patch() or a
 * resize has made a count or length disagree with the bytes present. The common rule under test is
 * that a decoder takes only what is really there, whatever the count says.
 */
#include "CodecFixture.h"

#include "quote/F10Codec.h"
#include "quote/InfoCodec.h"

using namespace codectest;
namespace qs = quoteserver;

// 0x73 0x10 is 4211 in little-endian order. The market, the six code bytes and four zero bytes
// follow, 14 bytes in all.
TEST(F10Request, TitleListBodyIsByteExact) {
    EXPECT_EQ(EGetData::getF10CFGReq_ALL("000001", 0),
              (Bytes{0x73, 0x10, 0x00, 0x00, '0', '0', '0', '0', '0', '1', 0, 0, 0, 0}));
}

// The fixed layout adds up to 104 bytes: function 2, market 2, code 6, which 2, path 80, offset 4,
// length 4, and which twice more. The 30-byte path fills 12 to 41, and the rest of its slot up to
// 91 must be zero.
TEST(F10Request, TextBodyPadsThePathAndRepeatsWhich) {
    const std::string path(30, 'p');
    const Bytes b = EGetData::getF10TxtReqEx("600000", 1, 2, path, 1000, 500);
    ASSERT_EQ(b.size(), 104u);
    EXPECT_EQ(read<std::uint16_t>(b, 0), 4212);
    EXPECT_EQ(read<std::int16_t>(b, 2), 1);
    EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 10), "600000");
    EXPECT_EQ(read<std::int16_t>(b, 10), 2);
    EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 42), path);
    for (std::size_t i = 42; i < 92; ++i) EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(read<std::int32_t>(b, 92), 1000);
    EXPECT_EQ(read<std::int32_t>(b, 96), 500);
    EXPECT_EQ(read<std::int16_t>(b, 100), 2);
    EXPECT_EQ(read<std::int16_t>(b, 102), 2);
}

// The 80-byte slot holds at most 79 path bytes and a terminator. 79 is the longest path that fits,
// while 80 and 200 must be cut without moving the offset field at 92.
TEST(F10Request, LongPathsAreCutTo79Bytes) {
    for (std::size_t len : {79u, 80u, 200u}) {
        const Bytes b = EGetData::getF10TxtReqEx("600000", 1, 0, std::string(len, 'x'), 7, 9);
        ASSERT_EQ(b.size(), 104u) << len;
        EXPECT_EQ(b[12 + 78], 'x');
        EXPECT_EQ(b[12 + 79], 0) << "the slot keeps its terminator";
        EXPECT_EQ(read<std::int32_t>(b, 92), 7);
    }
    // A cut never splits a character: a path of three-byte characters stops at 78 bytes.
    std::string wide;
    // Thirty characters make 90 bytes. 79 bytes would end one byte into the 27th character, so the
    // cut falls after 26 * 3 = 78.
    for (int i = 0; i < 30; ++i) wide += "资";
    const Bytes b = EGetData::getF10TxtReqEx("600000", 1, 0, wide, 0, 0);
    EXPECT_EQ(b[12 + 77], static_cast<std::uint8_t>(wide[77]));
    EXPECT_EQ(b[12 + 78], 0);
}

TEST(F10Decode, TitlesAppendAndUseTheWholeFieldWithoutTerminator) {
    // An entry from before the call shows that the decoder appends and does not clear the list.
    std::vector<F10Title_Unit> titles{F10Title_Unit{"old", "", 0, 0}};
    EGetData::getF10CFGAsn_ALL(answer(qs::f10TitlesAnswer({{"公司概况", "f10/sh/600000.txt", 0, 812},
                                                           {"财务分析", "f10/sh/600000.txt", 812, 400}})),
                               titles);
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[1].sTitle, "公司概况");
    EXPECT_EQ(titles[1].sFilePath, "f10/sh/600000.txt");
    EXPECT_EQ(titles[2].nOffset, 812);
    EXPECT_EQ(titles[2].nLength, 400);

    // A 64-byte title and an 80-byte path fill their fields, so no NUL marks the end and the
    // decoder must stop at the field width.
    const std::string full(64, 'T');
    qs::Bytes body = qs::f10TitlesAnswer({{full, std::string(80, 'P'), 1, 2}});
    titles.clear();
    EGetData::getF10CFGAsn_ALL(answer(body), titles);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].sTitle, full);
    EXPECT_EQ(titles[0].sFilePath, std::string(80, 'P'));

    // A count past the records, a negative count and a cut record.
    patch<std::int16_t>(body, 0, 9);
    titles.clear();
    EGetData::getF10CFGAsn_ALL(answer(body), titles);
    EXPECT_EQ(titles.size(), 1u);
    patch<std::int16_t>(body, 0, -1);
    EGetData::getF10CFGAsn_ALL(answer(body), titles);
    // The list was not cleared after the previous step, so a size still at 1 means that the
    // negative count added nothing.
    EXPECT_EQ(titles.size(), 1u);
    patch<std::int16_t>(body, 0, 1);
    // With one byte gone, the only record is incomplete and must be skipped although the count
    // says 1.
    body.pop_back();
    EGetData::getF10CFGAsn_ALL(answer(body), titles);
    EXPECT_EQ(titles.size(), 1u);
}

TEST(F10Decode, TextIsRepairedAndTablesFlattened) {
    const std::string table = qs::gb18030("┌──┬──┐\n│甲｜乙│\n└──┴──┘");
    // Corners, junctions and horizontal lines all become a plain line, and each vertical bar,
    // box-drawing or full-width, becomes three spaces.
    EXPECT_EQ(EGetData::getF10TxtAsnEx(answer(qs::f10TextAnswer(table))), "───────\n   甲   乙   \n───────");

    // The range ends inside a two-byte character: that half is dropped.
    const std::string text = qs::gb18030("公司概况");
    EXPECT_EQ(EGetData::getF10TxtAsnEx(answer(qs::f10TextAnswer(text.substr(0, text.size() - 1)))), "公司概");
    // A broken character in the middle ends the text there.
    std::string broken = qs::gb18030("甲乙") + "\x81\x20" + qs::gb18030("丙");
    // 0x20 cannot follow the lead byte 0x81, so the text stops before that pair and the valid
    // character after it is lost as well.
    EXPECT_EQ(EGetData::getF10TxtAsnEx(answer(qs::f10TextAnswer(broken))), "甲乙");
}

// The text length is a 16-bit number at offset 10. Too large a value is limited to the bytes
// present, and a negative one gives an empty text. An 11-byte body ends inside the length field
// and also gives an empty text, as does an answer without data.
TEST(F10Decode, LengthsThatLie) {
    qs::Bytes body = qs::f10TextAnswer(qs::gb18030("公司概况"));
    patch<std::int16_t>(body, 10, 30000);
    EXPECT_EQ(EGetData::getF10TxtAsnEx(answer(body)), "公司概况") << "the bytes that are there";
    patch<std::int16_t>(body, 10, -4);
    EXPECT_EQ(EGetData::getF10TxtAsnEx(answer(body)), "");
    EXPECT_EQ(EGetData::getF10TxtAsnEx(answer(qs::Bytes(11, 0))), "");
    EXPECT_EQ(EGetData::getF10TxtAsnEx(HqResultData{}), "");
}

// Works in place and keeps the length. A lead byte from 0x81 to 0xFE stays only if a valid second
// byte follows; otherwise it alone becomes 0 and the scan resumes at the next byte. So 0x81 0x30
// turns into 0 0x30, which also breaks up four-byte GB18030 characters. The result is true whether
// or not anything was replaced.
TEST(F10Decode, CleanHalfCharacter) {
    struct Case {
        Bytes in;
        Bytes out;
    } cases[] = {
        {{'a', 0xB9, 0xAB, 'b'}, {'a', 0xB9, 0xAB, 'b'}},
        {{'a', 0xB9}, {'a', 0}},
        {{0x80, 'a'}, {0, 'a'}},
        {{0xFF, 0xA1}, {0, 0}},
        {{0x81, 0x30, 0x81, 0x30}, {0, 0x30, 0, 0x30}},
        {{0x81, 0x7F, 'x'}, {0, 0x7F, 'x'}},
        {{0x81, 0x40, 0xFE, 0xFE}, {0x81, 0x40, 0xFE, 0xFE}},
    };
    for (Case& c : cases) {
        EXPECT_TRUE(EGetData::cleanHalfCharacter(c.in.data(), c.in.size()));
        EXPECT_EQ(c.in, c.out);
    }
}

// The first argument is sent as one byte, so 0x103 arrives as 0x03. The code starts at offset 11
// and the two optional texts at 22 and 33; left empty, they are all zeros.
TEST(InfoRequest, TitleBodyIsByteExactAndTextsAreCut) {
    const Bytes b = EGetData::getInfoTitleDataReq(0x103, 5, 1, "600000", 1, "", "");
    ASSERT_EQ(b.size(), 74u);
    Bytes expected = {0x16, 0x12, 0x03, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, '6', '0', '0', '0', '0', '0'};
    expected.resize(74, 0);
    EXPECT_EQ(b, expected);

    // The first text has 11 bytes and no terminator: of twenty h characters eleven remain, and the
    // second text follows directly at 33.
    const Bytes cut = EGetData::getInfoTitleDataReq(3, 0, 1, "600000", 1, std::string(20, 'h'), "fl");
    ASSERT_EQ(cut.size(), 74u);
    EXPECT_EQ(std::string(cut.begin() + 22, cut.begin() + 33), std::string(11, 'h'));
    EXPECT_EQ(std::string(cut.begin() + 33, cut.begin() + 35), "fl");
    for (std::size_t i = 35; i < 74; ++i) EXPECT_EQ(cut[i], 0) << i;
}

// A short text is padded with zeros until the body has 12 bytes. That is a minimum and not a
// limit, as ten letters give 4 + 10 = 14.
TEST(InfoRequest, PickBodyIsPaddedTo12Bytes) {
    EXPECT_EQ(EGetData::getPYXGReq("PF"), (Bytes{0x08, 0x12, 50, 0, 'P', 'F', 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(EGetData::getPYXGReq("ABCDEFGHIJ").size(), 14u);
}

TEST(InfoDecode, TitlesWithTrimmedLinks) {
    qs::InfoTitleValues t;
    t.recId = 42;
    t.timeYmd = 20240412;
    t.theTime = 930;
    t.title = "浦发银行发布年度报告";
    t.typeId = 3;
    t.showId = 1;
    t.procId = -2;
    t.source = "证券时报";
    t.infoFormat = 4;
    t.url = "http://127.0.0.1/info/42.html";
    InfoTitleResult dict;
    // The answer announces 9 titles in total but carries 2 records, so TOTALNUM and TITLENUM must
    // be kept apart.
    EGetData::getInfoTitleDataAns(answer(qs::infoTitlesAnswer(9, {t, t})), dict);
    EXPECT_EQ(dict.RESULTSTAT, 1);
    EXPECT_EQ(dict.TOTALNUM, 9);
    EXPECT_EQ(dict.TITLENUM, 2);
    ASSERT_TRUE(dict.INFOTITLE);
    ASSERT_EQ(dict.INFOTITLE->size(), 2u);
    // Looks at the second record, whose fields are right only if the first one was stepped over by
    // its exact size.
    const MineInfo& m = dict.INFOTITLE->at(1);
    EXPECT_EQ(m.rec_ID, 42);
    EXPECT_EQ(m.time_ymd, 20240412);
    EXPECT_EQ(m.theTitle, "浦发银行发布年度报告");
    EXPECT_EQ(m.type_id, 3);
    EXPECT_EQ(m.proc_id, -2);
    EXPECT_EQ(m.infoSrc, "证券时报");
    EXPECT_EQ(m.info_format, 4);
    EXPECT_EQ(m.infoURL, "http://127.0.0.1/info/42.html");
}

TEST(InfoDecode, NoTitlesAndCutRecords) {
    InfoTitleResult dict;
    EGetData::getInfoTitleDataAns(answer(qs::infoTitlesAnswer(0, {})), dict);
    EXPECT_EQ(dict.TITLENUM, 0);
    EXPECT_FALSE(dict.INFOTITLE);

    qs::InfoTitleValues t;
    t.title = "x";
    qs::Bytes body = qs::infoTitlesAnswer(2, {t, t});
    // One missing byte spoils the second record only. TITLENUM drops to 1 while TOTALNUM keeps the
    // 2 from the answer.
    body.resize(body.size() - 1);
    InfoTitleResult cut;
    EGetData::getInfoTitleDataAns(answer(body), cut);
    EXPECT_EQ(cut.TITLENUM, 1) << "only whole records count";
    ASSERT_TRUE(cut.INFOTITLE);
    EXPECT_EQ(cut.INFOTITLE->size(), 1u);
    EXPECT_EQ(cut.TOTALNUM, 2);
}

// The return value tells whether at least one whole record was decoded. With none, NUM is 0 and
// STOCK stays unset, so callers must check before using the list.
TEST(InfoDecode, PicksFoundAndNone) {
    PyxgResult dict;
    EXPECT_FALSE(EGetData::getPYXGAns(answer(qs::picksAnswer({})), dict));
    EXPECT_EQ(dict.NUM, 0);
    EXPECT_FALSE(dict.RESULTSTAT);
    EXPECT_FALSE(dict.STOCK);

    qs::Bytes body = qs::picksAnswer({{1, "600000", "浦发银行", "PFYH"}, {0, "000001", "平安银行", "PAYH"}});
    PyxgResult found;
    EXPECT_TRUE(EGetData::getPYXGAns(answer(body), found));
    EXPECT_EQ(found.NUM, 2);
    EXPECT_EQ(found.RESULTSTAT, 1);
    ASSERT_TRUE(found.STOCK);
    EXPECT_EQ(found.STOCK->at(0), (StockInfo{1, "600000", "浦发银行", "PFYH"}));
    EXPECT_EQ(found.STOCK->at(1).gpname, "平安银行");

    // A count past the records: whole ones only; no whole record: none found.
    patch<std::int16_t>(body, 0, 100);
    body.resize(body.size() - 3);
    PyxgResult part;
    EXPECT_TRUE(EGetData::getPYXGAns(answer(body), part));
    EXPECT_EQ(part.NUM, 1);
    // Ten bytes are less than one record, so the count of 100 still in the body leads to no
    // result.
    body.resize(10);
    PyxgResult nothing;
    EXPECT_FALSE(EGetData::getPYXGAns(answer(body), nothing));
    EXPECT_EQ(nothing.NUM, 0);
}
