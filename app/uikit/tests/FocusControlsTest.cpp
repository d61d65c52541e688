#include "uikit/CustonTextField.h"
#include "uikit/CustonTextView.h"

#include "ui/Alert.h"
#include "ui/HeldReturnFilter.h"

#include "uitestsupport/PixelProbe.h"
#include "uitestsupport/QtTestApp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace etrade;

namespace {

struct Recorder : getFocusDelegate {
    std::vector<int> focus, enter, esc;
    std::vector<int> keyUps;
    void getFocus(int tag) override { focus.push_back(tag); }
    void getEnter(int tag) override { enter.push_back(tag); }
    void getEsc(int tag) override { esc.push_back(tag); }
    void getKeyUp(QKeyEvent* e) override { keyUps.push_back(e->key()); }
};

struct KeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int enters;
    int escs;
};

class FocusControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        field = new CustonTextField;
        secure = new CustomSecureTextField;
        combo = new CustonComboBox;
        view = new CustonTextView;
        field->setTag(11);
        secure->setTag(12);
        combo->setTag(13);
        for (QWidget* w : std::initializer_list<QWidget*>{field, secure, combo, view}) {
            layout->addWidget(w);
        }
        field->setFocusDelegate(&rec);
        secure->setFocusDelegate(&rec);
        combo->setFocusDelegate(&rec);
        view->setFocusDelegate(&rec);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    QWidget window;
    CustonTextField* field;
    CustomSecureTextField* secure;
    CustonComboBox* combo;
    CustonTextView* view;
    Recorder rec;
};

TEST_F(FocusControlsTest, FieldsReportReturnEnterAndEscapeOnRelease) {
    const KeyCase cases[] = {
        {Qt::Key_Return, Qt::NoModifier, 1, 0}, {Qt::Key_Enter, Qt::KeypadModifier, 1, 0},
        {Qt::Key_Escape, Qt::NoModifier, 0, 1}, {Qt::Key_A, Qt::NoModifier, 0, 0},
        {Qt::Key_Tab, Qt::NoModifier, 0, 0},
    };
    for (const KeyCase& c : cases) {
        rec = Recorder{};
        QTest::keyPress(field, c.key, c.mods);
        EXPECT_TRUE(rec.enter.empty()) << "press alone reports nothing";
        QTest::keyRelease(field, c.key, c.mods);
        EXPECT_EQ(rec.enter.size(), static_cast<size_t>(c.enters)) << c.key;
        EXPECT_EQ(rec.esc.size(), static_cast<size_t>(c.escs)) << c.key;
        if (c.enters) {
            EXPECT_EQ(rec.enter[0], 11);
        }
    }
}

// A key acts in the window where it was pressed: the release of a Return or Escape whose
// press went elsewhere (a menu that chose an item, a box that closed on it) reports nothing
// in the field that has the keys by then, nor does a key pressed here before the keys went
// away and came back.
TEST_F(FocusControlsTest, FieldsReportOnlyKeysPressedInThem) {
    QWidget box;
    box.setFocusPolicy(Qt::StrongFocus);
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool pressedInField;
        bool focusLeftMeanwhile;
        int reports;
    };
    const Case cases[] = {
        {"Return pressed elsewhere", Qt::Key_Return, Qt::NoModifier, false, false, 0},
        {"Enter pressed elsewhere", Qt::Key_Enter, Qt::KeypadModifier, false, false, 0},
        {"Escape pressed elsewhere", Qt::Key_Escape, Qt::NoModifier, false, false, 0},
        {"Return pressed, then the keys went away", Qt::Key_Return, Qt::NoModifier, true, true, 0},
        {"Escape pressed, then the keys went away", Qt::Key_Escape, Qt::NoModifier, true, true, 0},
        {"Return pressed here", Qt::Key_Return, Qt::NoModifier, true, false, 1},
    };
    for (CustonTextField* target : {static_cast<CustonTextField*>(field), static_cast<CustonTextField*>(secure)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            target->setFocus();
            ASSERT_TRUE(target->hasFocus());
            rec = Recorder{};
            QTest::keyPress(c.pressedInField ? static_cast<QWidget*>(target) : &box, c.key, c.mods);
            if (c.focusLeftMeanwhile) {
                combo->setFocus();
                target->setFocus();
                ASSERT_TRUE(target->hasFocus());
            }
            QTest::keyRelease(target, c.key, c.mods);
            const bool escapeQuiet = c.key == Qt::Key_Escape && target == secure;
            EXPECT_EQ(rec.enter.size() + rec.esc.size(), escapeQuiet ? 0u : static_cast<size_t>(c.reports));
            // The next key pressed and released here is reported as ever.
            rec = Recorder{};
            QTest::keyClick(target, Qt::Key_Return);
            EXPECT_EQ(rec.enter, std::vector<int>{target->tag()});
        }
    }
}

