#include "net/HostResolver.h"

#include "testsupport/ThreadGate.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// A lookup held at the gate. The lookup threads own the gate with the test: a thread still on
// its way out when the test has returned touches nothing of its frame.
HostResolver::Lookup gated(const std::shared_ptr<test::ThreadGate>& gate) {
    return [gate](const std::string&, std::uint16_t) {
        gate->pass();
        return ResolvedHost{"x", "127.0.0.1"};
    };
}

}  // namespace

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
    auto gate = std::make_shared<test::ThreadGate>();
    int delivered = 0;
    {
        HostResolver gone(loop, gated(gate));
        gone.resolve("a.test", 1, [&](const ResolvedHost&) { ++delivered; });
    }
    HostResolver resolver(loop, gated(gate));
    resolver.resolve("b.test", 1, [&](const ResolvedHost&) { ++delivered; });
    resolver.cancel();
    resolver.resolve("c.test", 1, [&](const ResolvedHost&) { delivered += 10; });
    gate->open();
    ASSERT_TRUE(loop.runUntil([&] { return delivered == 10 && gate->passed() == 3; }, 2s));
    loop.runUntil([] { return false; }, 50ms);
    EXPECT_EQ(delivered, 10);
}

// A callback whose result is dropped is released by the resolver on the loop's thread, at
// once, not later by the lookup thread: what it holds may belong to that thread only.
TEST(HostResolver, DroppedCallbacksAreReleasedByTheResolver) {
    MainLoop loop;
    auto gate = std::make_shared<test::ThreadGate>();
    auto held = [](std::weak_ptr<int>& seen) {
        auto owned = std::make_shared<int>(0);
        seen = owned;
        return [owned](const ResolvedHost&) {};
    };
    std::weak_ptr<int> destroyed;
    std::weak_ptr<int> cancelled;
    std::weak_ptr<int> kept;
    HostResolver resolver(loop, gated(gate));
    {
        HostResolver gone(loop, gated(gate));
        gone.resolve("a.test", 1, held(destroyed));
    }
    EXPECT_TRUE(destroyed.expired());
    resolver.resolve("b.test", 1, held(cancelled));
    resolver.cancel();
    EXPECT_TRUE(cancelled.expired());
    resolver.resolve("c.test", 1, held(kept));
    EXPECT_FALSE(kept.expired());
    gate->open();
    ASSERT_TRUE(loop.runUntil([&] { return kept.expired(); }, 2s));
}
