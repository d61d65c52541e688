/*
 * Checks what a trader can do with the rows of an account query page: the context menu, single and
 * double clicks, looking up a holding, editing repayment priorities and extending contracts. The
 * fixture opens a page for a query tag, feeds it a prepared answer through the recording link,
 * then selects rows and calls the page's handlers directly. Results are read in three places: the
 * calls kept by the recording main view, the hub's shared saveDate, and the requests and alerts
 * kept by the harness. A page must have been opened and answered before its rows can be selected.
 */
#include "tradeviews/ETradeUserInfoView.h"

#include "TradeViewsHarness.h"

#include "uikit/myTableView2.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <algorithm>
#include <gtest/gtest.h>

namespace tradeviewstest {
namespace {

// Positions: code 140, name 141, holder 123, seat 173, available 201, account type 125.
ParseRecv positions(const std::vector<std::vector<std::string>>& rows) {
    return answerTable({140, 141, 123, 173, 201, 125}, rows);
}

class UserInfoRowActionsTest : public ::testing::Test {
protected:
    // Replaces the current page, so a reference from an earlier call dangles afterwards. The trade
    // type is set before the page appears because the choice of query can depend on it: for a
    // credit account, tag 6 with type 29 asks for 145. Advancing by 0 ms lets the deferred query
    // go out, and the answer is then addressed to the query index plus 1004, for example 1010 for
    // tag 6.
    ETradeUserInfoView& open(std::int32_t tag, ParseRecv rows, std::int32_t tradeType = 0, bool toolbar = false) {
        page = std::make_unique<ETradeUserInfoView>(QRectF(0, 0, 800, 240), h.hub.get(), nullptr, 2);
        page->resize(800, 240);
        page->setOperProcessDelegate(&mainView);
        page->setNtag(tag);
        page->setToolbarShowFlag(toolbar);
        h.hub->tradeType = tradeType;
        page->onviewDidAppear(false);
        h.advance(0ms);
        h.link.answer(page->tradeindex, page->GetQueryindexFromTag(tag) + 1004, std::move(rows));
        return *page;
    }
    // Clears the old selection once, then adds whole rows one by one, so several rows can be
    // selected together.
    void select(std::initializer_list<int> rows) {
        QItemSelectionModel* s = page->tableView()->selectionModel();
        s->clearSelection();
        for (int r : rows)
            s->select(page->gridModel()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    std::vector<std::string> menuTitles(int row) {
        std::vector<std::string> titles;
        // A row without a menu gives an empty list, and separators are left out so that only real
        // entries are compared.
        if (QMenu* m = page->contextMenuFor(row))
            for (QAction* a : m->actions())
                if (!a->isSeparator()) titles.push_back(a->text().toStdString());
        return titles;
    }

    // The page holds raw pointers to the hub and the main view. Members are destroyed in reverse
    // order, so declaring the page last makes it go first, while both still exist.
    TradeViewsHarness h;
    RecordingMainView mainView;
    std::unique_ptr<ETradeUserInfoView> page;
};

TEST_F(UserInfoRowActionsTest, TheContextMenuIsOnlyOnPositionsAndOffersCreditItemsOnlyToCredit) {
    open(6, positions({{"600000", "浦发", "A1", "S1", "100", "1"}}));
    EXPECT_EQ(menuTitles(0), (std::vector<std::string>{"买入", "卖出"}));
    // The same open page offers the two credit entries as soon as the account changes, so the menu
    // has to follow the account's present state, not its state when the page was opened.
    h.setCredit(true);
    EXPECT_EQ(menuTitles(0), (std::vector<std::string>{"买入", "卖出", "融资买入", "融券卖出"}));
    page->rightMenu(ETradeUserInfoView::kMenuShortSell, 0);
    ASSERT_EQ(mainView.tradeCalls.size(), 1u);
    EXPECT_EQ(mainView.tradeCalls[0].typeID, 6101);
    EXPECT_EQ(mainView.tradeCalls[0].pareOne, 3);
    EXPECT_EQ(mainView.tradeCalls[0].code, "600000");
    h.setCredit(false);
    // The row is identical to the one above, so it is the tag, not the data, that withholds the
    // menu.
    open(59, positions({{"600000", "浦发", "A1", "S1", "100", "1"}}));
    EXPECT_EQ(page->contextMenuFor(0), nullptr);
}

TEST_F(UserInfoRowActionsTest, ASingleClickOpensTheStockPage) {
    open(59, positions({{"600000", "浦发", "A1", "S1", "100", "1"}}));
    select({0});
    page->singleClick();
    ASSERT_EQ(mainView.hqCalls.size(), 1u);
    EXPECT_EQ(mainView.hqCalls[0].code, "600000");
    EXPECT_EQ(mainView.hqCalls[0].typeID, 6001);
    // The setcode goes out as -1 even though the row carries account type 1.
    EXPECT_EQ(mainView.hqCalls[0].setcode, -1);
    EXPECT_EQ(mainView.hqCalls[0].paraTwo, 1);
}

TEST_F(UserInfoRowActionsTest, ADoubleClickHandsTheRowToOrderEntryByTradeType) {
    struct Case {
        std::int32_t tradeType;
        bool gotoSell;
        std::int32_t kind;  // -2: no request
        std::int32_t second;
    };
    // With type 0 the sell flag turns the request from 0, -1 into 1, 1. Type 14 goes out as 0,
    // while type 21 keeps its own number even with the flag set, and type 29 hands over nothing.
    const Case cases[] = {
        {0, true, 1, 1},      {0, false, 0, -1}, {14, false, 0, -1},   {20, false, 20, 110}, {21, true, 21, 112},
        {23, false, 23, 114}, {8, false, 8, -1}, {24, false, 24, 123}, {29, false, -2, 0},
    };
    for (const Case& c : cases) {
        mainView.tradeCalls.clear();
        open(6, positions({{"600000", "浦发", "A1", "S1", "100", ""}, {"000001", "平安", "B1", "S2", "5", "0"}}),
             c.tradeType);
        page->setM_ngnid(0);
        page->setIsGotoMCView(c.gotoSell);
        select({0});
        page->doubleClick();
        // The harness clock is moved on before the result is read, so that a hand-over waiting on
        // a short timer has run.
        h.advance(21ms);
        if (c.kind == -2) {
            EXPECT_TRUE(mainView.tradeCalls.empty()) << c.tradeType;
            continue;
        }
        ASSERT_EQ(mainView.tradeCalls.size(), 1u) << c.tradeType;
        EXPECT_EQ(mainView.tradeCalls[0].pareOne, c.kind) << c.tradeType;
        EXPECT_EQ(mainView.tradeCalls[0].paraTwo, c.second) << c.tradeType;
        // The seat of the selected row, S1, is checked only where the page was not told to go to
        // the sell side.
        if (!c.gotoSell) {
            EXPECT_EQ(h.hub->saveDate.xwdm, "S1") << c.tradeType;
        }
    }
}

TEST_F(UserInfoRowActionsTest, CollateralAndIpoValuesAreHandedOver) {
    // No account type column: the market name decides.
    open(6, answerTable({140, 123, 101, 201}, {{"600000", "A1", "上海A股", "300"}}), 8);
    select({0});
    page->doubleClick();
    h.advance(21ms);
    EXPECT_EQ(h.hub->saveDate.DBPHZ_zhlb, "1");
    EXPECT_EQ(h.hub->saveDate.DBPHZ_ptgddm, "A1");
    // The value 3 matches the zero-based place of field 201 in this table, whose columns differ
    // from those of positions().
    EXPECT_EQ(h.hub->saveDate.m_nkmslindex, 3);
    ASSERT_TRUE(h.hub->saveDate.arrayDataDBPHZ.has_value());
    EXPECT_EQ(h.hub->saveDate.arrayDataDBPHZ->at(0), "600000");
}

TEST_F(UserInfoRowActionsTest, TheLookUpPrefersTheRowOfTheHolderInUse) {
    open(6, positions({{"600000", "浦发", "A1", "S1", "100", "1"}, {"600000", "浦发", "A2", "S2", "50", "1"}}), 8);
    EXPECT_TRUE(page->GetZqInfo("600000", "A2"));
    EXPECT_EQ(h.hub->saveDate.xwdm, "S2");
    EXPECT_EQ(h.hub->saveDate.DBPHZ_ptgddm, "A2");
    // An unknown holder falls back to the first row with that code, hence S1 again; a code that is
    // not listed at all gives false.
    EXPECT_TRUE(page->GetZqInfo("600000", "ZZ"));
    EXPECT_EQ(h.hub->saveDate.xwdm, "S1");
    EXPECT_FALSE(page->GetZqInfo("000002", "A1"));
    h.hub->tradeType = 0;
    EXPECT_FALSE(page->GetZqInfo("600000", "A1")) << "only collateral and IPO orders take a row";
}

ParseRecv priorityRows() {
    ParseRecv p = answerTable({5000, 759}, {{"", "C1"}, {"", "C2"}, {"", "C3"}});
    return p;
}

void setPriorities(ETradeUserInfoView& page, std::vector<QueryRow>& rows) {
    (void)page;
    // Gives the first three rows a key and equal old and new values, so they start out unedited.
    // The rows are changed in place because the page reads these same parameters when it builds
    // its requests.
    const char* keys[] = {"k1", "k2", "k3"};
    const char* olds[] = {"1", "2", "0"};
    for (std::size_t i = 0; i < rows.size() && i < 3; ++i) {
        rows[i].param["xtparam"] = keys[i];
        rows[i].param["oldvalue"] = olds[i];
        rows[i].param["newvalue"] = olds[i];
    }
}

TEST_F(UserInfoRowActionsTest, PriorityTextsFollowTheEditsAndTheListOrder) {
    ETradeUserInfoView& p = open(151, priorityRows());
    ASSERT_EQ(p.showDataArray().size(), 3u);
    setPriorities(p, const_cast<std::vector<QueryRow>&>(p.showDataArray()));
    p.startPriorityEdit(2);
    p.priorityEditor()->setText("2");
    p.endPriorityEdit();
    p.getButtonClick(2);
    auto sent = h.requests();
    ASSERT_EQ(sent.back().reqIndex, 152);
    // Each entry is a key followed directly by its priority. Giving k3 the 2 that k2 held sends k2
    // as 0 first and then k3 as 2; k1 is unchanged and is left out.
    EXPECT_EQ(sent.back().field("F1285"), "k20;k32");
    p.getButtonClick(1);
    EXPECT_EQ(h.requests().back().reqIndex, 154);
    // Button 1 first sets all three contracts to 0, then numbers them 1, 2, 3 in list order.
    EXPECT_EQ(h.requests().back().field("F1285"), "k10;k20;k30;k11;k22;k33");
    p.getButtonClick(3);
    EXPECT_EQ(h.requests().back().reqIndex, 153);
    // Button 3 sends 0 only for contracts whose old value was not 0. k3 started at 0, so it is
    // absent despite its edit to 2.
    EXPECT_EQ(h.requests().back().field("F1285"), "k10;k20");
}

TEST_F(UserInfoRowActionsTest, SavingWithoutAnEditSaysSoAndTheEditorTakesSixDigits) {
    ETradeUserInfoView& p = open(151, priorityRows());
    setPriorities(p, const_cast<std::vector<QueryRow>&>(p.showDataArray()));
    const std::size_t sent = h.requests().size();
    p.getButtonClick(2);
    EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("请先设置还款顺序,然后提交保存!"));
    EXPECT_EQ(h.requests().size(), sent);
    p.startPriorityEdit(0);
    QLineEdit* editor = p.priorityEditor();
    // QValidator::validate takes its text and position by non-const reference, so they have to be
    // named variables, not temporaries.
    int pos = 0;
    QString seven = QStringLiteral("1234567");
    QString letters = QStringLiteral("12a");
    EXPECT_NE(editor->validator()->validate(seven, pos), QValidator::Acceptable);
    EXPECT_EQ(editor->validator()->validate(letters, pos), QValidator::Invalid);
}

TEST_F(UserInfoRowActionsTest, AThreeContractExtensionWithOneFailureEndsInOneSummary) {
    h.setCredit(true);
    ETradeUserInfoView& p = open(
        145, answerTable({759, 522, 125}, {{"H1", "20260101", "1"}, {"H2", "20260102", "1"}, {"H3", "20260103", "1"}}),
        29);
    select({0, 1, 2});
    EXPECT_EQ(p.GetSelectRowCount(), 3);
    // Requests sent before the run are counted so that the checks below can leave them out.
    const std::size_t before = h.requests().size();
    p.OnHyzq(30);
    p.OnHyzq(30);  // a run is under way
    ASSERT_EQ(h.requests().size(), before + 1);
    EXPECT_EQ(h.requests().back().reqIndex, 147);
    EXPECT_EQ(h.requests().back().field("F146"), "H1");
    // The contracts go out one at a time, and each answer releases the next. The refusal of H2
    // does not stop the run: H3 still follows, and the refusal's text is kept for the summary.
    h.link.answer(p.tradeindex, 147, answerTable({146}, {{"x"}}));
    EXPECT_EQ(h.requests().back().field("F146"), "H2");
    h.link.answer(p.tradeindex, 147, failedAnswer("-9", "额度不足"));
    EXPECT_EQ(h.requests().back().field("F146"), "H3");
    h.link.answer(p.tradeindex, 147, answerTable({146}, {{"x"}}));
    const auto all = h.requests();
    EXPECT_EQ(std::count_if(all.begin() + static_cast<std::ptrdiff_t>(before), all.end(),
                            [](const SentRequest& r) { return r.reqIndex == 147; }),
              3);
    EXPECT_EQ(h.alerts.shown().back().text,
              QStringLiteral("合约展期申请已提交,部分申请处理失败,发送3笔,成功2笔,失败1笔,原因是:\r额度不足"));
    // Some went through: the contracts are listed again.
    h.advance(0ms);
    // The relisting is deferred, so it appears only after the clock has been advanced.
    EXPECT_EQ(h.requests().back().reqIndex, 145 + 1004);
}

// A contract extension and a priority change sent with no answer in time: neither is told as
// failed. The box says the outcome is unknown and where the broker lists it; the late answer
// is told as such; news that it will not come says once more where to look.
TEST_F(UserInfoRowActionsTest, AnExtensionOrAPriorityChangeWithoutItsAnswerIsToldWhereToLook) {
    h.setCredit(true);
    // One row per kind of request: how to send it, then how the box must begin, where it must
    // point the trader, and the full texts for a late answer and for one that will not come. Each
    // send opens its own page, so the loop reads the page member only after calling it.
    struct Case {
        std::int32_t reqIndex;
        std::function<void()> send;
        QString unknownLead;
        QString look;
        QString late;
        QString gone;
    };
    const QString extensionLook =
        QStringLiteral("请在“合约展期申请查询”中查看申请是否已受理,再决定是否重新申请,以免重复申请!");
    const QString priorityLook =
        QStringLiteral("请刷新“自定义负债偿还顺序”查看优先级是否已更改,再决定是否重新提交,以免重复提交!");
    const Case cases[] = {
        {147,
         [this] {
             open(145, answerTable({759, 522, 125}, {{"H1", "20260101", "1"}}), 29);
             select({0});
             page->OnHyzq(30);
         },
         QStringLiteral("合约展期结果未知:发送1笔,成功0笔,失败0笔,结果未知1笔。\r"), extensionLook,
         QStringLiteral("收到迟到的合约展期应答:\r合约展期申请已提交"),
         QStringLiteral("合约展期结果仍未知:该申请的应答已不会到达。\r") + extensionLook},
        {152,
         [this] {
             ETradeUserInfoView& p = open(151, priorityRows());
             setPriorities(p, const_cast<std::vector<QueryRow>&>(p.showDataArray()));
             p.startPriorityEdit(2);
             p.priorityEditor()->setText("2");
             p.endPriorityEdit();
             p.getButtonClick(2);
         },
         QStringLiteral("还款优先级设置结果未知:"), priorityLook,
         QStringLiteral("收到迟到的还款优先级设置应答:\r保存优先级调整已提交!"),
         QStringLiteral("还款优先级设置结果仍未知:该请求的应答已不会到达。\r") + priorityLook},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reqIndex);
        c.send();
        ASSERT_EQ(h.requests().back().reqIndex, c.reqIndex);
        const std::size_t before = h.alerts.shown().size();
        // The time-out carries serial 61, and the late answer below is given the same serial to
        // tie it to this request.
        h.link.answer(page->tradeindex, c.reqIndex, sentTimeOut(61));
        h.advance(100ms);
        ASSERT_EQ(h.alerts.shown().size(), before + 1);
        const QString told = h.alerts.shown().back().text;
        EXPECT_TRUE(told.startsWith(c.unknownLead)) << told.toStdString();
        EXPECT_TRUE(told.endsWith(QStringLiteral("收到迟到的应答时将另行告知;未收到之前,") + c.look))
            << told.toStdString();
        // The search includes the comma because the extension's tally rightly contains 失败0笔: one
        // sent, none succeeded, none failed, one unknown.
        EXPECT_FALSE(told.contains(QStringLiteral("失败,"))) << told.toStdString();

        auto late = std::make_shared<ParseRecv>(answerTable({149}, {{""}}));
        late->requestSerial = 61;
        EXPECT_TRUE(page->OnLateAnswer(c.reqIndex, late));
        platform::ui::test::processEvents();
        h.advance(100ms);
        ASSERT_EQ(h.alerts.shown().size(), before + 2);
        EXPECT_EQ(h.alerts.shown().back().text, c.late);

        // Serial 62 differs from the 61 that the late answer carried. The news must add exactly
        // one more box, the third since the request was sent.
        page->OnLateAnswerGone(c.reqIndex, 62);
        platform::ui::test::processEvents();
        h.advance(100ms);
        ASSERT_EQ(h.alerts.shown().size(), before + 3);
        EXPECT_EQ(h.alerts.shown().back().text, c.gone);
    }
}

}  // namespace
}  // namespace tradeviewstest
