// Page fetches against the loopback HTTP server: bodies, failures, the time-out on the loop's
// clock, refused addresses and fetches dropped with their fetcher.
#include "net/WebPageFetch.h"

#include "foundation/Clock.h"
#include "httpserver/HttpServer.h"
#include "testsupport/ClosedPort.h"
#include "testsupport/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Joins a local HTTP server, a loop on a hand-moved clock and one fetcher. A fetch's time-out
// passes only when a test advances the clock.
class WebPageFetchTest : public ::testing::Test {
protected:
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server.port()) + path;
    }
    // Fetches and waits for the callback; nothing when it never came.
    std::optional<std::optional<std::string>> fetch(const std::string& address, MainLoop::Duration timeout = 8s) {
        // The outer optional tells whether the callback came, the inner one whether it brought a
        // body. A failed fetch is therefore a set result holding nothing.
        std::optional<std::optional<std::string>> result;
        fetcher.get(address, timeout, [&](std::optional<std::string> body) { result = std::move(body); });
        // The callback must come from a turn of the loop, even for an address that get() can
        // refuse at once.
        EXPECT_FALSE(result) << "reported inside get()";
        loop.runUntil([&] { return result.has_value(); }, 10s);
        return result;
    }
    // Turns the loop until the server has seen `n` requests; a server that does not answer
    // gives the loop no event to wake for, so the turns do not wait.
    bool serverSaw(std::size_t n) {
        return test::waitFor(
            [&] {
                loop.runOnce(0ms);
                return server.requests().size() >= n;
            },
            10s);
    }
    static HttpServer::Response page(std::string body, HttpServer::Framing framing = HttpServer::Framing::Length,
                                     int status = 200) {
        HttpServer::Response r;
        r.status = status;
        r.body = std::move(body);
        r.framing = framing;
        return r;
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    MainLoop loop{clock};
    HttpServer server;
    // Declared last and so destroyed first, while the loop it refers to still exists.
    WebPageFetch fetcher{loop};
};

TEST_F(WebPageFetchTest, BodiesOfEveryFramingArrive) {
    // Each of the six characters takes three bytes in UTF-8, so the body has 18 bytes and the two
    // chunks of 9 split it after the third character.
    HttpServer::Response chunks = page("第一段第二段", HttpServer::Framing::Chunked);
    chunks.chunkSizes = {9, 9};
    server.route("/len", page("<a href=\"x\">t</a>"));
    server.route("/chunks", chunks);
    server.route("/close", page("until the end", HttpServer::Framing::Close));
    const struct {
        const char* path;
        const char* body;
    } cases[] = {{"/len", "<a href=\"x\">t</a>"}, {"/chunks", "第一段第二段"}, {"/close", "until the end"}};
    for (const auto& c : cases) {
        const auto result = fetch(url(c.path));
        ASSERT_TRUE(result) << c.path;
        EXPECT_EQ(*result, std::optional<std::string>(c.body)) << c.path;
    }
    // Each page asked for once, on a connection of its own, with nothing cached.
    const auto asked = server.requests();
    // The requests are in the order of the cases, because each fetch waits for its callback before
    // the next one starts.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].head.rfind("GET /len HTTP/1.1\r\n", 0), 0u);
    // The port belongs in the Host line here, since the server does not listen on the default port
    // 80.
    EXPECT_NE(asked[0].head.find("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"), std::string::npos);
    EXPECT_NE(asked[0].head.find("\r\nCache-Control: no-cache\r\n"), std::string::npos);
    EXPECT_NE(asked[0].head.find("\r\nConnection: close\r\n"), std::string::npos);
    EXPECT_EQ(server.connections(), 3);
    EXPECT_EQ(fetcher.pending(), 0u);
}

TEST_F(WebPageFetchTest, FailuresGiveNothing) {
    server.route("/missing", page("gone", HttpServer::Framing::Length, 404));
    // The header promises 100 bytes and the body has 5, so the connection ends inside the body.
    // The lambda is called on the spot to build the response.
    server.route("/cut", [] {
        HttpServer::Response r;
        r.headers = {"Content-Length: 100"};
        r.body = "short";
        r.framing = HttpServer::Framing::Raw;
        return r;
    }());
    test::ClosedPort closed;
    // A refused status, a cut body, a port nobody listens on, and three addresses that cannot be
    // fetched: https, a blank in the path, and no URL at all. Every one of them must still call
    // back, with nothing inside.
    for (const std::string& address :
         {url("/missing"), url("/cut"), "http://127.0.0.1:" + std::to_string(closed.port()) + "/",
          std::string("https://127.0.0.1/"), std::string("http://127.0.0.1:80/a b"), std::string("not a url")}) {
        const auto result = fetch(address);
        ASSERT_TRUE(result) << address;
        EXPECT_FALSE(*result) << address;
    }
}

