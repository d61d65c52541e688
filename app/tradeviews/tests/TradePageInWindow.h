#pragma once
// A page of the trading pane in the main window as the program makes it, at a window size of
// the test's: for tests of what shows whole at each size. The harness is the test's to set up
// (a bank linked, say) before the page opens.

#include "tradeviews/ETradeBodyView.h"
#include "tradeviews/ETradeMainView.h"
#include "tradeviews/ETradeUserInfoView.h"
#include "tradeviews/InstallTradeViews.h"

#include "TradeViewsHarness.h"

#include "shell/EUMainView.h"
#include "shell/MyWindowController.h"
#include "shell/QorMainWindow.h"
#include "shell/testsupport/StandInPanes.h"

#include "uitestsupport/QtTestApp.h"

#include <QSize>

#include <cstdint>
#include <memory>
#include <string>

namespace tradeviewstest {

struct TradePageInWindow {
    // The window at `size`, the trading pane shown on the page `tag` of `typeID`; none when the
    // window or the page does not come.
    ETradeUserInfoView* open(QSize size, std::int32_t typeID, std::int32_t tag) {
        MainViewPaneMakers parts = standInPanes();
        installTradeViews(parts);
        parts.registerTradeReceiver = [this](EGetData*, AsyncRecvDelegate* receiver) {
            return h.link.areceiver().SetWinobjs(receiver);
        };
        controller = std::make_unique<MyWindowController>(&window, h.hub.get(), h.fake.loop(), std::move(parts));
        window.resize(size);
        window.show();
        if (!platform::ui::test::runUntil([&] { return window.centralWidget()->width() == size.width(); }))
            return nullptr;
        EUMainView& view = *controller->mainView;
        view.tradeShowFlag = true;
        view.dealTradeViewShow();
        view.getTradeProcess("", -1, typeID, tag, -1, std::string());
        auto* pane = dynamic_cast<ETradeMainView*>(view.tradeView.data());
        return pane == nullptr ? nullptr : dynamic_cast<ETradeUserInfoView*>(pane->bodyView()->userInfo());
    }

    TradeViewsHarness h;
    QorMainWindow window;
    std::unique_ptr<MyWindowController> controller;
};

}  // namespace tradeviewstest
