/*
 * Checks how default routes are read from the kernel's route tables, then when the monitor posts a
 * change. The monitor tests replace the clock and the route check: they set routeUp, advance the
 * fake clock, let the loop process what is due, and then look at the number of posts and the
 * status. Nothing waits for real time, and the kernel watch stays off except in the last test.
 */
#include "net/ReachabilityMonitor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Column titles as in /proc/net/route; a table holding only this line has no routes.
const char* const kV4Head = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

struct V4Case {
    const char* name;
    std::string table;
    bool expected;
};

TEST(ReachabilityRoutes, ReadsTheIpv4DefaultRoute) {
    const std::vector<V4Case> cases = {
        {"empty file", "", false},
        {"header only", kV4Head, false},
        {"default route via eth0",
         std::string(kV4Head) + "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", true},
        {"only a subnet route", std::string(kV4Head) + "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n",
         false},
        {"default route through the loopback",
         std::string(kV4Head) + "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", false},
        {"default route that is down",
         std::string(kV4Head) + "eth0\t00000000\t0100A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", false},
        {"default reject route", std::string(kV4Head) + "eth0\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n",
         false},
        {"second line is the default, no final newline",
         std::string(kV4Head) + "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n" +
             "wlan0\t00000000\t0100A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0",
         true},
        {"truncated line", std::string(kV4Head) + "eth0\t00000000\t0100A8C0\t0003", false},
        {"garbage flags", std::string(kV4Head) + "eth0\t00000000\t0100A8C0\tzz\t0\t0\t100\t00000000\t0\t0\t0\n", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ReachabilityMonitor::defaultRouteV4(c.table), c.expected) << c.name;
}

TEST(ReachabilityRoutes, ReadsTheIpv6DefaultRoute) {
    const std::string zero(32, '0');
    const std::string gw = "fe800000000000000000000000000001";
    // Builds one row as in /proc/net/ipv6_route: destination and prefix length, source and its
    // length, next hop, metric, two counters, flags, device. Lengths are hex, so "40" below means
    // 64.
    auto line = [&](const std::string& dest, const char* plen, const char* flags, const char* dev) {
        return dest + " " + plen + " " + zero + " 00 " + gw + " 00000400 00000001 00000000 " + flags + "     " + dev +
            "\n";
    };
    struct Case {
        const char* name;
        std::string table;
        bool expected;
    };
    // The flags 00000201 carry both up and reject on eth0, which shows that the reject bit alone
    // rules a route out, whatever the device. The short line ends after the source address and
    // must be skipped without reading further.
    const std::vector<Case> cases = {
        {"default via eth0", line(zero, "00", "00450003", "eth0"), true},
        {"the kernel's unreachable default on lo", line(zero, "00", "00200200", "lo"), false},
        {"reject flag elsewhere", line(zero, "00", "00000201", "eth0"), false},
        {"a /64 only", line("fd000000000000000000000000000000", "40", "00000001", "eth0"), false},
        {"short line", zero + " 00 " + zero, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ReachabilityMonitor::defaultRouteV6(c.table), c.expected) << c.name;
}

// The sender is kept only to be compared with the monitor's address.
struct Counter {
    int posts = 0;
    const void* sender = nullptr;
};

// Member order matters: the loop is built on the clock, and the token comes after the center and
// the counter that its callback uses, so it is destroyed before them.
class ReachabilityMonitorTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    MainLoop loop{clock};
    NotificationCenter center;
    bool routeUp = false;
    Counter counter;
    ObserverToken token =
        center.addObserver(ReachabilityMonitor::kReachabilityChangedNotification, [this](const Notification& n) {
            ++counter.posts;
            counter.sender = n.sender;
        });

    ReachabilityMonitor::Options options(bool loopback = false) {
        ReachabilityMonitor::Options o;
        o.loopbackReachable = loopback;
        o.useNetlink = false;
        o.checkInterval = 5s;
        // Reads routeUp at each check, so a test can change the route while a monitor runs. It
        // captures the fixture, which the monitors, being locals of the test bodies, do not
        // outlive.
        o.probe = [this] { return routeUp; };
        return o;
    }
};

TEST_F(ReachabilityMonitorTest, FirstCheckIsPostedAtOnceEvenWhenUnreachable) {
    ReachabilityMonitor monitor(loop, center, options());
    ASSERT_TRUE(monitor.startNotifier());
    // The loop has not run yet, so this post came from within startNotifier() itself.
    EXPECT_EQ(counter.posts, 1);
    EXPECT_EQ(counter.sender, &monitor);
    EXPECT_EQ(monitor.currentReachabilityStatus(), ReachabilityMonitor::NotReachable);
    EXPECT_FALSE(monitor.startNotifier());
}

// Counted from the start, checks fall due at 5, 10 and 15 s. The one at 5 s finds no change, the
// route comes up but 9 s is too early, 10 s makes the second post and 15 s, with the route gone
// again, the third.
TEST_F(ReachabilityMonitorTest, PeriodicCheckPostsOnlyChanges) {
    ReachabilityMonitor monitor(loop, center, options());
    monitor.startNotifier();
    clock->advance(5s);
    loop.processPending();
    EXPECT_EQ(counter.posts, 1);  // unchanged

    routeUp = true;
    clock->advance(4s);
    loop.processPending();
    EXPECT_EQ(counter.posts, 1);  // not yet due
    clock->advance(1s);
    loop.processPending();
    EXPECT_EQ(counter.posts, 2);
    EXPECT_EQ(monitor.currentReachabilityStatus(), ReachabilityMonitor::Reachable);

    routeUp = false;
    clock->advance(5s);
    loop.processPending();
    EXPECT_EQ(counter.posts, 3);
    EXPECT_EQ(monitor.currentReachabilityStatus(), ReachabilityMonitor::NotReachable);

    monitor.stopNotifier();
    routeUp = true;
    // Long enough for two more checks, and the route has changed, so a check left running would
    // post.
    clock->advance(10s);
    loop.processPending();
    EXPECT_EQ(counter.posts, 3);
}

// Both monitors get the same failing probe, so the option alone makes the difference. They also
// share the center, and the counter would mix their posts, so only the status is compared.
TEST_F(ReachabilityMonitorTest, LoopbackCountsAsReachableWhenTheSettingSaysSo) {
    ReachabilityMonitor monitor(loop, center, options(true));
    monitor.startNotifier();
    EXPECT_EQ(monitor.currentReachabilityStatus(), ReachabilityMonitor::Reachable);
    ReachabilityMonitor strict(loop, center, options(false));
    strict.startNotifier();
    EXPECT_EQ(strict.currentReachabilityStatus(), ReachabilityMonitor::NotReachable);
}

// Whether the watch starts depends on the machine. If it does, only its stopping is checked; if
// not, the route must be found after one interval of 5 s.
TEST_F(ReachabilityMonitorTest, KernelWatchStartsAndStops) {
    auto o = options();
    o.useNetlink = true;
    ReachabilityMonitor monitor(loop, center, o);
    monitor.startNotifier();
    // A container may refuse rtnetlink; then the periodic check must run instead.
    if (!monitor.watchingKernel()) {
        routeUp = true;
        clock->advance(5s);
        loop.processPending();
        EXPECT_EQ(monitor.currentReachabilityStatus(), ReachabilityMonitor::Reachable);
    }
    monitor.stopNotifier();
    EXPECT_FALSE(monitor.watchingKernel());
}

}  // namespace
