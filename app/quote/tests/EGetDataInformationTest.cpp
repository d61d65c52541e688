// Information pages cut into links and into title, time and text, and the internet address
// lookup: over a scripted fetcher for the cutting, and against the loopback HTTP server
// through the hub's own fetcher.
#include "TradeHubFixture.h"

#include "foundation/TextCodec.h"
#include "httpserver/HttpServer.h"
#include "testsupport/ClosedPort.h"

#include <chrono>

namespace tradehubtest {
namespace {

using namespace std::chrono_literals;

// Turns the hub's callback lookups into plain calls: a helper starts one, runs the loop until the
// callback has stored a result or 10 seconds pass, and returns it. Tests choose what is fetched
// through serve(), or leave the hub's own fetcher in place.
class InformationTest : public TradeHubTest {
protected:
    // Every fetch answers `page` at once.
    void serve(const std::optional<std::string>& page) {
        // The page is captured by value because the argument may be a temporary that ends with the
        // serve() call, while the fetches come later.
        hub->setInfoFetcher(
            [this, page](const std::string& url, std::chrono::seconds timeout, const EGetData::PageDone& done) {
                asked.push_back(url);
                EXPECT_EQ(timeout, std::chrono::seconds(8));
                done(page);
            });
    }
    std::vector<InfoUnit> links(const std::string& url) {
        // An empty optional means that no callback has come, which an empty list could not tell
        // from a page without links.
        std::optional<std::vector<InfoUnit>> out;
        hub->getInformationTitleData(url, [&](std::vector<InfoUnit> found) { out = std::move(found); });
        EXPECT_TRUE(loop.runUntil([&] { return out.has_value(); }, 10s)) << url;
        return out.value_or(std::vector<InfoUnit>{});
    }
    std::string text(const std::string& url) {
        std::optional<std::string> out;
        hub->getInformationTextData(url, [&](const std::string& found) { out = found; });
        EXPECT_TRUE(loop.runUntil([&] { return out.has_value(); }, 10s)) << url;
        // Differs from an empty text, so a callback that never came is not taken for an empty
        // result.
        return out.value_or("(none)");
    }
    std::string internetAddress() {
        std::optional<std::string> out;
        hub->GetInterNetIp([&](const std::string& found) { out = found; });
        EXPECT_TRUE(loop.runUntil([&] { return out.has_value(); }, 10s));
        return out.value_or("(none)");
    }
    std::vector<std::string> asked;
};

TEST_F(InformationTest, LinksBecomeAbsoluteOnTheInformationServer) {
    hub->infoServerAddress = "127.0.0.1:17680";
    // With state 1 the received bytes are added to dataRec; with state 2, used further down, they
    // are added to dataRec_3G.
    hub->netStat = 1;
    const std::string page = "<ul><li><a href=\"news/1.htm\">第一条</A></li>"
                             "<li><a href=\"http://x.test/q?a=1&amp;b=2\">第二条</a></li>"
                             "<li><a href='http://y.test/2.htm'>third</a></li><a href=\"broken\" no close";
    serve(page);
    const auto found = links("http://127.0.0.1:17680/list");
    // The unclosed fourth anchor is dropped and does not disturb the three before it.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].href, "http://127.0.0.1:17680/news/1.htm");
    EXPECT_EQ(found[0].title, "第一条");
    // An escaped ampersand makes even an absolute address one on the information server.
    EXPECT_EQ(found[1].href, "http://127.0.0.1:17680/http://x.test/q?a=1&b=2");
    EXPECT_EQ(found[2].href, "http://y.test/2.htm");
    EXPECT_EQ(found[2].title, "third");
    EXPECT_FLOAT_EQ(hub->dataRec, static_cast<float>(page.size()));
    EXPECT_FLOAT_EQ(hub->dataRec_3G, 0.0f);
    EXPECT_EQ(asked, std::vector<std::string>{"http://127.0.0.1:17680/list"});
}

TEST_F(InformationTest, TextPageTitleTimeAndBody) {
    // The br marks split the paragraph into title, time and body, and the spaces and tabs around
    // the body are trimmed.
    serve("<html><p>标题<br/>2026-03-18 09:30<br/>\t 正文内容 \t</p></html>");
    EXPECT_EQ(text("u"), "正文内容");
    EXPECT_EQ(hub->currTitleString, "标题");
    EXPECT_EQ(hub->currTimeString, "2026-03-18 09:30");
    // A page without a paragraph, with a cut-off one, or none at all leaves the last text.
    for (const std::optional<std::string>& page :
         {std::optional<std::string>("no paragraph"), std::optional<std::string>("<p>a<br/>b"),
          std::optional<std::string>("<p>a<br/>b<br/>c"), std::optional<std::string>("\xff\xfe"),
          std::optional<std::string>()}) {
        // Each page lacks something: the paragraph, the third part, the closing tag, readable
        // text, or the page itself. The callback still comes, with the text of the last good page,
        // and the title stays too, although two of these pages carry a new one.
        serve(page);
        EXPECT_EQ(text("u"), "正文内容");
        EXPECT_EQ(hub->currTitleString, "标题");
    }
    // Links are not remembered in this way: a failed fetch gives an empty list.
    serve(std::nullopt);
    EXPECT_TRUE(links("u").empty());
}

TEST_F(InformationTest, AddressPagesAreCutAtTheirMarks) {
    // The frame address must stand in double quotes that are closed; the unquoted and the unclosed
    // form give an empty text.
    const struct {
        const char* page;
        const char* frame;
    } frames[] = {{"<iframe src=\"http://h/ip.asp\" width=1>", "http://h/ip.asp"},
                  {"<iframe src=http://h/ip.asp>", ""},
                  {"<iframe src=\"unclosed", ""},
                  {"no frame", ""}};
    for (const auto& f : frames) EXPECT_EQ(EGetData::frameAddressIn(f.page), f.frame) << f.page;
    // The address is what stands in brackets after the mark, and a missing bracket leaves the
    // result empty.
    const struct {
        const char* page;
        const char* address;
    } addresses[] = {{"<center>您的IP是：[203.0.113.7] 来自：某地</center>", "203.0.113.7"},
                     {"您的IP是：[203.0.113.7", ""},
                     {"您的IP是 203.0.113.7", ""}};
    for (const auto& a : addresses) EXPECT_EQ(EGetData::internetAddressIn(a.page), a.address) << a.page;
}

// The hub's own fetcher against the loopback HTTP server.
class LoopbackPages : public InformationTest {
protected:
    void SetUp() override {
        InformationTest::SetUp();
        base = "http://127.0.0.1:" + std::to_string(server.port());
        hub->ipPageAddress = base + "/ip.htm";
    }
    static HttpServer::Response page(std::string body, int status = 200) {
        HttpServer::Response r;
        r.status = status;
        r.body = std::move(body);
        return r;
    }
    // Pages go out as GB18030, so the lookup has to decode them before it can find the Chinese
    // mark.
    static std::string gb(const std::string& utf8) {
        return platform::TextCodec::fromUtf8(utf8, platform::Charset::Gb18030).text;
    }
    HttpServer server;
    std::string base;
};

TEST_F(LoopbackPages, InformationPagesComeOverHttp) {
    // Links are made absolute with this address, so the link found in the list can be fetched from
    // the same server.
    hub->infoServerAddress = "127.0.0.1:" + std::to_string(server.port());
    hub->netStat = 2;
    const std::string list = "<a href=\"news/1.htm\">第一条</a>";
    server.route("/list", page(list));
    server.route("/news/1.htm", page("<p>标题<br/>09:30<br/>正文</p>"));
    const auto found = links(base + "/list");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].href, base + "/news/1.htm");
    EXPECT_EQ(text(found[0].href), "正文");
    EXPECT_EQ(hub->currTitleString, "标题");
    // Two pages were received, so the total passes the size of the list alone.
    EXPECT_GT(hub->dataRec_3G, static_cast<float>(list.size()));
    EXPECT_FLOAT_EQ(hub->dataRec, 0.0f);
}

