// The fast order window's controller: its page, what the application delegate sets on it,
// and how it reports closing.
#include "OrderEntryFixture.h"

#include "tradeviews/FastTradeWTWindowController.h"
#include "tradeviews/WtOrderKinds.h"

#include "shell/AppLook.h"
#include "shell/ShellWindow.h"
#include "shell/MainViewPanes.h"
#include "shell/showBodyDelegate.h"
#include "uikit/OperProcessDelegate.h"

#include <QApplication>
#include <QTest>

#include <set>

namespace tradeviewstest {
namespace {

class RecordingAppDelegate final : public showBodyDelegate {
public:
    std::vector<std::string> calls;
    void closeFastWT() override { calls.emplace_back("closeFastWT"); }
    void closeFastWTSession() override { calls.emplace_back("closeFastWTSession"); }
    void fastOrderSent() override { calls.emplace_back("fastOrderSent"); }
};

class RecordingWatchList final : public OperZOZDelegate {
public:
    std::vector<std::string> added;
    ZozAdd addStock(const std::string& code, std::int32_t setcode) override {
        added.push_back(WatchList::entryText(setcode, code));
        return ZozAdd::Added;
    }
};

class FastOrderWindowTest : public OrderEntryFixture {
protected:
    FastOrderWindowTest() {
        window.setContentRect(QRect(300, 300, 250, 240));
        controller = std::make_unique<FastTradeWTWindowController>(&window, h.hub.get());
        controller->setShowDelegate(&owner);
        controller->setOperProcessDelegate(&opener);
    }
    // What the application delegate does on a request, less the window's title and modality.
    void request(const std::string& code, std::int32_t flag, const std::string& price) {
        controller->cleanscreen();
        controller->setNtag(flag);
        controller->dealBorS();
        h.hub->tradeType = flag != 0 ? 1 : 0;
        controller->ResetFrame();
        controller->setCodeText(code);
        if (code.empty())
            controller->EnableGpCode();
        else
            controller->DisableGpCode();
        controller->setM_bprePriceflag(!price.empty());
        if (!price.empty()) controller->setPriceText(price);
        controller->onviewWillAppear();
    }

