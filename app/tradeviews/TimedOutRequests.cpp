#include "tradeviews/TimedOutRequests.h"

#include "quote/HubState.h"
#include "records/OwedRequestsKept.h"

#include <algorithm>
#include <utility>

namespace etrade {

namespace {

// `request`'s outcome stays unknown for good on this link: the hub looks it up at the broker.
void oweTimedOut(HubState* state, OwedRequest&& request) {
    if (!state) return;
    state->owedRequests.push_back(std::move(request));
    if (state->owedJoined) state->owedJoined();
}

// What is written ahead changed: the hub writes it down.
void keepAhead(HubState* state) {
    if (state && state->owedChanged) state->owedChanged();
}

// The pages' alive, in the order they were made.
std::vector<const TimedOutRequests*>& livePages() {
    static std::vector<const TimedOutRequests*> pages;
    return pages;
}

}  // namespace

TimedOutRequests::TimedOutRequests() { livePages().push_back(this); }

TimedOutRequests::~TimedOutRequests() { std::erase(livePages(), this); }

std::vector<std::string> TimedOutRequests::allOut() {
    std::vector<std::string> names;
    const auto name = [&](const Out& entry) {
        names.push_back(entry.owed ? OwedRequestsKept::named(entry.request) : entry.request.what);
    };
    for (const TimedOutRequests* page : livePages()) {
        if (page->out_) name(*page->out_);
        for (const TimedOut& entry : page->timedOut_) name(entry);
        // Answered, but no lookup will tell it: to the trader it stays as if out.
        for (const TimedOut& entry : page->answered_)
            if (!entry.owed) name(entry);
    }
    return names;
}

std::vector<OwedRequest> TimedOutRequests::allUntold() {
    std::vector<OwedRequest> untold;
    for (const TimedOutRequests* page : livePages())
        for (const TimedOut& entry : page->answered_)
            if (entry.owed) untold.push_back(entry.request);
    return untold;
}

std::vector<OwedRequest> TimedOutRequests::allAhead() {
    std::vector<OwedRequest> ahead;
    const auto add = [&](const Out& entry) {
        if (!entry.owed) return;
        ahead.push_back(entry.request);
        ahead.back().fromUnclosedRun = true;
    };
    for (const TimedOutRequests* page : livePages()) {
        if (page->out_) add(*page->out_);
        for (const TimedOut& entry : page->timedOut_) add(entry);
        for (const TimedOut& entry : page->answered_) add(entry);
    }
    return ahead;
}

std::vector<OwedRequest> TimedOutRequests::allOnTheWire() {
    std::vector<OwedRequest> out;
    for (const TimedOutRequests* page : livePages()) {
        if (!page->out_ || !page->out_->owed) continue;
        out.push_back(page->out_->request);
        out.back().fromUnclosedRun = true;
    }
    return out;
}

void TimedOutRequests::sent(std::int32_t index, std::string what) {
    OwedRequest request;
    request.what = std::move(what);
    out_ = Out{index, std::move(request), false};
}

void TimedOutRequests::sent(std::int32_t index, OwedRequest owed, HubState* state) {
    out_ = Out{index, std::move(owed), true};
    keepAhead(state);
}

void TimedOutRequests::ended(const ParseRecv& ending, HubState* state) {
    std::optional<Out> out = std::exchange(out_, std::nullopt);
    if (!out) return;
    if (!ending.IsOutcomeUnknown()) {
        if (out->owed) keepAhead(state);
        return;
    }
    if (ending.requestSerial == 0) {
        if (out->owed) oweTimedOut(state, std::move(out->request));
        return;
    }
    timedOut_.push_back({std::move(*out), ending.requestSerial});
    if (timedOut_.size() <= kKept) return;
    // The oldest is no longer looked out for: its late answer would reach no one, so an owed
    // one is handed on as its link going would.
    TimedOut oldest = std::move(timedOut_.front());
    timedOut_.pop_front();
    if (oldest.owed) oweTimedOut(state, std::move(oldest.request));
}

namespace {

// What an answer said of the owed `request`, kept for the next login should its box go unseen.
void keepAnswer(OwedRequest& request, const ParseRecv& answer, std::string number, HubState* state) {
    // Accepted without a number: kept by what its row shows, so that the row it takes at a
    // lookup is no identical request's; the name it is kept by is its own row's at its own.
    if (answer.bsucflag && number.empty() && state) number = state->answeredNumbers.acceptedUnnumbered(request);
    // Accepted with its number: what it asked is kept with that number, so that a lookup whose
    // list does not show the number still counts it against the identical rows.
    else if (answer.bsucflag && state && request.numberedByAnswer())
        state->answeredNumbers.answeredAs(request, number);
    // A cancel's number is the order it cancels already.
    const bool numbered = !number.empty() && request.numberedByAnswer();
    if (numbered) request.contract = std::move(number);
    // A refusal's outcome is known: should its box go unseen, its words are told, and the
    // request is not looked up as one of unknown outcome.
    const bool refused = !answer.bsucflag;
    if (refused) request.refusal = answer.psErrorData;
    // Accepted: should its box go unseen, the next login tells it as answered then.
    request.answeredUnseen = !refused;
}

}  // namespace

void TimedOutRequests::answered(const ParseRecv& late, std::string number, HubState* state) {
    const auto it = std::find_if(timedOut_.begin(), timedOut_.end(),
                                 [&](const TimedOut& entry) { return entry.serial == late.requestSerial; });
    if (late.requestSerial == 0 || it == timedOut_.end()) return;
    const bool owed = it->owed;
    if (owed) keepAnswer(it->request, late, std::move(number), state);
    answered_.push_back(std::move(*it));
    timedOut_.erase(it);
    if (owed) keepAhead(state);
}

std::uint64_t TimedOutRequests::answeredInTime(const ParseRecv& answer, bool unsent, std::string number,
                                               HubState* state) {
    const bool told = answer.bsucflag || (!answer.IsOutcomeUnknown() && !unsent && answer.btipflag);
    if (!told || !out_ || !out_->owed) {
        ended(answer, state);
        return 0;
    }
    Out out = *std::exchange(out_, std::nullopt);
    keepAnswer(out.request, answer, std::move(number), state);
    const std::uint64_t key = ++lastInTimeKey_;
    answered_.push_back({std::move(out), key});
    // Written ahead still, with what its answer said.
    keepAhead(state);
    return key;
}

std::string TimedOutRequests::take(const ParseRecv& late, HubState* state) { return take(late.requestSerial, state); }

std::string TimedOutRequests::take(std::uint64_t key, HubState* state) {
    if (key == 0) return {};
    const auto ofLate = [&](const TimedOut& entry) { return entry.serial == key; };
    const auto takeFrom = [&](std::deque<TimedOut>& entries, const std::deque<TimedOut>::iterator& it) {
        std::string what = std::move(it->request.what);
        const bool owed = it->owed;
        entries.erase(it);
        if (owed) keepAhead(state);
        return what;
    };
    if (const auto it = std::find_if(answered_.begin(), answered_.end(), ofLate); it != answered_.end())
        return takeFrom(answered_, it);
    const auto it = std::find_if(timedOut_.begin(), timedOut_.end(), ofLate);
    if (it == timedOut_.end()) return {};
    return takeFrom(timedOut_, it);
}

std::string TimedOutRequests::forget(std::uint64_t serial, HubState* state) {
    const auto it =
        std::find_if(timedOut_.begin(), timedOut_.end(), [&](const TimedOut& entry) { return entry.serial == serial; });
    if (serial == 0 || it == timedOut_.end()) return {};
    OwedRequest request = std::move(it->request);
    const bool owed = it->owed;
    timedOut_.erase(it);
    std::string what = request.what;
    if (owed) oweTimedOut(state, std::move(request));
    return what;
}

void TimedOutRequests::dropAll(HubState* state) {
    std::optional<Out> out = std::exchange(out_, std::nullopt);
    std::deque<TimedOut> timedOut = std::exchange(timedOut_, {});
    std::deque<TimedOut> answered = std::exchange(answered_, {});
    for (const TimedOut& entry : answered) handedOver_.push_back(entry.serial);
    while (handedOver_.size() > kKept) handedOver_.pop_front();
    if (!state) return;
    // All join before the hub hears of it once: it keeps them in a file.
    bool joined = false;
    const auto owe = [&](Out& entry) {
        if (!entry.owed) return;
        state->owedRequests.push_back(std::move(entry.request));
        joined = true;
    };
    if (out) owe(*out);
    for (TimedOut& entry : timedOut) owe(entry);
    // Their boxes go with the page: the trader learns their outcomes from the lookup.
    for (TimedOut& entry : answered) owe(entry);
    if (joined && state->owedJoined) state->owedJoined();
}

bool TimedOutRequests::handedOver(const ParseRecv& late) const { return handedOver(late.requestSerial); }

bool TimedOutRequests::handedOver(std::uint64_t key) const {
    return key != 0 && std::find(handedOver_.begin(), handedOver_.end(), key) != handedOver_.end();
}

bool TimedOutRequests::holds(std::int32_t index) const {
    if (out_ && out_->index == index) return true;
    return std::any_of(timedOut_.begin(), timedOut_.end(), [&](const TimedOut& entry) { return entry.index == index; });
}

bool TimedOutRequests::keeps(std::int32_t index) {
    if (index < 0 || !holds(index)) return false;
    if (std::find(kept_.begin(), kept_.end(), index) == kept_.end()) kept_.push_back(index);
    return true;
}

std::vector<std::int32_t> TimedOutRequests::released() {
    std::vector<std::int32_t> idle;
    std::erase_if(kept_, [&](std::int32_t index) {
        if (holds(index)) return false;
        idle.push_back(index);
        return true;
    });
    return idle;
}

void TimedOutRequests::leave(AsyncRecver* receivers, std::int32_t index) {
    if (receivers && index >= 0 && !keeps(index)) receivers->RemoveWinObjs(index);
}

std::int32_t TimedOutRequests::settle(AsyncRecver* receivers, AsyncRecvDelegate* page, std::int32_t index) {
    if (!receivers) return index;
    const bool gaveUp =
        std::any_of(timedOut_.begin(), timedOut_.end(), [&](const TimedOut& entry) { return entry.index == index; });
    if (index >= 0 && gaveUp && keeps(index)) index = receivers->SetWinobjs(page);
    // What else went out under it (a maximum, a list) still reaches the page.
    for (const std::int32_t idle : released())
        if (idle != index) receivers->ReleaseWinObjs(idle);
    return index;
}

}  // namespace etrade
