#include "tradeviews/ETradeWTCancelView.h"

#include "TradeViewsHarness.h"

#include "tradeviews/KeyboardGrid.h"

#include "shell/AppLook.h"
#include "uikit/myTableView2.h"
#include "uitestsupport/PixelProbe.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <algorithm>
#include <gtest/gtest.h>

namespace tradeviewstest {
namespace {

// Orders: code 140, name 141, order number 146, direction text 131, holder 123, account kind 125.
ParseRecv orderTable(int count, int total = -1, const std::string& position = "") {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        rows.push_back({std::to_string(600000 + i), "名" + std::to_string(i), std::to_string(1000 + i),
                        i % 2 == 0 ? "买入" : "卖出", "A123", "0"});
    ParseRecv p = answerTable({140, 141, 146, 131, 123, 125}, rows);
    // The order's market code (100) and buy/sell flag (130) follow the visible columns.
    RecvField market;
    market.m_dwFieldId = 100;
    market.m_bvisible = false;
    market.index = 6;
    market.nvisibleindex = -1;
    RecvField side = market;
    side.m_dwFieldId = 130;
    side.index = 7;
    p.sFieldColstr.push_back(market);
    p.sFieldColstr.push_back(side);
    p.coldict["100"] = market;
    p.coldict["130"] = side;
    p.ncolnum = 8;
    for (int i = 0; i < count; ++i) {
        p.sData[static_cast<std::size_t>(i)].push_back("1");
        p.sData[static_cast<std::size_t>(i)].push_back(i % 2 == 0 ? "0" : "1");
    }
    if (total >= 0) p.ntotalnum = total;
    p.strpos = position;
    return p;
}

class WTCancelViewTest : public ::testing::Test {
protected:
    ETradeWTCancelView& open(std::int32_t function, bool today = false, std::int32_t type = 0) {
        page = std::make_unique<ETradeWTCancelView>(QRectF(0, 0, 800, 240), h.hub.get(), nullptr, 0);
        page->resize(800, 240);
        page->setToolbarShowFlag(true);
        page->setNtag(function);
        page->setM_bdrwtcx(today);
        page->setM_ncdType(type);
        page->onviewDidAppear(false);
        h.advance(0ms);
        return *page;
    }
    void answer(std::int32_t reqIndex, ParseRecv p) { h.link.answer(page->tradeindex, reqIndex, std::move(p)); }
    SentRequest last() const { return h.requests().back(); }
    void select(std::initializer_list<int> rows) {
        QItemSelectionModel* s = page->tableView()->selectionModel();
        s->clearSelection();
        for (int r : rows)
            s->select(page->gridModel()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    TradeViewsHarness h;
    std::unique_ptr<ETradeWTCancelView> page;
};

TEST_F(WTCancelViewTest, FunctionModeAndQueryIndex) {
    struct Case {
        std::int32_t function;
        bool today;
        std::int32_t type;
        std::int32_t query;
    };
    const Case cases[] = {{7, false, 0, 7}, {12, true, 0, 12}, {120, false, 1, 120}, {138, false, 2, 138}};
    for (const Case& c : cases) {
        ETradeWTCancelView& p = open(c.function, c.today, c.type);
        EXPECT_EQ(p.GetQueryindexFromTag(), c.query);
        EXPECT_EQ(last().reqIndex, c.query + 1004);
        EXPECT_EQ(p.barView()->showType(), c.query);
    }
    EXPECT_EQ(page->GetCdTitlestr(), "证券");
}

TEST_F(WTCancelViewTest, GathersSevenHundredRowsInThreeRequests) {
    ETradeWTCancelView& p = open(7);
    answer(1011, orderTable(300, 700, "a"));
    answer(1011, orderTable(300, 700, "b"));
    answer(1011, orderTable(100, 700, ""));
    const auto r = h.requests();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].field("F1207"), "P");
    EXPECT_EQ(r[1].field("F1207"), "300");
    EXPECT_EQ(r[2].field("F1207"), "600");
    EXPECT_EQ(p.showDataArray().size(), 700u);
    EXPECT_TRUE(p.IsCanQueryOther());
    // Market code and buy/sell flag follow the six visible cells.
    EXPECT_EQ(p.positions().scflag, 6);
    EXPECT_EQ(p.positions().bsflag, 7);
    EXPECT_EQ(p.positions().wtbh, 2);
}

// The orders list reads as a query under way from the first chunk asked to the last one in,
// not as a day without orders.
TEST_F(WTCancelViewTest, TheListUnderWayDoesNotReadAsEmpty) {
    const QString querying = QString::fromUtf8(ETradeFuncBarView::kQueryingText);
    ETradeWTCancelView& p = open(7);
    EXPECT_EQ(p.barView()->pageInfoLabel()->text(), querying);
    answer(1011, orderTable(300, 400, "a"));
    EXPECT_EQ(p.barView()->pageInfoLabel()->text(), querying);
    answer(1011, orderTable(100, 400, ""));
    EXPECT_EQ(p.barView()->pageInfoLabel()->text(), QStringLiteral("共400条"));
    p.refreshpage();
    h.advance(0ms);
    EXPECT_EQ(p.barView()->pageInfoLabel()->text(), querying);
    // A failure is no list: 共0条 would read as a day without orders.
    answer(1011, timeOutAnswer());
    EXPECT_EQ(p.barView()->pageInfoLabel()->text(), QString::fromUtf8(ETradeFuncBarView::kFailedText));
    // A list the broker does not offer is not one to read again, and is said on the bar alone:
    // a box would tell it again at every visit.
    p.refreshpage();
    h.advance(0ms);
    const std::size_t boxes = h.alerts.shown().size();
    answer(1011, failedAnswer("-1", "演示交易服务器暂不支持此功能"));
    h.advance(0ms);
    EXPECT_EQ(p.barView()->pageInfoLabel()->text(), QString::fromUtf8(ETradeFuncBarView::kNotOfferedText));
    EXPECT_EQ(h.alerts.shown().size(), boxes);
    // Any other refusal is told in its box.
    p.refreshpage();
    h.advance(0ms);
    answer(1011, failedAnswer("-1", "系统忙"));
    h.advance(0ms);
    EXPECT_EQ(p.barView()->pageInfoLabel()->text(), QString::fromUtf8(ETradeFuncBarView::kFailedText));
    ASSERT_EQ(h.alerts.shown().size(), boxes + 1);
    EXPECT_TRUE(h.alerts.shown().back().text.endsWith(QStringLiteral("系统忙")));
}

// A list read again that fails says so under the list's headings, each list under its
// own: the orders' when they were read, none for a list never read.
TEST_F(WTCancelViewTest, AFailedListKeepsItsHeadings) {
    const QString failed = QString::fromUtf8(ETradeFuncBarView::kFailedText);
    for (const ParseRecv& failure : {timeOutAnswer(), failedAnswer("-1", "系统忙")}) {
        ETradeWTCancelView& p = open(7);
        ParseRecv orders = orderTable(2);
        for (std::size_t i = 0; i < 6; ++i) orders.sFieldColstr[i].m_sFieldName = "列" + std::to_string(i);
        answer(1011, orders);
        ASSERT_EQ(p.gridModel()->columnCount(), 6);
        p.refreshpage();
        h.advance(0ms);
        answer(1011, failure);
        EXPECT_EQ(p.barView()->pageInfoLabel()->text(), failed);
        EXPECT_EQ(p.gridModel()->rowCount(), 0);
        ASSERT_EQ(p.gridModel()->columnCount(), 6);
        EXPECT_EQ(p.gridModel()->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("列5"));
        // Another list of the page, never read, shows no headings of the orders'.
        p.setNtag(12);
        p.setM_bdrwtcx(true);
        p.onviewDidAppear(false);
        h.advance(0ms);
        answer(1016, failure);
        EXPECT_EQ(p.barView()->pageInfoLabel()->text(), failed);
        EXPECT_EQ(p.gridModel()->columnCount(), 0);
    }
}

// The list's query timed out: the page says so, and the answer that comes after all fills
// it while the page still shows that failure (also while the failure's box is open, and
// when it is the second of several chunks); a query asked since takes its place.
TEST_F(WTCancelViewTest, ALateAnswerFillsTheListThatShowsItsQuerysFailure) {
    const QString failed = QString::fromUtf8(ETradeFuncBarView::kFailedText);
    const struct {
        const char* name;
        bool secondChunk;
        bool whileTheBoxIsOpen;
        bool refreshedFirst;
        std::size_t rows;
        const char* total;
    } cases[] = {
        {"after the box", false, false, false, 3, "共3条"},
        {"while the box is open", false, true, false, 3, "共3条"},
        {"the second chunk", true, false, false, 400, "共400条"},
        {"after a refresh", false, false, true, 0, ETradeFuncBarView::kQueryingText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ETradeWTCancelView& p = open(7);
        if (c.secondChunk) answer(1011, orderTable(300, 400, "a"));
        auto late = std::make_shared<ParseRecv>(c.secondChunk ? orderTable(100, 400, "") : orderTable(3));
        bool taken = false;
        {
            WhileTheBoxIsOpen box([&] {
                if (c.whileTheBoxIsOpen) taken = h.link.areceiver().OnLateAnswer(p.tradeindex, 1011, late);
            });
            answer(1011, sentTimeOut(7));
            ASSERT_EQ(box.shown.size(), 1u);
        }
        if (!c.whileTheBoxIsOpen) {
            EXPECT_EQ(p.barView()->pageInfoLabel()->text(), failed);
            if (c.refreshedFirst) {
                p.refreshpage();
                h.advance(0ms);
            }
            taken = h.link.areceiver().OnLateAnswer(p.tradeindex, 1011, late);
        }
        EXPECT_EQ(taken, !c.refreshedFirst);
        EXPECT_EQ(p.rawDataArray().size(), c.rows);
        EXPECT_EQ(p.barView()->pageInfoLabel()->text(), QString::fromUtf8(c.total));
        EXPECT_EQ(p.IsCanQueryOther(), !c.refreshedFirst);
        expectRowsUnderHeadings(*p.gridModel(), c.rows);
    }
}

// The alert names the key that adds a row to the selection here: Ctrl, which a click with it
// held does.
TEST_F(WTCancelViewTest, NothingSelectedShowsTheSelectionAlert) {
    open(7);
    answer(1011, orderTable(3));
    page->getButtonClick(6);
    ASSERT_EQ(h.alerts.shown().size(), 1u);
    EXPECT_EQ(h.alerts.shown()[0].title, QStringLiteral("撤单确认"));
    EXPECT_TRUE(h.alerts.shown()[0].text.startsWith(QStringLiteral("请选择您要撤销的交易单,用Ctrl或者Shift键")))
        << h.alerts.shown()[0].text.toStdString();
    EXPECT_EQ(h.requests().size(), 1u);

    QTableView* table = page->tableView();
    page->show();
    for (const int row : {0, 2})
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          table->visualRect(page->gridModel()->index(row, 0)).center());
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 2);
}

TEST_F(WTCancelViewTest, ThreeOrdersAreCancelledOneAfterAnotherOverTheConfirmedRows) {
    open(7);
    answer(1011, orderTable(5));
    select({0, 2, 4});
    page->getButtonClick(6);
    EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("共有3笔委托需要撤单,请确认"));
    h.advance(0ms);
    ASSERT_EQ(last().reqIndex, 95);
    EXPECT_EQ(last().field("F146"), "1000");
    // A click during the run changes nothing of what the run cancels.
    select({1});
    answer(95, answerTable({146}, {{"x"}}));
    EXPECT_EQ(last().field("F146"), "1002");
    answer(95, failedAnswer("-5", "已成交"));
    EXPECT_EQ(last().field("F146"), "1004");
    const std::size_t alerts = h.alerts.shown().size();
    answer(95, answerTable({146}, {{"x"}}));
    ASSERT_EQ(h.alerts.shown().size(), alerts + 1);
    EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("撤单失败!\r\r证券系统返回的原因:\r已成交"));
    // At least one went through: the list is fetched again, and nothing else goes.
    h.advance(0ms);
    const auto all = h.requests();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const SentRequest& r) { return r.reqIndex == 95; }), 3);
    EXPECT_EQ(last().reqIndex, 1011);
}

