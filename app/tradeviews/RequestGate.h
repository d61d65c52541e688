#pragma once
// What every request that changes the account (an order, a cancel, a transfer, a password
// change) passes before it leaves. The box the trader confirms it in runs the event loop, and
// much may happen meanwhile: the session may end, the idle lock may cover the pane (the box
// stays live over it), and a late answer may come that the trader has not seen yet, perhaps
// to the very request they are sending again. So the gate is taken before the box opens and
// asked after it closed, and it lets the request go only when its session is the one the box
// opened in, the trading pane is not locked (the trading password unlocks it first), and no
// answer waits unseen. What it holds back is told to the trader, with why. Main thread only.

#include "uikit/TradeSessionWatch.h"

#include <functional>
#include <string>

class QObject;

namespace etrade {

class HubState;

class RequestGate {
public:
    enum class Stop { None, SessionEnded, Locked, AnswerWaiting };

    // `owner` is the window the box belongs to; `state` the hub it trades through (may be null).
    RequestGate(QObject* owner, const HubState* state);

    // What holds a request back now; `answerWaiting`: the page holds an answer the trader has
    // not seen.
    Stop stop(bool answerWaiting = false) const;
    // After the box closed with the trader's answer (`confirmed`): whether what it confirmed
    // must stay. An ended session holds back either answer; a lock or an unseen answer holds
    // back a confirmed one only (a declined one goes its own way). When it is held back,
    // `settleOwner` runs while the owner is still there (it leaves the window idle; after an
    // ended session it must touch nothing of that session), then a confirmed `what` ("委托",
    // "撤单", ...) is told as not sent, and why.
    bool holdsBack(bool confirmed, const std::string& what, const std::function<void()>& settleOwner,
                   bool answerWaiting = false) const;
    bool sessionEnded() const { return session_.ended(); }

    // What the trader is told of a `what` held back by `stop`.
    static std::string notSentText(Stop stop, const std::string& what);
    // Tells it over whatever window is active (the owner may be gone).
    static void tellNotSent(Stop stop, const std::string& what);

private:
    const HubState* state_;
    TradeSessionWatch session_;
};

}  // namespace etrade
