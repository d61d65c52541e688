// The query pages' list interpreters over scripted answer tables.
#include "trade/TradeQueryLists.h"
#include "quote/EGetData.h"

#include "records/ClientInfo.h"

#include "foundation/MainLoop.h"
#include "foundation/ResourceLocator.h"
#include "testsupport/TempHome.h"

#include <gtest/gtest.h>

namespace {

using namespace etrade;

struct Column {
    std::int32_t id;
    bool visible = true;
};

// A successful answer; hidden columns take no visible position.
ParseRecv table(const std::vector<Column>& columns, const std::vector<std::vector<std::string>>& rows) {
    ParseRecv p;
    p.bsucflag = true;
    std::int32_t visible = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        RecvField f;
        f.index = static_cast<std::int32_t>(i);
        f.m_dwFieldId = columns[i].id;
        f.m_bvisible = columns[i].visible;
        // A hidden column's 0 is also the first visible column's position, so the position means
        // something only together with m_bvisible. Columns hidden, 132, 300 get 0, 0, 1.
        f.nvisibleindex = columns[i].visible ? visible++ : 0;
        p.sFieldColstr.push_back(f);
        // The dictionary is keyed by the decimal id, so when an id occurs twice the later column
        // wins, while sFieldColstr keeps both. The quota test's two 999 columns leave only the one
        // at index 3 here.
        p.coldict[std::to_string(f.m_dwFieldId)] = f;
    }
    p.sData = rows;
    p.nrownum = static_cast<std::int16_t>(rows.size());
    return p;
}

// Of the two codes, the second is the one the alert text shows: "-7" comes out as "错误信息:-7,查询失败".
ParseRecv failed() {
    ParseRecv p;
    p.setFailure("1", "-7", "查询失败");
    return p;
}

// Reduces rows to their cells for comparison; colour and param are left out and need checks of
// their own.
std::vector<std::vector<std::string>> cellsOf(const std::vector<QueryRow>& rows) {
    std::vector<std::vector<std::string>> out;
    out.reserve(rows.size());
    for (const QueryRow& r : rows) out.push_back(r.cells);
    return out;
}

class TradeQueryListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ResourceLocator::setRoot(ETRADE_TEST_DATA_DIR);
        hub.InitClientInfo();
        // Stands in for the alert box. With `nested` set it calls the interpreter again before
        // returning, which is the moment when the first alert still counts as open.
        lists.setAlertPresenter([this](const std::string&, const std::string& text, const std::string&) {
            alerts.push_back(text);
            if (nested) {
                // A second failure while this alert is open must not stack a second alert.
                ParseRecv again = failed();
                std::vector<QueryRow> list;
                std::int32_t n = 0;
                bool ok = true;
                nestedResult = lists.getCXInfo(&again, list, 57, n, ok);
                nestedOk = ok;
            }
            return closeWith;
        });
    }
    void TearDown() override { platform::ResourceLocator::setRoot({}); }

    std::string run(ParseRecv& answer, std::int32_t page) {
        // Emptied first so that the rows seen afterwards come from this call alone; rownum and
        // sucflag keep their old values unless the call writes them.
        rows.clear();
        return lists.getCXInfo(&answer, rows, page, rownum, sucflag);
    }

    platform::test::TempHome home;
    platform::MainLoop loop;
    EGetData hub{nullptr, nullptr, loop};
    AnswerCellFormat format;
    // Text widths become plain arithmetic: an ASCII character advances half the font size and a
    // wide one the full size, so at size 20 they measure 10 and 20.
    TradeQueryLists lists{hub, hub, format, std::make_shared<FixedAdvanceTextMeasurer>(0.5, 1.0)};
    std::vector<std::string> alerts;
    bool nested = false;
    int closeWith = 1;
    // The nested results start at values the call must overwrite, so a nested call that never ran
    // cannot pass for one that returned "" and false.
    std::string nestedResult = "unset";
    bool nestedOk = true;
    std::vector<QueryRow> rows;
    // No test expects -9, so an unwritten count shows up as a failure.
    std::int32_t rownum = -9;
    bool sucflag = false;
};

