// The single-stock page in the real main view, against the loopback quote server's demo
// market through the real quote connection and data hub.
#include "QuoteViewsHarness.h"

#include "quoteviews/ChartTexts.h"
#include "quoteviews/DataHqComponent.h"
#include "quoteviews/EUBottom.h"
#include "quoteviews/EUZst.h"
#include "quoteviews/EuTableView.h"
#include "quoteviews/HqNoticeTexts.h"
#include "quoteviews/InstallQuoteViews.h"
#include "quoteviews/QorKcbPhZst.h"
#include "quoteviews/StockArray.h"

#include "kline/chart/DataFxtComponent.h"

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/MainLoop.h"
#include "demomarket/IntradayPath.h"
#include "demomarket/MarketClock.h"
#include "quote/EComm.h"
#include "quote/CombDataCodec.h"
#include "quote/EGetData.h"
#include "quote/QuoteRequests.h"
#include "quote/RequestCodes.h"
#include "quoteserver/MarketService.h"
#include "quoteserver/QuoteAnswers.h"
#include "quoteserver/QuoteServer.h"
#include "shell/EUMainView.h"
#include "records/HttpProxyInfo.h"
#include "testsupport/ClosedPort.h"
#include "testsupport/TempDir.h"
#include "ui/Alert.h"
#include "uitestsupport/PixelProbe.h"
#include "uitestsupport/QtTestApp.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <tuple>

namespace {

using namespace etrade;
using namespace std::chrono_literals;

using quoteviewstest::answer;
using quoteviewstest::field;

// How long a test waits in real time for an exchange with the loopback server: only a bound
// that keeps a test whose answer never comes from hanging, since a busy machine was seen to
// take over five seconds over one. The demo market's clock is the test's own and stands still.
constexpr std::chrono::seconds kAnswerWait{60};

std::chrono::system_clock::time_point localTime(int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

class PageFixture : public ::testing::Test {
protected:
    static constexpr double kWidth = 1024;
    static constexpr double kHeight = 720;

    void SetUp() override {
        platform::ui::test::app();
        server.keepRequests();
        service.install(server);
        const std::uint16_t port = server.start();
        comm = std::make_unique<EComm>(loop, wall);
        hub = quoteviewstest::loopbackHub(*comm, loop, port);
        main = quoteviewstest::mainView(*hub, QRectF(0, 0, kWidth, kHeight), loop, folder.path());
        page = dynamic_cast<EUZst*>(main->euZst);
        ASSERT_NE(page, nullptr);
        page->setWallClock(wall);
    }

    // Waits until the server has seen n requests of the test and every answer is in.
    void answered(std::size_t n) {
        ASSERT_TRUE(loop.runUntil(
            [&] {
                platform::ui::test::processEvents();
                return server.requestCount() >= n && !comm->brecving() && comm->queuedRequests() == 0;
            },
            kAnswerWait))
            << "requests seen: " << server.requestCount();
        loop.runOnce(0ms);
        platform::ui::test::processEvents();
    }
    void open(const std::string& code, std::int32_t setcode) {
        const std::size_t before = server.requestCount();
        main->getHQProcess(code, setcode, 6001, 1, -1);
        answered(before + 3);
    }
    std::vector<quoteserver::QuoteRequest> since(std::size_t first) const {
        const auto all = server.requests();
        return {all.begin() + std::ptrdiff_t(first), all.end()};
    }
    // The page's refresh at a local time, with the server's trading day and clock offsets.
    void refreshAt(std::chrono::system_clock::time_point t, std::int32_t sysYMD, std::int32_t minuteDiff = 0) {
        wall->set(t);
        hub->sysYMD = sysYMD;
        hub->minuteDiff = minuteDiff;
        const std::size_t before = server.requestCount();
        page->getRefreshData();
        answered(before + 2);
    }

    platform::test::TempDir folder;
    std::shared_ptr<platform::FakeClock> clock = std::make_shared<platform::FakeClock>();
    platform::MainLoop loop{clock};
    std::shared_ptr<quoteserver::MarketData> market = std::make_shared<quoteserver::MarketData>(20260310);
    quoteserver::MarketService service{market};
    quoteserver::QuoteServer server;
    std::unique_ptr<EComm> comm;
    std::unique_ptr<EGetData> hub;
    std::unique_ptr<EUMainView> main;
    EUZst* page = nullptr;
    std::shared_ptr<platform::FixedSystemClock> wall =
        std::make_shared<platform::FixedSystemClock>(localTime(2026, 3, 10, 10, 0, 0));
    platform::ui::ScriptedAlertSink alerts;
};

TEST_F(PageFixture, OpeningSendsQuoteCombinedDataAndTitlesInOrder) {
    const std::size_t first = server.requestCount();
    open("600000", 1);
    const auto r = since(first);
    ASSERT_EQ(r.size(), 3u);
    for (const auto& q : r) EXPECT_EQ(q.winIndex, page->windindex);
    EXPECT_EQ(r[0].reqIndex, 10);
    EXPECT_EQ(r[0].body, EGetData::getCombHQReq3("600000", 1, 1));
    EXPECT_EQ(r[1].reqIndex, 401);
    EXPECT_EQ(r[1].body, EGetData::getCombDataReqEx("600000", 1, 11, 4, 1, 0, 280, -1, page->tick()->showNum, 0, 0));
    EXPECT_EQ(r[2].reqIndex, 401);
    EXPECT_EQ(field<std::uint16_t>(r[2].body, 0), 4630);

    // The answers reach every component.
    ASSERT_TRUE(page->currInfo);
    EXPECT_EQ(page->gpname, page->currInfo->gpname);
    EXPECT_FALSE(page->gpname.empty());
    EXPECT_EQ(page->zst()->m_MinuteData.size(), 240u);
    EXPECT_TRUE(page->zst()->dataFlag);
    EXPECT_GT(page->tick()->numberOfRows(), 0);
    EXPECT_LE(page->tick()->numberOfRows(), page->tick()->showNum);
    EXPECT_TRUE(page->tick()->showFlag);
    ASSERT_TRUE(page->hq()->currInfo());
    EXPECT_EQ(page->hq()->currInfo()->gpcode, "600000");
    EXPECT_EQ(page->showFlag(), 1);
}

TEST_F(PageFixture, TheTypedCodeIsTheStockShownBeforeAndWithoutItsAnswer) {
    open("999999", 1);
    const std::string indexName = page->gpname;
    ASSERT_FALSE(indexName.empty());
    const std::size_t before = server.requestCount();
    main->getHQProcess("600000", 1, 6001, -1, -1);
    // Nothing has been answered yet: a server that never answers leaves the page so.
    EXPECT_EQ(page->gpcode, "600000");
    EXPECT_EQ(page->setcode, 1);
    EXPECT_NE(page->gpname, indexName);
    const std::string listed = hub->searchStockName("600000", 1);
    EXPECT_EQ(page->gpname, listed.empty() ? std::string("600000") : listed);
    // A failed answer changes none of it.
    page->OnReceiveData(0, 10, answer({}, 0));
    EXPECT_EQ(page->gpcode, "600000");
    EXPECT_NE(page->gpname, indexName);
    answered(before + 3);
    ASSERT_TRUE(page->currInfo);
    EXPECT_EQ(page->currInfo->gpcode, "600000");
}

// With every quote route down (the proxy in use answers nothing), the stock opened next is
// the page's: its title, and charts and a quote panel left empty, not the stock before's
// name and price axis over an empty chart. The route back brings its quote.
TEST_F(PageFixture, APageOpenedWhileNoQuoteRouteWorksShowsItsOwnTitleAndAnEmptyState) {
    open("999999", 1);
    ASSERT_TRUE(page->zst()->currInfo);
    const std::string indexName = page->zst()->currInfo->gpname;

    platform::test::ClosedPort nothingListens;
    auto proxy = std::make_shared<HttpProxyInfo>();
    proxy->beUsedFlag = true;
    proxy->httpProxyAddress = "127.0.0.1";
    proxy->httpProxyPort = std::to_string(nothingListens.port());
    hub->clientinfos->httpProxyInfo = proxy;
    hub->changeHttpProxy();
    main->getHQProcess("600000", 1, 6001, -1, -1);
    ASSERT_TRUE(loop.runUntil([&] { return comm->proxyFailing() && comm->queuedRequests() == 0; }, kAnswerWait));
    platform::ui::test::processEvents();

    const std::string listed = hub->searchStockName("600000", 1);
    EXPECT_EQ(page->gpname, listed.empty() ? std::string("600000") : listed);
    EXPECT_NE(page->gpname, indexName);
    EXPECT_FALSE(page->zst()->currInfo);
    EXPECT_TRUE(page->zst()->m_MinuteData.empty());
    EXPECT_FALSE(page->zst()->dataFlag);
    auto* hq = dynamic_cast<DataHqComponent*>(page->hq());
    ASSERT_NE(hq, nullptr);
    EXPECT_FALSE(hq->showFlag);
    // The status bar says why, as the terminal goes on trying by itself.
    auto* bar = new EUBottom(QRectF(0, 0, kWidth, 20), hub.get(), main.get());
    bar->showTips();
    EXPECT_EQ(bar->tips(), QStringLiteral("连接代理服务器失败!"));

    proxy->beUsedFlag = false;
    hub->changeHttpProxy();
    const std::size_t before = server.requestCount();
    main->getHQProcess("600000", 1, 6001, -1, 2);
    answered(before + 3);
    ASSERT_TRUE(page->zst()->currInfo);
    EXPECT_EQ(page->zst()->currInfo->gpcode, "600000");
    EXPECT_TRUE(page->zst()->dataFlag);
    bar->showTips();
    EXPECT_TRUE(bar->tips().startsWith(QStringLiteral("行情主站_"))) << bar->tips().toStdString();
}

// Pixels of text in area: white and yellow captions, and the watch list's cyan, but not the
// red frame and grid lines of an empty chart.
int captionInk(QWidget* w, const QRect& area) {
    const QImage image = w->grab().toImage();
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixelColor(x, y).green() > 150) ++n;
    return n;
}

// A stock opened on either chart while no quote route works is named over the empty charts:
// the chart shown carries its caption and the quote panel its code and name, from the code
// tables, and nothing of the stock shown before. A code the tables lack goes by the code.
TEST_F(PageFixture, APageOpenedWhileNoQuoteRouteWorksDrawsItsOwnNameOverTheEmptyCharts) {
    StockInfo listed;
    listed.setcode = 1;
    listed.gpcode = "600000";
    listed.gpname = "甲银行";
    hub->shStockArray = {listed};
    hub->shStockNum = 1;
    struct Case {
        const char* name;
        std::int32_t pageType;
        std::int32_t which;
        const char* shown;  // the stock on the page before
        const char* code;
        const char* chartName;
        const char* panelTitle;
    };
    const Case cases[] = {
        {"minute chart", 6001, 1, "999999", "600000", "甲银行", "600000  甲银行"},
        {"K-line chart", 6002, 4, "600002", "600000", "甲银行", "600000  甲银行"},
        {"minute chart, a code the tables lack", 6001, 1, "999999", "600002", "600002", "600002"},
        {"K-line chart, a code the tables lack", 6002, 4, "600000", "600002", "600002", "600002"},
    };
    platform::test::ClosedPort nothingListens;
    auto proxy = std::make_shared<HttpProxyInfo>();
    proxy->httpProxyAddress = "127.0.0.1";
    proxy->httpProxyPort = std::to_string(nothingListens.port());
    hub->clientinfos->httpProxyInfo = proxy;
    auto* hq = dynamic_cast<DataHqComponent*>(page->hq());
    auto* fxt = dynamic_cast<DataFxtComponent*>(page->fxt());
    ASSERT_NE(hq, nullptr);
    ASSERT_NE(fxt, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        proxy->beUsedFlag = false;
        hub->changeHttpProxy();
        const std::size_t before = server.requestCount();
        main->getHQProcess(c.shown, 1, c.pageType, c.which, -1);
        answered(before + 3);
        ASSERT_TRUE(hq->currInfo());

        proxy->beUsedFlag = true;
        hub->changeHttpProxy();
        main->getHQProcess(c.code, 1, c.pageType, c.which, -1);
        ASSERT_TRUE(loop.runUntil([&] { return comm->proxyFailing() && comm->queuedRequests() == 0; }, kAnswerWait));
        platform::ui::test::processEvents();

        const QString name = QString::fromUtf8(c.chartName);
        EXPECT_FALSE(hq->currInfo());
        EXPECT_EQ(hq->titleText(), QString::fromUtf8(c.panelTitle));
        EXPECT_GT(captionInk(hq, QRect(0, 0, hq->width(), 24)), 20) << "the panel's title is drawn";
        if (c.pageType == 6001) {
            EXPECT_TRUE(page->zst()->m_MinuteData.empty());
            EXPECT_EQ(page->zst()->titleName(), name);
            EXPECT_GT(captionInk(page->zst(), QRect(60, 0, 80, 30)), 20) << "the chart's title is drawn";
        } else {
            EXPECT_EQ(page->showFlag(), 2);
            EXPECT_FALSE(fxt->dataFlag);
            EXPECT_EQ(fxt->caption(), DataFxtComponent::periodTitle(fxt->periodIndex(), name));
            EXPECT_GT(captionInk(fxt, QRect(0, 0, 120, 40)), 20) << "the chart's caption is drawn";
        }
    }
}

TEST_F(PageFixture, RefreshAndReload) {
    open("600000", 1);
    std::size_t first = server.requestCount();
    refreshAt(localTime(2026, 3, 10, 10, 0, 0), 20260310);
    auto r = since(first);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].reqIndex, 11);
    EXPECT_EQ(r[1].reqIndex, 404);
    EXPECT_EQ(r[1].body, EGetData::getCombDataReq("600000", 1, 9, 4, 1, 0, 280, -1, page->tick()->showNum));
    EXPECT_FALSE(page->reloadFlag);

    // A marked reload opens the stock in full again.
    page->setReloadFlag(true);
    first = server.requestCount();
    page->getRefreshData();
    answered(first + 3);
    r = since(first);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].reqIndex, 10);
    EXPECT_EQ(r[1].reqIndex, 401);
    EXPECT_FALSE(page->reloadFlag);
}