TEST_F(LoopbackPages, TheInternetAddressIsReadThroughTheFrame) {
    // The first page gives just the address of the frame, and the frame's page holds the internet
    // address, so the lookup takes two requests in this order.
    server.route("/ip.htm", page(gb("<html><iframe src=\"" + base + "/where.asp\"></iframe></html>")));
    server.route("/where.asp", page(gb("<center>您的IP是：[198.51.100.23] 来自：本地</center>")));
    EXPECT_EQ(internetAddress(), "198.51.100.23");
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, "/ip.htm");
    EXPECT_EQ(seen[1].path, "/where.asp");
}

TEST_F(LoopbackPages, AFailedPageGivesNoAddress) {
    // The expected number of requests shows where the lookup gives up: 1 means that the frame page
    // was not asked for.
    const struct {
        const char* name;
        HttpServer::Response first;
        HttpServer::Response frame;
        std::size_t requests;
    } cases[] = {
        {"first page missing", page("", 404), page(""), 1},
        {"no frame", page("<html></html>"), page(""), 1},
        {"frame page missing", page("<iframe src=\"FRAME\">"), page("", 500), 2},
        {"frame page without the address", page("<iframe src=\"FRAME\">"), page(gb("您的IP是：")), 2},
    };
    for (const auto& c : cases) {
        // A new server for each case starts the request count from zero.
        HttpServer fresh;
        const std::string at = "http://127.0.0.1:" + std::to_string(fresh.port());
        hub->ipPageAddress = at + "/ip.htm";
        HttpServer::Response first = c.first;
        // The port is known at run time, so the five letters FRAME in the page are replaced by the
        // real address here.
        if (const auto p = first.body.find("FRAME"); p != std::string::npos) first.body.replace(p, 5, at + "/f");
        fresh.route("/ip.htm", first);
        fresh.route("/f", c.frame);
        EXPECT_EQ(internetAddress(), "") << c.name;
        EXPECT_EQ(fresh.requests().size(), c.requests) << c.name;
    }
    // No server at all.
    platform::test::ClosedPort closed;
    // With nothing listening on the port, the callback still comes, with an empty address.
    hub->ipPageAddress = "http://127.0.0.1:" + std::to_string(closed.port()) + "/ip.htm";
    EXPECT_EQ(internetAddress(), "");
}

}  // namespace
}  // namespace tradehubtest
