/*
 * Checks the trade sessions that the bridge numbers from 2000 upwards. TCJYConnectSession returns
 * the number it opened, and the later calls take that number to find their session, whose name
 * ends in the offset from 2000. Calls for a number that was not opened this way do nothing. Each
 * test needs Start() first.
 */
#include "LoginChainFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bridge::test {

namespace {

using TCJYSessionsTest = LoginChainFixture;

// 2001 is still open when 2000 is given back, so the next open fills the gap and does not move on
// to 2002.
TEST_F(TCJYSessionsTest, OpensTakeTheFirstFreeTypeAndQuitsGiveItBack) {
    Start();
    EXPECT_EQ(bridge().TCJYConnectSession({}, "102"), 2000);
    EXPECT_EQ(bridge().TCJYConnectSession({}, "102"), 2001);
    bridge().TCJYSessionQuit(2000);
    EXPECT_EQ(Session("TCMultiJYSession0"), nullptr);
    bridge().TCJYSessionQuit(2000);  // not open: nothing
    EXPECT_EQ(bridge().TCJYConnectSession({}, "102"), 2000);
    EXPECT_NE(Session("TCMultiJYSession1"), nullptr);
}

TEST_F(TCJYSessionsTest, CallsReachOnlyOpenTypes) {
    Start();
    EXPECT_EQ(bridge().TCJYCall5xHJob(401, "F120=1", 2000, {}), 0);
    EXPECT_EQ(bridge().TCJYCall5xHCheck(401, "F120=1", 2000, {}), 0);
    // A type of the range that the caller did not open is not its to use.
    ASSERT_TRUE(bridge().ConnectSession(2005, {}, "102"));
    EXPECT_EQ(bridge().TCJYCall5xHJob(401, "F120=1", 2005, {}), 0);
    EXPECT_TRUE(Session("TCMultiJYSession5")->created.empty());

    ASSERT_EQ(bridge().TCJYConnectSession({}, "102"), 2000);
    EXPECT_EQ(bridge().TCJYCall5xHJob(401, "F120=1", 2000, {}), 1);
    EXPECT_EQ(LastSent("TCMultiJYSession0")->className, "CTAJob_TCV5_FuncCall");
    // The optional last argument chooses the job class: 2 sends a simple call, and leaving it out
    // sends a login.
    EXPECT_EQ(bridge().TCJYCall5xHCheck(401, "F120=1", 2000, {}, 2), 1);
    EXPECT_EQ(LastSent("TCMultiJYSession0")->className, "CTAJob_TCV5_SimpCall");
    EXPECT_EQ(bridge().TCJYCall5xHCheck(401, "F120=1", 2000, {}), 1);
    EXPECT_EQ(LastSent("TCMultiJYSession0")->className, "CTAJob_TCV5_Login");
}

TEST_F(TCJYSessionsTest, TheClientTypeBranchAndLoginGoToTheOpenSession) {
    Start();
    bridge().TCJYSetCliType(Value(7), 2000);
    EXPECT_TRUE(engineClient.sets.empty());
    ASSERT_EQ(bridge().TCJYConnectSession({}, "102"), 2000);
    // The list below is compared exactly, so settings made while connecting must not be in it.
    engineClient.sets.clear();
    bridge().TCJYSetCliType(Value("12"), 2000);
    bridge().TCJYSetBranchID(88, 2000);
    EXPECT_EQ(engineClient.sets, (std::vector<std::string>{"CliType", "FuncID_KHJY", "InitQueryOn", "BranchID"}));
    bridge().TCJYLoginSuccess("T1", "acct", "0101", 36, 2000);
    EXPECT_STREQ(Client("TCMultiJYSession0")->GetQORID(), "T1");
    EXPECT_TRUE(Session("TCMultiJYSession0")->IsLogined());
    bridge().TCJYSetCheckAnsIXErrorType(true);
    EXPECT_TRUE(bridge().state().m_bCheckAnsIXErrorType);
}

// The second callback value is the session number, which lets one callback serve several sessions.
TEST_F(TCJYSessionsTest, TheConnectCallbackGetsTheSessionNumber) {
    Start();
    ASSERT_EQ(bridge().TCJYConnectSession(RecordingCallback(caller_), "102"), 2000);
    ConnectEvent("TCMultiJYSession0", 2000, DrainFamily::TCMultiJY, "down");
    ASSERT_EQ(caller_->calls.size(), 1U);
    EXPECT_EQ(caller_->calls[0].first, Value("down"));
    EXPECT_EQ(caller_->calls[0].second, Value(2000));
}

}  // namespace

}  // namespace bridge::test
