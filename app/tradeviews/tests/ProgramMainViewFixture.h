#pragma once
// The main view as the program builds it for trading, over the lock panels' bench: stand-ins
// for the quote panes, which play no part (or the program's own quote views where a test walks
// the whole window), the program's trading pane and lock panels, and the shell's own trade
// receiver and log-out. A test's fixture sets the hub up, then makes the view.

#include "LockPanelFixture.h"

#include "tradeviews/ETradeMainView.h"
#include "tradeviews/InstallTradeViews.h"
#include "tradeviews/LockScreen.h"

#include "kline/chart/StockPageComponents.h"
#include "quoteviews/InstallQuoteViews.h"

#include "shell/EUMainView.h"
#include "shell/ShellMakers.h"
#include "shell/testsupport/StandInPanes.h"

#include "testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace lockpaneltest {

class ProgramMainViewFixture : public ::testing::Test {
protected:
    void makeView(bool quoteViews = false) {
        MainViewPaneMakers parts = standInPanes();
        if (quoteViews) installQuoteViews(parts, stockPageComponents());
        const MainViewPaneMakers shell = ShellMakers::defaults().mainView;
        parts.registerTradeReceiver = shell.registerTradeReceiver;
        parts.logoutTrade = shell.logoutTrade;
        installTradeViews(parts);
        LockScreen::install(parts);
        view = std::make_unique<EUMainView>(&f.hub, QRectF(0, 0, 1024, 680), f.fake.loop(), std::move(parts));
    }

    ETradeMainView* pane() const { return dynamic_cast<ETradeMainView*>(view->tradeView.data()); }

    // Leaving trading starts a fresh client state, which writes its settings files: into a
    // home of the test's own.
    platform::test::TempHome home;
    LockPanelFixture f;
    std::unique_ptr<EUMainView> view;
};

}  // namespace lockpaneltest