// Return held in a field whose Return opens a confirmation, with the system's repeats not told
// from real keys (a busy program misses them): the field acts once, and the box it opens waits
// for a Return pressed after the key came up.
TEST_F(FocusControlsTest, AHeldReturnConfirmsNoBoxItOpened) {
    const platform::ui::HeldReturnFilter filter(*QApplication::instance());
    platform::ui::test::FakeMainLoop loop;  // the clock a box's first moment goes by
    struct Confirming : Recorder {
        QWidget* over = nullptr;
        std::vector<platform::ui::AlertAnswer> answers;
        void getEnter(int tag) override {
            Recorder::getEnter(tag);
            answers.push_back(platform::ui::Alert::show(QStringLiteral("请确认以下信息"), true, over));
        }
    } confirming;
    confirming.over = &window;
    field->setFocusDelegate(&confirming);
    field->setFocus();
    const auto send = [](QWidget* to, QEvent::Type type, unsigned long stamp) {
        QKeyEvent event(type, Qt::Key_Return, Qt::NoModifier);
        event.setTimestamp(stamp);
        QApplication::sendEvent(to, &event);
    };
    std::vector<bool> openAfterRepeats;
    QTimer::singleShot(0, [&] {
        const QPointer<QWidget> box = QApplication::activeModalWidget();
        ASSERT_TRUE(box);
        for (const unsigned long stamp : {600UL, 640UL, 680UL}) {
            send(box, QEvent::KeyPress, stamp);
            openAfterRepeats.push_back(box && box->isVisible());
            send(box, QEvent::KeyRelease, stamp + 40);
        }
        // The key up, the user reads the box and answers it.
        loop.advance(platform::ui::Alert::kUnreadGuard);
        if (box && box->isVisible()) send(box, QEvent::KeyPress, 2000);
        if (box && box->isVisible()) box->close();
    });
    send(field, QEvent::KeyPress, 100);
    send(field, QEvent::KeyRelease, 600);
    EXPECT_EQ(openAfterRepeats, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(confirming.enter, std::vector<int>{11});
    EXPECT_EQ(confirming.answers, std::vector<platform::ui::AlertAnswer>{platform::ui::AlertAnswer::Ok});
    field->setFocusDelegate(&rec);
}

TEST_F(FocusControlsTest, SecureFieldKeepsEscapeToItself) {
    EXPECT_EQ(secure->echoMode(), QLineEdit::Password);
    QTest::keyClick(secure, Qt::Key_Escape);
    EXPECT_TRUE(rec.esc.empty());
    EXPECT_TRUE(rec.enter.empty());
    QTest::keyClick(secure, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(secure, Qt::Key_Return);
    EXPECT_EQ(rec.enter, (std::vector<int>{12, 12}));
}

TEST_F(FocusControlsTest, ComboBoxReportsEnterOnPressAndStillTakesTyping) {
    combo->setFocus();
    QTest::keyPress(combo, Qt::Key_Return);
    EXPECT_EQ(rec.enter, (std::vector<int>{13}));
    QTest::keyRelease(combo, Qt::Key_Return);
    EXPECT_EQ(rec.enter.size(), 1u);
    QTest::keyPress(combo, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(rec.enter.size(), 2u);
    QTest::keyClick(combo, Qt::Key_Escape);
    EXPECT_TRUE(rec.esc.empty());
    QTest::keyClicks(combo, QStringLiteral("600000"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("600000"));
    EXPECT_EQ(rec.enter.size(), 2u);
}

TEST_F(FocusControlsTest, TakingFocusIsReported) {
    field->setFocus();
    ASSERT_TRUE(platform::ui::test::runUntil([&] { return !rec.focus.empty(); }));
    EXPECT_EQ(rec.focus.back(), 11);
    combo->setFocus();
    ASSERT_TRUE(platform::ui::test::runUntil([&] { return rec.focus.back() == 13; }));
}

TEST_F(FocusControlsTest, TextViewReportsEveryKeyRelease) {
    QTest::keyClick(view, Qt::Key_B);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(rec.keyUps, (std::vector<int>{Qt::Key_B, Qt::Key_Return}));
    EXPECT_EQ(view->toPlainText(), QStringLiteral("b\n"));  // typing itself still works
}

TEST_F(FocusControlsTest, DestroyedDelegateIsNotCalled) {
    auto gone = std::make_unique<Recorder>();
    field->setFocusDelegate(gone.get());
    gone.reset();
    EXPECT_EQ(field->focusDelegate(), nullptr);
    QTest::keyClick(field, Qt::Key_Return);  // no crash, nothing reported
    EXPECT_TRUE(rec.enter.empty());
}

TEST_F(FocusControlsTest, TextViewSelectionColours) {
    view->setPlainText(QStringLiteral("0123456789"));
    QTextCursor c = view->textCursor();
    c.setPosition(2);
    c.setPosition(5, QTextCursor::KeepAnchor);
    view->setTextCursor(c);
    EXPECT_EQ(view->colorAt(3), CustonTextView::selectedColor());
    EXPECT_FALSE(view->colorAt(6).has_value());
    c.setPosition(6);
    c.setPosition(8, QTextCursor::KeepAnchor);
    view->setTextCursor(c);
    EXPECT_EQ(view->colorAt(3), CustonTextView::formerSelectionColor());
    EXPECT_EQ(view->colorAt(7), CustonTextView::selectedColor());
    EXPECT_EQ(CustonTextView::formerSelectionColor(), QColor(192, 192, 0));
    EXPECT_EQ(view->toPlainText(), QStringLiteral("0123456789"));  // text unchanged
    EXPECT_EQ(view->extraSelections().size(), 2);
}

}  // namespace