// Through a quote outage the page keeps the charts it shows, as the quote panel keeps its
// values, however often the retries ask the stock again; the first full answer after it
// replaces them, its bars asked from the newest whatever the chart held.
TEST_F(PageFixture, TheChartsShownOutlastAQuoteOutage) {
    struct Case {
        const char* name;
        std::int32_t pageType;
        std::int32_t which;
    };
    const Case cases[] = {{"K-line chart", 6002, 4}, {"minute chart", 6001, 1}};
    platform::test::ClosedPort nothingListens;
    auto proxy = std::make_shared<HttpProxyInfo>();
    proxy->httpProxyAddress = "127.0.0.1";
    proxy->httpProxyPort = std::to_string(nothingListens.port());
    hub->clientinfos->httpProxyInfo = proxy;
    auto* fxt = dynamic_cast<DataFxtComponent*>(page->fxt());
    ASSERT_NE(fxt, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        proxy->beUsedFlag = false;
        hub->changeHttpProxy();
        std::size_t before = server.requestCount();
        main->getHQProcess("600000", 1, c.pageType, c.which, -1);
        answered(before + 3);
        const bool kline = c.pageType == 6002;
        ASSERT_EQ(page->showFlag(), kline ? 2 : 1);
        const std::vector<Analyse_Unit> bars = fxt->m_AnalyseData;
        const std::size_t minutes = page->zst()->m_MinuteData.size();
        if (kline) {
            ASSERT_GT(fxt->m_ReadNum(), 0);
            ASSERT_TRUE(fxt->dataFlag);
        } else {
            ASSERT_GT(minutes, 0u);
            ASSERT_TRUE(page->zst()->dataFlag);
        }
        const std::int32_t readNum = fxt->m_ReadNum();

        proxy->beUsedFlag = true;
        hub->changeHttpProxy();
        for (int retry = 0; retry < 3; ++retry) {
            main->afterReconnRefresh();
            ASSERT_TRUE(
                loop.runUntil([&] { return comm->proxyFailing() && comm->queuedRequests() == 0; }, kAnswerWait));
            platform::ui::test::processEvents();
            if (kline) {
                EXPECT_TRUE(fxt->dataFlag);
                EXPECT_EQ(fxt->m_ReadNum(), readNum);
                EXPECT_EQ(fxt->m_AnalyseData.size(), bars.size());
            } else {
                EXPECT_TRUE(page->zst()->dataFlag);
                EXPECT_EQ(page->zst()->m_MinuteData.size(), minutes);
            }
        }

        proxy->beUsedFlag = false;
        hub->changeHttpProxy();
        before = server.requestCount();
        main->afterReconnRefresh();
        answered(before + 4);  // the status bar's indexes, then the page's quote, data and titles
        const auto r = since(before);
        const auto full = std::find_if(r.begin(), r.end(), [&](const quoteserver::QuoteRequest& q) {
            return q.winIndex == page->windindex && q.funcCode() == 4617;
        });
        ASSERT_NE(full, r.end());
        EXPECT_EQ(full->body,
                  EGetData::getCombDataReqEx("600000", 1, kline ? 13 : 11, fxt->periodIndex(), 1, 0,
                                             fxt->m_PerReadNum(), -1, page->tick()->showNum, 0, 0));
        if (kline) {
            EXPECT_TRUE(fxt->dataFlag);
            EXPECT_EQ(fxt->m_ReadNum(), readNum);
            EXPECT_EQ(fxt->m_AnalyseData.size(), bars.size());
        } else {
            EXPECT_EQ(page->zst()->m_MinuteData.size(), minutes);
        }
    }
}

TEST_F(PageFixture, ServerTimeDecidesWhetherTheChartTakesTheRefresh) {
    open("600000", 1);
    struct Case {
        const char* name;
        std::chrono::system_clock::time_point local;
        std::int32_t sysYMD, minuteDiff;
        std::size_t held;
        bool reaches;
    };
    const Case cases[] = {
        {"trading day", localTime(2026, 3, 10, 10, 0, 0), 20260310, 0, 240, true},
        {"another day", localTime(2026, 3, 10, 10, 0, 0), 20260309, 0, 240, false},
        {"before the open with the whole day", localTime(2026, 3, 10, 9, 0, 0), 20260310, 0, 240, false},
        {"before the open with less", localTime(2026, 3, 10, 9, 0, 0), 20260310, 0, 239, true},
        {"lunch break", localTime(2026, 3, 10, 12, 0, 0), 20260310, 0, 240, true},
        {"New Year across the offset", localTime(2026, 12, 31, 23, 59, 30), 20270101, 1, 240, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The chart holds another stock's quote, so a refresh that reaches it asks for a reload.
        page->zst()->currInfo->gpcode = "999999";
        page->zst()->m_MinuteData.resize(c.held);
        page->reloadFlag = false;
        refreshAt(c.local, c.sysYMD, c.minuteDiff);
        EXPECT_EQ(page->reloadFlag, c.reaches);
    }
}

TEST_F(PageFixture, OlderBarsPagingAndLostAnswers) {
    open("600000", 1);
    page->setSwitchInfo(2);
    auto* fxt = dynamic_cast<DataFxtComponent*>(page->fxt());
    ASSERT_NE(fxt, nullptr);
    const std::size_t first = server.requestCount();
    page->getMoreFXTData();
    EXPECT_TRUE(fxt->moreFxtFlag);
    answered(first + 1);
    const auto r = since(first);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].reqIndex, 403);
    EXPECT_EQ(field<std::uint32_t>(r[0].body, 18), 4u);  // bars only

    const auto bars = [](std::size_t n, std::int16_t offset) {
        quoteserver::CombParts parts;
        parts.flags = 4;
        parts.barOffset = offset;
        for (std::size_t i = 0; i < n; ++i) {
            quoteserver::BarValues b;
            b.date = 20200101 + std::int32_t(i);
            b.openp = b.highp = b.lowp = b.closep = 10;
            parts.bars.push_back(b);
        }
        return answer(quoteserver::combAnswer(parts));
    };
    struct Case {
        const char* name;
        std::int32_t heldOffset;
        HqResultData result;
        bool more, all;
        std::size_t added;
        std::int32_t offsetAfter;
    };
    const Case cases[] = {
        {"a full page", 560, bars(280, 280), false, false, 280, 280},
        {"the last short page", 100, bars(100, 0), false, true, 100, 0},
        {"no bars at offset 0", 0, bars(0, 0), false, true, 0, 0},
        {"fewer bars than asked", 100, bars(30, 0), false, true, 0, 100},
        {"a lost answer", 560, answer({}, 0), false, false, 0, 560},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fxt->setIsAllData(false);
        fxt->setMoreFxtFlag(true);
        fxt->setTheOffset(c.heldOffset);
        const std::size_t before = fxt->m_AnalyseData.size();
        page->OnReceiveData(4617, 403, c.result);
        EXPECT_EQ(fxt->moreFxtFlag, c.more);
        EXPECT_EQ(fxt->isAllData, c.all);
        EXPECT_EQ(fxt->m_AnalyseData.size() - before, c.added);
        EXPECT_EQ(fxt->theOffset(), c.offsetAfter);
    }
}

TEST_F(PageFixture, TitleAnswersSetAndClearTheInformationMark) {
    open("600000", 1);
    const auto titles = [](std::int32_t n) {
        std::vector<quoteserver::InfoTitleValues> list(static_cast<std::size_t>(n));
        return answer(quoteserver::infoTitlesAnswer(n, list));
    };
    page->zst()->haveMineFlag = false;
    page->OnReceiveData(4630, 401, titles(2));
    EXPECT_TRUE(page->zst()->haveMineFlag);
    page->OnReceiveData(4630, 401, titles(0));
    EXPECT_FALSE(page->zst()->haveMineFlag);
}

// ---- Layout, switching and keys ----

