#include "net/HostResolver.h"

#include "net/AddressLookup.h"

#include <mutex>
#include <thread>

namespace platform {

// What a lookup thread shares with its resolver: the loop to post to, and whether anyone
// still wants the result. Each resolver generation (see cancel) has its own.
struct HostResolver::Shared {
    std::mutex mutex;
    MainLoop* loop = nullptr;  // null once the results are no longer wanted
};

HostResolver::HostResolver(MainLoop& loop, Lookup lookup)
    : loop_(loop), lookup_(std::move(lookup)), shared_(std::make_shared<Shared>()) {
    shared_->loop = &loop_;
}

HostResolver::~HostResolver() {
    std::lock_guard lock(shared_->mutex);
    shared_->loop = nullptr;
}

void HostResolver::cancel() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->loop = nullptr;
    }
    shared_ = std::make_shared<Shared>();
    shared_->loop = &loop_;
}

void HostResolver::resolve(const std::string& host, std::uint16_t port, Done done) {
    std::shared_ptr<Shared> shared = shared_;
    Lookup lookup = lookup_ ? lookup_ : Lookup(systemLookup);
    std::thread([shared, lookup = std::move(lookup), host, port, done = std::move(done)]() mutable {
        ResolvedHost result = lookup(host, port);
        std::lock_guard lock(shared->mutex);
        if (!shared->loop) return;
        shared->loop->post([shared, done = std::move(done), result = std::move(result)]() mutable {
            // Cancelled while the result waited on the loop.
            bool wanted = false;
            {
                std::lock_guard lock2(shared->mutex);
                wanted = shared->loop != nullptr;
            }
            if (wanted) done(std::move(result));
        });
    }).detach();
}

ResolvedHost HostResolver::systemLookup(const std::string& host, std::uint16_t port) {
    ResolvedHost r;
    r.properIP = getProperIPWithAddress(host, port);
    r.firstIPv4 = firstIPv4Address(host);
    return r;
}

}  // namespace platform