// Of a partly filled order a cancel takes off only what was not filled: where the broker's
// answer says how much (撤单数量), the success names it, of one cancel and of a run.
TEST_F(WTCancelViewTest, ACancelNamesTheQuantityItTookOff) {
    const auto cancelled = [](const char* quantity) { return answerTable({149, 154}, {{"撤单已提交", quantity}}); };
    const struct {
        const char* name;
        std::vector<const char*> answered;  // 撤单数量 of each cancel, one per order selected
        const char* text;
    } cases[] = {
        {"one, partly filled", {"300"}, "撤单已提交!\r撤单数量:300"},
        {"one, the broker silent", {""}, "撤单已提交!"},
        {"a run", {"300", "100"}, "撤单已提交!\r撤单数量:400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(7);
        answer(1011, orderTable(2));
        select(c.answered.size() == 1 ? std::initializer_list<int>{0} : std::initializer_list<int>{0, 1});
        page->getButtonClick(6);
        h.advance(0ms);
        const std::int32_t index = c.answered.size() == 1 ? 8 : 95;
        for (const char* quantity : c.answered) {
            ASSERT_EQ(last().reqIndex, index);
            answer(index, cancelled(quantity));
        }
        h.advance(0ms);
        EXPECT_EQ(h.alerts.shown().back().text, QString::fromUtf8(c.text));
        EXPECT_TRUE(h.alerts.shown().back().information);
    }
}

// A run of cancels across a link found dead: those the connection ended unwritten (tip or no
// tip) are told as not sent, apart from the broker's refusals and from those whose outcome is
// unknown.
TEST_F(WTCancelViewTest, CancelsOfARunThatNeverLeftAreToldNotSent) {
    ParseRecv unsent = timeOutAnswer();
    unsent.btipflag = false;
    ParseRecv reconnecting;
    reconnecting.setFailure("R", "-101", "正在重新连接交易服务器,请稍候重试!");
    const ParseRecv accepted = answerTable({146}, {{"x"}});
    const struct {
        const char* name;
        std::vector<ParseRecv> endings;
        const char* starts;
        const char* ends;
    } cases[] = {
        {"two of three behind a dead link",
         {accepted, unsent, reconnecting},
         "共3笔撤单,其中2笔撤单未能发送:正在重新连接交易服务器,请稍候重试!",
         ""},
        {"one beside the broker's refusal",
         {failedAnswer("-5", "已成交"), unsent, accepted},
         "共3笔撤单,其中1笔撤单未能发送:与交易服务器的连接已中断,请在连接恢复后再试\r\r撤单失败!\r\r证券系统返回的原"
         "因:\r已成交",
         ""},
        {"one beside one of unknown outcome",
         {sentTimeOut(), unsent, accepted},
         "共3笔撤单,其中1笔撤单结果未知:",
         "\r另有1笔撤单未能发送:与交易服务器的连接已中断,请在连接恢复后再试"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(7);
        answer(1011, orderTable(5));
        select({0, 2, 4});
        page->getButtonClick(6);
        h.advance(0ms);
        for (const ParseRecv& ending : c.endings) {
            ASSERT_EQ(last().reqIndex, 95);
            answer(95, ending);
        }
        h.advance(0ms);
        const QString told = h.alerts.shown().back().text;
        EXPECT_TRUE(told.startsWith(QString::fromUtf8(c.starts))) << told.toStdString();
        EXPECT_TRUE(told.endsWith(QString::fromUtf8(c.ends))) << told.toStdString();
        EXPECT_FALSE(h.alerts.shown().back().information);
    }
}

TEST_F(WTCancelViewTest, AfterHoursCancelsUseTheirOwnIndexes) {
    open(138, false, 2);
    answer(138 + 1004, orderTable(2));
    select({1});
    page->doubleClick();
    h.advance(0ms);
    EXPECT_EQ(last().reqIndex, 140);
    EXPECT_EQ(last().field("F130"), "1");
}

TEST_F(WTCancelViewTest, SingleCancelMessagesByBroker) {
    struct Case {
        std::int32_t broker;
        std::int32_t function;
        bool ok;
        const char* text;
    };
    const Case cases[] = {
        {16, 7, true, "您的申请已提交!"},
        {51, 7, true, "撤单已提交!\r\r温馨提示：如属于集合竞价时段或委托已成交，\r交易所将不允许撤单"},
        {3, 7, true, "撤单已提交!"},
        {16, 138, true, "撤单已提交!"},
        {16, 7, false, "您的申请处理失败,原因是:\r不可撤"},
        {40, 7, false, "撤单失败!\r\r证券系统返回的原因:\r不可撤"},
        {40, 138, false, "撤单失败!\r\r证券系统返回的原因:\r不可撤"},
        {3, 138, false, "撤单失败!\r\r证券系统返回的原因:\r不可撤"},
        {3, 7, false, "撤单失败!\r\r证券系统返回的原因:\r不可撤"},
        {51, 7, false,
         "撤单失败!\r\r证券系统返回的原因:\r不可撤\r\r温馨提示：如属于集合竞价时段或委托已成交，\r交易所将不允许撤单"},
    };
    for (const Case& c : cases) {
        h.hub->clientinfos->m_nQsbs = static_cast<std::int16_t>(c.broker);
        open(c.function, false, c.function == 138 ? 2 : 0);
        answer(page->GetQueryindexFromTag() + 1004, orderTable(1));
        select({0});
        page->myWtCancel();
        h.advance(0ms);
        const std::int32_t index = c.function == 138 ? 140 : 8;
        ASSERT_EQ(last().reqIndex, index);
        answer(index, c.ok ? answerTable({146}, {{"x"}}) : failedAnswer("-1", "不可撤"));
        EXPECT_EQ(h.alerts.shown().back().text, QString::fromUtf8(c.text)) << c.broker << " " << c.function;
        EXPECT_EQ(h.alerts.shown().back().information, c.ok);  // the icon of a success
        // A cancel that went through fetches the list again, and so does one refused.
        EXPECT_FALSE(page->IsCanQueryOther());
        EXPECT_EQ(last().reqIndex, page->GetQueryindexFromTag() + 1004);
    }
}

// A refusal says that the order moved on under the page (cancelled or filled from another
// terminal): the list is read again, of one cancel and of a run, tip or no tip. A cancel that
// never left, or whose outcome is unknown, changed nothing the list could show.
TEST_F(WTCancelViewTest, ARefusedCancelReadsTheListAgain) {
    ParseRecv silent = failedAnswer("-1", "委托已撤销");
    silent.btipflag = false;
    ParseRecv unsent = timeOutAnswer();
    unsent.btipflag = false;
    const struct {
        const char* name;
        std::vector<ParseRecv> endings;  // one per order selected
        bool readAgain;
    } cases[] = {
        {"one refused", {failedAnswer("-1", "委托已撤销")}, true},
        {"one refused without a tip", {silent}, true},
        {"a run refused whole", {failedAnswer("-1", "委托已撤销"), failedAnswer("-1", "委托已成交,不能撤单")}, true},
        {"a run refused beside one unsent", {unsent, failedAnswer("-1", "委托已撤销")}, true},
        {"one never sent", {unsent}, false},
        {"one of unknown outcome", {sentTimeOut()}, false},
        {"a run never sent", {unsent, unsent}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(7);
        answer(1011, orderTable(2));
        select(c.endings.size() == 1 ? std::initializer_list<int>{0} : std::initializer_list<int>{0, 1});
        page->getButtonClick(6);
        h.advance(0ms);
        const std::int32_t index = c.endings.size() == 1 ? 8 : 95;
        for (const ParseRecv& ending : c.endings) {
            ASSERT_EQ(last().reqIndex, index);
            answer(index, ending);
        }
        h.advance(0ms);
        EXPECT_EQ(last().reqIndex == 1011, c.readAgain);
        EXPECT_EQ(page->IsCanQueryOther(), !c.readAgain);
    }
}

TEST_F(WTCancelViewTest, OrdersOfTheDayRefuseACancelledRow) {
    open(12, true);
    std::vector<std::vector<std::string>> rows = {std::vector<std::string>(14, "x")};
    rows[0][13] = "已撤单";
    std::vector<std::int32_t> ids;
    ids.reserve(14);
    for (int i = 0; i < 14; ++i) ids.push_back(i == 0 ? 140 : 1000 + i);
    answer(12 + 1004, answerTable(ids, rows));
    select({0});
    page->myWtCancel();
    EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("该记录不允许撤单:该委托已撤单,不能再次撤单。"));
    h.advance(0ms);
    EXPECT_EQ(h.requests().size(), 1u);
}

// 当日委托 lists every order of the day: a double-click on one that is over (filled whole,
// cancelled, refused) is refused on the spot, saying why; one still open is offered for
// cancelling.
TEST_F(WTCancelViewTest, OrdersOfTheDayRefuseARowWithNothingLeftToCancel) {
    const struct {
        const char* state;
        const char* why;  // nullptr: offered
    } cases[] = {
        {"已成", "该委托已全部成交,没有可撤销的数量。"},
        {"已撤", "该委托已撤单,不能再次撤单。"},
        {"部撤", "该委托已部分成交,其余部分已撤单,没有可撤销的数量。"},
        {"废单", "该委托为废单,没有可撤销的数量。"},
        {"已报", nullptr},
        {"部成", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        open(12, true);
        answer(12 + 1004,
               answerTable({146, 140, 141, 131, 144, 152, 147, 123, 125},
                           {{"7", "600000", "浦发银行", "买入", "500", "200", c.state, "A123", "0"}}));
        select({0});
        const std::size_t sent = h.requests().size();
        h.alerts.script(platform::ui::AlertAnswer::Cancel);
        page->doubleClick();
        h.advance(0ms);
        const bool refused = c.why != nullptr;
        if (refused) {
            EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("该记录不允许撤单:") + QString::fromUtf8(c.why));
        }
        EXPECT_EQ(h.alerts.shown().back().title == QStringLiteral("撤单确认"), !refused);
        EXPECT_EQ(h.requests().size(), sent);
    }
}

TEST_F(WTCancelViewTest, CancelBuysWithoutBuysSaysSoAndSendsNothing) {
    open(7);
    ParseRecv sells = orderTable(2);
    for (auto& row : sells.sData) row[7] = "1";
    answer(1011, std::move(sells));
    page->DoCancelBuy();
    h.advance(0ms);
    EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("未找到对应类型的委托单!"));
    EXPECT_EQ(h.requests().size(), 1u);
    EXPECT_TRUE(page->IsCanQueryOther());
    EXPECT_EQ(page->m_ncdflag(), 0);
}

TEST_F(WTCancelViewTest, DecliningTheConfirmationSendsNothing) {
    open(7);
    answer(1011, orderTable(2));
    select({0});
    h.alerts.script(platform::ui::AlertAnswer::Cancel);
    page->myWtCancel();
    h.advance(0ms);
    EXPECT_EQ(h.requests().size(), 1u);
    EXPECT_TRUE(page->IsCanQueryOther());
}

// The list read again while the confirmation is open leaves no row chosen: "确定" sends no
// cancel, and the trader hears so rather than nothing.
TEST_F(WTCancelViewTest, ARowGoneByTheConfirmationIsToldNotSent) {
    open(7);
    answer(1011, orderTable(2));
    select({0});
    WhileTheBoxIsOpen trader([this] {
        page->refreshpage();
        h.advance(0ms);
        answer(1011, orderTable(2));
    });
    page->myWtCancel();
    h.advance(0ms);
    QCoreApplication::processEvents();
    const auto all = h.requests();
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const SentRequest& r) { return r.reqIndex == 8; }), 0);
    ASSERT_EQ(trader.shown.size(), 2u);
    EXPECT_EQ(trader.shown.back(), QStringLiteral("所选的委托已不在列表中,撤单未发送。\r请重新选择要撤销的委托。"));
    EXPECT_TRUE(page->IsCanQueryOther());
}

