// The trading pages by keys in the program: the main view with the program's trading pane
// opens each page the trade menu and its keys name, and the page takes the keys where it shows
// them; Tab reaches the function tree, from which the arrows and Return open every function.
#include "ProgramMainViewFixture.h"

#include "tradeviews/ETradeBodyView.h"
#include "tradeviews/ETradeFuncBarView.h"
#include "tradeviews/ETradeFuncListView.h"
#include "tradeviews/ETradeMainView.h"
#include "tradeviews/ETradeUserInfoView.h"
#include "tradeviews/ETradeWTView.h"

#include "records/YhxxInfo.h"
#include "records/Yhxxmx.h"
#include "shell/EUMainView.h"
#include "uikit/CustonTextField.h"
#include "uikit/PageTypes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace lockpaneltest;

namespace {

class ProgramKeysTest : public ProgramMainViewFixture {
protected:
    ProgramKeysTest() {
        // The bank list is known (one bank, no password asked): the bank page opens at once.
        if (YhxxInfo* banks = f.hub.clientinfos->yhxxs.get()) {
            banks->bqueryyhflag = true;
            Yhxxmx bank;
            bank.yhdm = "0102";
            bank.yhmc = "演示银行";
            banks->yhmxs.push_back(bank);
        }
        makeView();
        view->show();
        QApplication::setActiveWindow(view.get());
        view->getHQProcess("", 1, pagetype::kQuoteList, pagetype::kWatchList, 0);
        view->currView->setFocus();
    }

    ETradeBodyView* body() const { return pane() ? pane()->bodyView() : nullptr; }
    QTreeWidget* tree() const { return pane() ? pane()->funcList()->funcList() : nullptr; }

    // Whether the widget shows that it has the keys: drawn with them and without, it differs.
    static bool drawsItsFocus(QWidget* widget) {
        const QImage with = widget->grab().toImage();
        widget->clearFocus();
        const QImage without = widget->grab().toImage();
        widget->setFocus(Qt::OtherFocusReason);
        return with != without;
    }

