// The investor-suitability window: its place and title, the questionnaire page in it,
// exactly one outcome for its listener (the page's completion, or "关闭" in the sheet that
// closing asks with), and the end of the opener's modal session when it closes.
#include "ShellTestSupport.h"
#include "WebEngineTestSetup.h"

#include "shell/LoginSDXWindowController.h"
#include "shell/QorWebViewController.h"
#include "shell/ShellWindow.h"

#include "uitestsupport/QtTestApp.h"
#include "uitestsupport/StrayInput.h"

#include "ui/Alert.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWebEngineView>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace etrade;
using namespace std::chrono_literals;

namespace {

struct Listener : QorVCProtocol1 {
    std::vector<std::string> got;
    void OnPushVC(const std::map<std::string, std::string>& message) override { got.push_back(message.at("MSGTYPE")); }
};

// The questionnaire, complete as soon as it has loaded.
constexpr const char* kCompletingPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><script>
window.onload = function () { location.href = "qor-frame:WebCall;;sdx;;qorCloseMacDialog;;%7B%7D;;onClose"; };
</script></head><body>fxcp</body></html>)";

struct SuitabilityFixture {
    explicit SuitabilityFixture(const char* page = nullptr) {
        shell_test::prepareWebEngine();
        if (page) {
            const std::filesystem::path file = home.caches() / "home/webApp/app" / LoginSDXWindowController::kPage;
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file) << page;
        }
        controller = LoginSDXWindowController::initWithMyWindow(nullptr, QRect(0, 0, 1440, 900));
        controller->setVcdelegate(&listener);
        controller->sessionCode = [this] { ++sessionsEnded; };
        window = controller->window();
        window->showWithModality(Qt::ApplicationModal);
    }
    ~SuitabilityFixture() {
        if (window) {
            controller->m_checkok = true;
            window->close();
        }
        settle();
    }
    // Runs the deferred deletions, so a closed window is gone.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    QPushButton* sheetButton(const QString& text) const {
        QMessageBox* sheet = controller->closingSheet();
        if (!sheet) return nullptr;
        for (QAbstractButton* b : sheet->buttons())
            if (b->text() == text) return static_cast<QPushButton*>(b);
        return nullptr;
    }

    shell_test::TempHome home;
    Listener listener;
    int sessionsEnded = 0;
    LoginSDXWindowController* controller = nullptr;
    QPointer<ShellWindow> window;
};

}  // namespace

