#include "ui/KeyRepeatMarker.h"

#include "ui/Alert.h"
#include "uitestsupport/QtTestApp.h"
#include "uitestsupport/StrayInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace platform::ui {
namespace {

using namespace std::chrono_literals;

// Writes down the keys it is given as a widget would act on them: "P" a press, "R" a release,
// lower case when marked a repeat.
class KeyTrace : public QWidget {
public:
    std::string seen;

protected:
    void keyPressEvent(QKeyEvent* event) override { seen += event->isAutoRepeat() ? 'p' : 'P'; }
    void keyReleaseEvent(QKeyEvent* event) override { seen += event->isAutoRepeat() ? 'r' : 'R'; }
};

struct Stroke {
    QEvent::Type type;
    unsigned long stamp;
    bool repeat = false;  // as Qt marked it
    Qt::Key key = Qt::Key_Space;
};

constexpr QEvent::Type kDown = QEvent::KeyPress;
constexpr QEvent::Type kUp = QEvent::KeyRelease;

void strike(QWidget& to, const Stroke& k) {
    QKeyEvent event(k.type, k.key, Qt::NoModifier, k.key == Qt::Key_Space ? QStringLiteral(" ") : QString(), k.repeat);
    event.setTimestamp(k.stamp);
    QApplication::sendEvent(&to, &event);
}

TEST(KeyRepeatMarkerTest, TheSystemsRepeatsOfAHeldKeyAreMarkedHoweverQtTookThem) {
    test::app();
    test::FakeMainLoop loop;
    const KeyRepeatMarker marker(*QApplication::instance());
    struct Case {
        const char* name;
        std::vector<Stroke> keys;
        const char* seen;  // by the widget once the keys have settled
    };
    const Case cases[] = {
        {"Space held, no pair marked by Qt: one press, one release at the end",
         {{kDown, 100}, {kUp, 760}, {kDown, 760}, {kUp, 800}, {kDown, 800}, {kUp, 3100}},
         "PrprpR"},
        {"Space held, the pairs marked by Qt",
         {{kDown, 100}, {kUp, 760, true}, {kDown, 760, true}, {kUp, 3100}},
         "PrpR"},
        {"a repeat's press without its release (it went to another window)",
         {{kDown, 100}, {kDown, 760}, {kDown, 800}, {kUp, 3100}},
         "PppR"},
        {"Space pressed twice", {{kDown, 100}, {kUp, 180}, {kDown, 300}, {kUp, 380}}, "PRPR"},
        {"another key in the instant of the release",
         {{kDown, 100}, {kUp, 180}, {kDown, 180, false, Qt::Key_Escape}},
         "PRP"},
        {"a press long after its key went up unseen",
         {{kDown, 100}, {kDown, 100 + KeyRepeatMarker::kLongestRepeatGapMs}},
         "PP"},
        {"keys the program makes, with no stamp", {{kDown, 0}, {kUp, 0}, {kDown, 0}}, "PRP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyTrace trace;
        for (const Stroke& k : c.keys) strike(trace, k);
        loop.advance(KeyRepeatMarker::kSettle);
        EXPECT_EQ(trace.seen, c.seen);
        // Up again for the next case.
        strike(trace, {kUp, 5000});
        strike(trace, {kUp, 5000, false, Qt::Key_Escape});
        loop.advance(KeyRepeatMarker::kSettle);
    }
}

// A release waits for its pair only a moment: the key up, what acts on its release acts then,
// and not before.
TEST(KeyRepeatMarkerTest, AReleaseWithoutItsPairGoesOnAMomentLater) {
    test::app();
    test::FakeMainLoop loop;
    const KeyRepeatMarker marker(*QApplication::instance());
    KeyTrace trace;
    strike(trace, {kDown, 100});
    strike(trace, {kUp, 180});
    EXPECT_EQ(trace.seen, "P");
    loop.advance(KeyRepeatMarker::kSettle);
    EXPECT_EQ(trace.seen, "PR");
}

// A box opened by a key the marker let go (a button clicked as Space came up) runs inside that
// call: the keys of its whole life are marked all the same, and a Space pressed in it and held
// answers it only as it comes up.
TEST(KeyRepeatMarkerTest, ABoxOpenedByAKeyLetGoHasItsKeysMarkedToo) {
    test::app();
    test::FakeMainLoop loop;
    const KeyRepeatMarker marker(*QApplication::instance());
    QPushButton button(QStringLiteral("转账"));
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    button.setFocus();
    bool openWhileHeld = false;
    bool answeredOnceUp = false;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            loop.advance(Alert::kUnreadGuard + 100ms);
            QWidget& keys = *test::keysOf(*box);
            test::stampedKey(keys, kDown, Qt::Key_Space, QStringLiteral(" "), 1000);
            test::unmarkedKeyRepeats(*box, Qt::Key_Space, QStringLiteral(" "), 1660, 10);
            openWhileHeld = box->isVisible();
            if (!openWhileHeld) return;
            test::stampedKey(keys, kUp, Qt::Key_Space, QStringLiteral(" "), 3000);
            loop.advance(KeyRepeatMarker::kSettle);
            answeredOnceUp = !box->isVisible();
            if (!answeredOnceUp) box->reject();
        });
        Alert::show(QStringLiteral("转账提示"), QStringLiteral("确认转账?"), true, &button);
    });
    strike(button, {kDown, 100});
    strike(button, {kUp, 180});
    loop.advance(KeyRepeatMarker::kSettle);
    EXPECT_TRUE(openWhileHeld) << "answered by a repeat";
    EXPECT_TRUE(answeredOnceUp);
}

}  // namespace
}  // namespace platform::ui
