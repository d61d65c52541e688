#pragma once
// Lets a call that may run after its owner is gone find that out. The owner keeps a
// LivenessToken member; a deferred call (a posted task, a timer, a worker's result) captures
// token.watch() and checks alive() before it touches the owner.
//
// The token belongs to its object: a copied or moved-to object gets a token of its own, so
// watches keep following the object they were taken from. Watches may be copied and checked
// on any thread; the owner's destruction (or revoke()) happens on the thread that runs the
// deferred calls, so a call that saw alive() true runs with the owner present.

#include <memory>

namespace platform {

class LivenessToken {
public:
    class Watch {
    public:
        Watch() = default;  // watches nothing, never alive
        bool alive() const noexcept { return !flag_.expired(); }
        explicit operator bool() const noexcept { return alive(); }

    private:
        friend class LivenessToken;
        explicit Watch(const std::shared_ptr<const char>& flag) : flag_(flag) {}
        std::weak_ptr<const char> flag_;
    };

    LivenessToken() : flag_(std::make_shared<const char>(0)) {}
    LivenessToken(const LivenessToken&) : LivenessToken() {}
    LivenessToken& operator=(const LivenessToken&) noexcept { return *this; }  // NOLINT(bugprone-unhandled-*): no copy
    ~LivenessToken() = default;

    Watch watch() const { return Watch(flag_); }
    // Every watch reads as gone from now on (for a destructor that still has work to do).
    void revoke() noexcept { flag_.reset(); }

private:
    std::shared_ptr<const char> flag_;
};

}  // namespace platform
