#pragma once
// Name lookups off the main loop. A lookup may take seconds (a slow or absent resolver);
// run on the loop it would stop every timer and socket with it. Each lookup runs on a
// thread of its own and its result is posted back to the loop.
//
// Lifetime: a result that arrives after the resolver is gone, or after cancel(), is
// dropped; a lookup thread never touches the loop after that, so the resolver may be
// destroyed (before its loop) while a lookup is still blocked. The `done` callbacks stay
// with the resolver on the loop's thread: one whose result is dropped is released there, by
// cancel() or the destructor, never by a lookup thread that outlives them. The lookup itself
// may still be running after the resolver is gone, so it must own or copy what it reads.

#include "foundation/MainLoop.h"
#include "foundation/OffLoopCalls.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform {

struct ResolvedHost {
    // As getProperIPWithAddress: empty when the lookup failed, the last IPv6 address, or
    // the host text unchanged when no IPv6 address is listed.
    std::string properIP;
    // The first IPv4 address, empty when there is none.
    std::string firstIPv4;
};

class HostResolver {
public:
    // Runs on a lookup thread, maybe after the resolver is gone: it must be safe to call
    // from any thread and own or copy everything it reads.
    using Lookup = std::function<ResolvedHost(const std::string& host, std::uint16_t port)>;
    using Done = std::function<void(ResolvedHost)>;

    explicit HostResolver(MainLoop& loop, Lookup lookup = systemLookup);
    ~HostResolver();
    HostResolver(const HostResolver&) = delete;
    HostResolver& operator=(const HostResolver&) = delete;

    void setLookup(Lookup lookup) { lookup_ = std::move(lookup); }

    // Starts a lookup; `done` runs on the loop with its result unless cancelled first.
    void resolve(const std::string& host, std::uint16_t port, Done done);
    // Drops the results of every lookup started so far.
    void cancel();

    // The system's resolver (getaddrinfo).
    static ResolvedHost systemLookup(const std::string& host, std::uint16_t port);

private:
    void deliver(std::uint64_t id, ResolvedHost result);

    Lookup lookup_;
    std::map<std::uint64_t, Done> pending_;  // by lookup, until its result arrives
    std::uint64_t nextId_ = 0;
    OffLoopCalls calls_;  // last: gone first, so no result reaches a half-destroyed resolver
};

}  // namespace platform
