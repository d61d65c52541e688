#include "foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

TEST(NotificationCenter, DeliversByNameAndSenderInOrder) {
    NotificationCenter nc;
    std::vector<std::string> log;
    int senderA = 0, senderB = 0;
    auto t1 = nc.addObserver("Reachability",
                             [&](const Notification& n) { log.push_back("1:" + std::any_cast<std::string>(n.info)); });
    auto t2 = nc.addObserver(
        "Reachability", [&](const Notification&) { log.push_back("2:fromA"); }, &senderA);
    auto all = nc.addObserver("", [&](const Notification& n) { log.push_back("all:" + n.name); });
    nc.post("Reachability", &senderB, std::string("up"));
    nc.post("Other");
    EXPECT_EQ(log, (std::vector<std::string>{"1:up", "all:Reachability", "all:Other"}));
    log.clear();
    nc.post("Reachability", &senderA, std::string("down"));
    EXPECT_EQ(log, (std::vector<std::string>{"1:down", "2:fromA", "all:Reachability"}));
}

TEST(NotificationCenter, TokenDestructionRemovesObserver) {
    NotificationCenter nc;
    int calls = 0;
    {
        auto token = nc.addObserver("N", [&](const Notification&) { ++calls; });
        nc.post("N");
    }
    nc.post("N");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ObserversMayRemoveThemselvesAndOthersDuringPost) {
    NotificationCenter nc;
    std::vector<std::string> log;
    ObserverToken first, second, third, late;
    first = nc.addObserver("N", [&](const Notification&) {
        log.push_back("first");
        first.reset();  // itself
        third.reset();  // a later one: must not be called in this post
        late = nc.addObserver("N", [&](const Notification&) { log.push_back("late"); });
    });
    second = nc.addObserver("N", [&](const Notification&) { log.push_back("second"); });
    third = nc.addObserver("N", [&](const Notification&) { log.push_back("third"); });
    nc.post("N");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    nc.post("N");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "second", "late"}));
}

TEST(NotificationCenter, TokenOutlivingCentreIsHarmless) {
    ObserverToken token;
    {
        NotificationCenter nc;
        token = nc.addObserver("N", [](const Notification&) {});
        EXPECT_TRUE(token.active());
    }
    EXPECT_FALSE(token.active());
    token.reset();
}

TEST(NotificationCenter, DefaultCentreIsOneInstance) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}
