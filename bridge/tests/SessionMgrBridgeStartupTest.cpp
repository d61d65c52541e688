/*
 * Checks what Init does to the holder and when the main-thread timer runs. A start sets the
 * session manager and the init text, reads the server counters from the profile and begins the
 * pump; a failed one leaves the holder empty and can be repeated. Time is a fake clock, so nothing
 * fires until Advance moves it and runs the loop.
 */
#include "bridge/SessionMgrBridge.h"

#include "BridgeFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace bridge::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class SessionMgrBridgeStartupTest : public BridgeFixture {
protected:
    // Puts a counter in place of the real pump before any Init, because the timer chain begins
    // with a successful start.
    SessionMgrBridgeStartupTest() {
        bridge().ops().SetMainThreadTimers([this] { ++pumps; });
    }

    // Moves the fake clock on and runs what became due.
    void Advance(milliseconds step) {
        clock_->advance(step);
        loop_.processPending();
    }

    int pumps = 0;
};

TEST_F(SessionMgrBridgeStartupTest, InitStartsTheCoreOnceAndRegistersTheServicesOnce) {
    EXPECT_TRUE(bridge().Init("1.00"));
    EXPECT_TRUE(bridge().ops().Started());
    EXPECT_EQ(holder().m_strInitText, "1.00");
    EXPECT_EQ(holder().m_pISessionManager, manager_);
    qor::mobile::test::FakeSessionManager* first = manager_;

    // A second Init returns true but is ignored, so the text stays "1.00" and the services are
    // registered once.
    EXPECT_TRUE(bridge().Init("2.00"));
    EXPECT_EQ(registrations, 1);
    EXPECT_EQ(manager_, first);
    EXPECT_EQ(holder().m_strInitText, "1.00");
}

TEST_F(SessionMgrBridgeStartupTest, AFailedStartCanBeRetried) {
    managerInitResult = 7;
    EXPECT_FALSE(bridge().Init("1.00"));
    EXPECT_FALSE(bridge().ops().Started());
    EXPECT_EQ(holder().m_pISessionManager, nullptr);
    EXPECT_TRUE(holder().m_strInitText.empty());

    managerInitResult = 0;
    EXPECT_TRUE(bridge().Init("1.00"));
    EXPECT_TRUE(bridge().ops().Started());
    // The failed start dropped the core's data model with what was registered in it.
    EXPECT_EQ(registrations, 2);
}

TEST_F(SessionMgrBridgeStartupTest, ServerCountersSkipAbsentKeys) {
    // The count bounds the search to keys 0001 to 0003. The missing 0002 leaves no gap in the
    // list, and 0004 is not read.
    WriteProfile("[Frame]\nSCNTR_NUM=3\nSCNTR0001=10.0.0.1:7709\nSCNTR0003=10.0.0.3:7709\nSCNTR0004=beyond\n");
    Start();
    EXPECT_EQ(holder().m_arrScntr, (std::vector<std::string>{"10.0.0.1:7709", "10.0.0.3:7709"}));
}

TEST_F(SessionMgrBridgeStartupTest, NoCountWithoutServerCounters) {
    WriteProfile("[Frame]\nSCNTR_NUM=0\nSCNTR0001=10.0.0.1:7709\n");
    Start();
    EXPECT_TRUE(holder().m_arrScntr.empty());
}

TEST_F(SessionMgrBridgeStartupTest, TheTimerPumpsEverySecondFromOneSecondAfterAStart) {
    Start();
    Advance(milliseconds(999));
    EXPECT_EQ(pumps, 0);
    Advance(milliseconds(1));
    EXPECT_EQ(pumps, 1);
    for (int i = 0; i < 3; ++i) Advance(seconds(1));
    EXPECT_EQ(pumps, 4);
    // A second start adds no second chain.
    Start();
    Advance(seconds(1));
    EXPECT_EQ(pumps, 5);
}

TEST_F(SessionMgrBridgeStartupTest, NoTimerAfterAFailedStart) {
    managerInitResult = 1;
    EXPECT_FALSE(bridge().Init("1.00"));
    Advance(seconds(5));
    EXPECT_EQ(pumps, 0);
}

TEST_F(SessionMgrBridgeStartupTest, TheTimerGoesWithTheBridge) {
    Start();
    Advance(seconds(1));
    EXPECT_EQ(pumps, 1);
    // Destroying the bridge must end the chain, or a due timer would call into a bridge that is
    // gone.
    DropBridge();
    Advance(seconds(3));
    EXPECT_EQ(pumps, 1);
}

}  // namespace
}  // namespace bridge::test
