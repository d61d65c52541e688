// Tab round the window as the program builds it, with its own quote views above the trading
// pane: from a dated page's 查询 every stop on the way back to the function tree shows that it
// has the keys, the stock page's chart, quote panel and ticks among them.
#include "ProgramMainViewFixture.h"

#include "tradeviews/ETradeBodyView.h"
#include "tradeviews/ETradeFuncBarView.h"
#include "tradeviews/ETradeFuncListView.h"
#include "tradeviews/ETradeMainView.h"
#include "tradeviews/ETradeUserInfoView.h"

#include "quoteviews/EUZst.h"
#include "shell/EUMainView.h"
#include "uikit/PageTypes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <string>
#include <vector>

using namespace lockpaneltest;

namespace {

class QuotePageTabTest : public ProgramMainViewFixture {
protected:
    QuotePageTabTest() {
        makeView(true);
        view->show();
        QApplication::setActiveWindow(view.get());
    }

    QTreeWidget* tree() const { return pane() ? pane()->funcList()->funcList() : nullptr; }

    // Whether the widget shows that it has the keys: drawn with them and without, it differs.
    static bool showsTheKeys(QWidget* widget) {
        widget->setFocus(Qt::TabFocusReason);
        const QImage with = widget->grab().toImage();
        widget->clearFocus();
        const QImage without = widget->grab().toImage();
        return with != without;
    }

    static std::string nameOf(const QWidget* widget) {
        return widget ? std::string(widget->metaObject()->className()) : std::string("none");
    }
};

// On the stock page (its minute chart and its K-line chart) and on the quote list, Tab from
// 查询 of 历史委托 comes round to the tree, and each stop on the way shows the keys.
TEST_F(QuotePageTabTest, FromTheQueryEveryStopRoundToTheTreeShowsTheKeys) {
    struct Page {
        const char* name;
        std::int32_t type;
    };
    for (const Page page : {Page{"分时", pagetype::kStockPage}, Page{"K线", pagetype::kStockPageKline},
                            Page{"行情列表", pagetype::kQuoteList}}) {
        SCOPED_TRACE(page.name);
        if (page.type == pagetype::kQuoteList)
            view->getHQProcess("", 1, pagetype::kQuoteList, pagetype::kWatchList, 0);
        else
            view->getHQProcess("600000", 1, page.type, -1, -1);
        view->openTradeFunction("历史委托");
        ASSERT_NE(pane(), nullptr);
        ASSERT_TRUE(pane()->isVisible());
        ETradeFuncBarView* bar = dynamic_cast<ETradeUserInfoView&>(*pane()->bodyView()->userInfo()).barView();
        bar->refreshButton()->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), bar->refreshButton());
        std::vector<QWidget*> stops;
        for (int i = 0; i < 12 && QApplication::focusWidget() != tree(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            stops.push_back(QApplication::focusWidget());
        }
        EXPECT_EQ(QApplication::focusWidget(), tree()) << "Tab from 查询 comes round to the tree";
        for (QWidget* stop : stops) EXPECT_TRUE(showsTheKeys(stop)) << nameOf(stop);
    }
}

}  // namespace
