#pragma once
// Watches whether the machine can reach the network and posts a notification when that
// changes, standing in for the system's reachability monitor.
//
// "Reachable" means a default route (IPv4 or IPv6) leaves through an interface other than
// the loopback. A setting makes the loopback count as reachable, so that tests and the local
// demo against loopback servers work on a machine without any other network.
//
// The first check runs when the notifier starts and its result is always posted, so the
// owner learns the state at once. Afterwards the monitor re-checks on every rtnetlink link,
// address or route message; when no rtnetlink socket can be opened it checks periodically.
// Everything runs on the main loop's thread; the notification is posted there.

#include "foundation/MainLoop.h"
#include "foundation/NotificationCenter.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace platform {

class ReachabilityMonitor {
public:
    static constexpr const char* kReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";
    static constexpr std::int32_t NotReachable = 0;
    static constexpr std::int32_t Reachable = 1;

    // Answers whether a default route leaves through a non-loopback interface.
    using RouteProbe = std::function<bool()>;

    struct Options {
        bool loopbackReachable = false;
        // Period of the fallback check (and of the check when useNetlink is off).
        std::chrono::milliseconds checkInterval{10000};
        bool useNetlink = true;
        RouteProbe probe;  // null: the kernel's route tables
    };

    ReachabilityMonitor(MainLoop& loop, NotificationCenter& center, Options options);
    ~ReachabilityMonitor();
    ReachabilityMonitor(const ReachabilityMonitor&) = delete;
    ReachabilityMonitor& operator=(const ReachabilityMonitor&) = delete;

    // Checks once, posts the result, then keeps watching. False when already started.
    bool startNotifier();
    void stopNotifier();

    // 0 not reachable, 1 reachable; 0 before the first check.
    std::int32_t currentReachabilityStatus() const { return status_; }
    // Checks now and posts when the status changed.
    void check();
    // True while an rtnetlink socket drives the checks.
    bool watchingKernel() const { return netlinkFd_ >= 0; }

    // Readers of the kernel's route tables (the text of /proc/net/route and
    // /proc/net/ipv6_route): true when a usable default route leaves through an interface
    // other than "lo".
    static bool defaultRouteV4(std::string_view procNetRoute);
    static bool defaultRouteV6(std::string_view procNetIpv6Route);
    static bool kernelHasDefaultRoute();

private:
    std::int32_t evaluate() const;
    bool openNetlink();
    void closeNetlink();
    void drainNetlink();
    void post();

    MainLoop& loop_;
    NotificationCenter& center_;
    Options options_;
    std::int32_t status_ = NotReachable;
    bool started_ = false;
    int netlinkFd_ = -1;
    ScopedWatch watch_;
    ScopedTimer timer_;
};

}  // namespace platform
