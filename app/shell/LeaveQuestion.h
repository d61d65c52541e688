#pragma once
// What every way out of trading or of the program asks: the pane's and the lock's 退出,
// 退出交易, 切换用户, the main window's closing and the application's 退出. It names each
// request whose outcome the trader has not been told, whatever the link's state: the owed
// requests of the account logged in and the requests still out (HubState::requestsOut).

#include <string>

namespace etrade {

class HubState;

struct LeaveQuestion {
    std::string text;
    // It names a request: a way out that asks nothing otherwise asks then.
    bool names = false;

    // The question for the session of `state` (may be null: nothing named).
    static LeaveQuestion of(const HubState* state);
};

}  // namespace etrade
