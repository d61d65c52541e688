#pragma once
// What a page's requests that change the account (orders, cancels, transfers) are while
// they are out and after they ended without their answer, so that every outcome reaches the
// page, whichever page is shown, and a late answer can say what it answers. The connection
// numbers a time-out and the late answer to it alike (ParseRecv::requestSerial), and that
// number finds the request. A page sends one such request at a time.
//
// Window indexes: a page keeps the index a request went out under registered until nothing
// more can come under it, though the page was left (it registers anew when shown again) or
// gave the request up. A page that has given up on a request sends its next ones under a new
// index, so that an answer's key names one request: the server may never answer the one
// given up, and the next answer under its key would otherwise be taken for it. Every page's
// are known together (allOut), for a way out of trading to name.
//
// An owed one is written down before it goes (allAhead, in the owed file through the hub's
// owedChanged) and struck off once its outcome is told or it is handed on as owed, so that a
// run killed meanwhile leaves it to the next login. Main thread only.

#include "records/AsyncRecvDelegate.h"
#include "records/AsyncRecver.h"
#include "records/OwedRequest.h"
#include "records/ParseRecv.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace etrade {

class HubState;

class TimedOutRequests {
public:
    // Requests kept; the connection looks out for no more answers than this either.
    static constexpr std::size_t kKept = 8;

    TimedOutRequests();
    ~TimedOutRequests();
    TimedOutRequests(const TimedOutRequests&) = delete;
    TimedOutRequests& operator=(const TimedOutRequests&) = delete;

    // Every page's requests out and given up with their late answers still looked out for,
    // named as the quit confirmation names them: their outcomes the trader has not been told.
    static std::vector<std::string> allOut();
    // Every page's owed requests whose late answers came and were not told yet (their boxes
    // wait for the unlock, a box open or a pause in the typing), as a page going hands them
    // to the hub: what a way out names with the hub's owed requests.
    static std::vector<OwedRequest> allUntold();
    // Every page's owed requests whose outcome the trader has not been told yet and that are
    // not handed on: out, given up, or answered with their boxes not shown. What the owed
    // file keeps written ahead (marked fromUnclosedRun): a run that ends without closing
    // never hands them on.
    static std::vector<OwedRequest> allAhead();
    // Those of allAhead still on the wire: sent, and not ended yet.
    static std::vector<OwedRequest> allOnTheWire();

    // The request going out now, under window index `index`, is `what` (as the customer
    // confirmed it).
    void sent(std::int32_t index, std::string what);
    // The same for a request the broker's records can find if its outcome stays unknown:
    // `owed` says how, and its `what` names it. Written ahead before this returns (the hub's
    // owedChanged of `state`, may be null): call it before the request goes.
    void sent(std::int32_t index, OwedRequest owed, HubState* state);
    // The request out has ended (answered, refused, failed or not sent at all): a time-out of
    // a written request keeps what it was under its number. A written one that ended with no
    // number (the link went with it on the wire) can have no late answer: one that is owed
    // joins the hub's owed requests (`state`, may be null) at once. One that ended otherwise
    // is struck off what is written ahead.
    void ended(const ParseRecv& ending, HubState* state);
    // The late answer `late` came: its request is no longer out, though its box may wait.
    // `number` is the broker's number the answer gave (an order's 合同号, a transfer's 流水号;
    // "" for none or a refusal). Should the page go before the box is shown, the request is
    // looked up at the broker as one owed, by that number: the answer ruled its row out of
    // the lookups of the requests still unknown, never out of its own. A refusal (`late` not
    // a success) is handed on with the broker's words (OwedRequest::refusal) instead, told
    // and not looked up. Written ahead with it (`state`, may be null) before the number joins
    // the answered ones, which would rule it out of its own lookup otherwise.
    void answered(const ParseRecv& late, std::string number, HubState* state);
    // The request out ended in time with `answer`. One it accepts (`number` as for `answered`)
    // or refuses with the broker's words has its box yet to open (from the window system's
    // loop, or after the unlock): as a late answer's, it stays written ahead with its number or
    // the words until `take` of the key returned, and a page or session going first hands it on
    // to the next login. 0, and the request ended as by `ended`, when it is not owed or no box
    // tells the answer: an outcome unknown, a refusal not told, or one that never went
    // (`unsent`, UnsentRequest::reason).
    std::uint64_t answeredInTime(const ParseRecv& answer, bool unsent, std::string number, HubState* state);
    // What the late answer answers, forgotten then, and struck off what is written ahead
    // (`state`, may be null): its box is being shown. "" when the page does not know it.
    std::string take(const ParseRecv& late, HubState* state);
    // The same for the answer in time `answeredInTime` gave `key`.
    std::string take(std::uint64_t key, HubState* state);
    // The connection no longer looks out for the answer numbered `serial`: the request it
    // answered stays of unknown outcome. One that is owed (see `sent`) joins the hub's owed
    // requests (`state`, may be null), looked up as soon as the session can answer. Returns
    // what the request was ("" when none is kept under `serial`).
    std::string forget(std::uint64_t serial, HubState* state);
    // The page goes, or its session ends: its request out and those given up stay of unknown
    // outcome, and the owed among them join the hub's owed requests (`state`, may be null), as
    // do the owed whose answers came but were not told.
    void dropAll(HubState* state);
    // Whether the request `late` answers was handed on by `dropAll`: its box, still on its way,
    // is not the page's to show any more.
    bool handedOver(const ParseRecv& late) const;
    // The same for the answer in time `answeredInTime` gave `key`.
    bool handedOver(std::uint64_t key) const;
    // Whether a request sent under `index` is out, or given up with its answer still looked
    // out for.
    bool holds(std::int32_t index) const;
    // A request is out.
    bool out() const { return out_.has_value(); }
    // What the request out is, as `sent` was told; "" when none is.
    std::string outWhat() const { return out_ ? out_->request.what : std::string(); }

    // The page stops using window index `index` (it is left, or gives a request up). True
    // when the index must stay registered with the page meanwhile: a request sent under it
    // may still be answered, and its answer would otherwise reach nobody.
    bool keeps(std::int32_t index);
    // The indexes kept that no longer wait for any answer: the page removes them.
    std::vector<std::int32_t> released();

    // The page leaves `receivers` under `index`: removed unless it must be kept.
    void leave(AsyncRecver* receivers, std::int32_t index);
    // After an ending, a late answer or one that will not come: the index `page` sends
    // under from now on (a new one when a request given up went out under `index`); kept
    // indexes that wait for nothing more are released (AsyncRecver::ReleaseWinObjs: they go
    // once nothing else sent under them is owed either).
    std::int32_t settle(AsyncRecver* receivers, AsyncRecvDelegate* page, std::int32_t index);

private:
    struct Out {
        std::int32_t index;
        // `request.what` names it; the rest of `request` is set, and counts, only when `owed`.
        OwedRequest request;
        bool owed;
    };
    struct TimedOut : Out {
        std::uint64_t serial;
    };
    std::optional<Out> out_;
    std::deque<TimedOut> timedOut_;
    // Answered late or, owed, in time, their boxes not shown yet; an owed one carries the
    // number its answer gave or the refusal's words. One answered in time is keyed from
    // kInTimeKeys up, apart from the connection's serials.
    std::deque<TimedOut> answered_;
    static constexpr std::uint64_t kInTimeKeys = std::uint64_t{1} << 63;
    std::uint64_t lastInTimeKey_ = kInTimeKeys;
    // The numbers of the answers dropAll handed on, the newest.
    std::deque<std::uint64_t> handedOver_;
    std::vector<std::int32_t> kept_;
};

}  // namespace etrade