    static QString nameOf(const QWidget* widget) {
        return widget ? QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName()
                      : QStringLiteral("none");
    }
};

// Each page the trade menu lists, chosen (by its entry or its keys) with the pane hidden: the
// pane shows with the page, and the keys are on a control of that page which shows them.
TEST_F(ProgramKeysTest, EachPageOfTheMenuTakesTheKeysWhereItShowsThem) {
    using Page = std::function<QWidget*(ETradeBodyView&)>;
    const Page order = [](ETradeBodyView& b) { return static_cast<QWidget*>(b.wtView()); };
    const Page cancel = [](ETradeBodyView& b) { return static_cast<QWidget*>(b.wtCancel()); };
    const Page query = [](ETradeBodyView& b) { return static_cast<QWidget*>(b.userInfo()); };
    const Page bank = [](ETradeBodyView& b) { return static_cast<QWidget*>(b.bankView()); };
    const struct {
        const char* name;
        std::int32_t currFunc;
        Page page;
    } cases[] = {
        {"买入", 6101, order},     {"卖出", 6101, order},     {"撤单", 6104, cancel},   {"当日委托", 6104, cancel},
        {"当日成交", 6102, query}, {"资金股份", 6102, query}, {"银证转账", 6103, bank},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->tradeShowFlag = false;
        view->dealTradeViewShow();
        view->currView->setFocus();
        view->openTradeFunction(c.name);
        ASSERT_NE(body(), nullptr);
        EXPECT_TRUE(view->tradeShowFlag);
        EXPECT_TRUE(pane()->isVisible());
        EXPECT_EQ(body()->currFunc, c.currFunc);
        QWidget* page = c.page(*body());
        ASSERT_TRUE(page->isVisible());
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(page->isAncestorOf(focus)) << nameOf(focus).toStdString();
        EXPECT_TRUE(drawsItsFocus(focus)) << nameOf(focus).toStdString();
    }
}

// From the quote page Tab goes round to the function tree; in the pane it stops only on
// controls that show the keys, never on the pane, the tree's frame, the body or a form page
// themselves (the query page's bar buttons among them).
TEST_F(ProgramKeysTest, TabReachesTheTreeAndStopsOnlyWhereTheKeysShow) {
    view->openTradeFunction("资金股份");
    ASSERT_NE(pane(), nullptr);
    view->currView->setFocus();
    std::vector<QWidget*> stops;
    for (int i = 0; i < 60 && QApplication::focusWidget(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        stops.push_back(QApplication::focusWidget());
    }
    const auto stopped = [&](const QWidget* w) { return std::find(stops.begin(), stops.end(), w) != stops.end(); };
    EXPECT_TRUE(stopped(tree()));
    for (QWidget* plain : {static_cast<QWidget*>(pane()), static_cast<QWidget*>(pane()->funcList()),
                           static_cast<QWidget*>(body()), static_cast<QWidget*>(body()->wtView()),
                           static_cast<QWidget*>(body()->bankView()), static_cast<QWidget*>(body()->passwordView())})
        EXPECT_FALSE(stopped(plain)) << nameOf(plain).toStdString();
    const std::set<QWidget*> inPane(stops.begin(), stops.end());
    int shown = 0;
    for (QWidget* stop : inPane) {
        if (!stop || !pane()->isAncestorOf(stop)) continue;
        stop->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(drawsItsFocus(stop)) << nameOf(stop).toStdString();
        ++shown;
    }
    EXPECT_GE(shown, 3);  // the tree, the grid and the bar's buttons at least
}

// Round the whole window from a form page, Tab passes the main view itself and its status bar
// by, which would hold the keys without a sign of it, and stops on the page's controls, each
// showing the keys.
TEST_F(ProgramKeysTest, TabRoundTheWindowPassesTheViewAndTheStatusBarBy) {
    for (const char* function : {"银证转账", "修改密码"}) {
        SCOPED_TRACE(function);
        view->openTradeFunction(function);
        ASSERT_NE(pane(), nullptr);
        std::vector<QWidget*> stops;
        for (int i = 0; i < 24 && QApplication::focusWidget(); ++i) {
            stops.push_back(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        ASSERT_FALSE(stops.empty());
        for (const QWidget* plain :
             {static_cast<const QWidget*>(view.get()), static_cast<const QWidget*>(view->euBottom)})
            EXPECT_EQ(std::count(stops.begin(), stops.end(), plain), 0) << nameOf(plain).toStdString();
        const std::set<QWidget*> inPane(stops.begin(), stops.end());
        for (QWidget* stop : inPane) {
            if (!pane()->isAncestorOf(stop)) continue;
            stop->setFocus(Qt::TabFocusReason);
            EXPECT_TRUE(drawsItsFocus(stop)) << nameOf(stop).toStdString();
        }
    }
}

// The tree by keys alone: from the menu's 功能列表 (or Tab) the arrows walk its rows, Right
// opens a group, and Return on each function opens its page, titled as the tree names it,
// after which the same keys lead back to the tree on that function's row.
TEST_F(ProgramKeysTest, EveryFunctionOfTheTreeOpensByArrowsAndReturn) {
    view->focusTradeFunctions();
    ASSERT_NE(tree(), nullptr);
    ASSERT_TRUE(tree()->hasFocus());
    EXPECT_TRUE(drawsItsFocus(tree()));
    QTest::keyClick(tree(), Qt::Key_Home);
    std::vector<std::string> opened;
    for (int step = 0; step < 80; ++step) {
        QTreeWidgetItem* item = tree()->currentItem();
        ASSERT_NE(item, nullptr);
        if (item->childCount() > 0 && !item->isExpanded()) {
            QTest::keyClick(tree(), Qt::Key_Right);
            ASSERT_TRUE(item->isExpanded());
        } else if (item->childCount() == 0) {
            body()->currFunc = 0;
            QTest::keyClick(tree(), Qt::Key_Return);
            EXPECT_NE(body()->currFunc, 0) << item->text(0).toStdString();
            EXPECT_EQ(pane()->titleText()->text(), item->text(0).trimmed()) << "the page's title";
            opened.push_back(item->text(0).trimmed().toStdString());
            view->focusTradeFunctions();
            ASSERT_TRUE(tree()->hasFocus());
            ASSERT_EQ(tree()->currentItem(), item) << item->text(0).toStdString();
        }
        QTest::keyClick(tree(), Qt::Key_Down);
        if (tree()->currentItem() == item) break;
    }
    EXPECT_EQ(opened,
              (std::vector<std::string>{"买入", "卖出", "撤单", "资金股份", "当日委托", "当日成交", "历史委托",
                                        "历史成交", "资金流水", "转账查询", "股东列表", "新股申购", "可申购新股查询",
                                        "配号查询", "中签查询", "修改密码"}));
}

// On each dated page of the tree, Tab from the tree goes through the list to the date fields
// and on to 查询, each stop showing the keys; Return there runs the query.
TEST_F(ProgramKeysTest, OnADatedPageTabLeadsFromTheTreeToTheDatesAndTheQuery) {
    for (const char* function : {"历史委托", "历史成交", "资金流水"}) {
        SCOPED_TRACE(function);
        view->openTradeFunction(function);
        ASSERT_NE(body(), nullptr);
        ETradeFuncBarView* bar = dynamic_cast<ETradeUserInfoView&>(*body()->userInfo()).barView();
        ASSERT_TRUE(bar->sDate()->isVisible());
        view->focusTradeFunctions();
        ASSERT_TRUE(tree()->hasFocus());
        std::vector<QWidget*> stops;
        // A date field takes Tab from its year to its month and day before passing it on.
        for (int i = 0; i < 12 && QApplication::focusWidget() != bar->refreshButton(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            stops.push_back(QApplication::focusWidget());
        }
        EXPECT_EQ(QApplication::focusWidget(), bar->refreshButton());
        for (QWidget* field : {static_cast<QWidget*>(bar->sDate()), static_cast<QWidget*>(bar->eDate())})
            EXPECT_NE(std::find(stops.begin(), stops.end(), field), stops.end()) << nameOf(field).toStdString();
        for (QWidget* stop : std::set<QWidget*>(stops.begin(), stops.end())) {
            stop->setFocus(Qt::TabFocusReason);
            EXPECT_TRUE(drawsItsFocus(stop)) << nameOf(stop).toStdString();
        }
    }
}

// On each dated page, Tab from 查询 leaves the pane for the quote pane and comes back to the
// tree, stopping in the pane only on controls that show the keys: never on the tree's one-tab
// bar, which has nothing to choose and draws no mark.
TEST_F(ProgramKeysTest, OnADatedPageTabFromTheQueryStopsOnlyWhereTheKeysShow) {
    QTabBar* segment = pane() ? pane()->funcList()->findChild<QTabBar*>() : nullptr;
    for (const char* function : {"历史委托", "历史成交", "资金流水"}) {
        SCOPED_TRACE(function);
        view->openTradeFunction(function);
        ASSERT_NE(body(), nullptr);
        if (!segment) segment = pane()->funcList()->findChild<QTabBar*>();
        ASSERT_NE(segment, nullptr);
        ETradeFuncBarView* bar = dynamic_cast<ETradeUserInfoView&>(*body()->userInfo()).barView();
        bar->refreshButton()->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), bar->refreshButton());
        std::vector<QWidget*> stops;
        for (int i = 0; i < 6 && QApplication::focusWidget() != tree(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            stops.push_back(QApplication::focusWidget());
        }
        EXPECT_EQ(QApplication::focusWidget(), tree()) << "Tab from 查询 comes round to the tree";
        EXPECT_EQ(std::count(stops.begin(), stops.end(), segment), 0);
        for (QWidget* stop : stops) {
            // The quote pane is the main view's own stop; its list marks the keys (a stand-in here).
            if (stop == view->currView) continue;
            EXPECT_TRUE(pane()->isAncestorOf(stop)) << nameOf(stop).toStdString();
            stop->setFocus(Qt::TabFocusReason);
            EXPECT_TRUE(drawsItsFocus(stop)) << nameOf(stop).toStdString();
        }
    }
}

// Keys that are not the tree's go on to the main window: a typed code opens the search.
TEST_F(ProgramKeysTest, ATypedCodeInTheTreeOpensTheSearch) {
    view->focusTradeFunctions();
    ASSERT_TRUE(tree()->hasFocus());
    QTest::keyClick(tree(), Qt::Key_6);
    EXPECT_TRUE(view->keyShowFlag);
    view->closeKeyBoard();
}

// F2 twice, the pane hidden and shown again, gives the keys back to the form's field that had
// them: a code typed then goes into the order form, not to the search.
TEST_F(ProgramKeysTest, F2TwiceGivesTheKeysBackToTheFormField) {
    view->openTradeFunction("买入");
    auto* form = dynamic_cast<ETradeWTView*>(body()->wtView());
    ASSERT_NE(form, nullptr);
    form->gpcodeText->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), form->gpcodeText);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    ASSERT_FALSE(pane()->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    ASSERT_TRUE(pane()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), form->gpcodeText);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_6);
    EXPECT_FALSE(view->keyShowFlag);
    EXPECT_EQ(form->gpcodeText->text(), QStringLiteral("6"));
    view->closeKeyBoard();
}

}  // namespace
