#pragma once
// The panels the trading pane shows over itself: the trading lock and the ordinary-account
// login before collateral transfer. The pane owns them, adds one when asked and removes it
// again; the panel talks back to the main view through its TradeDelegate.

#include "uikit/EUBase.h"
#include "uikit/TradeDelegate.h"

#include <functional>

namespace etrade {

class TradeLockPanel : public EUBase {
public:
    using EUBase::EUBase;
    virtual void setTradeDelegate(TradeDelegate* delegate) { (void)delegate; }
    // The panel has just been put in front: it empties and focuses its entry.
    virtual void onviewWillAppear() {}
    // The end of the trade session: the panel stops observing notifications.
    virtual void removeObservers() {}
};

// Makers get the data hub, the panel's frame in the pane (bottom-up) and the pane.
struct TradeLockPanelMakers {
    using Maker = std::function<TradeLockPanel*(EGetData* data, const QRectF& frame, QWidget* parent)>;
    Maker lockScreen;
    Maker collateralLogin;

    // Titled placeholders until the panels exist.
    static TradeLockPanelMakers placeholders();
};

}  // namespace etrade