TEST_F(PageFixture, PanelHeightFollowsTheKindAndTheLayoutKeepsTheRightColumn) {
    struct Case {
        const char* code;
        std::int32_t market;
        float height;
    };
    // STAR and ChiNext shares 540, indexes 397 whatever their kind, the rest 418.
    const Case cases[] = {
        {"600000", 1, 418}, {"688001", 1, 540}, {"300001", 0, 540}, {"999999", 1, 397}, {"000001", 0, 418}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        open(c.code, c.market);
        EXPECT_FLOAT_EQ(page->m_fhqHeight, c.height);
        const double W = page->width();
        const double H = page->height();
        EXPECT_EQ(page->tick()->geometry(), QRect(int(W - 240), int(c.height) + 8, 240, int(H - c.height - 8)));
        EXPECT_EQ(page->hq()->geometry().x(), int(W - 245));  // 5 points left of the tick list
        EXPECT_EQ(page->hq()->geometry().height(), int(c.height - 8));
        EXPECT_EQ(page->zst()->geometry(), QRect(0, 8, int(W - 245), int(H - 8)));
    }
}

// A page shorter than the quote panel (275 high: an 800x600 window with the trading pane open)
// keeps the panel whole in height, every row of the book and the band below reachable by the
// bar beside it or the wheel; a page that holds the panel shows no bar.
TEST_F(PageFixture, EveryRowOfTheQuotePanelIsReachableOnAShortPage) {
    main->show();
    const struct {
        const char* code;
        std::int32_t market;
    } kinds[] = {{"600000", 1}, {"688001", 1}, {"999999", 1}};
    const double heights[] = {275, 180};
    for (const auto& kind : kinds) {
        open(kind.code, kind.market);
        for (const double H : heights) {
            SCOPED_TRACE(testing::Message() << kind.code << " on a page " << H << " high");
            main->OnScreenSizeChange(800, float(H + EUMainView::kStatusBarHeight));
            platform::ui::test::processEvents();
            ASSERT_EQ(page->height(), int(H));
            auto* panel = dynamic_cast<DataHqComponent*>(page->hq());
            ASSERT_NE(panel, nullptr);
            QScrollBar* bar = page->panelScroll();
            ASSERT_TRUE(bar->isVisible());
            EXPECT_EQ(panel->geometry().height(), int(page->m_fhqHeight - 8));
            EXPECT_LE(panel->geometry().right(), bar->geometry().left());
            EXPECT_LE(page->zst()->geometry().right(), panel->geometry().left());
            const bool zs = panel->currInfo() && panel->currInfo()->zsflag;
            EuTableView* table = zs ? panel->myTableViewforZS() : panel->myTableView();
            const int rows = panel->numberOfRows(zs ? DataHqComponent::kIndexTag : DataHqComponent::kBookTag);
            ASSERT_GT(rows, 0);
            EXPECT_EQ(panel->tableLayout().shown, rows);
            const QRect pageArea = page->rect();
            // The band below the table: one row of an index, rows of the field band otherwise.
            const int f = int(DataHqComponent::rowHeight());
            const int bandRows = int(panel->tableLayout().band) / f;
            // Where a row of the table, or after them of the band, stands in the page now.
            const auto placeOf = [&](int row) {
                if (row >= rows)
                    return QRect(panel->geometry().left(), panel->geometry().bottom() + 1 - (bandRows + rows - row) * f,
                                 int(DataHqComponent::bandWidth()), f);
                const QRect cell = table->visualRect(table->model()->index(row, 0));
                return QRect(table->viewport()->mapTo(page, cell.topLeft()), cell.size());
            };
            for (int row = 0; row < rows + bandRows; ++row) {
                SCOPED_TRACE(row < rows ? testing::Message() << "row " << row
                                        : testing::Message() << "band row " << row - rows);
                bar->setValue(bar->minimum());
                const QRect top = placeOf(row);
                bar->setValue(std::clamp(top.bottom() + 1 - pageArea.height(), bar->minimum(), bar->maximum()));
                EXPECT_EQ(panel->geometry().top(), 8 - bar->value());
                const QRect shown = placeOf(row);
                EXPECT_TRUE(pageArea.contains(shown))
                    << shown.top() << ".." << shown.bottom() << " at " << bar->value();
            }
            // The wheel over the panel's rows moves it too.
            bar->setValue(bar->minimum());
            const QPoint over = table->viewport()->rect().center();
            QWheelEvent down(over, table->viewport()->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(table->viewport(), &down);
            EXPECT_GT(bar->value(), bar->minimum());
        }
    }
    main->OnScreenSizeChange(float(kWidth), float(kHeight));
    platform::ui::test::processEvents();
    EXPECT_FALSE(page->panelScroll()->isVisible());
    EXPECT_EQ(page->hq()->geometry().x(), int(page->width() - 245));
}

// The ticks held were asked for at the old size, and outside trading hours no refresh comes
// (none runs here): a resized page asks again, once for a run of resizes, and then holds and
// frames what a page opened fresh at that size does, the newest tick first in line.
TEST_F(PageFixture, AResizedPageHoldsTheTicksThatFitAsAFreshPageDoes) {
    main->show();
    open("600000", 1);
    DataTickComponent& tick = *page->tick();
    const QRect freshFrame = tick.geometry();
    const std::int32_t freshFit = tick.showNum;
    ASSERT_GT(freshFit, 1);
    ASSERT_EQ(tick.numberOfRows(), freshFit);
    const std::int32_t newest = tick.m_tickData.back().minute;

    std::size_t first = server.requestCount();
    main->OnScreenSizeChange(760, 480);
    main->OnScreenSizeChange(800, 500);
    answered(first + 2);
    auto r = since(first);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].reqIndex, EUZst::kRefreshIndex);
    EXPECT_EQ(r[1].body, EGetData::getCombDataReq("600000", 1, 9, 4, 1, 0, 280, -1, 1));
    EXPECT_EQ(tick.showNum, 1);
    ASSERT_EQ(tick.numberOfRows(), 1);
    EXPECT_EQ(tick.m_tickData.front().minute, newest);
    // The one row it holds is drawn whole or not at all, never cut in half.
    EXPECT_EQ(tick.myTableView()->height() % DataTickComponent::kRowHeight, 0) << tick.myTableView()->height();

    first = server.requestCount();
    main->OnScreenSizeChange(float(kWidth), float(kHeight));
    answered(first + 2);
    EXPECT_EQ(tick.geometry(), freshFrame);
    EXPECT_EQ(tick.myTableView()->height(),
              (freshFrame.height() - 19) / DataTickComponent::kRowHeight * DataTickComponent::kRowHeight);
    EXPECT_EQ(tick.showNum, freshFit);
    EXPECT_EQ(tick.numberOfRows(), freshFit);
    EXPECT_EQ(tick.m_tickData.back().minute, newest);

    // A resize that fits as many ticks as are held asks for nothing.
    first = server.requestCount();
    main->OnScreenSizeChange(float(kWidth) + 40, float(kHeight) + 5);
    loop.runOnce(0ms);
    platform::ui::test::processEvents();
    EXPECT_EQ(server.requestCount(), first);
}

void press(EUZst& page, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods);
    page.dealKeyBoardEvent(&e);
}

// Moving about the chart is no event worth a log line: the console stays quiet while typing.
TEST_F(PageFixture, KeysWriteNothingToTheLog) {
    open("600000", 1);
    std::vector<std::string> lines;
    platform::Log::setSink([&](platform::LogLevel, std::string_view message) { lines.emplace_back(message); });
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down})
        press(*page, key);
    platform::Log::setSink({});
    EXPECT_TRUE(lines.empty()) << lines.front();
}

TEST_F(PageFixture, KeysSwitchChartsLeaveThePageAndAddToTheWatchList) {
    open("600000", 1);
    // Escape hides a shown cross-hair first, then leaves for the quote list.
    press(*page, Qt::Key_Right);
    EXPECT_TRUE(page->zst()->zstCross()->showFlag);
    press(*page, Qt::Key_Escape);
    EXPECT_FALSE(page->zst()->zstCross()->showFlag);
    EXPECT_EQ(main->currView, page);

    // Return toggles to the K-line chart and reloads with its flags.
    std::size_t first = server.requestCount();
    press(*page, Qt::Key_Return);
    EXPECT_EQ(page->showFlag(), 2);
    EXPECT_TRUE(page->fxt()->isVisibleTo(page));
    EXPECT_FALSE(page->zst()->isVisibleTo(page));
    answered(first + 3);
    EXPECT_EQ(field<std::uint32_t>(since(first)[1].body, 18), 13u);

    // Page Down changes the stock with either chart: the next one of the code list.
    StockInfo a, b;
    a.setcode = b.setcode = 1;
    a.gpcode = "600000";
    b.gpcode = "600001";
    hub->shStockArray = {a, b};
    hub->shStockNum = 2;
    first = server.requestCount();
    press(*page, Qt::Key_PageDown);
    answered(first + 3);
    EXPECT_EQ(page->gpcode, "600001");

    // Ctrl+Z adds the stock on show; a second time it is there already.
    alerts.script(platform::ui::AlertAnswer::Ok);
    alerts.script(platform::ui::AlertAnswer::Ok);
    press(*page, Qt::Key_Z, Qt::ControlModifier);
    press(*page, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(alerts.shown().size(), 2u);
    const QString name = QString::fromStdString(page->currInfo->gpname);
    const QString code = QString::fromStdString(page->currInfo->gpcode);
    EXPECT_EQ(alerts.shown()[0].text, QStringLiteral("%1(%2)已成功加入自选股").arg(name, code));
    EXPECT_EQ(alerts.shown()[1].text, QStringLiteral("%1(%2)已存在自选股中").arg(name, code));
    EXPECT_TRUE(alerts.shown()[0].information);  // a success
    EXPECT_FALSE(alerts.shown()[1].information);
    press(*page, Qt::Key_Z);  // Z alone does nothing
    EXPECT_EQ(alerts.shown().size(), 2u);

    press(*page, Qt::Key_Escape);
    EXPECT_EQ(main->currView, main->euGrid);
}

}  // namespace

