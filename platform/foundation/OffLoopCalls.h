#pragma once
// Work that must not hold up the main loop (a name lookup, inflating a large answer) runs
// on a thread of its own and hands its result back to the loop. The work returns the call
// to make with its result; that call runs on the loop unless cancel() came first or the
// owner is gone.
//
// Lifetime: a thread whose result is no longer wanted never touches the loop, so the owner
// may be destroyed (before its loop) while work is still running. The work must therefore
// own or copy everything it reads.

#include "foundation/MainLoop.h"

#include <functional>
#include <memory>

namespace platform {

class OffLoopCalls {
public:
    // Runs on the worker thread; returns what the loop does with the result.
    using Work = std::function<std::function<void()>()>;

    explicit OffLoopCalls(MainLoop& loop);
    ~OffLoopCalls();
    OffLoopCalls(const OffLoopCalls&) = delete;
    OffLoopCalls& operator=(const OffLoopCalls&) = delete;

    void run(Work work);
    // Drops the results of every call started so far.
    void cancel();

private:
    struct Shared;

    MainLoop& loop_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace platform