    etrade::ShellWindow window;
    RecordingAppDelegate owner;
    std::unique_ptr<FastTradeWTWindowController> controller;
};

TEST_F(FastOrderWindowTest, HostsOneFastOrderPageInTheWindow) {
    ETradeWTView* page = controller->fastWTView();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->m_bsdmmgnflag);
    EXPECT_EQ(page->leftBlankWidth, 5.0f);  // made with show type 0
    EXPECT_EQ(page->window(), &window);
    EXPECT_EQ(controller->mainGetdata(), h.hub.get());
    EXPECT_EQ(controller->showDelegate(), &owner);
    EXPECT_EQ(page->showDelegate(), &owner);
    EXPECT_EQ(frameOf(page), QRectF(0, 0, 250, 230));
    EXPECT_EQ(page->notificationName(0), "Notification_WTChange_1");
    EXPECT_TRUE(window.hasMouseTracking());
}

TEST_F(FastOrderWindowTest, ARequestFillsThePageForItsCodeAndPrice) {
    struct Case {
        const char* name;
        std::string code;
        std::int32_t flag;
        std::string price;
        bool editable;
    };
    const std::vector<Case> cases = {
        {"code and price, sell", "600000", 1, "10.50", false},
        {"no code, buy", "", 0, "", true},
        {"code without price", "000001", 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        request(c.code, c.flag, c.price);
        ETradeWTView& page = *controller->fastWTView();
        EXPECT_EQ(page.ntag(), c.flag);
        EXPECT_EQ(controller->codeText(), c.code);
        EXPECT_EQ(controller->codeEditable(), c.editable);
        // A given price outlives the page's appearing (the pre-fill flag keeps it once).
        EXPECT_EQ(controller->priceText(), c.price);
        EXPECT_FALSE(page.m_bprePriceflag);
        EXPECT_EQ(text(page.caption(ETradeWTView::kCaptionTag + 3)), c.flag ? "卖出价格:" : "买入价格:");
        EXPECT_GE(page.tradeindex, 0);
    }
}

// Opened for a stock, the window orders that stock: its code field reads as fixed (grey, not
// the white of the fields that take keys), says so in its tip, and neither a click nor Tab
// gives it the keys (no caret, no choice): the price has them. Opened without a code, the
// field is an ordinary one, and has the keys first.
TEST_F(FastOrderWindowTest, AGivenCodeLooksAndSaysThatItIsFixed) {
    struct Case {
        const char* code;
        bool fixed;
    };
    for (const Case c : {Case{"600000", true}, Case{"", false}, Case{"000001", true}}) {
        SCOPED_TRACE(std::string("code \"") + c.code + "\"");
        // As the application opens it: the window is up when the page appears.
        window.show();
        QApplication::setActiveWindow(&window);
        request(c.code, 0, "");
        ETradeWTView& page = *controller->fastWTView();
        CustonTextField* field = page.gpcodeText;
        EXPECT_EQ(field->isReadOnly(), c.fixed);
        EXPECT_EQ(field->palette().color(QPalette::Base) == QColor(Qt::white), !c.fixed);
        EXPECT_EQ(field->toolTip().toStdString(), c.fixed ? ETradeWTView::kFixedCodeTip : "");
        EXPECT_EQ(window.focusWidget(), c.fixed ? static_cast<QWidget*>(page.gppriceText) : field);
        QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, field->rect().center());
        EXPECT_EQ(field->hasFocus(), !c.fixed);
        EXPECT_FALSE(field->hasSelectedText());
        page.gppriceText->setFocus(Qt::TabFocusReason);
        bool codeStop = false;
        for (int i = 0; i < 16 && QApplication::focusWidget(); ++i) {
            codeStop = codeStop || QApplication::focusWidget() == field;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(codeStop, !c.fixed);
        EXPECT_EQ(controller->codeText(), c.code);
        window.hide();
    }
}

TEST_F(FastOrderWindowTest, ClosingTheWindowEndsTheSessionAndEscapeAsksToClose) {
    request("600000", 0, "");
    window.show();
    window.close();
    EXPECT_EQ(owner.calls, std::vector<std::string>{"closeFastWTSession"});

    owner.calls.clear();
    QTest::keyClick(controller->fastWTView()->gppriceText, Qt::Key_Escape);
    EXPECT_EQ(owner.calls, std::vector<std::string>{"closeFastWT"});
}

// The window is modal over the main window: digits typed in it, here on the given code that
// cannot be edited, never reach the main window (whose keyboard search would take them);
// Esc still does, on which the main window closes this one. The pane's own page hands its
// keys on as before.
TEST_F(FastOrderWindowTest, OnlyEscGoesOnToTheMainWindow) {
    class RecordingKeys final : public OperProcessDelegate {
    public:
        std::vector<int> keys;
        void getKeyBoardEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
    };
    RecordingKeys mainView;
    controller->setOperProcessDelegate(&mainView);
    request("600000", 0, "");
    ETradeWTView& page = *controller->fastWTView();
    ASSERT_TRUE(page.gpcodeText->isReadOnly());
    QTest::keyClicks(page.gpcodeText, "21");
    QTest::keyClick(page.gpcodeText, Qt::Key_Return);
    EXPECT_TRUE(mainView.keys.empty());
    QTest::keyPress(page.gpcodeText, Qt::Key_Escape);
    EXPECT_EQ(mainView.keys, std::vector<int>{Qt::Key_Escape});

    mainView.keys.clear();
    auto pane = makePage(WtOrderKinds::kBuy);
    pane->setOperProcessDelegate(&mainView);
    pane->gpcodeText->setReadOnly(true);
    QTest::keyClicks(pane->gpcodeText, "2");
    EXPECT_EQ(mainView.keys, std::vector<int>{Qt::Key_2});
}

// The lock's key, Ctrl+L, goes on to the main window from each field, as Esc does: the main
// window's menu cannot take it while the modal window is open. A plain L stays in the window.
TEST_F(FastOrderWindowTest, TheLocksKeyGoesOnToTheMainWindow) {
    class RecordingKeys final : public OperProcessDelegate {
    public:
        std::vector<int> keys;
        void getKeyBoardEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
    };
    RecordingKeys mainView;
    controller->setOperProcessDelegate(&mainView);
    request("600000", 0, "");
    ETradeWTView& page = *controller->fastWTView();
    for (QLineEdit* field : {static_cast<QLineEdit*>(page.gpcodeText), static_cast<QLineEdit*>(page.gppriceText),
                             static_cast<QLineEdit*>(page.gpnumText)}) {
        SCOPED_TRACE(field->objectName().toStdString());
        mainView.keys.clear();
        QTest::keyClick(field, Qt::Key_L);
        EXPECT_TRUE(mainView.keys.empty());
        QTest::keyClick(field, Qt::Key_L, Qt::ControlModifier);
        EXPECT_EQ(mainView.keys, std::vector<int>{Qt::Key_L});
    }
}

// Round the window by Tab, for a buy and a sell, with the code given or to be typed, in
// either appearance: every stop shows that it has the keys.
TEST_F(FastOrderWindowTest, EveryTabStopShowsTheKeys) {
    const auto drawsItsFocus = [](QWidget* widget) {
        const QImage with = widget->grab().toImage();
        widget->clearFocus();
        const QImage without = widget->grab().toImage();
        widget->setFocus(Qt::TabFocusReason);
        return with != without;
    };
    const QPalette saved = QApplication::palette();
    for (const bool dark : {false, true}) {
        AppLook::apply(dark ? AppLook::Palette::Dark : AppLook::Palette::Light);
        for (const std::int32_t flag : {0, 1}) {
            for (const char* code : {"600000", ""}) {
                SCOPED_TRACE(std::string(dark ? "dark " : "light ") + (flag ? "sell " : "buy ") + code);
                request(code, flag, "");
                window.show();
                QApplication::setActiveWindow(&window);
                ETradeWTView& page = *controller->fastWTView();
                page.gpcodeText->setFocus(Qt::TabFocusReason);
                std::set<QWidget*> stops;
                for (int i = 0; i < 16 && QApplication::focusWidget(); ++i) {
                    stops.insert(QApplication::focusWidget());
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                }
                EXPECT_GE(stops.size(), 4u);
                for (QWidget* stop : stops) {
                    stop->setFocus(Qt::TabFocusReason);
                    EXPECT_TRUE(drawsItsFocus(stop))
                        << stop->metaObject()->className() << " " << stop->objectName().toStdString();
                }
                window.hide();
            }
        }
    }
    QApplication::setPalette(saved);
}

TEST_F(FastOrderWindowTest, AnAcceptedOrderClosesTheWindowARefusedOneKeepsItOpen) {
    request("600000", 0, "");
    ETradeWTView& page = *controller->fastWTView();
    page.OnUpdateSetCode(1);
    page.gppriceText->setText("10.00");
    page.gpnumText->setText("100");
    window.show();
    page.handleResult(true, 0);
    answer(page, 9, failedAnswer("-1", "资金不足"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(owner.calls.empty());

    page.gpcodeText->setText("600000");
    page.OnUpdateSetCode(1);
    page.gppriceText->setText("10.00");
    page.gpnumText->setText("100");
    page.handleResult(true, 0);
    answer(page, 9, answerTable({149, 146}, {{"", "F1"}}));
    EXPECT_EQ(h.alerts.shown().back().text, QStringLiteral("委托已提交,合同号是F1"));
    EXPECT_FALSE(window.isVisible());
    // The trading pane's lists are read again before the window goes.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"fastOrderSent", "closeFastWTSession"}));
}

// After an order is answered the maximum is read again, never left as it was before the
// order froze its funds: opened again for the same code and price after an accepted order
// (the window shows no funds that would tell the two maxima apart), or left open under a
// late acceptance while the trader had started the next order.
TEST_F(FastOrderWindowTest, TheMaximumIsReadAgainAfterAnOrderIsAnswered) {
    enum class Then { openedAgain, lateAcceptedNextBegun };
    for (const Then then : {Then::openedAgain, Then::lateAcceptedNextBegun}) {
        SCOPED_TRACE(then == Then::openedAgain ? "opened again" : "accepted late");
        request("600000", 0, "10.00");
        ETradeWTView& page = *controller->fastWTView();
        page.OnUpdateSetCode(1);
        maximumIn(page, "4000");
        ASSERT_EQ(page.maxbuysellLabel->text(), QStringLiteral("4000"));
        page.gpnumText->setText("100");
        window.show();
        page.handleResult(true, 0);
        const std::int32_t win = page.tradeindex;
        if (then == Then::openedAgain) {
            answer(page, 9, answerTable({149, 146}, {{"", "F8"}}));
            QCoreApplication::processEvents();
            ASSERT_FALSE(window.isVisible());
            const std::size_t asked = sent(5).size();
            request("600000", 0, "10.00");
            page.OnUpdateSetCode(1);
            page.controlTextDidEndEditing(page.gppriceText);
            ASSERT_GT(sent(5).size(), asked);
            answer(page, 5, answerTable({201}, {{"3900"}}));
            EXPECT_EQ(page.maxbuysellLabel->text(), QStringLiteral("3900"));
            continue;
        }
        answer(page, 9, sentTimeOut(91));
        QCoreApplication::processEvents();
        ASSERT_TRUE(window.isVisible());
        page.gpnumText->setText("200");
        const std::size_t asked = sent(5).size();
        auto late = std::make_shared<ParseRecv>(answerTable({149, 146}, {{"", "F9"}}));
        late->requestSerial = 91;
        EXPECT_TRUE(h.link.areceiver().OnLateAnswer(win, 9, late));
        QCoreApplication::processEvents();
        ASSERT_TRUE(window.isVisible());
        ASSERT_EQ(sent(5).size(), asked + 1);
        answer(page, 5, answerTable({201}, {{"3800"}}));
        EXPECT_EQ(page.maxbuysellLabel->text(), QStringLiteral("3800"));
        window.hide();
    }
}

// An order of unknown outcome may have frozen its funds at the broker: the maximum shown was
// read before it, and the next asked at the same code and price is asked, not taken from it.
TEST_F(FastOrderWindowTest, TheMaximumIsReadAgainAfterAnOrderOfUnknownOutcome) {
    request("600000", 0, "10.00");
    ETradeWTView& page = *controller->fastWTView();
    page.OnUpdateSetCode(1);
    maximumIn(page, "4000");
    page.gpnumText->setText("100");
    window.show();
    page.handleResult(true, 0);
    answer(page, 9, sentTimeOut(92));
    QCoreApplication::processEvents();
    ASSERT_TRUE(window.isVisible());
    const std::size_t asked = sent(5).size();
    page.controlTextDidEndEditing(page.gppriceText);
    ASSERT_EQ(sent(5).size(), asked + 1);
    answer(page, 5, answerTable({201}, {{"3900"}}));
    EXPECT_EQ(page.maxbuysellLabel->text(), QStringLiteral("3900"));
    window.hide();
}

TEST_F(FastOrderWindowTest, ASentOrderAddsItsCodeToTheWatchListItIsGiven) {
    RecordingWatchList watch;
    controller->setWatchListDelegate(&watch);
    request("600000", 0, "10.00");
    ETradeWTView& page = *controller->fastWTView();
    page.OnUpdateSetCode(1);
    page.gpnumText->setText("100");
    page.handleResult(true, 0);
    ASSERT_EQ(sent(9).size(), 1u);
    EXPECT_EQ(watch.added, std::vector<std::string>{"1600000"});
}

}  // namespace
}  // namespace tradeviewstest