namespace {

TEST_F(PageFixture, MenuSwitchingAndChartSettings) {
    open("600000", 1);
    auto* fxt = dynamic_cast<DataFxtComponent*>(page->fxt());
    ASSERT_NE(fxt, nullptr);
    // A value other than 1 or 2 changes nothing on screen but still reloads the stock.
    std::size_t first = server.requestCount();
    page->showSwitchInfo(3);
    EXPECT_EQ(page->showFlag(), 1);
    answered(first + 3);
    EXPECT_EQ(since(first)[0].reqIndex, 10);

    // A negative period or indicator leaves that setting alone.
    page->setFxtInfo(-1, 3);
    EXPECT_EQ(fxt->periodIndex(), 4);
    EXPECT_EQ(fxt->zbIndex, 3);
    page->setFxtInfo(5, -1);
    EXPECT_EQ(fxt->periodIndex(), 5);
    EXPECT_EQ(fxt->zbIndex, 3);
    page->setFxtInfo(4, -1);

    // The menu's titles and tags; 切换 toggles to the K-line chart and reloads.
    QStringList titles;
    for (QAction* a : page->rightMenuForTest()->actions())
        titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(
        titles,
        (QStringList{QStringLiteral("返回\tEsc"), QStringLiteral("切换\tF5"), QStringLiteral("基本资料\tF10"),
                     QStringLiteral("-"), QStringLiteral("上一支股票\tCtrl+["), QStringLiteral("下一支股票\tCtrl+]"),
                     QStringLiteral("-"), QStringLiteral("加入自选\tCtrl+Z")}));
    first = server.requestCount();
    page->rightMenu(1);
    EXPECT_EQ(page->showFlag(), 2);
    answered(first + 3);
    EXPECT_EQ(since(first)[1].reqIndex, 401);
    page->rightMenu(0);
    EXPECT_EQ(main->currView, main->euGrid);
}

// 前复权 and 后复权 on the K-line page: the chart asks for its bars again with the
// adjustment, and the demo market's bars come back adjusted for its ex-rights events;
// 不复权 brings the plain bars back.
TEST_F(PageFixture, AdjustingTheKLineMovesTheBarsAroundTheDemoMarketsExDates) {
    std::size_t first = server.requestCount();
    main->getHQProcess("600002", 1, 6002, 4, -1);
    answered(first + 3);
    ASSERT_EQ(page->showFlag(), 2);
    auto* fxt = dynamic_cast<DataFxtComponent*>(page->fxt());
    ASSERT_NE(fxt, nullptr);
    const std::vector<Analyse_Unit> plain = fxt->m_AnalyseData;
    ASSERT_EQ(plain.size(), 280u);
    const std::vector<demomarket::ExRights> events = market->exRights(*market->find(1, "600002"));
    ASSERT_GE(events.size(), 2u);
    const std::int32_t exDate = events.back().date;
    ASSERT_GT(exDate, plain.front().date) << "the newest ex-date lies among the bars";

    auto choose = [&](int item) {
        const std::size_t before = server.requestCount();
        fxt->fqButton()->menu()->actions()[item]->trigger();
        answered(before + 1);
        const auto sent = since(before);
        EXPECT_EQ(sent.back().reqIndex, 402);
        EXPECT_EQ(field<std::int32_t>(sent.back().body, 26), item) << "the adjustment goes with the request";
        return fxt->m_AnalyseData;
    };
    const std::vector<Analyse_Unit> forward = choose(1);
    alerts.script(platform::ui::AlertAnswer::Ok);  // the warning that comes with 后复权
    const std::vector<Analyse_Unit> backward = choose(2);
    const std::vector<Analyse_Unit> again = choose(0);
    ASSERT_EQ(forward.size(), plain.size());
    ASSERT_EQ(backward.size(), plain.size());
    ASSERT_EQ(again.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(plain[i].date);
        ASSERT_EQ(forward[i].date, plain[i].date);
        // Forward: the bars before the newest ex-date come down by its payout; the rest stay.
        if (plain[i].date < exDate)
            EXPECT_LT(forward[i].closep, plain[i].closep);
        else
            EXPECT_EQ(forward[i].closep, plain[i].closep);
        // Backward: every bar here is after an older ex-date and goes up.
        EXPECT_GT(backward[i].closep, plain[i].closep);
        EXPECT_EQ(again[i].closep, plain[i].closep);
        EXPECT_EQ(again[i].openp, plain[i].openp);
    }
}

// The industry the page's title shows is the one the company data names.
TEST_F(PageFixture, TheTitlesIndustryIsTheOneTheCompanyDataNames) {
    for (auto [code, setcode] : {std::pair{"600002", 1}, {"000001", 0}, {"300001", 0}, {"688001", 1}}) {
        SCOPED_TRACE(code);
        open(code, setcode);
        ASSERT_TRUE(page->currInfo);
        const std::int32_t hy = page->currInfo->J_hy;
        ASSERT_GE(hy, 1);
        ASSERT_LE(hy, static_cast<std::int32_t>(EUZst::industryTitles().size()));
        const std::string title = EUZst::industryTitles()[static_cast<std::size_t>(hy - 1)];
        const std::string file = market->f10File(*market->find(setcode, code));
        EXPECT_NE(file.find(quoteserver::gb18030("所属行业：" + title + "\r\n")), std::string::npos) << title;
    }
}

TEST_F(PageFixture, ARefreshWithoutAPreviousCloseOnlyMergesTheBook) {
    open("600000", 1);
    const auto ticksBefore = page->tick()->m_tickData;
    page->currInfo->closeP = 0.01f;
    quoteserver::CombParts parts;
    parts.flags = 1 | 8;
    parts.snapshot.setcode = 1;
    parts.snapshot.code = "600000";
    parts.snapshot.name = "x";
    parts.snapshot.closeP = 10;
    parts.snapshot.buyP = {7, 6, 5, 4, 3};  // no rule covers the code here: its kind's two decimals
    parts.ticks.resize(2);
    page->OnReceiveData(4617, 404, answer(quoteserver::combAnswer(parts)));
    ASSERT_FALSE(page->currInfo->buyP.empty());
    EXPECT_EQ(page->currInfo->buyP[0], "7.00");
    EXPECT_FLOAT_EQ(page->currInfo->closeP, 0.01f);  // nothing else of the record changes
    EXPECT_EQ(page->tick()->m_tickData, ticksBefore);
    EXPECT_FALSE(page->reloadFlag);
}

}  // namespace

namespace {

namespace probe = platform::ui::test;

class RecordingClicks : public OperProcessDelegate {
public:
    void getHQProcess(const std::string& code, std::int32_t market, std::int32_t typeID, std::int32_t one,
                      std::int32_t two) override {
        opened.push_back(code + "/" + std::to_string(market) + "/" + std::to_string(typeID) + "/" +
                         std::to_string(one) + "/" + std::to_string(two));
    }
    void startReconnect() override { ++reconnects; }
    std::vector<std::string> opened;
    int reconnects = 0;
};

TEST_F(PageFixture, TheIndexPageShowsTheDemoMarketsBreadthAndFundAndBondTurnover) {
    auto* bar = new EUBottom(QRectF(0, 0, kWidth, 20), hub.get(), main.get());
    bar->getDpData();
    ASSERT_TRUE(loop.runUntil(
        [&] {
            platform::ui::test::processEvents();
            return bar->dataFlag;
        },
        kAnswerWait));
    open("999999", 1);
    const auto& q = page->hq()->currInfo();
    ASSERT_TRUE(q);
    ASSERT_FALSE(q->buyV.empty());
    ASSERT_FALSE(q->sellV.empty());
    EXPECT_GT(std::stoll(q->buyV.front()), 0);  // 涨家数
    EXPECT_GT(std::stoll(q->sellV.front()), 0);  // 跌家数
    auto* panel = dynamic_cast<DataHqComponent*>(page->hq());
    ASSERT_NE(panel, nullptr);
    for (int row : {2, 3}) {  // 国债成交, 基金成交
        const QString value = panel->indexText(row, DataHqComponent::kZsPrice);
        EXPECT_FALSE(value.isEmpty()) << row;
        EXPECT_NE(value, QStringLiteral("0")) << row;
    }
}

// Against the shipped category rules, which cover some kinds only: the quote panel shows every
// kind's book and prices as the market quotes them, in the code's own decimals (a fund quoted
// in tenths reads 27.9 as on the list and the order page), never rounded to whole yuan.
TEST_F(PageFixture, TheQuotePanelShowsEveryKindsPricesAsTheMarketQuotesThem) {
    hub->clientinfos->scinfos->loadScInfosFile(ETRADE_SOURCE_DIR "/resources/scinfo2.ini");
    ASSERT_TRUE(hub->clientinfos->scinfos->m_bHasSCStruc);
    struct Case {
        const char* kind;
        const char* code;
        std::int32_t market;
    };
    const Case cases[] = {
        {"Shanghai A share", "600000", 1},
        {"Shenzhen A share", "000001", 0},
        {"Shanghai B share", "900901", 1},
        {"Shenzhen B share", "200011", 0},
        {"Shanghai fund", "510050", 1},
        {"Shanghai fund", "510051", 1},
        {"Shenzhen fund", "159901", 0},
        {"fund quoted in tenths", "510990", 1},
        {"fund quoted in whole yuan", "159990", 0},
        {"Shanghai bond", "019701", 1},
        {"Shenzhen bond", "101905", 0},
        {"Shanghai index", "999999", 1},
        {"Shenzhen index", "399001", 0},
    };
    auto* panel = dynamic_cast<DataHqComponent*>(page->hq());
    ASSERT_NE(panel, nullptr);
    bool underOneYuan = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.code);
        const auto* security = market->find(c.market, c.code);
        ASSERT_NE(security, nullptr);
        const quoteserver::SnapshotValues v = market->snapshot(*security);
        underOneYuan = underOneYuan || (v.nowP > 0 && v.nowP < 1);
        open(c.code, c.market);
        const auto& q = panel->currInfo();
        ASSERT_TRUE(q);
        ASSERT_EQ(q->gpcode, c.code);
        EXPECT_EQ(q->dataPre, security->decimals);
        const int shown = security->decimals;
        const auto fixed = [shown](float value) { return QString::number(value, 'f', shown).toStdString(); };
        EXPECT_EQ(panel->priceText(q->nowP).toStdString(), fixed(v.nowP));
        EXPECT_EQ(panel->priceText(q->closeP).toStdString(), fixed(v.closeP));
        if (security->isIndex()) continue;
        for (int row = 0; row < 10; ++row) {
            const float level =
                row < 5 ? v.sellP[static_cast<std::size_t>(4 - row)] : v.buyP[static_cast<std::size_t>(row - 5)];
            EXPECT_EQ(panel->bookText(row, DataHqComponent::kPrice).toStdString(), fixed(level)) << "row " << row;
        }
    }
    EXPECT_TRUE(underOneYuan) << "the market has a fund under one yuan";
}

TEST_F(PageFixture, StatusBarAsksForItsIndexesAndDrawsFourTickers) {
    auto* bar = new EUBottom(QRectF(0, 0, kWidth, 20), hub.get(), main.get());
    bar->getDpData();
    ASSERT_TRUE(loop.runUntil(
        [&] {
            platform::ui::test::processEvents();
            return bar->dataFlag;
        },
        kAnswerWait));
    const auto all = server.requests();
    const auto request =
        std::find_if(all.begin(), all.end(), [&](const auto& q) { return q.winIndex == bar->windindex; });
    ASSERT_NE(request, all.end());
    EXPECT_EQ(request->reqIndex, 1);
    EXPECT_EQ(request->body, EGetData::getCombHQReq2(EUBottom::kIndexCodes, 8));
    EXPECT_EQ(std::string(EUBottom::kIndexCodes).size(), 56u);
    ASSERT_EQ(hub->codeinfo_data.size(), 8u);

    // A failed answer keeps the tickers; only four of the eight are drawn.
    bar->OnReceiveData(4603, 1, answer({}, 0));
    EXPECT_EQ(hub->codeinfo_data.size(), 8u);
    hub->codeinfo_data.resize(4);
    QImage image(1280, 20, QImage::Format_ARGB32);
    bar->resize(1280, 20);
    bar->render(&image);
    const QColor grey(210, 210, 210);
    EXPECT_GT(probe::inkIn(image, QRect(30, 0, 170, 20), grey), 0);
    EXPECT_GT(probe::inkIn(image, QRect(230, 0, 170, 20), grey), 0);
    EXPECT_EQ(probe::inkIn(image, QRect(430, 0, 170, 20), grey), 0);
}