TEST_F(TradeQueryListsTest, GenericRowsCurrencyWordsAndSpaces) {
    // Fields 1289 and 1286 are hidden, so they give no cells, yet they are still read: 1289
    // supplies the reported count 35 and the last row's 1286 is the return value, "P2". Currency 2
    // reads 港币, while the unlisted 7 falls back to 人民币.
    ParseRecv p = table({{140}, {132}, {1217}, {1289, false}, {1286, false}},
                        {{"600000", "2", "a\\sb\\Sc", "35", "P1"}, {"600001", "7", "", "35", "P2"}});
    EXPECT_EQ(run(p, 116), "P2");
    EXPECT_TRUE(sucflag);
    EXPECT_EQ(rownum, 35);
    EXPECT_EQ(cellsOf(rows),
              (std::vector<std::vector<std::string>>{{"600000", "港币", "a b c"}, {"600001", "人民币", ""}}));
    EXPECT_EQ(rows[0].color, Color::white());
    // The currency column is widened to its widest word: three wide characters of size 20.
    EXPECT_EQ(p.sFieldColstr[1].maxwidth, 60);
    // Stored rows count on the pages that report them.
    EXPECT_EQ(run(p, 57), "P2");
    EXPECT_EQ(rownum, 2);
}

TEST_F(TradeQueryListsTest, FundsFlowFilteredByCurrencyBehindAHiddenColumn) {
    // Filter value 1 keeps the row whose currency is 1. The other rows are blanked, not dropped,
    // so the list still has three entries; value 3 further down shows them all, with the unlisted
    // currency 5 read as 港币.
    hub.saveDate.nzjlsBZ = 1;
    // The hidden column ahead of the currency: cells are found by their own positions.
    ParseRecv p = table({{999, false}, {132}, {300}}, {{"x", "0", "10.00"}, {"x", "1", "20.00"}, {"x", "5", "1"}});
    run(p, 60);
    EXPECT_EQ(cellsOf(rows), (std::vector<std::vector<std::string>>{{"", ""}, {"美元", "20.00"}, {"", ""}}));
    hub.saveDate.nzjlsBZ = 3;
    run(p, 60);
    EXPECT_EQ(cellsOf(rows),
              (std::vector<std::vector<std::string>>{{"人民币", "10.00"}, {"美元", "20.00"}, {"港币", "1"}}));
}

TEST_F(TradeQueryListsTest, TodaysTradesLeaveOutCancellations) {
    // Rows are dropped here, unlike in the funds flow. Both 撤 directions go, and so does 600003,
    // whose direction is an ordinary 卖出 but whose quantity is negative; 600000 and 600004 remain.
    ParseRecv p = table({{999, false}, {140}, {131}, {146}},
                        {{"h", "600000", "买入", "100"},
                         {"h", "600001", "撤买", "100"},
                         {"h", "600002", "撤卖", "100"},
                         {"h", "600003", "卖出", "-100"},
                         {"h", "600004", "卖出", "200"}});
    run(p, 211);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells.at(0), "600000");
    EXPECT_EQ(rows[1].cells.at(0), "600004");
}

TEST_F(TradeQueryListsTest, SubscriptionQuotas) {
    // Field 100 picks the quota: "0" sets xgsg_ed_sz, and "1" sets xgsg_ed_shkcb if the last cell
    // says 科创板, otherwise xgsg_ed_sh. Market "2" and the row with a single cell set nothing, and
    // no row reaches the list.
    ParseRecv p =
        table({{375}, {999}, {100}, {999}},
              {{"500", "", "1", "科创板"}, {"800", "", "1", "主板"}, {"300", "", "0", ""}, {"9", "", "2", ""}, {"77"}});
    run(p, 131);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(hub.saveDate.xgsg_ed_shkcb, "500");
    EXPECT_EQ(hub.saveDate.xgsg_ed_sh, "800");
    EXPECT_EQ(hub.saveDate.xgsg_ed_sz, "300");
    // A failed answer puts all three quotas to "0", so the 500, 800 and 300 of the earlier answer
    // cannot linger.
    ParseRecv bad = failed();
    run(bad, 131);
    EXPECT_FALSE(sucflag);
    EXPECT_EQ(hub.saveDate.xgsg_ed_shkcb, "0");
    EXPECT_EQ(hub.saveDate.xgsg_ed_sh, "0");
    EXPECT_EQ(hub.saveDate.xgsg_ed_sz, "0");
}