TEST_F(WebPageFetchTest, ASilentServerTimesOutOnTheLoopsClock) {
    HttpServer::Response slow = page("late");
    slow.delayMs = 60 * 60 * 1000;  // the server's stop ends the wait
    server.route("/slow", slow);
    std::optional<std::optional<std::string>> result;
    // Called directly and not through fetch(), because the clock has to be moved between the
    // request and the time-out.
    fetcher.get(url("/slow"), 8s, [&](std::optional<std::string> body) { result = std::move(body); });
    // The clock stands still until the request has arrived, so the time-out strikes while waiting
    // for the answer and not while connecting.
    ASSERT_TRUE(serverSaw(1));
    clock->advance(7s);
    loop.runOnce(0ms);
    // After 7 of the 8 seconds nothing may be reported; one more second reaches the limit exactly,
    // and that must be enough.
    EXPECT_FALSE(result);
    clock->advance(1s);
    ASSERT_TRUE(loop.runUntil([&] { return result.has_value(); }, 10s));
    EXPECT_FALSE(*result);
}

TEST_F(WebPageFetchTest, AFetcherDroppedFirstCallsNothing) {
    HttpServer::Response slow = page("late");
    slow.delayMs = 60 * 60 * 1000;
    server.route("/slow", slow);
    // Lives outside the block below, so a callback that ran too late would still write to a valid
    // variable.
    bool called = false;
    {
        // A fetcher of its own on the shared loop: it is destroyed at the end of the block while
        // the loop and the server carry on.
        WebPageFetch early(loop);
        early.get(url("/slow"), 8s, [&](const std::optional<std::string>&) { called = true; });
        ASSERT_TRUE(serverSaw(1));
        EXPECT_EQ(early.pending(), 1u);
        // This failure would be reported on a later turn of the loop. No turn happens before the
        // fetcher goes, so the report is still outstanding then.
        early.get("not a url", 8s, [&](const std::optional<std::string>&) { called = true; });
    }
    clock->advance(10s);
    // By now the 8s limit has passed. The second turn gives work queued during the first one its
    // chance to run.
    loop.runOnce(0ms);
    loop.runOnce(0ms);
    EXPECT_FALSE(called);
    EXPECT_EQ(fetcher.pending(), 0u);
}

TEST(WebPageUrl, PartsAndRefusals) {
    // A missing port means 80 and a missing path "/", also in front of a bare query, while the
    // fragment is dropped. An IPv6 host loses its brackets for connecting but keeps them in the
    // Host header, which names the port only when it is not 80.
    const struct {
        const char* url;
        const char* host;
        std::uint16_t port;
        const char* path;
        const char* hostHeader;
    } good[] = {
        {"http://127.0.0.1:17680/news/1.htm", "127.0.0.1", 17680, "/news/1.htm", "127.0.0.1:17680"},
        {"HTTP://example.test", "example.test", 80, "/", "example.test"},
        {"http://h?x=1&y=2#top", "h", 80, "/?x=1&y=2", "h"},
        {"http://[::1]:8080/p", "::1", 8080, "/p", "[::1]:8080"},
    };
    for (const auto& g : good) {
        const auto u = WebPageFetch::parseUrl(g.url);
        ASSERT_TRUE(u) << g.url;
        EXPECT_EQ(u->host, g.host) << g.url;
        EXPECT_EQ(u->port, g.port) << g.url;
        EXPECT_EQ(u->path, g.path) << g.url;
        EXPECT_EQ(u->hostHeader, g.hostHeader) << g.url;
    }
    // Ports 0 and 65536 lie just outside the valid range. A line end or a blank in the path would
    // break up the request line, and the last three rows have unbalanced or wrongly followed
    // brackets.
    for (const char* bad : {"https://h/", "ftp://h/", "http://", "http://:80/", "http://h:0/", "http://h:65536/",
                            "http://h:/", "http://h:8x/", "http://user@h/", "http://h/a\r\nX: y", "http://h/a b",
                            "http://[::1/", "http://[::1]x/", "http://h]/"})
        EXPECT_FALSE(WebPageFetch::parseUrl(bad)) << bad;
}

}  // namespace
