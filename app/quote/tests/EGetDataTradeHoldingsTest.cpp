// Positions answers into the raw funds summaries, the sellable quantity, the holder of a
// security, the bank list and the fund and wealth-product lists.
#include "TradeHubFixture.h"

namespace tradehubtest {
namespace {

const std::string kAny = "\xEF\xBC\x8D";  // full-width hyphen-minus: every account

class TradeHoldingsTest : public TradeHubTest {
protected:
    // Code, holder, fund account, seat, sellable, market value, profit, class, flag.
    static ParseRecv positions(const std::vector<std::vector<std::string>>& rows) {
        // Rows may have fewer cells than there are ids. Most tests stop at the flag or earlier,
        // and the last three columns are filled only for the broker with its own profit field.
        return answerTable({140, 123, 121, 173, 201, 205, 204, 125, 213, 327, 630, 632}, rows);
    }
    // This is a reference, so checks after a call see the summary as that call left it.
    const st_zjgfinfo& raw() const { return hub->clientinfos->strawzjgf; }
};

TEST_F(TradeHoldingsTest, PositionsFoldIntoTheRawSummary) {
    const ParseRecv one = positions({{"600000", "A1", "10000001", "", "100", "1000", "50", "0", "0"}});
    // The same answer is folded in twice on purpose. zsz goes from 1000 to 2000, but zzc must stay
    // at 1000, as lastzsz records what one answer contributed.
    hub->GetGfcxInfo(&one);
    hub->GetGfcxInfo(&one);
    // Value and profit add up over answers; the assets hold the latest holdings once.
    EXPECT_DOUBLE_EQ(raw().zzc[0], 1000);
    EXPECT_DOUBLE_EQ(raw().lastzsz[0], 1000);
    EXPECT_DOUBLE_EQ(raw().zsz[0], 2000);
    EXPECT_DOUBLE_EQ(raw().fdyk[0], 100);

    // Clearing the summary makes the second half start from zero, so the sums below come from the
    // mixed rows alone.
    hub->clientinfos->strawzjgf = {};
    // Rows with an empty class cell take their currency from the holder's wttype: 14 puts H1 in
    // slot 2 and 3 puts U1 in slot 1. A1 is not in the list, and its row without a class falls in
    // slot 0.
    hub->clientinfos->gdinfos->gddms.resize(2);
    hub->clientinfos->gdinfos->gddms[0].gddm = "H1";
    hub->clientinfos->gdinfos->gddms[0].wttype = 14;
    hub->clientinfos->gdinfos->gddms[1].gddm = "U1";
    hub->clientinfos->gdinfos->gddms[1].wttype = 3;
    const ParseRecv mixed = positions({
        {"600001", "A1", kAny, "", "1", "300", "-5", "1", "10"},  // counts negatively in the assets
        {"600002", "A1", "99999999", "", "1", "700", "7", "1", "0"},  // another fund account
        {"00700", "H1", "", "", "1", "400", "20", "", "0"},  // class from the holder list: HKD
        {"900901", "U1", "", "", "1", "50", "1", "", "0"},  // USD
        {"000001", "A1", "", "", "1", "abc", "", "", ""},  // unreadable numbers count 0
    });
    hub->GetGfcxInfo(&mixed);
    // Slot 0 gets 300 from the first row and 0 from the unreadable one. Had the other fund
    // account's row been counted, this would be 1000 and the profit 2 instead of -5.
    EXPECT_DOUBLE_EQ(raw().zsz[0], 300);
    EXPECT_DOUBLE_EQ(raw().zzc[0], -300);
    EXPECT_DOUBLE_EQ(raw().fdyk[0], -5);
    EXPECT_DOUBLE_EQ(raw().zsz[2], 400);
    EXPECT_DOUBLE_EQ(raw().zzc[2], 400);
    EXPECT_DOUBLE_EQ(raw().zsz[1], 50);
    EXPECT_DOUBLE_EQ(raw().fdyk[1], 1);
}

TEST_F(TradeHoldingsTest, BrokerWithItsOwnProfitField) {
    // For this broker, column 327 (80) replaces column 204 (50) as the profit. The assets also
    // take in the last two columns: 1000 - 30 + 5 = 975.
    hub->clientinfos->m_nQsbs = 53;
    const ParseRecv p = positions({{"600000", "A1", "", "", "1", "1000", "50", "0", "0", "80", "30", "5"}});
    hub->GetGfcxInfo(&p);
    EXPECT_DOUBLE_EQ(raw().fdyk[0], 80);
    EXPECT_DOUBLE_EQ(raw().zzc[0], 975);
}

TEST_F(TradeHoldingsTest, NothingChangesWithoutRows) {
    // The value is seeded so that a handler that cleared the summary before checking its answer
    // would be caught.
    hub->clientinfos->strawzjgf.zsz[0] = 5;
    const ParseRecv failed = failedAnswer();
    const ParseRecv empty = positions({});
    hub->GetGfcxInfo(nullptr);
    hub->GetGfcxInfo(&failed);
    hub->GetGfcxInfo(&empty);
    hub->GetFecxInfo2(&failed);
    EXPECT_DOUBLE_EQ(raw().zsz[0], 5);
    // With nothing to search, the quantity is the text "0", while the holder is an empty string.
    // Callers must not expect the same result from both.
    EXPECT_EQ(hub->GetKmsl(&failed, "600000", "A1", "", ""), "0");
    EXPECT_EQ(hub->GetGfGddm(&empty, "600000", ""), "");
}

TEST_F(TradeHoldingsTest, FundAndWealthSharesReplaceTheirSummaries) {
    // This leftover must be gone afterwards: the share handlers start from an empty summary and do
    // not add to the old one.
    hub->clientinfos->strawzjgfjj.ye[0] = 9;
    // Rows count when the fund account is the current one, the full-width mark or empty: 100 + 50
    // + 25 = 175, and 4 - 1 + 0 = 3. The row for "other" is skipped.
    const ParseRecv shares = answerTable(
        {121, 205, 204}, {{"10000001", "100", "4"}, {kAny, "50", "-1"}, {"", "25", "0"}, {"other", "1000", "1000"}});
    hub->GetFecxInfo2(&shares);
    hub->GetLcFecxInfo2(&shares);
    st_zjgfinfo fund{};
    fund.jjzzc[0] = fund.jjzsz[0] = 175;
    fund.jjfdyk[0] = 3;
    st_zjgfinfo wealth{};
    wealth.lczzc[0] = wealth.lczsz[0] = 175;
    wealth.lcfdyk[0] = 3;
    // Comparing whole structures also shows that no other field was touched and that the seeded 9
    // was cleared.
    EXPECT_EQ(hub->clientinfos->strawzjgfjj, fund);
    EXPECT_EQ(hub->clientinfos->strawzjgflc, wealth);
}

TEST_F(TradeHoldingsTest, SellableQuantityAndHolder) {
    // The order of the rows matters, since the first match decides. The row of full-width marks
    // stands last for 600000, so it answers only when the two rows with real seats do not fit.
    const ParseRecv p = positions({
        {"600000", "A1", "10000001", "S9", "100"},
        {"600000", "A1", "10000001", "S1", "300"},
        {"600000", "A1", kAny, kAny, kAny},
        {"600001", "A1", "", "", "0"},
        {"600001", "A2", "", "", "100"},
        {"600001", "A3", "", "", "200"},
    });
    struct Case {
        std::string code, holder, seat, fund, expected;
    };
    // In the S7 case both real seats fail and the mark row matches, but its quantity is itself a
    // mark, which reads as "0". For B1 no row has that holder, which also gives "0".
    const Case cases[] = {
        {"600000", "A1", "S1", "10000001", "300"},  // the first row has another seat
        {"600000", "A1", "", "10000001", "100"},  // no seat given: any seat
        {"600000", "A1", "S7", "10000001", "0"},  // the "any" row decides: no quantity
        {"600000", "A1", "S1", "20000002", "0"},   {"600000", "B1", "", "", "0"}, {"600001", "A2", "", "", "100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hub->GetKmsl(&p, c.code, c.holder, c.seat, c.fund), c.expected) << c.code << c.holder << c.seat;
    // The wanted holder is returned when it has something to sell. Otherwise the first holder with
    // a sellable quantity is taken: A1 has 0, so Z9 and an empty holder both give A2.
    EXPECT_EQ(hub->GetGfGddm(&p, "600001", "A3"), "A3");
    EXPECT_EQ(hub->GetGfGddm(&p, "600001", "Z9"), "A2");
    EXPECT_EQ(hub->GetGfGddm(&p, "600001", ""), "A2");
    EXPECT_EQ(hub->GetGfGddm(&p, "600002", ""), "");
    EXPECT_EQ(EGetData::GetBzStr(0), "人民币");
    // A currency number outside the known ones falls back to renminbi, the same as 0.
    EXPECT_EQ(EGetData::GetBzStr(7), "人民币");
    EXPECT_EQ(EGetData::GetBzStr(1), "美元");
    EXPECT_EQ(EGetData::GetBzStr(2), "港币");
}

TEST_F(TradeHoldingsTest, BankListKeepsTheCurrentAccountsLinks) {
    const std::vector<std::int32_t> ids = {1101, 1102, 1103, 132, 121, 1120, 1121, 1123};
    // Column 121 decides which links stay: the current account 10000001 and the empty cell are
    // kept, 20000002 is dropped, which leaves two of three.
    const ParseRecv banks = answerTable(ids,
                                        {{"0102", "工商银行", "6222", "0", "10000001", "1", "2", "3"},
                                         {"0103", "农业银行", "6228", "1", "", "0", "0", "1"},
                                         {"0104", "中国银行", "6217", "2", "20000002", "0", "0", "0"}});
    EXPECT_TRUE(hub->getYHXXInfo(&banks));
    // The reference is held across later answers, so it relies on getYHXXInfo refilling this same
    // vector and not replacing the object that owns it.
    const auto& links = hub->clientinfos->yhxxs->yhmxs;
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].yhmc, "工商银行");
    // The three flags carry 1, 2 and 3 so that a mix-up between columns 1120, 1121 and 1123 would
    // show.
    EXPECT_EQ(links[0].nzrmmflag, 1);
    EXPECT_EQ(links[0].nzcmmflag, 2);
    EXPECT_EQ(links[0].nyemmflag, 3);
    EXPECT_EQ(links[1].yhdm, "0103");
    EXPECT_EQ(links[1].nbz, 1);
    const ParseRecv second = answerTable(ids, {{"0105", "建设银行", "6227", "0", "", "0", "0", "0"}});
    EXPECT_TRUE(hub->getYHXXInfo(&second));
    // A new answer replaces the list; appending would give 3.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].yhdm, "0105");
    const ParseRecv none = answerTable(ids, {});
    const ParseRecv failed = failedAnswer();
    // An answer without rows counts as success but leaves the list alone, unlike the fund account
    // and product lists below, which it empties.
    EXPECT_TRUE(hub->getYHXXInfo(&none));
    EXPECT_FALSE(hub->getYHXXInfo(&failed));
    EXPECT_FALSE(hub->getYHXXInfo(nullptr));
    EXPECT_EQ(links.size(), 1u);
}

class TradeFundListsTest : public TradeHubTest {
protected:
    // Funds and wealth products share one structure type but live in separate objects, so a
    // handler filling the wrong one shows up here.
    JjInfo& funds() { return *hub->clientinfos->jjinfos; }
    JjInfo& wealth() { return *hub->clientinfos->lcinfos; }
};

TEST_F(TradeFundListsTest, CompaniesAreFilteredByKind) {
    // The two lists steer both handlers: EX1 is dropped from both results, and LC1 is the one
    // company the wealth list accepts. The fund list keeps LC1 as well.
    hub->clientinfos->tradeccf->lcgsdm = {"LC1"};
    hub->clientinfos->tradeccf->exceptlcgsdm = {"EX1"};
    const ParseRecv p = answerTable({426, 401}, {{"GS1", "华夏"}, {"EX1", "除外"}, {"LC1", "理财"}});
    EXPECT_TRUE(hub->getJjgsInfo(&p));
    EXPECT_TRUE(hub->getLcgsInfo(&p));
    ASSERT_EQ(funds().jjgsinfo.size(), 2u);
    EXPECT_EQ(funds().jjgsinfo[0].jjgsdesc, "GS1 华夏");
    EXPECT_EQ(funds().jjgsinfo[1].jjgsdm, "LC1");
    ASSERT_EQ(wealth().jjgsinfo.size(), 1u);
    EXPECT_EQ(wealth().jjgsinfo[0].jjgsdesc, "LC1 理财");
    const ParseRecv failed = failedAnswer();
    EXPECT_FALSE(hub->getJjgsInfo(&failed));
    EXPECT_EQ(funds().jjgsinfo.size(), 2u);
}

TEST_F(TradeFundListsTest, AccountsByTheirKindsFields) {
    // Both rows belong to GS1. The list keeps them both, while the dictionary is keyed by company,
    // so the later J2 overwrites J1.
    const ParseRecv fund = answerTable({426, 401, 417, 122, 454},
                                       {{"GS1", "华夏", "J1", "张三", "ID1"}, {"GS1", "华夏", "J2", "张三", "ID1"}});
    EXPECT_TRUE(hub->getJjZhInfo(&fund));
    ASSERT_EQ(funds().jjzhinfo.size(), 2u);
    EXPECT_EQ(funds().jjzhdict.at("GS1").jjzh, "J2");
    // Wealth answers use 393, 394 and 390 where fund answers use 426, 401 and 417; the name and ID
    // columns are shared.
    const ParseRecv lc = answerTable({393, 394, 390, 122, 454}, {{"LC1", "理财", "L1", "张三", "ID1"}});
    EXPECT_TRUE(hub->getLcZhInfo(&lc));
    EXPECT_EQ(wealth().jjzhinfo.at(0).jjzh, "L1");
    const ParseRecv none = answerTable({426}, {});
    EXPECT_TRUE(hub->getJjZhInfo(&none));
    EXPECT_TRUE(funds().jjzhinfo.empty());
    EXPECT_EQ(funds().jjzhdict.size(), 1u);  // an empty answer leaves the dictionary
}

TEST_F(TradeFundListsTest, ProductsCountedByState) {
    const std::vector<std::int32_t> ids = {426, 402, 403, 147, 406, 419, 420, 425, 421, 422, 411};
    // Column 425 sorts the products: 0 goes to jjsgdminfo, 1 to jjrgdminfo, and 2 appears in the
    // full list alone. 000001 comes twice, so the list has three entries and the dictionary two,
    // with the later row winning.
    const ParseRecv p = answerTable(ids,
                                    {{"GS1", "000001", "甲", "正常", "1.25", "100", "1000", "0", "10", "1e6", "3"},
                                     {"GS1", "000002", "乙", "认购", "1", "", "", "1", "", "", ""},
                                     {"GS1", "000001", "丙", "暂停", "", "", "", "2", "", "", ""}});
    EXPECT_TRUE(hub->getJjdmInfo(&p));
    EXPECT_EQ(funds().njjnum, 3);
    EXPECT_EQ(funds().nksgjjnum, 1);
    EXPECT_EQ(funds().nkrgjjnum, 1);
    EXPECT_EQ(funds().jjsgdminfo.at(0).jjmc, "甲");
    EXPECT_EQ(funds().jjrgdminfo.at(0).jjmc, "乙");
    EXPECT_EQ(funds().jjdminfo.size(), 3u);
    EXPECT_EQ(funds().jjdmdict.at("000001").jjmc, "丙");
    EXPECT_FLOAT_EQ(funds().jjdminfo[0].jjjz, 1.25f);
    // Amounts may come in exponent form; "1e6" must not be read as 1.
    EXPECT_DOUBLE_EQ(funds().jjdminfo[0].zgshfe, 1e6);
    EXPECT_EQ(funds().jjdminfo[0].njjbs, 3);

    const ParseRecv none = answerTable(ids, {});
    EXPECT_TRUE(hub->getJjdmInfo(&none));
    EXPECT_TRUE(funds().jjdminfo.empty());
    EXPECT_TRUE(funds().jjsgdminfo.empty());
    EXPECT_EQ(funds().njjnum, 0);
    EXPECT_EQ(funds().jjdmdict.size(), 2u);  // the earlier products stay findable

    const ParseRecv lc = answerTable({393, 391, 392, 395}, {{"LC1", "L0001", "理财一号", "0"}});
    // The wealth answer has its state in column 395, and a 0 there counts like a 0 in 425.
    EXPECT_TRUE(hub->getLcdmInfo(&lc));
    EXPECT_EQ(wealth().jjdminfo.at(0).jjdm, "L0001");
    EXPECT_EQ(wealth().nksgjjnum, 1);
    const ParseRecv failed = failedAnswer();
    EXPECT_FALSE(hub->getLcdmInfo(&failed));
    EXPECT_EQ(wealth().jjdminfo.size(), 1u);
}

}  // namespace
}  // namespace tradehubtest

