// The page's trade queries on the real trade channel: the parameter text the fields make,
// the trusted origins from the broker configuration, and a page's query answered by the
// loopback broker through the web engine.
#include "DelegateFixture.h"
#include "TradeLoginRun.h"
#include "WebEngineTestSetup.h"

#include "shell/QorWebViewController.h"
#include "shell/WebTradeQuery.h"

#include "quote/EGetData.h"
#include "quote/TradeConnection.h"
#include "records/ClientInfo.h"
#include "records/QsConfig.h"

#include "foundation/Clock.h"
#include "foundation/MainLoop.h"

#include "testsupport/TempDir.h"
#include "uitestsupport/QtTestApp.h"

#include <QUrl>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace etrade {
namespace {

using namespace std::chrono_literals;
using shell_test::DelegateFixture;
using shell_test::MainLoopSet;
using shell_test::TradeLoginRun;

// Each case lists a page's fields and the one text they must become: pairs written as F, the
// number, an equals sign and the value, joined by "&" in the order given. The order is kept rather
// than sorted, so 140 stays ahead of 110, and an empty value still leaves its pair, as in
// "F1299=".
TEST(WebTradeQueryTest, FieldsBecomePairsThatNoValueCanAddTo) {
    // The string holding a NUL is built with its length, 17, because a plain literal would end at
    // the NUL and the case would no longer test what follows it. Its NUL and "=" are dropped and
    // the rest stays in the same value, so "F134=1" ends as the harmless tail "F1341".
    const struct {
        WebTradeRequest fields;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{{110, "7"}}, "F110=7"},
        {{{140, "600000"}, {110, "7"}, {1299, ""}}, "F140=600000&F110=7&F1299="},
        // "&", "=" and NUL would start a field of the page's choosing or end the request.
        {{{140, "600000&F120=99999999"}, {110, "7"}}, "F140=600000F12099999999&F110=7"},
        {{{1217, std::string("SDX.ORDER,\0F134=1", 17)}}, "F1217=SDX.ORDER,F1341"},
        {{{-5, "x"}}, "F-5=x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WebTradeQuery::paramText(c.fields).view(), c.text);
    }
}

// A null hub is a permitted input for all three functions. The sender has no result to check, so
// its call passes by returning normally; the origin list comes back empty and the registry tests
// false.
TEST(WebTradeQueryTest, WithoutAHubNothingIsSentAndNoOriginIsTrusted) {
    WebTradeQuery::hubSender(nullptr)(201, 1, 0, 104, {{110, "7"}});
    EXPECT_TRUE(QorWebViewController::configuredOrigins(nullptr).empty());
    EXPECT_FALSE(QorWebViewController::tradeRegistry(nullptr));
}

// A web page asks for the account through the hub like any page: not while trading is locked.
TEST(WebTradeQueryTest, NothingIsSentWhileTradingIsLocked) {
    // Counts what reaches the connection and reports success, so the test sees whether the hub
    // sent anything without a network behind it.
    struct Recording final : TradeConnection {
        int sends = 0;
        bool AsyncSendData(const Bytes&, std::int32_t, std::int16_t, std::int16_t) override {
            ++sends;
            return true;
        }
    };
    platform::MainLoop loop;
    Recording trade;
    // The hub keeps a pointer to the connection, so the connection and the loop are declared first
    // and outlive it.
    EGetData hub{nullptr, &trade, loop};
    hub.clientinfos = std::make_shared<ClientInfo>();
    // Both the hub and the connection are marked as logged in, which leaves the trading lock as
    // the one thing that differs between the two sends below.
    hub.tradeLoginFlag = true;
    trade.tradeLoginFlag = 1;
    hub.clientinfos->m_blocking = true;
    WebTradeQuery::hubSender (&hub)(201, 1, 5, 104, {{110, "7"}});
    EXPECT_EQ(trade.sends, 0);
    // The same call with the same arguments now goes through, which shows that the count of zero
    // came from the lock and not from a malformed request.
    hub.clientinfos->m_blocking = false;
    WebTradeQuery::hubSender (&hub)(201, 1, 5, 104, {{110, "7"}});
    EXPECT_EQ(trade.sends, 1);
}

// An origin is the scheme, the host in lower case and an explicit port; user name, path, query and
// fragment are dropped. Another scheme, a missing host or an empty address gives the empty string.
TEST(WebTradeQueryTest, OnlyHttpsOriginsAreOrigins) {
    const struct {
        const char* url;
        const char* origin;
    } cases[] = {
        {"https://broker.example/a/b.html?x=1#f", "https://broker.example"},
        {"https://broker.example:8443/", "https://broker.example:8443"},
        {"https://user:pw@BROKER.example/", "https://broker.example"},
        {"http://broker.example/", ""},
        {"file:///srv/web/x.html", ""},
        {"qor-frame:WebCall", ""},
        {"https:///nohost", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(QorWebViewController::originOf(QUrl(QString::fromUtf8(c.url))), c.origin);
    }
}

TEST(WebTradeQueryTest, ConfiguredOriginsAreBareHttpsOrigins) {
    auto clock = std::make_shared<platform::FakeClock>();
    platform::MainLoop loop{clock};
    EGetData hub(nullptr, nullptr, loop);
    // The hub has no client information yet, and that too gives an empty list.
    EXPECT_TRUE(QorWebViewController::configuredOrigins(&hub).empty());
    JyConfig config;
    config.webOrigins = std::vector<std::string>{"https://a.example",
                                                 "https://B.example:8443/",
                                                 "http://c.example",
                                                 "https://d.example/app",
                                                 "",
                                                 "https://e.example?x=1",
                                                 "https://u@f.example",
                                                 "https://",
                                                 "g.example"};
    auto ci = std::make_shared<ClientInfo>();
    ci->qsconfigs = std::make_shared<QsConfig>();
    ci->qsconfigs->jyconfigs = std::vector<JyConfig>{config};
    hub.clientinfos = ci;
    EXPECT_EQ(QorWebViewController::configuredOrigins(&hub),
              (std::vector<std::string>{"https://a.example", "https://b.example:8443"}));
    // The configuration's list, not a default, is what a host trusts.
    QorWebViewController host(&hub, "x.html", nullptr, "");
    EXPECT_EQ(host.trustedOrigins(), QorWebViewController::configuredOrigins(&hub));
    // The path of a page plays no part in the match, but scheme, host and port must all agree:
    // without ":8443" the address means port 443, which is another origin.
    EXPECT_TRUE(host.trustsOrigin(QUrl("https://b.example:8443/sdx/page.html")));
    EXPECT_FALSE(host.trustsOrigin(QUrl("https://b.example/sdx/page.html")));
    EXPECT_FALSE(host.trustsOrigin(QUrl("http://a.example/")));
}

namespace fs = std::filesystem;

// Two queries in turn: the funds of the demo account, then a function the broker does not
// serve; the second goes out with a value that tries to add a field.
constexpr const char* kQueryPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><script>
var seen = [];
function call(func, param) {
  location.href = "qor-frame:CallTQL;;f1;;" + func + ";;" +
    encodeURIComponent(JSON.stringify({SessionType: "JYSession", JYParam: [param]})) + ";;onTql";
}
function onTql(form, func, zero, payload) {
  var table = JSON.parse(payload);
  seen.push([form, func, zero, table[0][0], table[0][1], table[0][2], table[1].join(",")].join("|"));
  if (seen.length == 1) call("9999", {F140: "600000&F120=99999999"});
  else document.title = seen.join(";");
}
window.onload = function () { call("104", {F132: 0}); };
</script></head><body>query</body></html>)";

// The page's call travels from its script through the host and the hub to the loopback broker, and
// the answer returns to onTql. The login comes first because the requests are later compared with
// the hub's session, and the page file must exist before the host is shown.
TEST(WebTradeQueryEndToEnd, APageQueriesTheLoopbackBroker) {
    shell_test::prepareWebEngine();
    TradeLoginRun run(1);
    DelegateFixture f;
    MainLoopSet set(f.loop);
    run.logIn(f);
    platform::test::TempDir caches("tqlpage");
    fs::create_directories(caches.path() / "home/webApp/app");
    std::ofstream(caches.path() / "home/webApp/app/query.html") << kQueryPage;

    QorWebViewController host(&f.hub(), "query.html", f.delegate.get(), caches.path());
    // The sample broker configuration trusts the loopback's https pages.
    EXPECT_EQ(host.trustedOrigins(), std::vector<std::string>{"https://127.0.0.1"});
    host.show();
    // The host's own index must not be zero; the requests checked below carry it as their window
    // index.
    EXPECT_NE(host.tradeindex(), 0u);
    // The trade channel runs on the fixture's loop, so each check also turns that loop once, or no
    // answer would arrive. The page joins its two results with ";" and sets the title only after
    // the second, so a semicolon there means both are in.
    const bool done = platform::ui::test::runUntil(
        [&] {
            f.loop.runOnce(1ms);
            return host.webView()->property("title").toString().contains(QLatin1Char(';'));
        },
        15000);
    ASSERT_TRUE(done) << host.webView()->property("title").toString().toStdString();
    // Each part reads form, function, zero, then the first three cells of the answer's head row
    // and its column names. The first query gives 0, no message and 1; the refused one gives -1,
    // the broker's message, 0 and no columns.
    EXPECT_EQ(host.webView()->property("title").toString().toStdString(),
              "f1|104|0|0||1|F132,F300,F301,F302,F161,F205,F310,F204;"
              "f1|9999|0|-1|演示交易服务器暂不支持此功能|0|");

    std::vector<std::string> texts;
    for (const auto& request : run.trades[0]->requests()) {
        // The broker's record may hold other requests of the run, such as the login's, so only
        // those with index 201 are compared.
        if (request.reqIndex() != 201) continue;
        texts.push_back(request.text);
        EXPECT_EQ(request.winIndex(), static_cast<std::int16_t>(host.tradeindex()));
        EXPECT_EQ(request.fields.sessionID, f.hub().inputSave.sessionID);
    }
    ASSERT_EQ(texts.size(), 2u);
    // Only the end of the text is compared. F110=7 follows the page's own fields although the
    // script never passes it.
    EXPECT_TRUE(texts[0].ends_with("FuncID=104&F132=0&F110=7")) << texts[0];
    // The script sent "600000&F120=99999999" as F140; without its "&" and "=" it remains one value
    // and no F120 field appears.
    EXPECT_TRUE(texts[1].ends_with("FuncID=9999&F140=600000F12099999999&F110=7")) << texts[1];
}

}  // namespace
}  // namespace etrade
