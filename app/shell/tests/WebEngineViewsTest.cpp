// The web page host and pane on the real web engine: one quick round trip of a local page's
// call, and the pane's layout and buttons.

#include "WebEngineTestSetup.h"

#include "shell/EUWebView.h"
#include "shell/QorWebViewController.h"

#include "testsupport/TempDir.h"
#include "uitestsupport/QtTestApp.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

// The system's web engine frees some of its own objects with a sized delete of another
// size; that is the engine's, not ours, so the sanitizer does not stop on it.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace etrade {
namespace {

namespace fs = std::filesystem;
using platform::ui::test::runUntil;

void prepareEngine() { shell_test::prepareWebEngine(); }

constexpr const char* kBridgePage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><script>
function onAns(form, func, zero, payload) { 
  document.title = [form, func, zero, payload, /QorIOS\/1\.00 +QorMacOS\/1\.00$/.test(navigator.userAgent)].join("|");
}
window.onload = function () {
  location.href = "qor-frame:WebCall;;f1;;qorGetFile;;" +
    encodeURIComponent(JSON.stringify({LocalFile: "note.txt"})) + ";;onAns";
};
</script></head><body>bridge</body></html>)";

TEST(WebEngineViewsTest, LocalPageCallsAndReceivesItsAnswer) {
    prepareEngine();
    platform::test::TempDir caches("webhost");
    fs::create_directories(caches.path() / "home/webApp/app");
    std::ofstream(caches.path() / "home/webApp/app/bridge.html") << kBridgePage;
    std::ofstream(caches.path() / "home/note.txt") << "hi";

    QorWebViewController host(nullptr, "bridge.html", nullptr, caches.path());
    host.show();
    ASSERT_NE(host.webView(), nullptr);
    EXPECT_EQ(host.size(), QSize(QorWebViewController::kWidth, QorWebViewController::kHeight));
    const QString expected = QStringLiteral(R"(f1|qorGetFile|0|[[0,"",1,"",0,""],["RESULT"],[],["aGk="]]|true)");
    EXPECT_TRUE(runUntil([&] { return host.webView()->property("title").toString() == expected; }, 5000))
        << host.webView()->property("title").toString().toStdString();
    // The call was not followed as a navigation.
    EXPECT_TRUE(host.webView()->property("url").toUrl().toString().endsWith(QLatin1String("bridge.html")));
}

class RecordingDispatcher final : public OperProcessDelegate {
public:
    void getHQProcess(const std::string& code, std::int32_t market, std::int32_t typeID, std::int32_t one,
                      std::int32_t two) override {
        calls.push_back({code, market, typeID, one, two});
    }
    struct Call {
        std::string code;
        std::int32_t market, typeID, one, two;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
};

TEST(WebEngineViewsTest, PaneLaysOutItsStripAndGoesBackOnClose) {
    prepareEngine();
    platform::ui::test::FakeMainLoop loop;
    EUWebView pane(QRectF(0, 0, 640, 400), nullptr);
    pane.resize(640, 300);
    pane.show();
    // The strip runs along the top; the page fills the rest.
    EXPECT_EQ(pane.webView1()->geometry(), QRect(0, 20, 640, 280));
    EXPECT_EQ(pane.toolView()->geometry(), QRect(0, 0, 640, 20));
    const char* titles[] = {"后退", "前进", "刷新", "关闭"};
    for (int tag = 0; tag < 4; ++tag) {
        SCOPED_TRACE(tag);
        ASSERT_NE(pane.button(tag), nullptr);
        EXPECT_EQ(pane.button(tag)->geometry(), QRect(4 + 44 * tag, 0, 40, 20));
        EXPECT_EQ(pane.button(tag)->text(), QString::fromUtf8(titles[tag]));
    }
    EXPECT_EQ(pane.tipField()->geometry(), QRect(180, 0, 200, 20));

    // Refresh clears the status text half a second later.
    pane.tipField()->setText(QStringLiteral("正在加载页面数据......"));
    pane.button(2)->click();
    loop.advance(std::chrono::milliseconds(499));
    EXPECT_FALSE(pane.tipField()->text().isEmpty());
    loop.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(pane.tipField()->text().isEmpty());

    RecordingDispatcher dispatcher;
    pane.setOperProcessDelegate(&dispatcher);
    pane.button(3)->click();
    ASSERT_EQ(dispatcher.calls.size(), 1u);
    EXPECT_EQ(dispatcher.calls[0], (RecordingDispatcher::Call{"", -1, 6008, -1, -1}));
}

// Whoever waits for the page (the pictures of the program) hears when it has loaded, well
// or not, and only then.
TEST(WebEngineViewsTest, PaneSaysWhenItsPageHasLoaded) {
    prepareEngine();
    platform::ui::test::FakeMainLoop loop;
    EUWebView pane(QRectF(0, 0, 640, 400), nullptr);
    pane.show();
    ASSERT_NE(pane.webView1(), nullptr);
    int loaded = 0;
    QObject::connect(&pane, &EUWebView::pageLoaded, [&loaded] { ++loaded; });
    ASSERT_TRUE(QMetaObject::invokeMethod(pane.webView1(), "loadStarted"));
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(pane.tipField()->text(), QStringLiteral("正在加载页面数据......"));
    ASSERT_TRUE(QMetaObject::invokeMethod(pane.webView1(), "loadFinished", Q_ARG(bool, false)));
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(pane.tipField()->text(), QStringLiteral("页面加载完成"));
}

TEST(WebEngineViewsTest, PaneMakesItsEngineViewOnlyWhenShownOrAskedForAPage) {
    prepareEngine();
    EUWebView asked(QRectF(0, 0, 640, 400), nullptr);
    EXPECT_EQ(asked.webView1(), nullptr);
    asked.buttonClick(0);  // nothing to go back in, and no engine started for it
    EXPECT_EQ(asked.webView1(), nullptr);
    asked.showWeb("about:blank");
    ASSERT_NE(asked.webView1(), nullptr);
    EXPECT_EQ(asked.webView1()->property("url").toUrl(), QUrl(QStringLiteral("about:blank")));

    EUWebView shown(QRectF(0, 0, 640, 400), nullptr);
    shown.resize(640, 300);
    EXPECT_EQ(shown.webView1(), nullptr);
    shown.show();
    ASSERT_NE(shown.webView1(), nullptr);
    EXPECT_EQ(shown.webView1()->geometry(), QRect(0, 20, 640, 280));
}

}  // namespace
}  // namespace etrade
