#include "foundation/OffLoopCalls.h"

#include <mutex>
#include <thread>

namespace platform {

// What a worker shares with its owner: the loop to post to, and whether anyone still wants
// the result. Each generation of calls (see cancel) has its own.
struct OffLoopCalls::Shared {
    std::mutex mutex;
    MainLoop* loop = nullptr;  // null once the results are no longer wanted
};

OffLoopCalls::OffLoopCalls(MainLoop& loop) : loop_(loop), shared_(std::make_shared<Shared>()) {
    shared_->loop = &loop_;
}

OffLoopCalls::~OffLoopCalls() {
    std::lock_guard lock(shared_->mutex);
    shared_->loop = nullptr;
}

void OffLoopCalls::cancel() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->loop = nullptr;
    }
    shared_ = std::make_shared<Shared>();
    shared_->loop = &loop_;
}

void OffLoopCalls::run(Work work) {
    std::thread([shared = shared_, work = std::move(work)] {
        std::function<void()> done = work();
        std::lock_guard lock(shared->mutex);
        if (!shared->loop) return;
        shared->loop->post([shared, done = std::move(done)] {
            // Cancelled while the result waited on the loop.
            bool wanted = false;
            {
                std::lock_guard lock2(shared->mutex);
                wanted = shared->loop != nullptr;
            }
            if (wanted && done) done();
        });
    }).detach();
}

}  // namespace platform