TEST_F(TradeQueryListsTest, QuotaListAndRepaymentOrder) {
    // The row is rearranged: the cells at indexes 3 and 4 come first, the third stays blank, and
    // the fourth is filled from index 0 only while m_bxyjyflag is set.
    ParseRecv quotas = table({{1}, {2}, {3}, {4}, {5}}, {{"c0", "c1", "c2", "c3", "c4"}});
    run(quotas, 100);
    EXPECT_EQ(cellsOf(rows), (std::vector<std::vector<std::string>>{{"c3", "c4", "", ""}}));
    EXPECT_EQ(rows[0].color, Color::white());
    hub.clientinfos->m_bxyjyflag = true;
    run(quotas, 100);
    EXPECT_EQ(cellsOf(rows), (std::vector<std::vector<std::string>>{{"c3", "c4", "", "c0"}}));

    // The answer spells its separator as two characters, a backslash and a 1; each pair must
    // become the single byte 0x01 in xtparam.
    ParseRecv order = table({{140}, {1227}}, {{"600000", "a\\1b\\1"}});
    run(order, 151);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].param.at("oldvalue"), "600000");
    EXPECT_EQ(rows[0].param.at("newvalue"), "600000");
    // The literal is split because b is a hexadecimal digit: written as one, "\x01b" would be read
    // as a single escape.
    EXPECT_EQ(rows[0].param.at("xtparam"),
              "a\x01"
              "b\x01");
    EXPECT_EQ(rows[0].cells.at(0), "");
}

TEST_F(TradeQueryListsTest, OneErrorAlertAtATime) {
    nested = true;
    closeWith = 1;
    ParseRecv bad = failed();
    EXPECT_EQ(run(bad, 57), "");
    EXPECT_FALSE(sucflag);
    EXPECT_EQ(rownum, 0);
    // Two failures were interpreted but one text was recorded: the nested call still reports its
    // failure through its result and flag, without an alert.
    EXPECT_EQ(alerts, std::vector<std::string>{"错误信息:-7,查询失败"});
    EXPECT_EQ(nestedResult, "");
    EXPECT_FALSE(nestedOk);
    // The flag must be down again once the alert closes, or later failures would stay silent.
    EXPECT_FALSE(lists.showAlertFlag);
    // A failure that is not for the customer shows nothing.
    nested = false;
    bad.btipflag = false;
    run(bad, 57);
    EXPECT_EQ(alerts.size(), 1u);
    // Success without rows.
    ParseRecv none = table({{140}}, {});
    EXPECT_EQ(run(none, 57), "");
    EXPECT_TRUE(sucflag);
    EXPECT_TRUE(rows.empty());
    // A null answer is allowed and gives an empty result.
    EXPECT_EQ(lists.getCXInfo(nullptr, rows, 57, rownum, sucflag), "");
}

TEST_F(TradeQueryListsTest, FundsPageWritesTheShownSummary) {
    // The market value is not in the answer but comes from strawzjgf, so it must be set first. The
    // total is 800 + 500 = 1300; the 1000 of field 300 is shown but not added.
    hub.clientinfos->strawzjgf.zsz[0] = 500;
    hub.clientinfos->strawzjgf.fdyk[0] = 20;
    ParseRecv p = table({{132}, {300}, {301}, {1289}, {1286}}, {{"0", "1000", "800", "1", "FIRST"}});
    // The second answer only lends its columns, one for each of the six cells, to receive the
    // measured widths; it needs no rows.
    ParseRecv columns = table({{0}, {0}, {0}, {0}, {0}, {0}}, {});
    EXPECT_EQ(lists.getCXInfo(&p, &columns, rows, 10, rownum, sucflag), "FIRST");
    EXPECT_EQ(rownum, 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"人民币", "1000.00", "800.00", "500.00", "1300.00", "20.00"}));
    EXPECT_DOUBLE_EQ(hub.clientinfos->stzjgf.zzc[0], 1300);
    EXPECT_EQ(columns.sFieldColstr[1].maxwidth, 70);  // seven ASCII characters, 10 points each
    ParseRecv bad = failed();
    lists.getCXInfo(&bad, &columns, rows, 10, rownum, sucflag);
    // In this form a failed funds page reports -2, where page 57 above reported 0.
    EXPECT_EQ(rownum, -2);
    // The general interpreter writes the same summary.
    hub.clientinfos->stzjgf = {};
    run(p, 10);
    EXPECT_DOUBLE_EQ(hub.clientinfos->stzjgf.zzc[0], 1300);
}

