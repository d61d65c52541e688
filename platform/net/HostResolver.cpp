#include "net/HostResolver.h"

#include "net/AddressLookup.h"

namespace platform {

HostResolver::HostResolver(MainLoop& loop, Lookup lookup) : lookup_(std::move(lookup)), calls_(loop) {}

HostResolver::~HostResolver() = default;

void HostResolver::cancel() {
    calls_.cancel();
    // Swapped out first: a callback's destructor may start another lookup.
    std::map<std::uint64_t, Done> dropped;
    dropped.swap(pending_);
}

void HostResolver::resolve(const std::string& host, std::uint16_t port, Done done) {
    Lookup lookup = lookup_ ? lookup_ : Lookup(systemLookup);
    const std::uint64_t id = nextId_++;
    pending_.emplace(id, std::move(done));
    // The lookup thread carries the lookup and the id only. The call it returns runs on the
    // loop only while its results are wanted, so the resolver is there.
    calls_.run([this, id, lookup = std::move(lookup), host, port]() -> std::function<void()> {
        return [this, id, result = lookup(host, port)]() mutable { deliver(id, std::move(result)); };
    });
}

void HostResolver::deliver(std::uint64_t id, ResolvedHost result) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    Done done = std::move(it->second);
    pending_.erase(it);
    done(std::move(result));
}

ResolvedHost HostResolver::systemLookup(const std::string& host, std::uint16_t port) {
    ResolvedHost r;
    r.properIP = getProperIPWithAddress(host, port);
    r.firstIPv4 = firstIPv4Address(host);
    return r;
}

}  // namespace platform
