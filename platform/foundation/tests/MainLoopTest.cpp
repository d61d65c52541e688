#include "foundation/MainLoop.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

struct FakeLoop : ::testing::Test {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    MainLoop loop{clock};
    std::vector<std::string> log;
    auto rec(const std::string& s) {
        return [this, s] { log.push_back(s); };
    }
    void advanceAndRun(std::chrono::milliseconds d) {
        clock->advance(d);
        loop.processPending();
    }
};

TEST_F(FakeLoop, PostedDelayedAndCancelledCallsRunInOrder) {
    loop.postDelayed(30ms, rec("d30"));
    auto cancelled = loop.postDelayed(20ms, rec("cancelled"));
    loop.postDelayed(10ms, rec("d10a"));
    loop.postDelayed(10ms, rec("d10b"));  // same due time: order of creation
    loop.post(rec("p1"));
    loop.post(rec("p2"));
    cancelled.cancel();
    EXPECT_FALSE(cancelled.active());

    loop.processPending();
    EXPECT_EQ(log, (std::vector<std::string>{"p1", "p2"}));

    advanceAndRun(9ms);
    EXPECT_EQ(log.size(), 2u) << "nothing is due before its time";
    advanceAndRun(1ms);
    advanceAndRun(20ms);
    EXPECT_EQ(log, (std::vector<std::string>{"p1", "p2", "d10a", "d10b", "d30"}));
}

TEST_F(FakeLoop, FakeClockDrivesRepeatingTimerWithoutBursts) {
    int ticks = 0;
    auto h = loop.postRepeating(100ms, [&] { ++ticks; });
    advanceAndRun(99ms);
    EXPECT_EQ(ticks, 0);
    advanceAndRun(1ms);
    EXPECT_EQ(ticks, 1);
    advanceAndRun(100ms);
    EXPECT_EQ(ticks, 2);
    advanceAndRun(1000ms);  // a stalled loop runs once, not ten times
    EXPECT_EQ(ticks, 3);
    h.cancel();
    advanceAndRun(1000ms);
    EXPECT_EQ(ticks, 3);
}

TEST_F(FakeLoop, CallbacksMayCancelThemselvesOthersAndPost) {
    TimerHandle self, other;
    int selfRuns = 0;
    self = loop.postRepeating(10ms, [&] {
        ++selfRuns;
        self.cancel();
        other.cancel();  // due in the same turn, must not run
        loop.post(rec("posted-from-timer"));
    });
    other = loop.postDelayed(10ms, rec("other"));
    advanceAndRun(10ms);
    loop.processPending();
    advanceAndRun(50ms);
    EXPECT_EQ(selfRuns, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"posted-from-timer"}));
}

TEST_F(FakeLoop, PostFromCallbackRunsNextTurn) {
    loop.post([&] {
        log.push_back("a");
        loop.post(rec("c"));
    });
    loop.post(rec("b"));
    loop.processPending();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    loop.processPending();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(FakeLoop, HandleOutlivingLoopIsHarmless) {
    TimerHandle h;
    {
        MainLoop inner(clock);
        h = inner.postDelayed(1s, [] {});
        EXPECT_TRUE(h.active());
    }
    EXPECT_FALSE(h.active());
    h.cancel();
}

TEST_F(FakeLoop, ScopedTimerCancelsOnDestruction) {
    { ScopedTimer t = loop.postDelayed(5ms, rec("never")); }
    advanceAndRun(10ms);
    EXPECT_TRUE(log.empty());
}

TEST_F(FakeLoop, FdKeepsSignallingATimerNotYetDueByTheLoopClock) {
    // The timerfd runs on real time; an outer loop driving fd() must still be woken for a
    // call that was not due by the loop's clock when the timerfd went off.
    auto readableWithin = [&](int ms) {
        pollfd p{loop.fd(), POLLIN, 0};
        return ::poll(&p, 1, ms) == 1;
    };
    loop.postDelayed(5ms, rec("due"));
    loop.processPending();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(readableWithin(2000)) << round;
        loop.processPending();
        EXPECT_TRUE(log.empty());
    }
    clock->advance(5ms);
    ASSERT_TRUE(readableWithin(2000));
    loop.processPending();
    EXPECT_EQ(log, (std::vector<std::string>{"due"}));
}

