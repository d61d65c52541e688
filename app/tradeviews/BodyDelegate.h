#pragma once

#include "uikit/WeakDelegate.h"

namespace etrade {

// The page switcher as the order-entry and bank pages see it: told when an order went
// through, or money moved between the customer's own fund accounts, so that the list
// beside the page is read again; and when the late answer of a request that had timed out
// came, so that the page in view is read again.
class BodyDelegate : public DelegateBase {
public:
    virtual void OnWtSuccess() {}
    virtual void OnOwnAccountsChanged() {}
    virtual void OnLateAnswerCame() {}
};

}  // namespace etrade
