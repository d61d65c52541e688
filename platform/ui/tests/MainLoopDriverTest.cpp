#include "ui/MainLoopDriver.h"

#include "uitestsupport/QtTestApp.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

namespace platform::ui {
namespace {

using namespace std::chrono_literals;

class MainLoopDriverTest : public ::testing::Test {
protected:
    void SetUp() override { test::app(); }
    MainLoop loop;
};

TEST_F(MainLoopDriverTest, PostedDelayedAndCrossThreadCallsRunUnderQt) {
    MainLoopDriver driver(loop);
    std::vector<int> order;
    loop.post([&] { order.push_back(1); });
    loop.postDelayed(15ms, [&] { order.push_back(3); });
    std::thread other([&] { loop.post([&] { order.push_back(2); }); });
    other.join();
    ASSERT_TRUE(test::runUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(MainLoopDriverTest, RepeatingTimerKeepsFiringBesideQtTimers) {
    MainLoopDriver driver(loop);
    int ticks = 0;
    bool qtFired = false;
    TimerHandle h = loop.postRepeating(5ms, [&] { ++ticks; });
    QTimer::singleShot(5, [&] { qtFired = true; });
    ASSERT_TRUE(test::runUntil([&] { return ticks >= 3 && qtFired; }));
    h.cancel();
}

}  // namespace
}  // namespace platform::ui
