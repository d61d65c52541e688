// The signals that ask the program to end reach it as a call on its loop, once each: a second
// one of a kind meets the default again, and the previous handlers come back with the object.
#include "foundation/TerminationSignals.h"

#include "foundation/MainLoop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Whatever this process had for `signal` before the test, put back when it ends.
class KeptDisposition {
public:
    explicit KeptDisposition(int signal) : signal_(signal) { ::sigaction(signal_, nullptr, &kept_); }
    ~KeptDisposition() { ::sigaction(signal_, &kept_, nullptr); }
    KeptDisposition(const KeptDisposition&) = delete;
    KeptDisposition& operator=(const KeptDisposition&) = delete;

private:
    int signal_;
    struct sigaction kept_ {};
};

void (*handlerOf(int signal))(int) {
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

void ignoredHere(int) {}

TEST(TerminationSignals, EachSignalIsACallOnTheLoopOnceAndTheOldHandlersComeBack) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        const KeptDisposition kept(signal);
        struct sigaction before {};
        before.sa_handler = ignoredHere;
        sigemptyset(&before.sa_mask);
        ::sigaction(signal, &before, nullptr);

        MainLoop loop;
        std::vector<int> heard;
        {
            TerminationSignals signals(loop, [&](int s) { heard.push_back(s); });
            ASSERT_TRUE(signals.installed());
            ASSERT_EQ(::kill(::getpid(), signal), 0);
            // Not in the handler: on the loop.
            EXPECT_TRUE(heard.empty());
            ASSERT_TRUE(loop.runUntil([&] { return !heard.empty(); }, 2000ms));
            EXPECT_EQ(heard, std::vector<int>{signal});
            // Taken once: the next one of the kind would meet the default.
            EXPECT_EQ(handlerOf(signal), SIG_DFL);
        }
        EXPECT_EQ(handlerOf(signal), &ignoredHere);
    }
}

// Under nohup, or as a job a script put in the background, a signal is ignored on entry: it
// stays ignored, so hanging up the terminal that started the program does not end it.
TEST(TerminationSignals, ASignalIgnoredOnEntryStaysIgnored) {
    const KeptDisposition kept(SIGHUP);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGHUP, &ignore, nullptr);

    MainLoop loop;
    std::vector<int> heard;
    TerminationSignals signals(loop, [&](int s) { heard.push_back(s); });
    ASSERT_TRUE(signals.installed());
    EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
    ASSERT_EQ(::kill(::getpid(), SIGHUP), 0);
    loop.runUntil([] { return false; }, 100ms);
    EXPECT_TRUE(heard.empty());
}

}  // namespace