// The bar follows the appearance: light grey with black labels in the light one, the
// palette's window ground and text in the dark one, its tip as well.
TEST_F(PageFixture, StatusBarFollowsTheAppearance) {
    const QPalette saved = QApplication::palette();
    struct Case {
        const char* name;
        QColor window, text;
        QColor ground, label;
    };
    const Case cases[] = {
        {"light", QColor(239, 239, 239), QColor(Qt::black), QColor(210, 210, 210), QColor(Qt::black)},
        {"dark", QColor(43, 45, 49), QColor(230, 230, 230), QColor(43, 45, 49), QColor(230, 230, 230)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPalette p = saved;
        p.setColor(QPalette::Window, c.window);
        p.setColor(QPalette::WindowText, c.text);
        QApplication::setPalette(p);
        auto* bar = new EUBottom(QRectF(0, 0, kWidth, 20), hub.get(), main.get());
        bar->resize(1280, 20);
        bar->setTips(QStringLiteral("行情主站_本地行情"));
        QImage image(1280, 20, QImage::Format_ARGB32);
        bar->render(&image);
        EXPECT_EQ(image.pixelColor(700, 10), c.ground);
        EXPECT_GT(probe::countColour(image, QRect(0, 0, 30, 20), c.label), 0);  // 上证
        EXPECT_GT(probe::countColour(image, QRect(820, 0, 300, 20), c.label), 0);  // the tip
        delete bar;
    }
    QApplication::setPalette(saved);
}

TEST_F(PageFixture, StatusBarTickerTextsAndClickRegions) {
    SinHqInfo q;
    q.nowP = 0;
    q.closeP = 0;
    EXPECT_EQ(EUBottom::tickerText(q), QStringLiteral("0.00   0.00   0.00%"));
    EXPECT_EQ(EUBottom::tickerColour(q, false), QColor(Qt::black));
    EXPECT_EQ(EUBottom::tickerColour(q, true), QColor(Qt::white));
    q.closeP = 3000;
    EXPECT_EQ(EUBottom::tickerText(q), QStringLiteral("3000.00   0.00   0.00%"));
    q.nowP = 3010;
    q.zad = 10;
    q.zaf = 0.33f;
    EXPECT_EQ(EUBottom::tickerText(q), QStringLiteral("3010.00   10.00   0.33%"));
    EXPECT_EQ(EUBottom::tickerColour(q, false), ChartTexts::red());

    auto* bar = new EUBottom(QRectF(0, 0, kWidth, 20), hub.get(), main.get());
    RecordingClicks clicks;
    bar->setOperProcessDelegate(&clicks);
    bar->clickAt(199, 2);
    bar->clickAt(200, 2);
    bar->clickAt(650, 2);
    bar->clickAt(800, 2);
    bar->clickAt(100, 1);
    const std::vector<std::string> opened{"999999/1/6001/1/-1", "399001/0/6001/1/-1", "399006/0/6001/1/-1"};
    EXPECT_EQ(clicks.opened, opened);

    bar->connFlag = true;  // connected: the tip does nothing
    bar->clickAt(900, 1);
    EXPECT_EQ(clicks.reconnects, 0);
    bar->connFlag = false;
    bar->showInitTips();  // initialising: nothing either
    EXPECT_EQ(bar->tips(), QStringLiteral("行情主站正在初始化，请耐心等待300秒......"));
    bar->clickAt(900, 1);
    EXPECT_EQ(clicks.reconnects, 0);
    bar->theRepeatCount = 42;
    bar->showRefreshTips();
    EXPECT_EQ(bar->tips(), QStringLiteral("行情主站正在初始化，请耐心等待42秒......"));
    bar->showAfterInitTips();
    EXPECT_EQ(bar->tips(), QStringLiteral("正在尝试重新连接....."));
    comm->bconnflag = true;  // an attempt under way
    bar->clickAt(900, 1);
    EXPECT_EQ(clicks.reconnects, 0);
    comm->bconnflag = false;
    bar->clickAt(900, 1);
    EXPECT_EQ(clicks.reconnects, 1);
    EXPECT_EQ(bar->tips(), QStringLiteral("正在尝试重新连接......"));
    EXPECT_EQ(comm->ntimeoutnum, 1);
}

// However narrow the window, the bar's right end holds the tip, whole or elided with the whole
// text in its tooltip, never cut by the bar's edge (at 800 wide it used to start past it); the
// tickers narrow to make room, elide a figure without room, and still open on a double click.
TEST_F(PageFixture, StatusBarKeepsItsTipWithinTheBarWholeOrElided) {
    const QString connected = QStringLiteral("行情主站_本地行情");
    const QString offline = QStringLiteral("未连接到行情主站");
    const QString init = QStringLiteral("行情主站正在初始化，请耐心等待300秒......");
    hub->codeinfo_data.assign(8, SinHqInfo{});
    SinHqInfo& wide = hub->codeinfo_data[6];  // 中小: a level and a change of many digits
    wide.closeP = 15679.68f;
    wide.nowP = 15551.46f;
    wide.zad = -128.22f;
    wide.zaf = -10.51f;
    struct Case {
        int width;
        bool initWhole, wideWhole;
    } cases[] = {{800, false, false}, {1024, false, true}, {1280, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        RecordingClicks clicks;
        auto* bar = new EUBottom(QRectF(0, 0, c.width, 20), hub.get(), main.get());
        bar->setOperProcessDelegate(&clicks);
        bar->dataFlag = true;
        const QLabel* tip = bar->findChild<QLabel*>();
        ASSERT_NE(tip, nullptr);
        for (const QString& text : {connected, offline, init}) {
            SCOPED_TRACE(text.toStdString());
            bar->setTips(text);
            EXPECT_EQ(bar->tips(), text);
            EXPECT_GE(tip->geometry().left(), 4 * bar->tickerStep()) << "the tip is clear of the tickers";
            EXPECT_LE(tip->geometry().right(), c.width - 1) << "the tip lies within the bar";
            EXPECT_LE(tip->fontMetrics().horizontalAdvance(tip->text()), tip->contentsRect().width());
            const bool whole = text != init || c.initWhole;
            const QString shown = whole ? text : tip->fontMetrics().elidedText(text, Qt::ElideRight, tip->width());
            EXPECT_EQ(tip->text().toStdString(), shown.toStdString());
            EXPECT_TRUE(whole || tip->text().endsWith(QStringLiteral("…"))) << tip->text().toStdString();
            EXPECT_EQ(bar->toolTipAt(tip->geometry().center().x()).toStdString(), whole ? "" : text.toStdString());
            if (!whole) {  // the pointer resting on the tip shows it whole
                QHelpEvent rest(QEvent::ToolTip, tip->geometry().center(), bar->mapToGlobal(tip->geometry().center()));
                QApplication::sendEvent(bar, &rest);
                EXPECT_EQ(QToolTip::text().toStdString(), text.toStdString());
            }
        }
        const double step = bar->tickerStep();
        const QString wideTip = QStringLiteral("中小 ") + EUBottom::tickerText(wide);
        EXPECT_EQ(bar->toolTipAt(2.5 * step).toStdString(), c.wideWhole ? "" : wideTip.toStdString());
        EXPECT_EQ(bar->toolTipAt(0.5 * step).toStdString(), "") << "a short ticker shows whole";
        bar->clickAt(3.5 * step, 2);
        EXPECT_EQ(clicks.opened, std::vector<std::string>{"399006/0/6001/1/-1"});
        delete bar;
    }
}

}  // namespace

namespace {

TEST_F(PageFixture, AfterHoursButtonOpensThePollingChartWindow) {
    open("688001", 1);
    ASSERT_TRUE(page->zst()->afterHoursOpener);
    SinHqInfo q;
    q.gpcode = "688001";
    q.gpname = "科创";
    q.setcode = 1;
    page->zst()->afterHoursOpener(q);
    auto* chart = page->findChild<QorKcbPhZst*>();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->window()->windowTitle(), QStringLiteral("688001  科创    盘后交易图"));
    EXPECT_EQ(chart->m_zqdm, "688001");
    EXPECT_TRUE(chart->polling());
    chart->window()->close();
    EXPECT_FALSE(chart->polling());
}

// The chart is the stock's: the button closes it again, and another stock's page closes it.
TEST_F(PageFixture, AfterHoursButtonTogglesTheChartAndAnotherStockClosesIt) {
    open("688001", 1);
    SinHqInfo q;
    q.gpcode = "688001";
    q.setcode = 1;
    page->zst()->afterHoursOpener(q);
    auto* chart = page->findChild<QorKcbPhZst*>();
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->window()->isVisible());
    page->zst()->afterHoursOpener(q);
    EXPECT_FALSE(chart->window()->isVisible());
    EXPECT_FALSE(chart->polling());
    page->zst()->afterHoursOpener(q);
    EXPECT_TRUE(chart->polling());
    open("688002", 1);
    EXPECT_FALSE(chart->window()->isVisible());
    EXPECT_FALSE(chart->polling());
}

constexpr std::int32_t kDemoDate = 20260310;

// The demo market of a date on loopback quote servers whose clock the test sets. A server
// stopped and started again keeps the first one's port, and may serve another market then.
struct ClockedMarket {
    explicit ClockedMarket(int seconds, std::int32_t date = kDemoDate)
        : serverDate(date), serverSeconds(seconds), market(std::make_shared<quoteserver::MarketData>(date)),
          service(market, clock()) {
        start();
    }
    // The clock every server of the test reads.
    quoteserver::MarketClock clock() {
        return quoteserver::MarketClock([this] {
            return quoteserver::MarketClock::Reading{serverDate.load(), serverSeconds.load()};
        });
    }
    // A server anew serving `with`; false when the first one's port could not be had again.
    bool start() { return start(service); }
    bool start(const quoteserver::MarketService& with) {
        server = std::make_unique<quoteserver::QuoteServer>();
        server->keepRequests();
        with.install(*server);
        const std::uint16_t got = server->start(port);
        if (port == 0) port = got;
        return got == port;
    }
    void stop() {
        server->stop();
        server.reset();
    }

    std::atomic<std::int32_t> serverDate;
    std::atomic<int> serverSeconds;
    std::shared_ptr<quoteserver::MarketData> market;
    const quoteserver::MarketService service;
    std::unique_ptr<quoteserver::QuoteServer> server;
    std::uint16_t port = 0;
};

