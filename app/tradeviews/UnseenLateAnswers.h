#pragma once
// A page's late answers the trader has not seen yet, against its confirmation box. While one
// waits unseen nothing the box confirms goes (it may answer the very request made again), and
// those that come while the box is open are told after it. The order, cancel and bank pages
// confirm through it; what each leaves idle when a request is held back is its own. Main
// thread only.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace etrade {

class HubState;

class UnseenLateAnswers {
public:
    // A late answer came, and `tell` shows it: at once held under an open box, else from the
    // window system's loop (the trade loop's turn that brought it goes on). Unseen until `seen`.
    void came(QObject* page, std::function<void()> tell);
    // Whether `tell` must wait for the open box (then it is held for after it): the page asks
    // first thing as it would show its answer.
    bool holds(const std::function<void()>& tell);
    // The answer's box opens now.
    void seen() { unseen_ -= unseen_ > 0 ? 1 : 0; }

    // Asks `question` (true: confirmed) behind a RequestGate of `page` over `state`, for
    // `what` ("委托", "撤单", "转账"). Returns the trader's answer for the page to act on (then
    // it calls tellHeld after), or none when the gate held it back: then `idle` has left the
    // page idle and the answers held are told (dropped after an ended session), the trader was
    // told why, and where the page went with its session nothing of it was touched.
    std::optional<bool> ask(QObject* page, const HubState* state, const std::string& what,
                            const std::function<bool()>& question, const std::function<void()>& idle);
    // Tells the answers held under the box just closed, in the order they came.
    void tellHeld();
    // The page's session ended: the answers not seen yet are never told by it (the hub looks
    // their requests up), and hold nothing back.
    void reset() {
        unseen_ = 0;
        held_.clear();
    }

private:
    bool asking_ = false;
    // Come and not yet shown: held, posted, or waiting on the page (the lock, the typing).
    std::size_t unseen_ = 0;
    std::vector<std::function<void()>> held_;
};

}  // namespace etrade
