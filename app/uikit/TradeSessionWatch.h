#pragma once
// What a window of the trade session holds across a box that waits for the trader (a
// confirmation, an answer): the box runs the event loop, and the session may end in it (a
// refused relogin closes the pane, deletes its pages and replaces the hub's client state; a
// new login may follow). What the trader confirms after that must send nothing and touch
// nothing of the ended session. Taken before the box opens; read after it closed.

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class QObject;

namespace etrade {

class ClientInfo;
class HubState;

class TradeSessionWatch {
public:
    // `owner` is the window the box belongs to; `state` the hub it trades through (may be null).
    TradeSessionWatch(QObject* owner, const HubState* state);

    // The owner is gone, or the session the box was opened in has ended since.
    bool ended() const;
    bool ownerGone() const { return owner_.isNull(); }
    // After the box closed with the trader's answer (`confirmed`): whether the session ended
    // while it was open. If so, `settleOwner` runs when the owner is still there (it leaves the
    // window idle and must touch nothing of the ended session), and a confirmed `what` is told
    // as not sent (tellNotSent); the caller then sends nothing.
    bool endedWhileOpen(bool confirmed, const std::string& what, const std::function<void()>& settleOwner) const;

    // Tells the trader that what they confirmed (`what`: "委托", "撤单", ...) was not sent
    // because its session ended, over whatever window is active (the owner may be gone).
    static void tellNotSent(const std::string& what);
    static std::string notSentText(const std::string& what);

private:
    QPointer<QObject> owner_;
    const HubState* state_;
    std::weak_ptr<ClientInfo> session_;
    bool loggedIn_;
};

}  // namespace etrade