// The real main view linked to the quote server on `port`, its wall clock at `seconds` of
// kDemoDate, the stock page on it; the login's host data say the server's clock is the local one.
struct MarketPage {
    MarketPage(std::uint16_t port, int seconds, bool statusBar = false)
        : wall(std::make_shared<platform::FixedSystemClock>(at(seconds))), comm(loop, wall),
          hub(quoteviewstest::loopbackHub(comm, loop, port, wall)) {
        hub->sysYMD = kDemoDate;
        main = quoteviewstest::mainView(*hub, QRectF(0, 0, 1024, 720), loop, folder.path(), statusBar);
        page = dynamic_cast<EUZst*>(main->euZst);
        if (page) page->setWallClock(wall);
    }
    // Runs the loop until the server, which had answered `before` requests, has answered two
    // more of the page's and the link has nothing left to read or send; false when not within 5 s.
    bool answered(const quoteserver::QuoteServer& server, std::size_t before) {
        const bool done = loop.runUntil(
            [&] {
                platform::ui::test::processEvents();
                return server.requestCount() >= before + 2 && !comm.brecving() && comm.queuedRequests() == 0;
            },
            kAnswerWait);
        // Whatever the answers asked next.
        loop.runOnce(0ms);
        platform::ui::test::processEvents();
        return done;
    }
    // Runs the loop until `server` has dealt with all it was sent and its answers are read,
    // however busy the machine: a request the page made by then has reached the server.
    bool settles(loopback::PollingServer& server) {
        return platform::ui::test::loopSettles(loop, [&] { return server.waitUntilIdle(kAnswerWait); });
    }
    static std::chrono::system_clock::time_point at(int seconds) {
        return localTime(2026, 3, 10, seconds / 3600, seconds / 60 % 60, seconds % 60);
    }

    platform::test::TempDir folder;
    std::shared_ptr<platform::FakeClock> clock = std::make_shared<platform::FakeClock>();
    platform::MainLoop loop{clock};
    std::shared_ptr<platform::FixedSystemClock> wall;
    EComm comm;
    std::unique_ptr<EGetData> hub;
    std::unique_ptr<EUMainView> main;
    EUZst* page = nullptr;
};

// A STAR share's after-hours line as the page's quote panel shows it, and as the market has
// made it of its trades by its clock.
QString afterHoursShown(const EUZst& page) {
    const auto& q = page.hq()->currInfo();
    return q ? HqNoticeTexts::GetPhInfo(*q, "KCB") : QString();
}
QString afterHoursMade(const ClockedMarket& m, const quoteserver::Security& s) {
    SinHqInfo q;
    const quoteserver::SnapshotValues v =
        m.market->snapshot(s, demomarket::tradedSoFar(m.serverDate, m.serverDate, m.serverSeconds.load()));
    q.fphvol = v.fphvol;
    q.nowP = v.nowP;
    return HqNoticeTexts::GetPhInfo(q, "KCB");
}

// A STAR share's page left open through its after-hours trading while the quote server is away
// from 15:10 to 15:14, the main view's refresh cycle running a second a step: the link tries
// again by itself past the trading hours too, and the quote panel follows the after-hours
// trades again once the server is back, to the last one.
TEST(StockPageAfterHours, ThePanelFollowsTheTradesAgainOnceTheQuoteServerIsBack) {
    platform::ui::test::app();
    using demomarket::timeOfDay;
    ClockedMarket m(timeOfDay(15, 8, 0));
    MarketPage p(m.port, timeOfDay(15, 8, 0));
    p.hub->clientinfos->hqParams->bautorefreshhq = true;
    p.hub->refreshTime = 30;
    ASSERT_NE(p.page, nullptr);
    const quoteserver::Security& s = *m.market->find(1, "688001");
    // Whatever the link is doing, done with for now.
    const auto idle = [&] {
        return p.loop.runUntil(
            [&] {
                platform::ui::test::processEvents();
                return !p.comm.bconnflag && !p.comm.brecving() && p.comm.queuedRequests() == 0;
            },
            kAnswerWait);
    };

    p.main->getHQProcess("688001", 1, 6001, 1, -1);
    ASSERT_TRUE(idle());
    ASSERT_EQ(afterHoursShown(*p.page), afterHoursMade(m, s));
    while (m.serverSeconds.load() < timeOfDay(15, 31, 0)) {
        if (m.serverSeconds.load() == timeOfDay(15, 10, 0)) {
            m.stop();
            ASSERT_TRUE(p.loop.runUntil([&] { return !p.comm.connFlag; }, kAnswerWait));
        }
        if (m.serverSeconds.load() == timeOfDay(15, 14, 0)) {
            ASSERT_TRUE(m.start());
        }
        m.serverSeconds += 1;
        p.wall->set(p.wall->now() + 1s);
        p.clock->advance(1s);
        p.loop.runOnce(0ms);
        ASSERT_TRUE(idle()) << m.serverSeconds.load();
    }
    // Followed since the server came back: the after-hours trading's last trade shows.
    EXPECT_TRUE(p.comm.connFlag);
    EXPECT_GT(m.server->requestCount(), 0u);
    EXPECT_EQ(afterHoursShown(*p.page).toStdString(), afterHoursMade(m, s).toStdString());
}

// The quote server killed with the chart drawn to 10:12 and started again at 13:05: the link
// made again asks the server's host data (its clock) and reloads the page, so the chart shows
// the server's minutes at their own times, not the new state as the next minute of the
// morning (one cliff of a minute holding the whole gap's volume).
TEST(StockPageReconnection, TheChartShowsTheMinutesOfAServerBackAtAnotherTime) {
    platform::ui::test::app();
    ClockedMarket m(demomarket::timeOfDay(10, 12, 30));
    MarketPage p(m.port, demomarket::timeOfDay(10, 12, 30));
    p.hub->clientinfos->hqParams->bautorefreshhq = true;
    EUZst* const page = p.page;
    ASSERT_NE(page, nullptr);
    const quoteserver::Security& s = *m.market->find(1, "600000");
    // The chart's minutes as the server has them at its clock's time.
    const auto serverMinutes = [&] {
        return m.market->minutesToday(s, demomarket::tradedSoFar(kDemoDate, kDemoDate, m.serverSeconds.load()));
    };
    const auto settled = [&](std::size_t minutes) {
        return p.loop.runUntil(
            [&] {
                platform::ui::test::processEvents();
                return page->zst()->m_MinuteData.size() == minutes && !p.comm.brecving() &&
                    p.comm.queuedRequests() == 0;
            },
            kAnswerWait);
    };
    const auto expectServerMinutes = [&] {
        const std::vector<quoteserver::MinuteValues> want = serverMinutes();
        const std::vector<Minute_Unit>& held = page->zst()->m_MinuteData;
        ASSERT_EQ(held.size(), want.size());
        for (std::size_t i = 0; i < held.size(); ++i) {
            EXPECT_EQ(held[i].minute, want[i].minute) << i;
            EXPECT_EQ(held[i].nowvol, want[i].nowvol) << i;
            EXPECT_FLOAT_EQ(held[i].now, want[i].now) << i;
        }
    };

    p.main->getHQProcess("600000", 1, 6001, 1, -1);
    ASSERT_TRUE(settled(42));
    page->getRefreshData();
    ASSERT_GT(p.comm.queuedRequests(), 0u);
    ASSERT_TRUE(settled(42));
    expectServerMinutes();

    m.stop();
    m.serverSeconds = demomarket::timeOfDay(13, 5, 30);
    ASSERT_TRUE(m.start());
    // The old link's end is met, then the next refresh makes a new one.
    ASSERT_TRUE(p.loop.runUntil([&] { return !p.comm.connFlag; }, kAnswerWait));
    p.wall->set(localTime(2026, 3, 10, 10, 12, 40));
    page->getRefreshData();
    ASSERT_TRUE(settled(125)) << page->zst()->m_MinuteData.size() << " minutes";
    expectServerMinutes();
    EXPECT_EQ(page->zst()->m_MinuteData.back().minute, 13 * 60 + 5);

    // The refreshes that follow keep the server's time: nothing new in the minute under way.
    m.serverSeconds = demomarket::timeOfDay(13, 5, 50);
    p.wall->set(localTime(2026, 3, 10, 10, 13, 0));
    page->getRefreshData();
    ASSERT_GT(p.comm.queuedRequests(), 0u);
    ASSERT_TRUE(settled(125));
    expectServerMinutes();
}

// The terminal left open overnight while the quote server moves to the next trade date: the
// link made again reloads the stock's chart onto the new date, which the status line tells,
// for the intraday chart as for the K-line chart. A server back on the same date says nothing
// of a date.
TEST(StockPageReconnection, AChartReloadedOntoAnotherTradeDateSaysSo) {
    platform::ui::test::app();
    struct Case {
        const char* name;
        std::int32_t typeID, period;
        std::int32_t nextDate;
        const char* tip;  // the status line's notice of the date, if any
    };
    const Case cases[] = {
        {"intraday, the next day", 6001, 1, 20260311, "图表已切换到2026-03-11的行情"},
        {"day bars, the next day", 6002, 4, 20260311, "图表已切换到2026-03-11的行情"},
        {"intraday, the same day", 6001, 1, 20260310, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClockedMarket m(demomarket::timeOfDay(14, 50, 0));
        const quoteserver::MarketService next(std::make_shared<quoteserver::MarketData>(c.nextDate), m.clock());
        MarketPage p(m.port, demomarket::timeOfDay(14, 50, 0), true);
        p.hub->clientinfos->hqParams->bautorefreshhq = true;
        EUZst* const page = p.page;
        ASSERT_NE(page, nullptr);
        auto* bottom = dynamic_cast<EUBottom*>(p.main->euBottom);
        ASSERT_NE(bottom, nullptr);
        const auto settled = [&] {
            return p.loop.runUntil(
                [&] {
                    platform::ui::test::processEvents();
                    return p.comm.connFlag && !p.comm.brecving() && p.comm.queuedRequests() == 0;
                },
                kAnswerWait);
        };
        // The date of the chart in view, by the quote it was drawn with.
        const auto chartDate = [&] {
            const auto& q = c.typeID == 6001 ? page->zst()->currInfo : page->fxt()->currInfo();
            return q ? q->hqdate : 0;
        };

        p.main->getHQProcess("600000", 1, c.typeID, c.period, -1);
        ASSERT_TRUE(settled());
        ASSERT_EQ(chartDate(), kDemoDate);
        EXPECT_FALSE(bottom->tips().contains(QStringLiteral("图表")));

        m.stop();
        m.serverDate = c.nextDate;
        m.serverSeconds = demomarket::timeOfDay(9, 40, 0);
        ASSERT_TRUE(m.start(next));
        ASSERT_TRUE(p.loop.runUntil([&] { return !p.comm.connFlag; }, kAnswerWait));
        const int day = c.nextDate % 100;
        p.wall->set(localTime(2026, 3, day, 9, 40, 0));
        page->getRefreshData();
        ASSERT_TRUE(p.loop.runUntil(
            [&] {
                platform::ui::test::processEvents();
                // Reloaded: the intraday chart holds the morning's minutes, not the afternoon's.
                const bool reloaded = c.typeID != 6001 || page->zst()->m_MinuteData.size() <= 11;
                return reloaded && chartDate() == c.nextDate && p.hub->sysYMD == c.nextDate && p.comm.connFlag &&
                    !p.comm.brecving() && p.comm.queuedRequests() == 0;
            },
            kAnswerWait))
            << chartDate();
        ASSERT_TRUE(settled());
        if (c.tip) {
            EXPECT_EQ(bottom->tips().toStdString(), c.tip);
        } else {
            EXPECT_FALSE(bottom->tips().contains(QStringLiteral("图表"))) << bottom->tips().toStdString();
        }
    }
}

// The quote server, running before the open, restarted on a clock in trading hours while a
// page other than the stock page is shown: the link made again reads the server's clock
// again, so every refresh period asks the page's rows and the status bar's indexes of the
// new server, instead of judging its hours by the old clock and asking nothing for good.
TEST(QuoteLinkRemade, TheRefreshFollowsTheClockOfAServerBackAtAnotherTimeOnEveryPage) {
    struct Case {
        const char* name;
        const char* code;
        std::int32_t func;
    };
    const Case cases[] = {{"the quote list", "", 6004}, {"the company data", "600000", 6006}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ui::test::app();
        ClockedMarket m(demomarket::timeOfDay(6, 5, 0));
        MarketPage p(m.port, demomarket::timeOfDay(6, 5, 0), true);
        p.hub->clientinfos->hqParams->bautorefreshhq = true;
        const auto settled = [&] { return !p.comm.brecving() && p.comm.queuedRequests() == 0; };
        const auto period = [&] {
            m.serverSeconds += 5;
            p.wall->set(p.wall->now() + 5s);
            p.clock->advance(5s);
            p.loop.runOnce(0ms);
        };

        p.main->getHQProcess(c.code, 1, c.func, -1, -1);
        ASSERT_TRUE(p.loop.runUntil([&] { return m.server->requestCount() > 0 && settled(); }, kAnswerWait));
        // Before the open on the server's clock: a period asks nothing.
        const std::size_t beforeOpen = m.server->requestCount();
        period();
        ASSERT_TRUE(p.settles(*m.server));
        EXPECT_EQ(m.server->requestCount(), beforeOpen);

        m.stop();
        m.serverSeconds = demomarket::timeOfDay(9, 25, 0);
        ASSERT_TRUE(m.start());
        ASSERT_TRUE(p.loop.runUntil([&] { return !p.comm.connFlag; }, kAnswerWait));
        // The link's own retry makes it again.
        period();
        ASSERT_TRUE(p.loop.runUntil([&] { return m.server->requestCount() > 0 && settled(); }, kAnswerWait));

        const auto asked = [&](std::uint16_t func) {
            const auto all = m.server->requests();
            return std::count_if(all.begin(), all.end(), [&](const auto& q) { return q.funcCode() == func; });
        };
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const auto rows = asked(hqfunc::kMarketList);
            const auto indexes = asked(hqfunc::kCombinedQuoteShort);
            period();
            ASSERT_TRUE(p.loop.runUntil(
                [&] {
                    return asked(hqfunc::kMarketList) > rows && asked(hqfunc::kCombinedQuoteShort) > indexes &&
                        settled();
                },
                kAnswerWait))
                << "requests seen: " << m.server->requestCount();
        }
    }
}

