#pragma once
// Tells the trader what became of the orders, cancels and transfers whose outcome stayed
// unknown when the link that could have carried their late answers went
// (HubState::owedRequests). Once the session is back (a reconnection, or a new login of the
// same account) the broker's day orders and the transfer records of each owed transfer's
// bank are read, one after the other, each list page by page to the broker's total, and one
// box names each owed request with what they show, as the late box names it. A request
// whose lookup fails (any page of it) is said to stay unknown and is kept owed for the next
// return of the session. A transfer between the customer's own fund accounts is in no such
// record: it is told as still unknown, once; one whose late answer refused it (its box went
// unseen) is told with the broker's words under a heading of its own, not looked up; one whose
// answer accepted it, or whose row a lookup told, its box unseen, under a heading that says
// so. One a run that ended without closing left (it was written ahead as it went out,
// OwedRequest::fromUnclosedRun) is said to come from there. A row told as one request's own is kept with the answered numbers
// (AnsweredNumbers::toldContract), so that no later lookup, of this run or the next, tells it
// as another's. The lookups are the pane's own requests (today's date, the transfer's bank):
// the pages' toolbar dates and bank stay as they are. Main thread only.

#include "records/AsyncRecvDelegate.h"
#include "records/OwedRequest.h"

#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace etrade {

class HubClocks;
class HubState;
class TradeRequests;

class OwedRequestsTeller final : public AsyncRecvDelegate {
public:
    // The day orders' list (当日委托) and the request index its answer comes under.
    static constexpr std::int16_t kDayOrdersPage = 12;
    static constexpr std::int16_t kDayOrdersIndex = kDayOrdersPage + 1004;
    // The transfer records (转账查询): its function ids (as the page's, by the hub's
    // m_bpcywflag) and the request index its answer comes under.
    static constexpr std::uint64_t kTransferRecordsFunction = 902;
    static constexpr std::uint64_t kTransferRecordsPlainFunction = 512;
    static constexpr std::int16_t kTransferRecordsIndex = 143 + 1004;

    // The box opens over `owner`; today's date is read from `clocks` (the system clock
    // without one).
    OwedRequestsTeller(TradeRequests* trade, HubState* state, QWidget* owner, const HubClocks* clocks = nullptr);
    ~OwedRequestsTeller() override;
    OwedRequestsTeller(const OwedRequestsTeller&) = delete;
    OwedRequestsTeller& operator=(const OwedRequestsTeller&) = delete;

    // Today's local date (YYYYMMDD) by `clocks` (the system clock without them): the day the
    // day orders and the transfer records list.
    static std::int32_t today(const HubClocks* clocks);
    // Dates `owed` as it goes out on the connection of `trade`, by the local clock of
    // `clocks` (the system clock without them) and the monotonic clock: the broker's stamps
    // are compared with it by the broker's clock as its own answers on that connection show
    // it (AnsweredNumbers), never by another server's.
    static void stamp(OwedRequest& owed, const HubClocks* clocks, TradeRequests* trade = nullptr);
    // Now by the local clock of `clocks` (the system clock without them) and the monotonic
    // clock: when an answer came.
    static LocalTime now(const HubClocks* clocks);
    // The connection a request of `trade` goes on now (TradeConnection::linkName); empty when
    // there is none.
    static std::string linkOf(TradeRequests* trade);

    // What brought the lookup on, which its box names: a login (the pane's start), the
    // session back after a reconnection, or a request owed while the session answers.
    enum class Occasion { login, reconnection, answering };
    // The session is current: the owed requests of the account logged in are looked up,
    // unless a lookup is already out.
    void lookUp(Occasion occasion = Occasion::reconnection);
    // Runs when a lookup has told what became of requests (before its box shows): a lost
    // cancel or order may have moved its order on, and the lists the pane shows are stale.
    void setTold(std::function<void()> told) { told_ = std::move(told); }
    bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override;
    using AsyncRecvDelegate::OnReceiveData;

private:
    // The next lookup goes out; false when none is left.
    bool sendNext();
    // The page of the lookup `asking_` that starts at row `start` (0 the first), at the
    // broker's `position` from the page before.
    void askPage(std::int32_t start, const std::string& position);
    // Every lookup is answered: the box tells them.
    void finish();
    // The lookup told the row `row` (its 合同号 or 流水号, and what it shows) as `owed`'s own,
    // at `at`.
    void toldAs(OwedRequest& owed, const OwedRequest::Told& row, const LocalTime& at);
    // The box `text`; `box` names the requests it tells in the hub's owedBeingTold (0 none).
    void tell(const std::string& text, bool information, std::uint64_t box);

    TradeRequests* trade_;
    HubState* state_;
    QPointer<QWidget> owner_;
    const HubClocks* clocks_;
    std::int32_t index_ = -1;
    bool out_ = false;
    // This run's lookups still to go: "" the day orders, otherwise a bank code.
    std::vector<std::string> pending_;
    std::string asking_;  // the lookup on the wire
    // How many of the owed requests this run looks up: those at the front when it began.
    std::size_t asked_ = 0;
    Occasion occasion_ = Occasion::answering;  // of the run out
    // The answers come in: by bank code, "" the day orders; the pages of a list read so far
    // are gathered in one.
    std::map<std::string, std::shared_ptr<ParseRecv>> answers_;
    std::function<void()> told_;
};

}  // namespace etrade
