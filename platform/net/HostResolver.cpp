#include "net/HostResolver.h"

#include "net/AddressLookup.h"

namespace platform {

HostResolver::HostResolver(MainLoop& loop, Lookup lookup) : lookup_(std::move(lookup)), calls_(loop) {}

HostResolver::~HostResolver() = default;

void HostResolver::cancel() { calls_.cancel(); }

void HostResolver::resolve(const std::string& host, std::uint16_t port, Done done) {
    Lookup lookup = lookup_ ? lookup_ : Lookup(systemLookup);
    calls_.run([lookup = std::move(lookup), host, port, done = std::move(done)]() mutable -> std::function<void()> {
        return [done = std::move(done), result = lookup(host, port)]() mutable { done(std::move(result)); };
    });
}

ResolvedHost HostResolver::systemLookup(const std::string& host, std::uint16_t port) {
    ResolvedHost r;
    r.properIP = getProperIPWithAddress(host, port);
    r.firstIPv4 = firstIPv4Address(host);
    return r;
}

}  // namespace platform
