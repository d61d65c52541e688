/*
 * Checks the text handling around a connection: IPv4 literals rewritten as NAT64 addresses, the
 * HTTP CONNECT request and the judgement of its reply, and hosts turned into address text. Most
 * cases are tables of input and expected result, where an empty string stands for a refusal or a
 * failed lookup. The reply parser keeps state between feeds, so each reply gets a fresh object.
 */
#include "net/AddressLookup.h"
#include "net/HttpProxyConnect.h"
#include "net/Nat64.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

TEST(Nat64, TranslatesDottedLiterals) {
    struct Case {
        const char* host;
        const char* text;
    } cases[] = {
        {"10.1.2.3", "64:ff9b::0a01:0203"},
        {"192.168.0.255", "64:ff9b::c0a8:00ff"},
        {"0.0.0.0", "64:ff9b::0000:0000"},
        {"256.1.2.3", ""},  // would spill into the next group
        {"1.2.3", ""},  // two dots
        {"1.2.3.4.5", ""},  // four dots
        {"1..2.3", ""},  // empty part
        {"a.b.c.d", ""},
        {"hq.example.com", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(nat64Text(c.host), c.text) << c.host;
    EXPECT_TRUE(isDottedIPv4("1.2.3.4"));
    EXPECT_TRUE(isDottedIPv4("..."));  // shape only; nat64Text refuses it
    EXPECT_FALSE(isDottedIPv4("::1"));
}

// The user name decides: with an empty one the password "secret" is dropped and no
// Proxy-Authorization line is sent.
TEST(HttpProxyConnect, RequestWithAndWithoutCredentials) {
    EXPECT_EQ(HttpProxyConnect::request("10.0.0.1", 7709, "", "secret"),
              "CONNECT 10.0.0.1:7709 HTTP/1.1\r\nUser-Agent: Mozilla/4.0\r\n"
              "Connection: Keep-Alive\r\n\r\n");
    EXPECT_EQ(HttpProxyConnect::request("q.example", 80, "user", "pass"),
              "CONNECT q.example:80 HTTP/1.1\r\nUser-Agent: Mozilla/4.0\r\n"
              "Connection: Keep-Alive\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n");
}

// Only the code in the first line counts, so the 200 at the end of the 502 line changes nothing,
// and 2000 must not pass as 200. The code stays 0 while the head is incomplete or when its first
// line cannot be read.
TEST(HttpProxyConnect, JudgedByStatusLineOfCompleteHead) {
    using S = HttpProxyConnect::State;
    struct Case {
        std::string reply;
        S state;
        int code;
    } cases[] = {
        {"HTTP/1.1 200 Connection established\r\n\r\n", S::Accepted, 200},
        {"HTTP/1.0 200 OK\r\nProxy-Agent: x\r\n\r\n", S::Accepted, 200},
        {"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 200\r\n\r\n", S::Refused, 407},
        {"HTTP/1.1 502 Bad Gateway 200\r\n\r\n", S::Refused, 502},
        {"200 OK\r\n\r\n", S::Refused, 0},
        {"HTTP/1.1 2000 x\r\n\r\n", S::Refused, 0},
        {"HTTP/1.1 200", S::Waiting, 0},  // head not complete yet
        {"HTTP/1.1 200 OK\r\n", S::Waiting, 0},
    };
    for (const auto& c : cases) {
        HttpProxyConnect p;
        auto* b = reinterpret_cast<const std::uint8_t*>(c.reply.data());
        EXPECT_EQ(p.feed(b, c.reply.size()), c.state) << c.reply;
        EXPECT_EQ(p.statusCode(), c.code) << c.reply;
    }
}

TEST(HttpProxyConnect, HeadSplitAnywhereAndRemainderKept) {
    std::string reply = "HTTP/1.1 200 Connection established\r\n\r\nXY";
    // Both ends are included, so one of the two feeds is empty at cut 0 and at the last cut. With
    // the cut between X and Y the first feed already completes the head, and the second must still
    // add Y to the remainder.
    for (std::size_t cut = 0; cut <= reply.size(); ++cut) {
        HttpProxyConnect p;
        auto* b = reinterpret_cast<const std::uint8_t*>(reply.data());
        p.feed(b, cut);
        EXPECT_EQ(p.feed(b + cut, reply.size() - cut), HttpProxyConnect::State::Accepted) << cut;
        EXPECT_EQ(p.takeRemainder(), (std::vector<std::uint8_t>{'X', 'Y'})) << cut;
    }
}

// One byte past the limit without a blank line must end in Refused, as Waiting would let a proxy
// grow the head without bound.
TEST(HttpProxyConnect, EndlessHeadRefused) {
    HttpProxyConnect p;
    std::string junk(HttpProxyConnect::kMaxHead + 1, 'a');
    EXPECT_EQ(p.feed(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size()),
              HttpProxyConnect::State::Refused);
}

TEST(AddressLookup, LiteralsAndFailures) {
    EXPECT_EQ(getProperIPWithAddress("127.0.0.1", 80), "127.0.0.1");  // IPv4 only: unchanged
    EXPECT_EQ(getProperIPWithAddress("::1", 80), "::1");
    EXPECT_EQ(getProperIPWithAddress("2001:db8::1", 80), "2001:db8::1");
    // The .invalid domain is reserved and never resolves, so this fails on any properly set up
    // resolver.
    EXPECT_EQ(getProperIPWithAddress("no-such-host.invalid", 80), "");
    EXPECT_EQ(firstIPv4Address("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(firstIPv4Address("no-such-host.invalid"), "");
}