TEST_F(TradeQueryListsTest, ContactList) {
    ParseRecv p = table({{122}, {950}}, {{"张三", "北京"}, {"李四", "上海"}});
    EXPECT_TRUE(lists.getLXCXInfo(&p));
    ASSERT_EQ(lists.lxfsArray.size(), 2u);
    EXPECT_EQ(lists.lxfsArray[1].cells.at(0), "李四");
    // A failure also empties the contacts read before, so old ones are not shown as current.
    ParseRecv bad = failed();
    EXPECT_FALSE(lists.getLXCXInfo(&bad));
    EXPECT_TRUE(lists.lxfsArray.empty());
    EXPECT_FALSE(lists.getLXCXInfo(nullptr));
}

}  // namespace

namespace {

TEST_F(TradeQueryListsTest, PeerCountsAndCurrenciesOutOfRange) {
    // The answer claims more rows than it holds, rows are short, and currencies lie outside
    // the three the summaries keep: every page reads only what is there.
    ParseRecv p = table({{132}, {300}, {301}, {1217}, {146}, {131}, {1286}}, {{"7", "1"}, {"-1"}, {}});
    // The count claims 500 rows where three exist, and the last of those has no cells. A loop
    // trusting nrownum would run past the end of sData.
    p.nrownum = 500;
    for (std::int32_t page : {10, 69, 81, 2, 60, 211, 27, 100, 131, 151, 116}) {
        SCOPED_TRACE(page);
        // The wanted currency is out of range too, so the filter must cope with it as well as with
        // the rows' 7 and -1.
        hub.saveDate.nzjlsBZ = 7;
        EXPECT_EQ(run(p, page), "");
        EXPECT_TRUE(sucflag);
        EXPECT_LE(rows.size(), 3u);
        ParseRecv columns = table({{0}}, {});
        lists.getCXInfo(&p, &columns, rows, page, rownum, sucflag);
    }
    // Currency 7 or -1 used as an index would write outside the three slots, so the summary has to
    // stay untouched.
    EXPECT_EQ(hub.clientinfos->stzjgf, st_zjgfinfo{});
    ParseRecv negative = table({{140}}, {{"600000"}});
    // A negative count means no rows, although sData holds one.
    negative.nrownum = -3;
    EXPECT_EQ(run(negative, 116), "");
    EXPECT_TRUE(rows.empty());
}

}  // namespace

namespace {

TEST(TradeQueryListsOlderForm, AnswersFromTheReceivedBytesOnly) {
    struct Connection : TradeConnection {};
    platform::MainLoop loop;
    Connection connection;
    EGetData hub(nullptr, &connection, loop);
    AnswerCellFormat format;
    TradeQueryLists lists(hub, hub, format);
    using Reader = bool (TradeQueryLists::*)(std::vector<QueryRow>&);
    // All nine readers share one signature, so a single loop can put each of them through the same
    // states.
    const Reader readers[] = {
        &TradeQueryLists::getCDCXInfo,   &TradeQueryLists::getGFCXInfoHK,  &TradeQueryLists::getDRWTInfoHK,
        &TradeQueryLists::getWTCXInfoHK, &TradeQueryLists::getCJCXInfoHK,  &TradeQueryLists::getGFBDInfoHK,
        &TradeQueryLists::getZJLSInfoHK, &TradeQueryLists::getIPOLBInfoHK, &TradeQueryLists::getIPOPHInfoHK};
    std::vector<QueryRow> list;
    for (Reader read : readers) EXPECT_FALSE((lists.*read)(list));
    // With bytes received and httpFlag 1 the readers succeed, yet the list stays empty. The same
    // bytes under flag 2, 3 or -1 are a failure.
    connection.readData = {'x', '0', 'y'};
    connection.httpFlag = 1;
    for (Reader read : readers) EXPECT_TRUE((lists.*read)(list));
    EXPECT_TRUE(list.empty());
    connection.httpFlag = 2;
    EXPECT_FALSE(lists.getCDCXInfo(list));
    connection.httpFlag = 3;
    EXPECT_FALSE(lists.getCDCXInfo(list));
    connection.httpFlag = -1;
    EXPECT_FALSE(lists.getCDCXInfo(list));
}

}  // namespace
