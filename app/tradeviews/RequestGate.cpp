/*
 * Decides, once a confirmation box has closed, whether its request may still go. stop gives the
 * first reason that applies: session ended, then lock, then waiting answer. holdsBack acts on it,
 * settling the owner before it tells the trader, and tellNotSent takes its words from notSentText.
 */
#include "tradeviews/RequestGate.h"

#include "quote/HubState.h"
#include "records/ClientInfo.h"
#include "ui/Alert.h"

#include <QApplication>
#include <QString>

namespace etrade {

RequestGate::RequestGate(QObject* owner, const HubState* state) : state_(state), session_(owner, state) {}

RequestGate::Stop RequestGate::stop(bool answerWaiting) const {
    if (session_.ended()) return Stop::SessionEnded;
    if (state_ && state_->clientinfos && state_->clientinfos->m_blocking) return Stop::Locked;
    if (answerWaiting) return Stop::AnswerWaiting;
    return Stop::None;
}

bool RequestGate::holdsBack(bool confirmed, const std::string& what, const std::function<void()>& settleOwner,
                            bool answerWaiting) const {
    const Stop why = stop(answerWaiting);
    // A declined box under a lock or a waiting answer gives false, without settleOwner being run,
    // so the caller handles the refusal as usual.
    if (why == Stop::None || (why != Stop::SessionEnded && !confirmed)) return false;
    // The owner may have gone with its session: then nothing of it is touched.
    if (!session_.ownerGone() && settleOwner) settleOwner();
    if (confirmed) tellNotSent(why, what);
    return true;
}

std::string RequestGate::notSentText(Stop stop, const std::string& what) {
    switch (stop) {
    case Stop::Locked: return "交易界面已锁定," + what + "未发送。\r如需" + what + ",请输入交易密码解锁后重新操作。";
    case Stop::AnswerWaiting:
        return "确认期间收到了迟到的应答," + what + "未发送。\r请看过该应答后再决定是否重新" + what + "。";
    case Stop::SessionEnded:
    case Stop::None: break;
    }
    // A session's end takes its wording from the session watch; None ends up here too.
    return TradeSessionWatch::notSentText(what);
}

void RequestGate::tellNotSent(Stop stop, const std::string& what) {
    platform::ui::Alert::show(QString::fromStdString(notSentText(stop, what)), false, QApplication::activeWindow());
}

}  // namespace etrade
