#include "uikit/TradeSessionWatch.h"

#include "quote/HubState.h"
#include "ui/Alert.h"

#include <QApplication>
#include <QString>

namespace etrade {

TradeSessionWatch::TradeSessionWatch(QObject* owner, const HubState* state)
    : owner_(owner), state_(state), session_(state ? state->clientinfos : nullptr),
      loggedIn_(state && state->tradeLoginFlag) {}

bool TradeSessionWatch::ended() const {
    if (owner_.isNull()) return true;
    if (!state_) return false;
    // The hub replaces its client state when a session ends: the one the box opened under is
    // then gone or no longer the hub's, whatever login came since.
    if (state_->clientinfos != session_.lock()) return true;
    return loggedIn_ && !state_->tradeLoginFlag;
}

bool TradeSessionWatch::endedWhileOpen(bool confirmed, const std::string& what,
                                       const std::function<void()>& settleOwner) const {
    if (!ended()) return false;
    // The owner may have gone with its session: then nothing of it is touched.
    if (!ownerGone() && settleOwner) settleOwner();
    if (confirmed) tellNotSent(what);
    return true;
}

std::string TradeSessionWatch::notSentText(const std::string& what) {
    return "交易登录已结束," + what + "未发送。\r如需" + what + ",请登录后重新操作。";
}

void TradeSessionWatch::tellNotSent(const std::string& what) {
    platform::ui::Alert::show(QString::fromStdString(notSentText(what)), false, QApplication::activeWindow());
}

}  // namespace etrade