TEST_F(WTCancelViewTest, SortSurvivesARefreshButTheToolbarRefreshResetsIt) {
    ETradeWTCancelView& p = open(7);
    answer(1011, orderTable(3));
    p.headerClicked(0);
    h.advance(21ms);
    EXPECT_EQ(p.gridModel()->cellText(0, 0), QStringLiteral("600002"));
    p.refreshpage();
    h.advance(0ms);
    answer(1011, orderTable(3));
    EXPECT_EQ(p.gridModel()->cellText(0, 0), QStringLiteral("600002"));
    p.getButtonClick(5);
    h.advance(0ms);
    answer(1011, orderTable(3));
    EXPECT_EQ(p.gridModel()->cellText(0, 0), QStringLiteral("600000"));
}

// A cancel on a hung server shows that it is under way, as an order and a transfer do: from
// "确定" to the answer that ends it (the run's last) the row total says so and the cancel
// button takes no click; an answer, a refusal or a time-out ends it alike.
TEST_F(WTCancelViewTest, ACancelUnderWaySaysSoUntilTheAnswerThatEndsIt) {
    const QString cancelling = QString::fromUtf8(ETradeFuncBarView::kCancellingText);
    ParseRecv sentTimeOut = timeOutAnswer();
    sentTimeOut.bsentflag = true;
    struct Case {
        const char* name;
        std::function<void()> start;
        std::int32_t reqIndex;
        int answers;  // the run's answers, the last as below
        ParseRecv last;
    };
    const Case cases[] = {
        {"one order",
         [this] {
             select({1});
             page->getButtonClick(ETradeFuncBarView::kCancel);
         },
         8, 1, answerTable({146}, {{"x"}})},
        {"three orders",
         [this] {
             select({0, 2, 4});
             page->getButtonClick(ETradeFuncBarView::kCancel);
         },
         95, 3, failedAnswer("-5", "已成交")},
        {"all shown", [this] { page->OnWtCancelAll(); }, 55, 5, sentTimeOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ETradeWTCancelView& p = open(7);
        answer(1011, orderTable(5));
        ETradeFuncBarView& bar = *p.barView();
        ASSERT_EQ(bar.pageInfoLabel()->text(), QStringLiteral("共5条"));
        c.start();
        EXPECT_EQ(bar.pageInfoLabel()->text(), cancelling);
        EXPECT_FALSE(bar.chedanButton()->isEnabled());
        h.advance(0ms);
        for (int i = 1; i < c.answers; ++i) {
            ASSERT_EQ(last().reqIndex, c.reqIndex);
            answer(c.reqIndex, answerTable({146}, {{"x"}}));
            EXPECT_EQ(bar.pageInfoLabel()->text(), cancelling);
        }
        ASSERT_EQ(last().reqIndex, c.reqIndex);
        answer(c.reqIndex, c.last);
        EXPECT_NE(bar.pageInfoLabel()->text(), cancelling);
        EXPECT_TRUE(bar.chedanButton()->isEnabled());
        EXPECT_FALSE(bar.cancelling());
    }
}

// A page left while its cancel is out keeps that cancel: its answer still ends it, and the
// page, shown again, takes the next one, a cancel-all included, instead of refusing it for
// good.
TEST_F(WTCancelViewTest, APageLeftWhileItsCancelIsOutTakesTheNextOne) {
    ETradeWTCancelView& p = open(7);
    answer(1011, orderTable(5));
    select({1});
    p.getButtonClick(ETradeFuncBarView::kCancel);
    h.advance(0ms);
    ASSERT_EQ(last().reqIndex, 8);
    const std::int32_t sentUnder = last().objIndex;
    p.RemoveObjs();
    p.onviewDidAppear(false);
    h.advance(0ms);
    answer(1011, orderTable(5));
    const std::size_t shown = h.alerts.shown().size();
    h.link.answer(sentUnder, 8, answerTable({146}, {{"1001"}}));
    EXPECT_EQ(h.alerts.shown().size(), shown + 1);
    EXPECT_FALSE(p.barView()->cancelling());
    // The list read again after the cancel comes back before the next click.
    h.advance(0ms);
    answer(1011, orderTable(5));
    p.OnWtCancelAll();
    h.advance(0ms);
    EXPECT_EQ(last().reqIndex, 55);
}

// A cancel that cannot go out (a new login pending) ends at once and says so, rather than
// reading as under way for good.
TEST_F(WTCancelViewTest, ACancelThatCannotGoOutEndsAtOnce) {
    ETradeWTCancelView& p = open(7);
    answer(1011, orderTable(3));
    const std::size_t sentBefore = h.requests().size();
    h.link.bneedreloginflag = true;
    select({1});
    p.getButtonClick(ETradeFuncBarView::kCancel);
    h.advance(0ms);
    EXPECT_EQ(h.requests().size(), sentBefore);
    EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("撤单未能发送,请重新登录后再试"));
    EXPECT_FALSE(p.barView()->cancelling());
    EXPECT_TRUE(p.IsCanQueryOther());
    EXPECT_EQ(p.m_ncdflag(), ETradeWTCancelView::kIdle);
}