TEST(MainLoop, PostFromAnotherThreadWakesWaitingLoop) {
    MainLoop loop;
    std::atomic<bool> done{false};
    std::atomic<bool> looping{false};
    std::thread::id ranOn;
    loop.post([&] { looping = true; });
    std::thread worker([&] {
        // Posts only once the loop has turned: from then on it waits with nothing to do.
        while (!looping) std::this_thread::yield();
        loop.post([&] {
            ranOn = std::this_thread::get_id();
            done = true;
        });
    });
    // The loop blocks with nothing to do and no time limit: only the worker's post can end
    // the wait, so a lost wake-up holds the test until its time limit.
    while (!done) loop.runOnce(MainLoop::Duration::max());
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MainLoop, QuitFromAnotherThreadEndsRun) {
    MainLoop loop;
    std::atomic<bool> running{false};
    int turnsAfterQuit = 0;
    loop.post([&] { running = true; });
    // quit() itself, not a posted call, must wake the loop blocked with nothing to do.
    std::thread worker([&] {
        while (!running) std::this_thread::yield();
        loop.quit();
    });
    loop.run();
    worker.join();
    EXPECT_TRUE(running);

    // A finished run() leaves the loop usable: the next run() waits for the next quit().
    loop.post([&] {
        ++turnsAfterQuit;
        loop.quit();
    });
    loop.run();
    EXPECT_EQ(turnsAfterQuit, 1);
}

TEST(MainLoop, RealDelayedCallFiresAndFdTurnsReadable) {
    MainLoop loop;
    bool fired = false;
    loop.postDelayed(10ms, [&] { fired = true; });
    EXPECT_TRUE(loop.runUntil([&] { return fired; }, 2s));

    // An outer loop watching fd() sees a due timer without calling runOnce first.
    fired = false;
    loop.postDelayed(5ms, [&] { fired = true; });
    // (The post itself also makes fd() readable once; an outer loop just calls back again.)
    for (int turns = 0; !fired && turns < 10; ++turns) {
        pollfd p{loop.fd(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 2000), 1);
        loop.processPending();
    }
    EXPECT_TRUE(fired);
}

TEST(MainLoop, RealDelayedCallEndsALongerWait) {
    // The wait asked for is far longer than the call's delay; the call still runs on time,
    // also when it is added from another thread while the loop already waits.
    for (bool fromWorker : {false, true}) {
        MainLoop loop;
        std::atomic<bool> fired{false};
        std::atomic<bool> looping{false};
        auto add = [&] { loop.postDelayed(20ms, [&] { fired = true; }); };
        std::thread worker;
        if (fromWorker) {
            loop.post([&] { looping = true; });
            worker = std::thread([&] {
                while (!looping) std::this_thread::yield();
                add();
            });
        } else {
            add();
        }
        const auto start = std::chrono::steady_clock::now();
        for (int turns = 0; !fired && turns < 10; ++turns) loop.runOnce(30s);
        if (worker.joinable()) worker.join();
        EXPECT_TRUE(fired) << fromWorker;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << fromWorker;
    }
}

TEST(MainLoop, RealZeroDelayCallFromAPostedCallRunsInTheSameTurn) {
    // A later call already waits, so the new one is not the first timer the loop has.
    MainLoop loop;
    std::vector<std::string> log;
    loop.postDelayed(1h, [&] { log.push_back("later"); });
    loop.processPending();
    loop.post([&] {
        log.push_back("posted");
        loop.postDelayed(0ms, [&] { log.push_back("zero delay"); });
        loop.post([&] { log.push_back("posted by posted"); });
    });
    loop.processPending();
    EXPECT_EQ(log, (std::vector<std::string>{"posted", "zero delay"}));
    loop.processPending();
    EXPECT_EQ(log, (std::vector<std::string>{"posted", "zero delay", "posted by posted"}));
}