TEST(SuitabilityWindow, CentredOnTheScreenWithItsTitleAndSize) {
    SuitabilityFixture f;
    EXPECT_EQ(f.window->windowTitle(), QStringLiteral("风险测评"));
    EXPECT_EQ(f.window->geometry(), QRect(345, 150, 750, 600));
    EXPECT_EQ(f.window->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(f.window->isVisible());
}

TEST(SuitabilityWindow, ShowsTheQuestionnaireOfTheUnpackedWebApplication) {
    SuitabilityFixture f;
    QorWebViewController* host = f.controller->fxcpvc();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(f.window->contentView(), host);
    EXPECT_EQ(host->size(), QSize(750, 600));
    EXPECT_EQ(host->pageFile(), f.home.caches() / "home/webApp/app/sdx/fxcp.html");
    EXPECT_EQ(host->vcdelegate(), f.controller);
    ASSERT_NE(host->webView(), nullptr);
}

TEST(SuitabilityWindow, ThePageCompletingTheQuestionnaireClosesTheWindow) {
    SuitabilityFixture f(kCompletingPage);
    ASSERT_TRUE(platform::ui::test::runUntil([&] { return !f.listener.got.empty(); }, 10000));
    EXPECT_EQ(f.listener.got, (std::vector<std::string>{"qorSDXCheckOK"}));
    EXPECT_EQ(f.sessionsEnded, 1);
    ASSERT_TRUE(platform::ui::test::runUntil([&] { return f.window.isNull(); }, 2000));
}

TEST(SuitabilityWindow, PageCompletionReportsOneOutcomeAndEndsTheSession) {
    SuitabilityFixture f;
    f.controller->OnPushVC({{"MSGTYPE", "something else"}});
    EXPECT_TRUE(f.listener.got.empty());
    EXPECT_TRUE(f.window->isVisible());
    f.controller->OnPushVC({{"MSGTYPE", "qorSDXCheckOK"}});
    EXPECT_EQ(f.listener.got, (std::vector<std::string>{"qorSDXCheckOK"}));
    EXPECT_EQ(f.sessionsEnded, 1);
    SuitabilityFixture::settle();
    EXPECT_TRUE(f.window.isNull());
}

TEST(SuitabilityWindow, ClosingAsksFirstAndOnlyCloseEndsIt) {
    SuitabilityFixture f;
    f.window->close();
    ASSERT_NE(f.controller->closingSheet(), nullptr);
    EXPECT_TRUE(f.window->isVisible());
    EXPECT_EQ(f.controller->closingSheet()->informativeText(), QStringLiteral("是否关闭适当性评测窗口？"));
    // A second attempt while the sheet is open shows no second sheet.
    QMessageBox* first = f.controller->closingSheet();
    f.window->close();
    EXPECT_EQ(f.controller->closingSheet(), first);

    ASSERT_NE(f.sheetButton(QStringLiteral("继续评测")), nullptr);
    f.sheetButton(QStringLiteral("继续评测"))->click();
    EXPECT_TRUE(f.window->isVisible());
    EXPECT_TRUE(f.listener.got.empty());
    EXPECT_EQ(f.sessionsEnded, 0);

    f.window->close();
    ASSERT_NE(f.sheetButton(QStringLiteral("关闭")), nullptr);
    f.sheetButton(QStringLiteral("关闭"))->click();
    EXPECT_EQ(f.listener.got, (std::vector<std::string>{"qorSDXCheckErr"}));
    EXPECT_EQ(f.sessionsEnded, 1);
    // A page completing after the decision changes nothing.
    if (!f.window.isNull()) f.controller->OnPushVC({{"MSGTYPE", "qorSDXCheckOK"}});
    EXPECT_EQ(f.listener.got.size(), 1u);
    SuitabilityFixture::settle();
    EXPECT_TRUE(f.window.isNull());
}

// The sheet opens where the user closed the window (its close box, or the keys that close it):
// as the program's boxes, for a moment it takes no click or key, and a held key's repeats
// never; then its answer is taken at once.
TEST(SuitabilityWindow, TheClosingSheetTakesNoStrayInput) {
    platform::ui::test::FakeMainLoop loop;  // the clock of the moment the sheet takes no input
    SuitabilityFixture f;
    for (const platform::ui::test::StrayInput& stray : platform::ui::test::strayInputs()) {
        SCOPED_TRACE(stray.name);
        f.window->close();
        const QPointer<QMessageBox> sheet = f.controller->closingSheet();
        ASSERT_FALSE(sheet.isNull());
        loop.advance(120ms);
        stray.input(*sheet, *sheet->defaultButton());
        EXPECT_EQ(f.controller->closingSheet(), sheet.data());
        if (f.controller->closingSheet() != sheet) continue;
        loop.advance(platform::ui::Alert::kUnreadGuard);
        // Held on past the moment, as long as the desktop repeats it.
        if (stray.held) {
            loop.advance(3s);
            stray.input(*sheet, *sheet->defaultButton());
            EXPECT_EQ(f.controller->closingSheet(), sheet.data()) << "answered by a held key's repeat";
            if (f.controller->closingSheet() != sheet) continue;
        }
        platform::ui::test::clickOnButton(sheet->defaultButton());
        EXPECT_EQ(f.controller->closingSheet(), nullptr);
        SuitabilityFixture::settle();
    }
    // Each stray answered "继续评测" at most: the window stays, nothing reported.
    EXPECT_TRUE(f.window && f.window->isVisible());
    EXPECT_TRUE(f.listener.got.empty());
}

// The questionnaire opens modal where the trader was clicking: like the program's boxes, for a
// moment it takes no click meant for the window under it, then takes them as ever.
TEST(SuitabilityWindow, TheQuestionnaireTakesNoClickForAMomentAfterItShows) {
    platform::ui::test::FakeMainLoop loop;
    SuitabilityFixture f;
    QWidget* page = f.window->contentView();
    ASSERT_NE(page, nullptr);
    platform::ui::test::ClicksTaken count;
    page->installEventFilter(&count);
    loop.advance(120ms);
    platform::ui::test::clickOnButton(page);
    EXPECT_EQ(count.clicks, 0) << "taken at once";
    loop.advance(platform::ui::Alert::kUnreadGuard);
    platform::ui::test::clickOnButton(page);
    EXPECT_EQ(count.clicks, 1);
}
