#include "net/HostResolver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

using namespace platform;
using namespace std::chrono_literals;

TEST(HostResolver, ResultArrivesOnTheLoop) {
    MainLoop loop;
    HostResolver resolver(loop, [](const std::string& host, std::uint16_t port) {
        return ResolvedHost{host + ":" + std::to_string(port), "127.0.0.1"};
    });
    std::optional<ResolvedHost> got;
    resolver.resolve("quote.test", 7709, [&](const ResolvedHost& r) { got = r; });
    ASSERT_TRUE(loop.runUntil([&] { return got.has_value(); }, 2s));
    EXPECT_EQ(got->properIP, "quote.test:7709");
    EXPECT_EQ(got->firstIPv4, "127.0.0.1");
}

TEST(HostResolver, SystemLookupOfLiterals) {
    ResolvedHost v4 = HostResolver::systemLookup("127.0.0.1", 80);
    EXPECT_EQ(v4.properIP, "127.0.0.1");
    EXPECT_EQ(v4.firstIPv4, "127.0.0.1");
    ResolvedHost v6 = HostResolver::systemLookup("::1", 80);
    EXPECT_EQ(v6.properIP, "::1");
    EXPECT_EQ(v6.firstIPv4, "");
}

TEST(HostResolver, CancelledOrDestroyedResolverDeliversNothing) {
    MainLoop loop;
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    std::atomic<int> finished{0};
    auto blocking = [&](const std::string&, std::uint16_t) {
        std::unique_lock lock(m);
        cv.wait_for(lock, 5s, [&] { return go; });
        ++finished;
        return ResolvedHost{"x", "127.0.0.1"};
    };
    int delivered = 0;
    {
        HostResolver gone(loop, blocking);
        gone.resolve("a.test", 1, [&](const ResolvedHost&) { ++delivered; });
    }
    HostResolver resolver(loop, blocking);
    resolver.resolve("b.test", 1, [&](const ResolvedHost&) { ++delivered; });
    resolver.cancel();
    resolver.resolve("c.test", 1, [&](const ResolvedHost&) { delivered += 10; });
    {
        std::lock_guard lock(m);
        go = true;
    }
    cv.notify_all();
    ASSERT_TRUE(loop.runUntil([&] { return delivered == 10 && finished == 3; }, 2s));
    loop.runUntil([] { return false; }, 50ms);
    EXPECT_EQ(delivered, 10);
}
