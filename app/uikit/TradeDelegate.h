#pragma once

#include "uikit/WeakDelegate.h"

#include <cstdint>

namespace etrade {

// The main view's side of the trading pane, its lock panel and its collateral-transfer login
// panel: the buttons that hide, resize, lock, unlock and leave trading.
class TradeDelegate : public DelegateBase {
public:
    virtual void minButtonClick() {}
    virtual void closeButtonClick() {}
    virtual void lockButtonClick() {}
    virtual void unlockButtonClick() {}
    // 0 maximised, 1 normal.
    virtual void changeSizeButtonClick(std::int32_t flag) { (void)flag; }
    virtual void tradeDBPHZunlockscreen() {}
    virtual void tradeDBPHZinputGDDM() {}
};

}  // namespace etrade
