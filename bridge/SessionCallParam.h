#pragma once
// The callback record a caller hands the bridge with a request: who to call back
// (`CallBackObj`), what to call (`Sel`, taking the answer and the record's `Param`) and the
// caller's own value (`Param`), handed back unchanged.
//
// The record holds its receiver weakly, through the receiver's liveness token or a
// weak_ptr: an answer that arrives after the receiver is gone calls nothing, so a selector
// may capture the receiver's `this`. A connect callback gets its one result (null when
// connected, else a text) as the answer. Main thread only, like every bridge call.

#include "bridge/Value.h"
#include "foundation/LivenessToken.h"

#include <functional>
#include <memory>
#include <utility>
#include <variant>

namespace bridge {

// The receiver of a callback, held without keeping it alive.
class WeakReceiver {
public:
    WeakReceiver() = default;  // no receiver: never alive
    WeakReceiver(platform::LivenessToken::Watch watch) : ref_(std::move(watch)) {}
    template <class T>
    WeakReceiver(const std::weak_ptr<T>& object) : ref_(std::weak_ptr<const void>(object)) {}
    template <class T>
    WeakReceiver(const std::shared_ptr<T>& object) : ref_(std::weak_ptr<const void>(object)) {}

    bool alive() const;
    // Keeps a shared receiver alive for the length of a call (a watched one cannot be pinned;
    // main-thread use keeps it in place while the call runs).
    std::shared_ptr<const void> pin() const;

private:
    std::variant<platform::LivenessToken::Watch, std::weak_ptr<const void>> ref_;
};

class SessionCallParam {
public:
    using Selector = std::function<void(const Value& answer, const Value& param)>;

    SessionCallParam() = default;
    SessionCallParam(WeakReceiver CallBackObj, Selector Sel, Value Param = {})
        : CallBackObj_(std::move(CallBackObj)), Sel_(std::move(Sel)), Param_(std::move(Param)) {}

    const Value& Param() const { return Param_; }
    // True while the receiver lives and a selector is set.
    bool RespondsToSel() const { return Sel_ && CallBackObj_.alive(); }
    // Calls the selector with the answer and `Param` when the record responds; true when it
    // called.
    bool Send(const Value& answer) const;
    // The same with a second object of the sender's in place of `Param`.
    bool SendPair(const Value& first, const Value& second) const;

private:
    WeakReceiver CallBackObj_;
    Selector Sel_;
    Value Param_;
};

}  // namespace bridge
