// Sites given by name are looked up off the main loop: a resolver that takes seconds stops
// neither the loop nor the time-out check, and a lookup that answers after its attempt was
// given up is ignored.
#include "ECommFixture.h"

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace ecommtest;

namespace {

// A lookup that blocks until the test lets it answer (or five seconds pass).
class SlowLookup {
public:
    platform::HostResolver::Lookup lookup() {
        return [this](const std::string& host, std::uint16_t) {
            std::unique_lock lock(mutex_);
            ++started_;
            thread_ = std::this_thread::get_id();
            changed_.notify_all();
            changed_.wait_for(lock, 5s, [&] { return released_; });
            platform::ResolvedHost r;
            r.properIP = host;  // a name with IPv4 addresses only
            r.firstIPv4 = "127.0.0.1";
            return r;
        };
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool waitStarted(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 2s, [&] { return started_ >= n; });
    }
    // The thread the last lookup ran on.
    std::thread::id thread() {
        std::lock_guard lock(mutex_);
        return thread_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    int started_ = 0;
    std::thread::id thread_;
};

class ECommLookupTest : public ECommTest {
protected:
    void SetUp() override {
        ECommTest::SetUp();
        hub.sites[0].ip = "quote-a.test";
        comm->setAddressLookup(slow.lookup());
    }
    void TearDown() override { slow.release(); }

    SlowLookup slow;
};

TEST_F(ECommLookupTest, SlowLookupDoesNotStopTheLoop) {
    ASSERT_TRUE(send(4600, 1));
    ASSERT_TRUE(slow.waitStarted(1));
    // A lookup made on the loop's thread would have held the send until it answered.
    EXPECT_NE(slow.thread(), std::this_thread::get_id());
    // The loop goes on turning, time-out check included, while the lookup runs.
    bool ran = false;
    loop.post([&] { ran = true; });
    loop.runOnce(0ms);
    EXPECT_TRUE(ran);
    tick(3);
    EXPECT_TRUE(receiver.calls.empty());
    EXPECT_TRUE(comm->bconnflag);

    slow.release();
    ASSERT_TRUE(waitCalls(1));
    EXPECT_EQ(receiver.calls[0].result.resultStat, 1);
    EXPECT_EQ(server.connectionsAccepted(), 1);
}

TEST_F(ECommLookupTest, LookupAnsweringAfterTheTimeOutIsIgnored) {
    ASSERT_TRUE(send(4600, 1));
    ASSERT_TRUE(slow.waitStarted(1));
    tick(9);
    ASSERT_EQ(receiver.calls.size(), 1u);
    EXPECT_EQ(receiver.calls[0].result.resultStat, 0);

    slow.release();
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
