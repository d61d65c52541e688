#pragma once

namespace etrade {

// The application delegate's side of the trading pane: closes it.
class showBodyDelegate {
public:
    virtual ~showBodyDelegate() = default;
    virtual void logoutTrade() {}
};

}  // namespace etrade
