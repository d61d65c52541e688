// Sites given by name are looked up off the main loop: a resolver that takes seconds stops
// neither the loop nor the time-out check, and a lookup that answers after its attempt was
// given up is ignored.
#include "ECommFixture.h"

#include "testsupport/ThreadGate.h"

#include <memory>
#include <thread>

using namespace ecommtest;

namespace {

class ECommLookupTest : public ECommTest {
protected:
    void SetUp() override {
        ECommTest::SetUp();
        hub.sites[0].ip = "quote-a.test";
        // The lookup threads own the gate with the test: one may still be on its way out
        // when the test has ended.
        comm->setAddressLookup([gate = gate](const std::string& host, std::uint16_t) {
            gate->pass();
            platform::ResolvedHost r;
            r.properIP = host;  // a name with IPv4 addresses only
            r.firstIPv4 = "127.0.0.1";
            return r;
        });
    }
    void TearDown() override { gate->open(); }

    std::shared_ptr<platform::test::ThreadGate> gate = std::make_shared<platform::test::ThreadGate>();
};

TEST_F(ECommLookupTest, SlowLookupDoesNotStopTheLoop) {
    ASSERT_TRUE(send(4600, 1));
    ASSERT_TRUE(gate->waitArrived(1));
    // A lookup made on the loop's thread would have held the send until it answered.
    EXPECT_NE(gate->lastThread(), std::this_thread::get_id());
    // The loop goes on turning, time-out check included, while the lookup runs.
    bool ran = false;
    loop.post([&] { ran = true; });
    loop.runOnce(0ms);
    EXPECT_TRUE(ran);
    tick(3);
    EXPECT_TRUE(receiver.calls.empty());
    EXPECT_TRUE(comm->bconnflag);

    gate->open();
    ASSERT_TRUE(waitCalls(1));
    EXPECT_EQ(receiver.calls[0].result.resultStat, 1);
    EXPECT_EQ(server.connectionsAccepted(), 1);
}

TEST_F(ECommLookupTest, LookupAnsweringAfterTheTimeOutIsIgnored) {
    ASSERT_TRUE(send(4600, 1));
    ASSERT_TRUE(gate->waitArrived(1));
    tick(9);
    ASSERT_EQ(receiver.calls.size(), 1u);
    EXPECT_EQ(receiver.calls[0].result.resultStat, 0);

    gate->open();
    loop.runUntil([] { return false; }, 100ms);
    EXPECT_EQ(server.connectionsAccepted(), 0);
    EXPECT_EQ(receiver.calls.size(), 1u);

    // The next request looks the name up again and is answered.
    ASSERT_TRUE(send(4600, 2));
    ASSERT_TRUE(waitCalls(2));
    EXPECT_EQ(receiver.calls[1].result.resultStat, 1);
}

TEST_F(ECommLookupTest, NameWithoutUsableAddressFailsAtOnce) {
    comm->setAddressLookup([](const std::string&, std::uint16_t) { return platform::ResolvedHost{}; });
    ASSERT_TRUE(send(4600, 1));
    ASSERT_TRUE(waitCalls(1));
    EXPECT_EQ(receiver.calls[0].result.resultStat, 0);
    EXPECT_FALSE(comm->bconnflag);
}

}  // namespace
