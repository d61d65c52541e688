#include "ui/HeldReturnFilter.h"

#include "uitestsupport/QtTestApp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace platform::ui {
namespace {

// Keeps the keys it is given, as a box or a field would act on them.
class KeyLog : public QWidget {
public:
    std::vector<int> pressed;
    std::vector<int> released;

protected:
    void keyPressEvent(QKeyEvent* event) override { pressed.push_back(event->key()); }
    void keyReleaseEvent(QKeyEvent* event) override { released.push_back(event->key()); }
};

struct Key {
    QEvent::Type type;
    Qt::Key key;
    unsigned long stamp;
    bool repeat = false;
};

void send(QWidget& to, const Key& k) {
    QKeyEvent event(k.type, k.key, Qt::NoModifier, QString(), k.repeat);
    event.setTimestamp(k.stamp);
    QApplication::sendEvent(&to, &event);
}

constexpr QEvent::Type kPress = QEvent::KeyPress;
constexpr QEvent::Type kRelease = QEvent::KeyRelease;

TEST(HeldReturnFilterTest, APressStampedAsTheReleaseBeforeItOrMarkedARepeatIsDropped) {
    test::app();
    const HeldReturnFilter filter(*QApplication::instance());
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::vector<int> pressed;
    };
    const Case cases[] = {
        {"Return held: every press after the first is a repeat Qt did not see as one",
         {{kPress, Qt::Key_Return, 100},
          {kRelease, Qt::Key_Return, 600},
          {kPress, Qt::Key_Return, 600},
          {kRelease, Qt::Key_Return, 640},
          {kPress, Qt::Key_Return, 640},
          {kRelease, Qt::Key_Return, 700}},
         {Qt::Key_Return}},
        {"Enter held",
         {{kPress, Qt::Key_Enter, 100}, {kRelease, Qt::Key_Enter, 600}, {kPress, Qt::Key_Enter, 600}},
         {Qt::Key_Enter}},
        {"a press Qt marks as a repeat",
         {{kPress, Qt::Key_Return, 100}, {kPress, Qt::Key_Return, 600, true}, {kRelease, Qt::Key_Return, 700}},
         {Qt::Key_Return}},
        {"Return pressed twice",
         {{kPress, Qt::Key_Return, 100}, {kRelease, Qt::Key_Return, 180}, {kPress, Qt::Key_Return, 300}},
         {Qt::Key_Return, Qt::Key_Return}},
        {"another key in the same instant as Return's release",
         {{kRelease, Qt::Key_Return, 180}, {kPress, Qt::Key_Escape, 180}},
         {Qt::Key_Escape}},
        {"keys a program makes itself, with no stamp",
         {{kPress, Qt::Key_Return, 0}, {kRelease, Qt::Key_Return, 0}, {kPress, Qt::Key_Return, 0}},
         {Qt::Key_Return, Qt::Key_Return}},
        {"other keys held pass as ever",
         {{kPress, Qt::Key_Down, 100}, {kRelease, Qt::Key_Down, 600}, {kPress, Qt::Key_Down, 600, true}},
         {Qt::Key_Down, Qt::Key_Down}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyLog log;
        for (const Key& k : c.keys) send(log, k);
        EXPECT_EQ(log.pressed, c.pressed);
        // Releases always pass: a field that acts on a release still sees the key come up.
        std::size_t releases = 0;
        for (const Key& k : c.keys) releases += k.type == kRelease ? 1 : 0;
        EXPECT_EQ(log.released.size(), releases);
    }
}

TEST(HeldReturnFilterTest, GoneItDropsNothing) {
    test::app();
    { const HeldReturnFilter filter(*QApplication::instance()); }
    KeyLog log;
    send(log, {kRelease, Qt::Key_Return, 600});
    send(log, {kPress, Qt::Key_Return, 600});
    EXPECT_EQ(log.pressed, std::vector<int>{Qt::Key_Return});
}

}  // namespace
}  // namespace platform::ui