// A stock page left open from 15:04 to 15:35 on the demo market's clock, refreshed as the main
// view refreshes it: a STAR share's quote panel follows each of its after-hours trades at the
// close (15:05 to 15:30) as its day's figures follow the day's, and the page asks nothing more
// once that trading is over; a share without after-hours trading is not asked after 15:05.
TEST(StockPageAfterHours, TheQuotePanelFollowsEveryAfterHoursTrade) {
    struct Case {
        const char* code;
        bool afterHours;
    };
    const Case cases[] = {{"688001", true}, {"600000", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        platform::ui::test::app();
        using demomarket::timeOfDay;
        ClockedMarket m(timeOfDay(15, 4, 0));
        MarketPage p(m.port, timeOfDay(15, 4, 0));
        p.hub->clientinfos->hqParams->bautorefreshhq = true;
        p.hub->refreshTime = 30;
        ASSERT_NE(p.page, nullptr);
        const quoteserver::Security& s = *m.market->find(1, c.code);
        const auto settled = [&] {
            platform::ui::test::processEvents();
            return !p.comm.brecving() && p.comm.queuedRequests() == 0;
        };
        // What the panel shows and what the market has made by its clock.
        const auto shown = [&] { return afterHoursShown(*p.page); };
        const auto made = [&] { return afterHoursMade(m, s); };

        // The page's quote and combined requests (an idle link's probe aside).
        const auto pageAsks = [&] {
            const auto all = m.server->requests();
            return std::count_if(all.begin(), all.end(), [](const quoteserver::QuoteRequest& r) {
                return r.funcCode() == hqfunc::kCombinedQuote || r.funcCode() == hqfunc::kCombinedData;
            });
        };

        p.main->getHQProcess(c.code, 1, 6001, 1, -1);
        ASSERT_TRUE(p.loop.runUntil([&] { return settled() && pageAsks() >= 2; }, kAnswerWait));
        std::vector<QString> seen{shown()};
        while (m.serverSeconds.load() < timeOfDay(15, 35, 0)) {
            const auto before = pageAsks();
            m.serverSeconds += 30;
            p.wall->set(p.wall->now() + 30s);
            p.clock->advance(30s);
            p.loop.runOnce(0ms);
            const bool asked = m.serverSeconds.load() < timeOfDay(15, c.afterHours ? 31 : 6, 0);
            SCOPED_TRACE(m.serverSeconds.load() / 60 % 60);
            if (!asked) {
                ASSERT_TRUE(p.settles(*m.server));
                EXPECT_EQ(pageAsks(), before) << "asked after its trading";
                continue;
            }
            ASSERT_TRUE(p.loop.runUntil([&] { return settled() && pageAsks() >= before + 2; }, kAnswerWait))
                << "the page was not refreshed";
            platform::ui::test::processEvents();
            if (!c.afterHours) continue;
            EXPECT_EQ(shown().toStdString(), made().toStdString());
            if (seen.back() != shown()) seen.push_back(shown());
        }
        // Each of the six trades in turn, from none made at 15:04.
        if (c.afterHours) {
            EXPECT_EQ(seen.size(), 7u);
        }
    }
}

// The end of the bar of `length` minutes that holds the minute stamped `stamp` (its end, as a
// minute of the day): the label the chart gives a bar of that period, closed or under way.
std::int32_t periodEnd(std::int32_t stamp, std::int32_t length) {
    const std::int32_t minute = stamp <= 11 * 60 + 30 ? stamp - (9 * 60 + 30) : 120 + stamp - 13 * 60;
    const std::int32_t end = (minute + length - 1) / length * length;
    return end <= 120 ? 9 * 60 + 30 + end : 13 * 60 + end - 120;
}

// The stock page's charts left open while the demo market's clock passes the open, a bar's
// end, the lunch break and the close, refreshed as the page refreshes, and the K-line also
// more than a minute apart: less often than the market trades either way (each minute trades
// twice). After every refresh each chart holds today's bars as the server makes them from the
// day's trades so far (so they add up to the quote's total), each opening at its first trade
// and reaching the highest and lowest of all its trades, a new bar once the next period has
// traded, and every bar labelled with the end of its period from its first drawing on: the
// bars the same period chosen again shows.
TEST(StockPageLiveBars, EveryMinutePeriodFollowsTheMarketAcrossItsBarsEnds) {
    platform::ui::test::app();
    constexpr std::int32_t kDate = 20260310;
    constexpr std::int32_t kIntraday = -1;  // the intraday chart's minutes
    using demomarket::timeOfDay;
    struct Walk {
        const char* name;
        // Spans of the clock, walked in steps of a refresh period; the chart is opened at the
        // first moment, and nothing trades between two spans.
        std::vector<std::pair<int, int>> spans;
    };
    const Walk walks[] = {
        {"the open", {{timeOfDay(9, 29, 20), timeOfDay(9, 31, 40)}}},
        {"a bar's end", {{timeOfDay(13, 59, 20), timeOfDay(14, 1, 40)}}},
        {"the lunch break",
         {{timeOfDay(11, 29, 20), timeOfDay(11, 31, 0)}, {timeOfDay(12, 59, 20), timeOfDay(13, 1, 40)}}},
        {"the close", {{timeOfDay(14, 59, 20), timeOfDay(15, 1, 0)}, {timeOfDay(15, 29, 50), timeOfDay(15, 30, 10)}}},
    };
    struct Period {
        std::int32_t code;
        std::int32_t length;
        int step;  // seconds between two refreshes
    };
    // The intraday chart takes each minute from the quote as the minute ends: a refresh more
    // than a minute later leaves it a gap for its reload to fill.
    const Period periods[] = {{kIntraday, 1, 8}, {0, 5, 8},    {0, 5, 100}, {1, 15, 8},  {1, 15, 100},
                              {2, 30, 8},        {2, 30, 100}, {3, 60, 8},  {3, 60, 100}};

    ClockedMarket demo(0);
    const quoteserver::Security& stock = *demo.market->find(1, "600000");

    for (const Period& p : periods) {
        for (const Walk& w : walks) {
            SCOPED_TRACE(std::string(w.name) + ", period of " + std::to_string(p.length) +
                         " minutes, refreshed every " + std::to_string(p.step) + " s");
            const int start = w.spans.front().first;
            MarketPage view(demo.port, start);
            EUZst* const page = view.page;
            ASSERT_NE(page, nullptr);
            auto* fxt = dynamic_cast<DataFxtComponent*>(page->fxt());
            ASSERT_NE(fxt, nullptr);
            // Every request the page sends answered, and whatever the answers asked next.
            const auto settled = [&](std::size_t before) { ASSERT_TRUE(view.answered(*demo.server, before)); };
            // Each bar as (label, shares, open, high, low, close), each minute as (stamp, hands,
            // and its price four times).
            using Bars = std::vector<std::tuple<std::int32_t, std::int64_t, float, float, float, float>>;
            const auto held = [&] {
                Bars out;
                if (p.code == kIntraday) {
                    for (const Minute_Unit& m : page->zst()->m_MinuteData)
                        out.emplace_back(m.minute, m.nowvol, m.now, m.now, m.now, m.now);
                    return out;
                }
                for (const Analyse_Unit& b : fxt->m_AnalyseData)
                    if (b.date == kDate) out.emplace_back(b.time, b.volumn, b.openp, b.highp, b.lowp, b.closep);
                return out;
            };
            // What the server makes of the trades until `seconds`, each bar labelled by its period.
            const auto servers = [&](int seconds) {
                const demomarket::TradedSoFar so = demomarket::tradedSoFar(kDate, kDate, seconds);
                Bars out;
                if (p.code == kIntraday) {
                    for (const quoteserver::MinuteValues& m : demo.market->minutesToday(stock, so))
                        out.emplace_back(m.minute, m.nowvol, m.now, m.now, m.now, m.now);
                    return out;
                }
                for (const quoteserver::BarValues& b : demo.market->bars(stock, p.code, 100, 0, so))
                    if (b.date == kDate)
                        out.emplace_back(periodEnd(b.time, p.length), b.volumn, b.openp, b.highp, b.lowp, b.closep);
                return out;
            };
            const auto sameAsTheServer = [&](int seconds) {
                const Bars want = servers(seconds);
                EXPECT_EQ(held(), want) << QString::asprintf("at %d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                                                             seconds % 60)
                                               .toStdString();
                return held() == want;
            };

            // A walk stops at its first moment that fails; the others still run.
            const auto walk = [&] {
                demo.serverSeconds = start;
                std::size_t before = demo.server->requestCount();
                if (p.code == kIntraday)
                    view.main->getHQProcess("600000", 1, 6001, 1, -1);
                else
                    view.main->getHQProcess("600000", 1, 6002, p.code, -1);
                settled(before);
                if (!sameAsTheServer(start)) return;
                for (const auto& [from, to] : w.spans) {
                    for (int seconds = from; seconds <= to; seconds += p.step) {
                        demo.serverSeconds = seconds;
                        view.wall->set(localTime(2026, 3, 10, seconds / 3600, seconds / 60 % 60, seconds % 60));
                        before = demo.server->requestCount();
                        page->getRefreshData();
                        settled(before);
                        if (!sameAsTheServer(seconds)) return;
                    }
                }
            };
            walk();
        }
    }
}

// An index's intraday chart left open across the morning's close or the afternoon's open,
// refreshed as the page refreshes: after every refresh its minutes, the average line's and
// the amounts with them, are those the server makes of the day so far, and the chart opened
// again shows what the chart held open shows. An index's quote carries no average: the line is
// the mean of its levels, which the minutes joining live must make as the day's minutes do. Its
// day amount is a float, which can miss the minutes' sum by some thousands of yuan: an ended
// minute's amount is the server's, never what the running total makes of it. Also with the
// local clock a few seconds ahead of the server's, which sees a minute end before the quote
// tells it, and for a share as well.
TEST(StockPageLiveBars, AnIndexsMinutesFollowTheMarketAsItsReloadShowsThem) {
    platform::ui::test::app();
    constexpr std::int32_t kDate = 20260310;
    using demomarket::timeOfDay;
    struct Case {
        const char* code;
        std::int32_t setcode;
        int from, to;  // opened at `from`, held open to `to`, refreshed every 15 s
        int ahead;  // seconds the local clock runs ahead of the server's
    };
    const Case cases[] = {{"999999", 1, timeOfDay(10, 58, 15), timeOfDay(11, 31, 0), 0},
                          {"999999", 1, timeOfDay(10, 58, 10), timeOfDay(11, 31, 0), 5},
                          {"600000", 1, timeOfDay(10, 58, 10), timeOfDay(11, 31, 0), 5},
                          {"399001", 0, timeOfDay(11, 19, 15), timeOfDay(11, 31, 0), 0},
                          {"999999", 1, timeOfDay(12, 58, 15), timeOfDay(13, 16, 0), 0},
                          {"399001", 0, timeOfDay(12, 58, 10), timeOfDay(13, 16, 0), 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " from " + std::to_string(c.from / 3600) + ":" +
                     std::to_string(c.from / 60 % 60) + ", the clock " + std::to_string(c.ahead) + " s ahead");
        constexpr int kStep = 15;

        ClockedMarket demo(c.from);
        const quoteserver::Security& index = *demo.market->find(c.setcode, c.code);
        // An exchange's composite sums the whole exchange's days: made once here, not while the
        // page's first answer is awaited.
        demo.market->dailyHistory(index);

        MarketPage view(demo.port, c.from);
        EUZst* const page = view.page;
        ASSERT_NE(page, nullptr);
        const auto settled = [&](std::size_t before) { ASSERT_TRUE(view.answered(*demo.server, before)); };
        // Each minute as (stamp, level, average, volume or amount). A share's average is left
        // out: the quote gives it as the float amount over the volume.
        using Minutes = std::vector<std::tuple<std::int32_t, float, float, std::int32_t>>;
        const auto held = [&] {
            Minutes out;
            for (const Minute_Unit& m : page->zst()->m_MinuteData)
                out.emplace_back(m.minute, m.now, index.isIndex() ? m.average : 0, m.nowvol);
            return out;
        };
        const auto servers = [&](int seconds) {
            Minutes out;
            for (const quoteserver::MinuteValues& m :
                 demo.market->minutesToday(index, demomarket::tradedSoFar(kDate, kDate, seconds)))
                out.emplace_back(m.minute, m.now, index.isIndex() ? m.average : 0, m.nowvol);
            return out;
        };
        const auto openIndex = [&] {
            const std::size_t before = demo.server->requestCount();
            view.main->getHQProcess(c.code, c.setcode, 6001, 1, -1);
            settled(before);
        };

        openIndex();
        ASSERT_EQ(held(), servers(c.from));
        int last = c.from;
        [&] {
            for (int seconds = c.from; seconds <= c.to; seconds += kStep) {
                last = seconds;
                demo.serverSeconds = seconds;
                const int local = seconds + c.ahead;
                view.wall->set(localTime(2026, 3, 10, local / 3600, local / 60 % 60, local % 60));
                const std::size_t before = demo.server->requestCount();
                page->getRefreshData();
                settled(before);
                const Minutes have = held(), want = servers(seconds);
                std::size_t first = 0;
                while (first < std::min(have.size(), want.size()) && have[first] == want[first]) ++first;
                const auto figures = [](const std::tuple<std::int32_t, float, float, std::int32_t>& m) {
                    return QString::asprintf(" %d: %g, %g, %d", std::get<0>(m), double(std::get<1>(m)),
                                             double(std::get<2>(m)), std::get<3>(m))
                        .toStdString();
                };
                ASSERT_EQ(have, want) << QString::asprintf("at %d:%02d:%02d, from minute %zu of %zu and %zu",
                                                           seconds / 3600, seconds / 60 % 60, seconds % 60, first,
                                                           have.size(), want.size())
                                             .toStdString()
                                      << (first < have.size() ? " held" + figures(have[first]) : std::string())
                                      << (first < want.size() ? " made" + figures(want[first]) : std::string());
            }
        }();
        // Opened again, as the trader compares: the same minutes, the average line's too.
        const Minutes live = held();
        ASSERT_EQ(live, servers(last));
        view.main->getHQProcess(c.code == std::string("600000") ? "999999" : "600000", 1, 6001, 1, -1);
        settled(demo.server->requestCount());
        openIndex();
        EXPECT_EQ(held(), live);
    }
}

// The day, week, month and year charts of a Shenzhen share and index left open across the
// open, the lunch break and the close, refreshed as the page refreshes, also with the quote
// server started again just before the open: after every refresh the chart's newest bars are
// those the server makes of the trades so far, today's bar from the day's first trade on, as
// the same period chosen again would show them.
TEST(StockPageLiveBars, EveryDayAndLongerPeriodFollowsTheMarketAcrossTheDay) {
    platform::ui::test::app();
    constexpr std::int32_t kDate = 20260310;  // a Tuesday: the week's bar holds the Monday too
    using demomarket::timeOfDay;
    struct Walk {
        const char* name;
        std::vector<std::pair<int, int>> spans;  // as above
        int restartAt = -1;  // the server stops and starts again at this moment
    };
    const Walk walks[] = {
        {"the open", {{timeOfDay(9, 25, 0), timeOfDay(9, 25, 0)}, {timeOfDay(9, 29, 20), timeOfDay(9, 31, 40)}}},
        {"the open, the server started again before it",
         {{timeOfDay(9, 25, 0), timeOfDay(9, 25, 0)}, {timeOfDay(9, 29, 20), timeOfDay(9, 32, 0)}},
         timeOfDay(9, 29, 40)},
        {"the lunch break",
         {{timeOfDay(11, 29, 20), timeOfDay(11, 31, 0)}, {timeOfDay(12, 59, 20), timeOfDay(13, 1, 40)}}},
        {"the close", {{timeOfDay(14, 59, 20), timeOfDay(15, 1, 0)}, {timeOfDay(15, 29, 50), timeOfDay(15, 30, 10)}}},
    };
    // A share, and an index whose week, month and year volumes the server gives in whole units
    // of 10 000 shares: the live bar is in the units of the bar reloaded.
    const std::pair<const char*, std::int32_t> periods[] = {{"000060", 4},  {"000060", 5}, {"000060", 6},
                                                            {"000060", 11}, {"399001", 4}, {"399001", 5},
                                                            {"399001", 6},  {"399001", 11}};
    constexpr int kStep = 8;
    constexpr std::size_t kNewest = 3;  // the bars compared, newest first

    ClockedMarket demo(0);

    for (const auto& run : periods) {
        const char* const code = run.first;
        const std::int32_t period = run.second;
        const quoteserver::Security& stock = *demo.market->find(0, code);
        const std::string breed = QuoteRequests::GetBreedTypeStr2(0, code);
        // An index's days sum what the whole exchange traded: made once here, not while the
        // page's first answer is awaited.
        demo.market->dailyHistory(stock);
        for (const Walk& w : walks) {
            SCOPED_TRACE(std::string(code) + ", " + w.name + ", period " + std::to_string(period));
            const int start = w.spans.front().first;
            MarketPage view(demo.port, start);
            EUZst* const page = view.page;
            ASSERT_NE(page, nullptr);
            auto* fxt = dynamic_cast<DataFxtComponent*>(page->fxt());
            ASSERT_NE(fxt, nullptr);
            const auto settled = [&] {
                ASSERT_TRUE(view.loop.runUntil(
                    [&] {
                        platform::ui::test::processEvents();
                        return view.comm.connFlag && !view.comm.brecving() && view.comm.queuedRequests() == 0;
                    },
                    kAnswerWait));
                view.loop.runOnce(0ms);
                platform::ui::test::processEvents();
            };
            // Each bar as (date, open, high, low, close, shares).
            using Bars = std::vector<std::tuple<std::int32_t, float, float, float, float, std::int64_t>>;
            const auto held = [&] {
                Bars out;
                const std::vector<Analyse_Unit>& bars = fxt->m_AnalyseData;
                for (std::size_t i = bars.size() - std::min(bars.size(), kNewest); i < bars.size(); ++i)
                    out.emplace_back(bars[i].date, bars[i].openp, bars[i].highp, bars[i].lowp, bars[i].closep,
                                     bars[i].volumn);
                return out;
            };
            const auto servers = [&](int seconds) {
                Bars out;
                for (const quoteserver::BarValues& b :
                     demo.market->bars(stock, period, kNewest, 0, demomarket::tradedSoFar(kDate, kDate, seconds)))
                    out.emplace_back(b.date, b.openp, b.highp, b.lowp, b.closep,
                                     CombDataCodec::scaleVolume(b.volumn, period, breed));
                return out;
            };
            const auto sameAsTheServer = [&](int seconds) {
                const Bars want = servers(seconds);
                EXPECT_EQ(held(), want) << QString::asprintf("at %d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                                                             seconds % 60)
                                               .toStdString();
                return held() == want;
            };
            const auto walk = [&] {
                demo.serverSeconds = start;
                view.main->getHQProcess(code, 0, 6002, period, -1);
                settled();
                if (!sameAsTheServer(start)) return;
                for (const auto& [from, to] : w.spans) {
                    for (int seconds = from; seconds <= to; seconds += kStep) {
                        demo.serverSeconds = seconds;
                        view.wall->set(localTime(2026, 3, 10, seconds / 3600, seconds / 60 % 60, seconds % 60));
                        if (seconds == w.restartAt) {
                            demo.stop();
                            ASSERT_TRUE(demo.start());
                            // The old link's end is met; the next refresh makes a new one.
                            ASSERT_TRUE(view.loop.runUntil([&] { return !view.comm.connFlag; }, kAnswerWait));
                        }
                        page->getRefreshData();
                        settled();
                        if (!sameAsTheServer(seconds)) return;
                    }
                }
            };
            walk();
        }
    }
}

}  // namespace
