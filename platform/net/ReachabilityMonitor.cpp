#include "net/ReachabilityMonitor.h"

#include "foundation/FileIO.h"
#include "foundation/Log.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <string>
#include <vector>

namespace platform {

namespace {

constexpr unsigned kRouteUp = 0x0001;  // RTF_UP
constexpr unsigned kRouteReject = 0x0200;  // RTF_REJECT: the kernel's "unreachable" entries
constexpr std::size_t kRouteFileCap = 4u << 20;

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool hexValue(std::string_view text, unsigned& value) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return ec == std::errc() && end == text.data() + text.size();
}

bool allZero(std::string_view text) { return !text.empty() && text.find_first_not_of('0') == std::string_view::npos; }

template <class LineCheck>
bool anyLine(std::string_view text, LineCheck&& check) {
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        if (check(fields(line))) return true;
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return false;
}

bool usable(std::string_view flagsText, std::string_view device) {
    unsigned flags = 0;
    if (!hexValue(flagsText, flags)) return false;
    return (flags & kRouteUp) != 0 && (flags & kRouteReject) == 0 && device != "lo";
}

std::string readText(const char* path) {
    auto bytes = FileIO::readFile(path, kRouteFileCap);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

}  // namespace

bool ReachabilityMonitor::defaultRouteV4(std::string_view procNetRoute) {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
    return anyLine(procNetRoute, [](const std::vector<std::string_view>& f) {
        return f.size() >= 8 && allZero(f[1]) && f[1].size() == 8 && allZero(f[7]) && f[7].size() == 8 &&
            usable(f[3], f[0]);
    });
}

bool ReachabilityMonitor::defaultRouteV6(std::string_view procNetIpv6Route) {
    // destination prefix-length source source-length next-hop metric refcnt use flags device
    return anyLine(procNetIpv6Route, [](const std::vector<std::string_view>& f) {
        return f.size() >= 10 && f[0].size() == 32 && allZero(f[0]) && f[1] == "00" && usable(f[8], f[9]);
    });
}

bool ReachabilityMonitor::kernelHasDefaultRoute() {
    return defaultRouteV4(readText("/proc/net/route")) || defaultRouteV6(readText("/proc/net/ipv6_route"));
}

ReachabilityMonitor::ReachabilityMonitor(MainLoop& loop, NotificationCenter& center, Options options)
    : loop_(loop), center_(center), options_(std::move(options)) {
    if (!options_.probe) options_.probe = &ReachabilityMonitor::kernelHasDefaultRoute;
}

ReachabilityMonitor::~ReachabilityMonitor() { stopNotifier(); }

std::int32_t ReachabilityMonitor::evaluate() const {
    if (options_.loopbackReachable) return Reachable;
    return options_.probe() ? Reachable : NotReachable;
}

bool ReachabilityMonitor::startNotifier() {
    if (started_) return false;
    started_ = true;
    status_ = evaluate();
    post();
    if (!options_.useNetlink || !openNetlink()) {
        timer_ = loop_.postRepeating(options_.checkInterval, [this] { check(); });
    }
    return true;
}

void ReachabilityMonitor::stopNotifier() {
    started_ = false;
    timer_.cancel();
    closeNetlink();
}

void ReachabilityMonitor::check() {
    const std::int32_t now = evaluate();
    if (now == status_) return;
    status_ = now;
    post();
}

void ReachabilityMonitor::post() { center_.post(kReachabilityChangedNotification, this); }

bool ReachabilityMonitor::openNetlink() {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        Log::notice("reachability: no rtnetlink socket (errno ", errno, "), checking every ",
                    options_.checkInterval.count(), " ms");
        return false;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Log::notice("reachability: rtnetlink bind failed (errno ", errno, ")");
        ::close(fd);
        return false;
    }
    netlinkFd_ = fd;
    watch_ = loop_.watch(fd, IoReadable, [this](unsigned) { drainNetlink(); });
    if (!watch_.active()) {
        closeNetlink();
        return false;
    }
    return true;
}

void ReachabilityMonitor::closeNetlink() {
    watch_.remove();
    if (netlinkFd_ >= 0) ::close(netlinkFd_);
    netlinkFd_ = -1;
}

void ReachabilityMonitor::drainNetlink() {
    // The messages only say that something changed; the route tables are read afresh, so
    // their content (and a lost burst, ENOBUFS) does not matter.
    std::array<char, 8192> buffer{};
    for (;;) {
        const ssize_t n = ::recv(netlinkFd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == ENOBUFS) continue;
        break;
    }
    check();
}

}  // namespace platform
