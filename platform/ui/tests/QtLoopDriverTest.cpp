#include "ui/MainThread.h"
#include "ui/QtLoopDriver.h"

#include "uitestsupport/QtTestApp.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::ui {
namespace {

using namespace std::chrono_literals;

// A stand-in for the main loop: an eventfd that is readable while work is pending.
class FakeLoop {
public:
    FakeLoop() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~FakeLoop() { close(fd_); }
    int fd() const { return fd_; }
    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = write(fd_, &one, sizeof one);
    }
    void drain() {
        std::uint64_t value = 0;
        [[maybe_unused]] auto n = read(fd_, &value, sizeof value);
    }

private:
    int fd_;
};

class QtLoopDriverTest : public ::testing::Test {
protected:
    void SetUp() override { test::app(); }
};

TEST_F(QtLoopDriverTest, DescriptorWakesDispatch) {
    FakeLoop loop;
    int calls = 0;
    QtLoopDriver driver(loop.fd(), [&]() -> std::optional<std::chrono::milliseconds> {
        loop.drain();
        ++calls;
        return std::nullopt;
    });
    ASSERT_TRUE(test::runUntil([&] { return calls == 1; }));  // the first turn
    loop.wake();
    ASSERT_TRUE(test::runUntil([&] { return calls == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 2);  // drained: no more calls
}

TEST_F(QtLoopDriverTest, NextTimerIsScheduled) {
    FakeLoop loop;
    int calls = 0;
    QtLoopDriver driver(loop.fd(), [&]() -> std::optional<std::chrono::milliseconds> {
        ++calls;
        if (calls < 3) {
            return 5ms;
        }
        return std::nullopt;
    });
    ASSERT_TRUE(test::runUntil([&] { return calls == 3; }));
}

TEST_F(QtLoopDriverTest, DispatchDoesNotNestInsideAModalLoop) {
    FakeLoop loop;
    int depth = 0;
    int maxDepth = 0;
    int calls = 0;
    std::unique_ptr<QtLoopDriver> driver;
    driver = std::make_unique<QtLoopDriver>(loop.fd(), [&]() -> std::optional<std::chrono::milliseconds> {
        ++depth;
        ++calls;
        maxDepth = std::max(maxDepth, depth);
        loop.drain();
        if (calls == 2) {
            // A handler that runs a nested loop while more work arrives.
            QEventLoop nested;
            loop.wake();
            QTimer::singleShot(30, &nested, &QEventLoop::quit);
            nested.exec();
        }
        --depth;
        return std::nullopt;
    });
    ASSERT_TRUE(test::runUntil([&] { return calls == 1; }));
    loop.wake();
    ASSERT_TRUE(test::runUntil([&] { return calls == 3; }));
    EXPECT_EQ(maxDepth, 1);
}

TEST_F(QtLoopDriverTest, DeferredCallsDropWithTheirContext) {
    int posted = 0;
    int delayed = 0;
    auto keep = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    MainThread::post(keep.get(), [&] { ++posted; });
    MainThread::post(gone.get(), [&] { posted += 10; });
    MainThread::after(5, keep.get(), [&] { ++delayed; });
    MainThread::after(5, gone.get(), [&] { delayed += 10; });
    gone.reset();
    EXPECT_EQ(posted, 0);  // never synchronous
    ASSERT_TRUE(test::runUntil([&] { return posted == 1 && delayed == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(delayed, 1);
}

TEST_F(QtLoopDriverTest, DelayedCallsRunByTheMainLoopsClock) {
    test::FakeMainLoop fake;
    int delayed = 0;
    bool heldTheLoop = false;  // a box the call opened would have held the loop
    auto keep = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    MainThread::after(250, keep.get(), [&] {
        ++delayed;
        heldTheLoop |= fake.loop().inTurn();
    });
    MainThread::after(250, gone.get(), [&] { delayed += 10; });
    MainThread::after(-5, keep.get(), [&] { delayed += 100; });  // a negative delay is no delay
    gone.reset();
    fake.advance(std::chrono::milliseconds(0));
    EXPECT_EQ(delayed, 100);
    fake.advance(std::chrono::milliseconds(249));
    EXPECT_EQ(delayed, 100) << "not before its time, however long the test took";
    fake.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(delayed, 101) << "on time, and never for a context that is gone";
    fake.advance(std::chrono::seconds(10));
    EXPECT_EQ(delayed, 101);
    EXPECT_FALSE(heldTheLoop) << "run from the event loop's queue, after the loop's turn";
}

}  // namespace
}  // namespace platform::ui
