#pragma once
// The input that must not answer a modal window unread. A window opens under the pointer, its
// answer often where the button that opened it was: what follows at once the click or key that
// opened it (a double-click's second half, a click or a key after the Return that opened it) is
// taken only once the window has been up a moment. A key held since before it opened repeats
// after the desktop's delay, often past that moment: its repeats are never taken.

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <functional>
#include <vector>

namespace platform::ui::test {

// An event of the left mouse button, as the window system delivers it to `button`.
inline void mouseOnButton(QWidget* button, QEvent::Type type) {
    const QPointF at = QRectF(button->rect()).center();
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, button->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(button, &event);
}

inline void clickOnButton(QWidget* button) {
    mouseOnButton(button, QEvent::MouseButtonPress);
    mouseOnButton(button, QEvent::MouseButtonRelease);
}

// Where the keys over `window` go: the control with its focus, else the window.
inline QWidget* keysOf(QWidget& window) { return window.focusWidget() ? window.focusWidget() : &window; }

// A key held down over `window`: the system repeats it as pairs of a release and a press, each
// marked as a repeat (a press goes to the shortcuts first, as the window system's do).
inline void heldKeyRepeats(QWidget& window, Qt::Key key, const QString& text, int pairs = 3) {
    for (int i = 0; i < pairs; ++i) {
        QTest::simulateEvent(keysOf(window), false, key, Qt::NoModifier, text, true);
        QTest::simulateEvent(keysOf(window), true, key, Qt::NoModifier, text, true);
    }
}

// A key event as the window system stamps it, marked a repeat or not.
inline void stampedKey(QWidget& to, QEvent::Type type, Qt::Key key, const QString& text, unsigned long stamp,
                       bool repeat = false) {
    QKeyEvent event(type, key, Qt::NoModifier, text, repeat);
    event.setTimestamp(stamp);
    QApplication::sendEvent(&to, &event);
}

// A key held down over `window` as the system repeats it and Qt, busy, often takes it: pairs
// of a release and a press with one stamp, neither marked as a repeat. The first pair is
// stamped `from`, the next ones the desktop's repeat interval apart; returns the stamp after.
inline unsigned long unmarkedKeyRepeats(QWidget& window, Qt::Key key, const QString& text, unsigned long from,
                                        int pairs = 3) {
    constexpr unsigned long kRepeatInterval = 40;
    for (int i = 0; i < pairs; ++i, from += kRepeatInterval) {
        stampedKey(*keysOf(window), QEvent::KeyRelease, key, text, from);
        stampedKey(*keysOf(window), QEvent::KeyPress, key, text, from);
    }
    return from;
}

// Counts the clicks that reach the widget it filters: whether a click went through a window
// that opened over it.
class ClicksTaken : public QObject {
public:
    int clicks = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) ++clicks;
        return false;
    }
};

struct StrayInput {
    const char* name;
    // A held key's repeats: not taken after the first moment either.
    bool held;
    // Over `window`; `button` is its answer where the pointer is (its default button).
    std::function<void(QWidget& window, QWidget& button)> input;
};

inline std::vector<StrayInput> strayInputs() {
    return {
        {"a click on the answer", false, [](QWidget&, QWidget& button) { clickOnButton(&button); }},
        {"a double-click's second half", false,
         [](QWidget&, QWidget& button) {
             mouseOnButton(&button, QEvent::MouseButtonPress);
             mouseOnButton(&button, QEvent::MouseButtonDblClick);
             mouseOnButton(&button, QEvent::MouseButtonRelease);
         }},
        {"Return", false, [](QWidget& window, QWidget&) { QTest::keyClick(keysOf(window), Qt::Key_Return); }},
        {"Escape", false, [](QWidget& window, QWidget&) { QTest::keyClick(keysOf(window), Qt::Key_Escape); }},
        {"Space", false, [](QWidget& window, QWidget&) { QTest::keyClick(keysOf(window), Qt::Key_Space); }},
        {"Return held", true,
         [](QWidget& window, QWidget&) { heldKeyRepeats(window, Qt::Key_Return, QStringLiteral("\r")); }},
        {"Escape held", true,
         [](QWidget& window, QWidget&) { heldKeyRepeats(window, Qt::Key_Escape, QStringLiteral("\x1b")); }},
    };
}

}  // namespace platform::ui::test
