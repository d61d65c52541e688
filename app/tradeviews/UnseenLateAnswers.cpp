#include "tradeviews/UnseenLateAnswers.h"

#include "tradeviews/RequestGate.h"

#include "ui/MainThread.h"

#include <algorithm>
#include <utility>

namespace etrade {

void UnseenLateAnswers::came(QObject* page, std::function<void()> tell) {
    ++unseen_;
    // Held at once under an open box, for that box's gate to see.
    if (asking_)
        held_.push_back(std::move(tell));
    else
        platform::ui::MainThread::post(page, std::move(tell));
}

bool UnseenLateAnswers::holds(const std::function<void()>& tell) {
    if (!asking_) return false;
    held_.push_back(tell);
    return true;
}

std::optional<bool> UnseenLateAnswers::ask(QObject* page, const HubState* state, const std::string& what,
                                           const std::function<bool()>& question, const std::function<void()>& idle) {
    const RequestGate gate(page, state);
    asking_ = true;
    const bool confirmed = question();
    // The page may have gone with its session, and this with it: nothing of it is read then.
    const bool answerWaiting = !gate.sessionEnded() && unseen_ > 0;
    const auto settle = [this, &gate, &idle] {
        asking_ = false;
        if (idle) idle();
        if (!gate.sessionEnded()) {
            tellHeld();
            return;
        }
        unseen_ -= std::min(unseen_, held_.size());
        held_.clear();
    };
    if (gate.holdsBack(confirmed, what, settle, answerWaiting)) return std::nullopt;
    asking_ = false;
    return confirmed;
}

void UnseenLateAnswers::tellHeld() {
    for (const std::function<void()>& tell : std::exchange(held_, {})) tell();
}

}  // namespace etrade
