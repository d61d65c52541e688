#pragma once

#include "uikit/WeakDelegate.h"

namespace etrade {

// The page switcher as the order-entry page sees it: told when an order went through, so
// that the list beside the page is read again.
class BodyDelegate : public DelegateBase {
public:
    virtual void OnWtSuccess() {}
};

}  // namespace etrade
