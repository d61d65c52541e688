#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

class QCoreApplication;
class QKeyEvent;

namespace platform::ui {

// Marks every repeat of a held key as a repeat before any window sees it. The system repeats a
// held key as pairs of a release and a press with one time stamp. Qt marks a pair as a repeat
// only when it finds the press already queued behind the release, which a busy program, or
// one whose windows a window manager is busy with, often misses: the release then acts as the
// key going up (a button held under Space clicks, a box opened meanwhile takes the next repeat
// for a key pressed in it) and a confirmation or its answer goes unread. So a release Qt did not
// mark is held back a moment: a press of that key with its stamp makes both a repeat, and
// they go on marked so; any other key, or the moment passing, lets it go on as the key going
// up. A press of a key seen down, no release between, is a repeat too, however it came.
// Events the program makes itself carry no stamp and are never paired by it. Main thread only.
class KeyRepeatMarker : public QObject {
public:
    // How long a release waits for the press of its pair.
    static constexpr std::chrono::milliseconds kSettle{60};
    // A key seen down and pressed again this long after it was last seen came up unseen (its
    // release went to another program): the press is the user's own.
    static constexpr unsigned long kLongestRepeatGapMs = 1000;

    // Watches every key of the application for as long as it lives.
    explicit KeyRepeatMarker(QCoreApplication& app);
    ~KeyRepeatMarker() override;

    KeyRepeatMarker(const KeyRepeatMarker&) = delete;
    KeyRepeatMarker& operator=(const KeyRepeatMarker&) = delete;

    // Puts the marker in front of the application's filters again: one installed after it (a
    // box's guard) would otherwise read the keys before they are marked.
    static void keepFirst();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Key {
        QPointer<QObject> to;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode = 0;
        quint32 virtualKey = 0;
        quint32 nativeModifiers = 0;
        QString text;
        unsigned long stamp = 0;
    };
    static Key keyOf(QObject* to, const QKeyEvent& event);
    // Sends `key` on to where it was going, as a press or release, marked a repeat or not.
    void send(const Key& key, bool press, bool repeat);
    // Lets the release held back go on as the key going up.
    void letGo();
    bool seenBefore(const QEvent& event) const;

    QCoreApplication& app_;
    std::optional<Key> heldRelease_;
    unsigned heldCount_ = 0;  // which release a timer lets go
    // The keys seen down, by their code, and the stamp each was last pressed or repeated at.
    std::vector<std::pair<int, unsigned long>> down_;
    const QEvent* sent_ = nullptr;  // the key it is sending on, as it goes to the widget's parents
    // The event last looked at: it goes on to the widget and its parents after its window.
    const QEvent* lastEvent_ = nullptr;
    QEvent::Type lastType_ = QEvent::None;
    int lastKey_ = 0;
    unsigned long lastStamp_ = 0;
};

}  // namespace platform::ui
