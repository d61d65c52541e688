#include "tradeviews/OwedRequestsTeller.h"

#include "tradeviews/TradeReceivers.h"

#include "quote/HubState.h"
#include "quote/TradeRequests.h"
#include "records/AsyncRecver.h"
#include "records/OwedRequest.h"
#include "ui/Alert.h"
#include "ui/MainThread.h"

#include <QWidget>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace etrade {

namespace {

constexpr std::int32_t kLookupRows = 300;

bool belongsTo(const OwedRequest& owed, const std::string& account) {
    return owed.account == account && owed.kind != OwedRequest::Kind::Transfer;
}

std::string owedNamed(const OwedRequest& owed) {
    return (owed.kind == OwedRequest::Kind::Cancel ? "撤销的委托:" : "委托:") + owed.what;
}

}  // namespace

OwedRequestsTeller::OwedRequestsTeller(TradeRequests* trade, HubState* state, QWidget* owner)
    : trade_(trade), state_(state), owner_(owner) {}

OwedRequestsTeller::~OwedRequestsTeller() {
    if (AsyncRecver* receivers = tradeReceivers(trade_)) receivers->RemoveWinObjs(index_);
}

void OwedRequestsTeller::lookUp() {
    if (out_ || !trade_ || !state_) return;
    const std::string& account = state_->inputSave.accout;
    const auto& owed = state_->owedRequests;
    if (std::none_of(owed.begin(), owed.end(), [&](const OwedRequest& o) { return belongsTo(o, account); })) return;
    AsyncRecver* receivers = tradeReceivers(trade_);
    if (!receivers) return;
    if (index_ < 0) index_ = receivers->SetWinobjs(this);
    if (index_ < 0) return;
    out_ = true;
    trade_->sendTradeQueryData(kDayOrdersPage, kDayOrdersIndex, static_cast<std::int16_t>(index_),
                               state_->inputSave.sessionID, 0, kLookupRows, kLookupRows, std::string());
}

bool OwedRequestsTeller::OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    if (reqIndex != kDayOrdersIndex || !parser || !state_) return true;
    out_ = false;
    const ParseRecv& answer = *parser;
    if (!answer.IsTimeOut() && trade_) trade_->SetSessionID(answer.sessionID);
    const std::string account = state_->inputSave.accout;
    auto& owed = state_->owedRequests;
    std::string text;
    if (!answer.bsucflag) {
        // Nothing is known yet: they stay owed, and the next return of the session asks again.
        text = "查询当日委托失败(" + answer.psErrorData + "),以下请求的结果仍未知,请在“当日委托”中查看:";
        for (const OwedRequest& o : owed)
            if (belongsTo(o, account)) text += "\r" + owedNamed(o);
        tell(text, false);
        return true;
    }
    text = "连接恢复后,查得以下结果未知的请求:";
    std::vector<OwedRequest> kept;
    for (OwedRequest& o : owed) {
        if (!belongsTo(o, account)) {
            kept.push_back(std::move(o));
            continue;
        }
        text += "\r" + owedNamed(o) + "\r" + o.outcomeIn(answer).value_or(std::string());
    }
    owed = std::move(kept);
    tell(text, true);
    return true;
}

void OwedRequestsTeller::tell(const std::string& text, bool information) {
    // From the window system's loop, not from the trade loop's turn that brought the answer:
    // the box waits for the trader, and the trade link goes on meanwhile.
    QWidget* owner = owner_.data();
    if (!owner) return;
    platform::ui::MainThread::post(owner, [owner, text, information] {
        const QString shown = QString::fromStdString(text);
        if (information)
            platform::ui::Alert::inform(shown, owner);
        else
            platform::ui::Alert::show(shown, false, owner);
    });
}

}  // namespace etrade