TEST(MainLoop, FdTurnsQuietOnceWorkIsDone) {
    // An outer loop driving fd() would spin if a handled wake-up or timer stayed readable.
    MainLoop loop;
    auto readable = [&] {
        pollfd p{loop.fd(), POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    };
    EXPECT_FALSE(readable());
    loop.post([] {});
    loop.post([] {});
    EXPECT_TRUE(readable());
    EXPECT_TRUE(loop.processPending());
    EXPECT_FALSE(readable()) << "posted calls handled";
    EXPECT_FALSE(loop.processPending());

    bool fired = false;
    loop.postDelayed(5ms, [&] { fired = true; });
    loop.processPending();  // the wake-up from postDelayed
    pollfd p{loop.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    EXPECT_TRUE(loop.processPending());
    EXPECT_TRUE(fired);
    EXPECT_FALSE(readable()) << "due timer handled";
}

TEST(MainLoop, DescriptorWatchFiresAndCanRemoveItself) {
    MainLoop loop;
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
    std::string received;
    WatchHandle w;
    w = loop.watch(sv[0], IoReadable, [&](unsigned ready) {
        EXPECT_TRUE(ready & IoReadable);
        char buf[16];
        ssize_t n = ::read(sv[0], buf, sizeof buf);
        if (n > 0) received.append(buf, static_cast<size_t>(n));
        w.remove();
    });
    ASSERT_TRUE(w.valid());
    EXPECT_FALSE(loop.watch(sv[0], IoReadable, [](unsigned) {}).valid()) << "one watch per descriptor";

    ASSERT_EQ(::write(sv[1], "hi", 2), 2);
    EXPECT_TRUE(loop.runUntil([&] { return !received.empty(); }, 2s));
    EXPECT_EQ(received, "hi");
    EXPECT_FALSE(w.active());

    // After removal further data does not call back.
    ASSERT_EQ(::write(sv[1], "x", 1), 1);
    loop.runOnce(10ms);
    EXPECT_EQ(received, "hi");
    ::close(sv[0]);
    ::close(sv[1]);
}

// Whatever runs a call (posted, due, a ready descriptor) is inside a turn; the turn is over
// for the caller of runOnce.
TEST(MainLoop, ACallKnowsItRunsInsideATurn) {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    MainLoop loop{clock};
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
    std::vector<std::string> inside;
    loop.post([&] { inside.push_back(loop.inTurn() ? "posted" : "posted, outside"); });
    loop.postDelayed(10ms, [&] { inside.push_back(loop.inTurn() ? "due" : "due, outside"); });
    ScopedWatch w = loop.watch(sv[0], IoWritable, [&](unsigned) {
        inside.push_back(loop.inTurn() ? "ready" : "ready, outside");
        w.remove();
    });
    EXPECT_FALSE(loop.inTurn());
    clock->advance(10ms);
    loop.processPending();
    EXPECT_FALSE(loop.inTurn());
    EXPECT_EQ(inside, (std::vector<std::string>{"posted", "due", "ready"}));
    ::close(sv[0]);
    ::close(sv[1]);
}

TEST(MainLoop, WriteInterestAndHangUp) {
    MainLoop loop;
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
    unsigned seen = 0;
    ScopedWatch w = loop.watch(sv[0], IoWritable, [&](unsigned ready) { seen |= ready; });
    EXPECT_TRUE(loop.runUntil([&] { return (seen & IoWritable) != 0; }, 2s));

    seen = 0;
    ASSERT_TRUE(w.update(IoReadable));
    ::close(sv[1]);
    EXPECT_TRUE(loop.runUntil([&] { return (seen & IoReadable) != 0; }, 2s));
    EXPECT_FALSE(seen & IoWritable);
    w.remove();
    ::close(sv[0]);
}

TEST(MainLoop, UpdateFollowsTheLatestInterest) {
    MainLoop loop;
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
    unsigned seen = 0;
    ScopedWatch w = loop.watch(sv[0], IoWritable, [&](unsigned ready) { seen |= ready; });
    // Writable but not readable: whether a turn reports anything shows the live interest.
    for (unsigned interest : {IoReadable, IoReadable, IoWritable, IoWritable, IoReadable, IoNone}) {
        SCOPED_TRACE(interest);
        ASSERT_TRUE(w.update(interest));
        seen = 0;
        loop.runOnce(0ms);
        EXPECT_EQ(seen, interest == IoWritable ? unsigned(IoWritable) : 0u);
    }
    w.remove();
    EXPECT_FALSE(w.update(IoReadable)) << "a removed watch cannot be updated";
    ::close(sv[0]);
    ::close(sv[1]);
}

TEST(MainLoop, MainAccessorIsSetByOwner) {
    EXPECT_EQ(MainLoop::main(), nullptr);
    {
        MainLoop loop;
        MainLoop::setMain(&loop);
        EXPECT_EQ(MainLoop::main(), &loop);
    }
    EXPECT_EQ(MainLoop::main(), nullptr) << "a destroyed main loop unregisters itself";
}

}  // namespace
