#pragma once
// The main view's side of the connections: refresh after a reconnection or a link made
// again, the connection notices of the status bar, and closing the trading pane.

namespace etrade {

class SystemMenuDelegate {
public:
    virtual ~SystemMenuDelegate() = default;
    // Request the shown page's data again.
    virtual void afterReconnRefresh() {}
    // A quote link was made again after an earlier one: the server it leads to may keep
    // another clock.
    virtual void quoteLinkRemade() {}
    // Show the connection state in the status bar.
    virtual void showConnTips() {}
    // Tell the user the quote server is initialising and start waiting for it.
    virtual void showInitConnTips() {}
    // 1 closes the trading pane and shows the login window, 2 only closes the pane.
    virtual void showSystemFunc(int) {}
};

}  // namespace etrade
