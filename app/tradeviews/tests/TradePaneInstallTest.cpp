// The pane in the main view, as the program installs it: after a trade login the main view
// makes it and opens "资金股份".
#include "tradeviews/ETradeBodyView.h"
#include "tradeviews/ETradeFuncListView.h"
#include "tradeviews/ETradeMainView.h"
#include "tradeviews/InstallTradeViews.h"

#include "TradeViewsHarness.h"

#include "shell/EUMainView.h"

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <gtest/gtest.h>

namespace tradeviewstest {
namespace {

TEST(TradePaneInstall, TheMainViewOpensThePaneOnFundsAndShares) {
    TradeViewsHarness h;
    MainViewPaneMakers parts = MainViewPaneMakers::placeholders();
    installTradeViews(parts);
    parts.registerTradeReceiver = [&h](EGetData*, AsyncRecvDelegate* receiver) {
        return h.link.areceiver().SetWinobjs(receiver);
    };
    EUMainView view(h.hub.get(), QRectF(0, 0, 1024, 680), h.fake.loop(), std::move(parts));
    view.show();
    // What the delegate does after the login.
    view.tradeShowFlag = true;
    view.dealTradeViewShow();
    view.getTradeProcess("", -1, 6102, 6, -1, std::string());

    auto* pane = dynamic_cast<ETradeMainView*>(view.tradeView.data());
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(pane->width(), 1024);
    EXPECT_EQ(pane->height(), 285);
    EXPECT_EQ(pane->titleText()->text(), QStringLiteral("资金股份"));
    EXPECT_TRUE(pane->button(ETradeMainView::kHoldings)->isChecked());
    EXPECT_EQ(pane->funcList()->segment()->tabText(0), QStringLiteral("    股  票    "));
    ASSERT_NE(pane->funcList()->selectedNode(), nullptr);
    EXPECT_EQ(pane->funcList()->selectedNode()->name, "资金股份");
    EXPECT_EQ(view.getTradeCurrFunc(), 6102);
    EXPECT_EQ(pane->bodyView()->userInfo()->ntag(), 6);
    EXPECT_TRUE(pane->bodyView()->isShown(pane->bodyView()->userInfo()));
    EXPECT_GT(pane->tradeindex, 0);

    // The pane's buttons reach the real main view, which calls back into the pane.
    pane->button(ETradeMainView::kBuy)->click();
    EXPECT_EQ(view.getTradeCurrFunc(), 6101);
    EXPECT_EQ(pane->titleText()->text(), QStringLiteral("买入"));
    EXPECT_EQ(pane->funcList()->selectedNode()->name, "买入");
    EXPECT_EQ(h.hub->tradeType, 0);
}

}  // namespace
}  // namespace tradeviewstest
