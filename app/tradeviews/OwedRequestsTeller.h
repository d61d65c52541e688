#pragma once
// Tells the trader what became of the orders and cancels whose outcome stayed unknown when
// the link that could have carried their late answers went (HubState::owedRequests). Once
// the session is back (a reconnection, or a new login of the same account) the broker's day
// orders are read, and one box names each owed request with what they show, as the late box
// names it. A lookup that fails says so and keeps them owed for the next return of the
// session. Transfers are not looked up here. Main thread only.

#include "records/AsyncRecvDelegate.h"

#include <QPointer>
#include <cstdint>
#include <memory>

class QWidget;

namespace etrade {

class HubState;
class TradeRequests;

class OwedRequestsTeller final : public AsyncRecvDelegate {
public:
    // The day orders' list (当日委托) and the request index its answer comes under.
    static constexpr std::int16_t kDayOrdersPage = 12;
    static constexpr std::int16_t kDayOrdersIndex = kDayOrdersPage + 1004;

    // The box opens over `owner`.
    OwedRequestsTeller(TradeRequests* trade, HubState* state, QWidget* owner);
    ~OwedRequestsTeller() override;
    OwedRequestsTeller(const OwedRequestsTeller&) = delete;
    OwedRequestsTeller& operator=(const OwedRequestsTeller&) = delete;

    // The session is current: the owed requests of the account logged in are looked up,
    // unless a lookup is already out.
    void lookUp();
    bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override;
    using AsyncRecvDelegate::OnReceiveData;

private:
    void tell(const std::string& text, bool information);

    TradeRequests* trade_;
    HubState* state_;
    QPointer<QWidget> owner_;
    std::int32_t index_ = -1;
    bool out_ = false;
};

}  // namespace etrade