// The keys that reach the main view from a pane.
class KeyRecorder final : public OperProcessDelegate {
public:
    void getKeyBoardEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
    std::vector<int> keys;
};

// The cancel page worked by keyboard alone, as a trader reaches it with "22" and Enter: the
// page's focus is its grid's; Down chooses the first order, Shift extends, Ctrl moves without
// choosing and Ctrl+Space adds the row; Return asks and cancels what is chosen; Tab reaches
// the bar's 撤单, which Space presses; typed codes and function keys go on to the main view.
TEST_F(WTCancelViewTest, TheKeyboardAloneChoosesAndCancelsOrders) {
    open(7);
    KeyRecorder mainView;
    page->setOperProcessDelegate(&mainView);
    answer(1011, orderTable(6));
    page->show();
    QApplication::setActiveWindow(page.get());
    page->setFocus();
    ASSERT_TRUE(page->tableView()->hasFocus());
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, modifiers);
    };
    const auto chosen = [this] {
        std::vector<int> rows;
        for (const QModelIndex& index : page->tableView()->selectionModel()->selectedRows())
            rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    };

    press(Qt::Key_Down);
    EXPECT_EQ(chosen(), std::vector<int>({0}));
    press(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(chosen(), std::vector<int>({0, 1}));
    press(Qt::Key_Down, Qt::ControlModifier);
    press(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(chosen(), std::vector<int>({0, 1}));
    press(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(chosen(), std::vector<int>({0, 1, 3}));
    // Neither a typed code nor F6 searches the grid: the main view has them.
    press(Qt::Key_6);
    press(Qt::Key_F6);
    EXPECT_EQ(mainView.keys, std::vector<int>({Qt::Key_6, Qt::Key_F6}));
    EXPECT_EQ(chosen(), std::vector<int>({0, 1, 3}));

    press(Qt::Key_Return);
    ASSERT_FALSE(h.alerts.shown().empty());
    EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("共有3笔委托需要撤单,请确认"));
    h.advance(0ms);
    ASSERT_EQ(last().reqIndex, 95);
    EXPECT_EQ(last().field("F146"), "1000");
    // Return again while the run is out sends nothing and asks nothing.
    const std::size_t asked = h.alerts.shown().size();
    press(Qt::Key_Return);
    EXPECT_EQ(h.alerts.shown().size(), asked);
    answer(95, answerTable({146}, {{"x"}}));
    EXPECT_EQ(last().field("F146"), "1001");
    answer(95, answerTable({146}, {{"x"}}));
    EXPECT_EQ(last().field("F146"), "1003");
    answer(95, answerTable({146}, {{"x"}}));
    EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("撤单已提交!"));
    h.advance(0ms);
    answer(1011, orderTable(6));

    // Home chooses the first order; Tab leaves the grid for the bar, whose 撤单 Space presses.
    press(Qt::Key_End);
    press(Qt::Key_Home);
    EXPECT_EQ(chosen(), std::vector<int>({0}));
    QPushButton* cancel = page->barView()->chedanButton();
    for (int i = 0; i < 10 && QApplication::focusWidget() != cancel; ++i) press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), cancel);
    press(Qt::Key_Space);
    EXPECT_TRUE(h.alerts.shown().back().text.contains(QStringLiteral("股票撤单")))
        << h.alerts.shown().back().text.toStdString();
    h.advance(0ms);
    EXPECT_EQ(last().reqIndex, 8);
    EXPECT_EQ(last().field("F146"), "1000");
}