namespace tradehubtest {
namespace {

TEST_F(TradeHoldingsTest, ClaimedRowsBeyondTheAnswerAndOddClasses) {
    ParseRecv p = positions({{"600000", "A1", "", "", "100", "1000", "50", "99", "0"}});
    // The row count now claims 400 while the table holds one row. The handlers must stop at the
    // rows that exist, and the one real row must still be counted.
    p.nrownum = 400;
    hub->GetGfcxInfo(&p);
    EXPECT_DOUBLE_EQ(raw().zsz[0], 1000);  // an unknown class counts as renminbi
    EXPECT_EQ(hub->GetKmsl(&p, "600000", "A1", "", ""), "100");
    // The same answer also has the columns a fund share answer needs, and its empty fund account
    // counts as the current one.
    hub->GetFecxInfo2(&p);
    EXPECT_DOUBLE_EQ(hub->clientinfos->strawzjgfjj.jjzzc[0], 1000);
    const ParseRecv products = [] {
        ParseRecv q = answerTable({426, 402, 425}, {{"GS1", "000001", "0"}});
        q.nrownum = 30000;
        return q;
    }();
    EXPECT_TRUE(hub->getJjdmInfo(&products));
    EXPECT_EQ(hub->clientinfos->jjinfos->jjdminfo.size(), 1u);
    const ParseRecv banks = [] {
        // 99999999999 does not fit in 32 bits and must be held at the maximum instead of wrapping
        // round. The answer has no column 121, and its row is kept all the same.
        ParseRecv q = answerTable({1101, 132}, {{"0102", "99999999999"}});
        q.nrownum = 9;
        return q;
    }();
    EXPECT_TRUE(hub->getYHXXInfo(&banks));
    ASSERT_EQ(hub->clientinfos->yhxxs->yhmxs.size(), 1u);
    EXPECT_EQ(hub->clientinfos->yhxxs->yhmxs[0].nbz, std::numeric_limits<std::int32_t>::max());
}

}  // namespace
}  // namespace tradehubtest