// A declined confirmation leaves nothing under way: the next cancel, of any kind, is taken.
TEST_F(WTCancelViewTest, ADeclinedCancelLeavesThePageFreeForTheNext) {
    const std::function<void(ETradeWTCancelView&)> declined[] = {
        [this](ETradeWTCancelView& p) {
            select({0});
            p.myWtCancel();
        },
        [](ETradeWTCancelView& p) { p.OnWtCancelAll(); },
        [](ETradeWTCancelView& p) { p.DoCancelBuy(); },
    };
    for (const auto& decline : declined) {
        ETradeWTCancelView& p = open(7);
        answer(1011, orderTable(2));
        h.alerts.script(platform::ui::AlertAnswer::Cancel);
        decline(p);
        EXPECT_EQ(p.m_ncdflag(), ETradeWTCancelView::kIdle);
        p.OnWtCancelAll();
        h.advance(0ms);
        EXPECT_EQ(last().reqIndex, 55);
        answer(55, answerTable({146}, {{"x"}}));
        answer(55, answerTable({146}, {{"x"}}));
        EXPECT_EQ(p.m_ncdflag(), ETradeWTCancelView::kIdle);
    }
}

// While the grid has the keys, the row they act on is framed; without the focus no frame.
TEST_F(WTCancelViewTest, TheRowTheKeysAreOnIsFramedWhileTheGridHasThem) {
    open(7);
    answer(1011, orderTable(4));
    page->show();
    QApplication::setActiveWindow(page.get());
    auto* grid = dynamic_cast<KeyboardGrid*>(page->tableView());
    ASSERT_NE(grid, nullptr);
    const auto framed = [grid](int row) {
        const QImage shot = grid->viewport()->grab().toImage();
        const QRect band(0, grid->rowViewportPosition(row), grid->viewport()->width(), grid->rowHeight(row));
        return platform::ui::test::countColour(shot, band, grid->focusFrameColour());
    };
    page->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_GT(framed(1), grid->viewport()->width());
    EXPECT_EQ(framed(0), 0);
    page->barView()->refreshButton()->setFocus();
    EXPECT_EQ(framed(1), 0);
}

// 当日委托's chosen row reads in either appearance: black text on the grey, never the
// appearance's white.
TEST_F(WTCancelViewTest, TheChosenRowOfTheDaysOrdersReadsInBothAppearances) {
    const QPalette saved = QApplication::palette();
    for (const auto look : {AppLook::Palette::Light, AppLook::Palette::Dark}) {
        AppLook::apply(look);
        open(12, true);
        answer(12 + 1004, orderTable(3));
        page->show();
        select({1});
        QTableView* table = page->tableView();
        const QImage shot = table->viewport()->grab().toImage();
        const QRect cell = table->visualRect(page->gridModel()->index(1, 0));
        int dark = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (QColor(shot.pixel(x, y)).lightness() < 60) ++dark;
        EXPECT_GT(dark, 10) << (look == AppLook::Palette::Dark ? "dark" : "light");
        EXPECT_GT(platform::ui::test::countColour(shot, cell, QColor(187, 187, 187)), cell.width() * cell.height() / 3);
    }
    QApplication::setPalette(saved);
}

}  // namespace
}  // namespace tradeviewstest
