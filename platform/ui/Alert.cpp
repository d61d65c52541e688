#include "ui/Alert.h"

#include "ui/KeyRepeatMarker.h"
#include "ui/ModalScope.h"

#include "foundation/MainLoop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QSet>
#include <QLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPoint>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace platform::ui {
namespace {

AlertSink* g_sink = nullptr;  // main thread only
int g_showing = 0;
// The alerts on screen, oldest first (main thread only): a new one is put beside the newest,
// not exactly over it, so that two opened at once both show.
std::vector<QPointer<QMessageBox>> g_onScreen;
constexpr int kBesideOffset = 28;  // pixels right and down from the alert under it

// A box's text as it shows: the line breaks some texts end with (an order's confirmation ends
// with several) would stand as an empty band between the text and the buttons.
QString shownText(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace()) --end;
    return text.left(end);
}

void placeBesideOpen(QMessageBox& box) {
    std::erase_if(g_onScreen, [](const QPointer<QMessageBox>& b) { return b.isNull(); });
    QMessageBox* under = nullptr;
    for (const QPointer<QMessageBox>& b : g_onScreen)
        if (b->isVisible()) under = b.data();
    g_onScreen.emplace_back(&box);
    if (!under) return;
    box.adjustSize();
    // Moved once, a dialog keeps its place rather than centring itself over its parent.
    box.move(under->pos() + QPoint(kBesideOffset, kBesideOffset));
}

// An alert is open for its whole life, modal to the rest of the program.
class Showing {
public:
    Showing() { ++g_showing; }
    ~Showing() { --g_showing; }
    Showing(const Showing&) = delete;
    Showing& operator=(const Showing&) = delete;

private:
    ModalScope modal_;
};

// The margin a notice keeps inside the window it stands over.
constexpr int kNoticeInset = 10;

// A box sizes itself to no less than a set width whatever the window it stands over, so that a
// long text over a small window overhangs it: narrowed to the window, the text wraps (paths at
// their slashes) and the box grows down instead. One that overhangs is centred over the window.
void fitOver(QMessageBox& box, QWidget* parent) {
    QWidget* window = parent ? parent->window() : nullptr;
    QLayout* layout = box.layout();
    if (!window || !layout || !window->isVisible()) return;
    const int room = window->width() - 2 * kNoticeInset;
    if (box.width() > room) {
        layout->activate();
        const int width = std::max(room, layout->totalMinimumSize().width());
        box.setFixedSize(width, layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : box.height());
    }
    const QRect over = window->frameGeometry();
    const QRect frame = box.frameGeometry();
    if (frame.left() < over.left() || frame.right() > over.right()) box.move(over.center() - box.rect().center());
}

// A box fits itself over its window again whenever it lays itself out anew: on every request
// to lay out (a child restyled or polished once the loop runs) and on a change of style or font
// (the appearance applied after the box went up) it sizes itself to its set width again.
class FittedBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

    // The widget that asked for the box (Alert::closeAskedWithin); it stands over its window.
    QPointer<QWidget> asker;

protected:
    bool event(QEvent* event) override {
        const bool handled = QMessageBox::event(event);
        if (event->type() == QEvent::LayoutRequest && isVisible()) {
            fitOver(*this, parentWidget());
            // Fitting resizes the box, which asks for a layout again: that one is this one.
            QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
        }
        return handled;
    }
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        fitOver(*this, parentWidget());
    }
    void changeEvent(QEvent* event) override {
        QMessageBox::changeEvent(event);
        const auto type = event->type();
        if (isVisible() && (type == QEvent::StyleChange || type == QEvent::FontChange || type == QEvent::PaletteChange))
            fitOver(*this, parentWidget());
    }
    // Without a window manager a box has no frame of its own: on the ground of the window under
    // it, dark on dark or light on light, nothing shows where it ends. It draws its own edge;
    // the toolkit cannot tell whether a manager frames it, and inside a manager's frame the
    // thin line is only a border more.
    void paintEvent(QPaintEvent* event) override {
        QMessageBox::paintEvent(event);
        QPainter painter(this);
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlphaF(0.5f);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// The time a box's guard goes by: the main loop's clock where there is one, which tests move on.
Clock::time_point guardNow() {
    const MainLoop* loop = MainLoop::main();
    return loop ? loop->clock()->now() : std::chrono::steady_clock::now();
}

// Drops the clicks and keys that reach a box (or a modal window of the program's own) within
// Alert::kUnreadGuard of its showing. A box opens under the pointer, often with its "确定"
// where the button that opened it was: the second click of a double-click on that button, or
// a click that follows the Return that opened it, would answer it unread (confirm an order,
// or take away the word that it went).
// A press dropped leaves its button up, so the release after the guard clicks nothing either.
// A repeat of a key held since before the box opened is dropped however long the box has been
// up: the desktop repeats a held Return after its delay, often longer than the guard. A key
// pressed in the box repeats as it would anywhere (an arrow held to read a long text).
class UnreadGuard : public QObject {
public:
    explicit UnreadGuard(QWidget& window) : QObject(&window), window_(window) {
        QCoreApplication::instance()->installEventFilter(this);
        // It reads the keys as marked: a repeat Qt took for a new press would count as one.
        KeyRepeatMarker::keepFirst();
    }
    ~UnreadGuard() override { QCoreApplication::instance()->removeEventFilter(this); }
    UnreadGuard(const UnreadGuard&) = delete;
    UnreadGuard& operator=(const UnreadGuard&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == &window_ && type == QEvent::Show) {
            shownAt_ = guardNow();
            pressedHere_.clear();
        }
        if (!isInput(type) || !shownAt_) return false;
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (!widget || (widget != &window_ && !window_.isAncestorOf(widget))) return false;
        const bool early = guardNow() - *shownAt_ < Alert::kUnreadGuard;
        if (!early && !heldFromBefore(*event)) {
            notePressed(*event);
            return false;
        }
        // Taken by the box, a key acts as no shortcut either.
        if (type == QEvent::ShortcutOverride) event->accept();
        return true;
    }

private:
    static bool isInput(QEvent::Type type) {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: return true;
        default: return false;
        }
    }
    static const QKeyEvent* keyOf(const QEvent& event) {
        const QEvent::Type type = event.type();
        const bool key = type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
        return key ? static_cast<const QKeyEvent*>(&event) : nullptr;
    }
    // A repeat of a key not pressed since the box showed: held from before it.
    bool heldFromBefore(const QEvent& event) const {
        const QKeyEvent* key = keyOf(event);
        return key && key->isAutoRepeat() && !pressedHere_.contains(key->key());
    }
    void notePressed(const QEvent& event) {
        const QKeyEvent* key = keyOf(event);
        if (!key || key->isAutoRepeat()) return;
        if (event.type() == QEvent::KeyPress) pressedHere_.insert(key->key());
        if (event.type() == QEvent::KeyRelease) pressedHere_.remove(key->key());
    }

    QWidget& window_;
    std::optional<Clock::time_point> shownAt_;
    QSet<int> pressedHere_;  // keys pressed, not repeated, since the box showed
};

}  // namespace

AlertAnswer Alert::show(const QString& text, bool withCancel, QWidget* parent) {
    return show(kTitle, text, withCancel, parent);
}

namespace {

// The window the user is in, a box aside: the active one, else a main window on screen.
QWidget* windowInUse(const QWidget* box) {
    if (QWidget* active = QApplication::activeWindow(); active && active != box && active->isVisible()) return active;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != box && window->isVisible() && window->windowType() == Qt::Window) return window;
    return nullptr;
}

// The newest box on screen that opened while `gone` was open, or null.
QWidget* openedMeanwhile(const QWidget* gone) {
    for (auto b = g_onScreen.rbegin(); b != g_onScreen.rend() && b->data() != gone; ++b)
        if (*b && (*b)->isVisible()) return b->data();
    return nullptr;
}

// The newest box still open beside `gone` over the same window, or null (the start's notices
// stand over the login window together).
QWidget* stillOpenBeside(const QWidget* gone, const QWidget* over) {
    if (!over) return nullptr;
    for (auto b = g_onScreen.rbegin(); b != g_onScreen.rend(); ++b)
        if (*b && b->data() != gone && (*b)->isVisible() && (*b)->parentWidget() &&
            (*b)->parentWidget()->window() == over->window())
            return b->data();
    return nullptr;
}

// The window the user is left in once a box has gone: a box still open under it, else the
// window it stood over, else the one that had the keys when it opened, else a window on screen.
QWidget* leftIn(const QWidget* gone, QWidget* over, QWidget* hadTheKeys) {
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != gone && modal->isVisible()) return modal;
    if (over && over->window()->isVisible()) return over->window();
    if (hadTheKeys && hadTheKeys != gone && hadTheKeys->isVisible()) return hadTheKeys;
    return windowInUse(gone);
}

// Gives the keys to the window the user is left in, unless a window opened meanwhile took them.
// Handing them back is the window manager's, and without one (or with one that hands them to
// no window) they would go nowhere: the next key, a shortcut or a typed code, would do nothing
// until a click. The box itself may still be told as active once hidden. The window is raised
// too: a box of the main window (a refused relogin's) would leave the fast order window and
// its own box behind the main window.
//
// A box opened while this one was up (the notice of the idle lock that took this one away) is
// the user's next: the window system may not have told it active yet, or a window manager may
// hand the keys to the window under both, which raised would hide it. So is a box still open
// beside it over the same window: given to that window, the keys meant for the box would act
// on the window behind it (Return in the login's account field moves on to the password).
void giveTheKeysBack(const QWidget* gone, QWidget* over, QWidget* hadTheKeys) {
    const QWidget* now = QApplication::activeWindow();
    const QWidget* modal = QApplication::activeModalWidget();
    QWidget* next = openedMeanwhile(gone);
    // Also when a window manager has handed the window the keys already; not past a modal
    // window that shuts the box out.
    if (!next && (modal == nullptr || modal == gone || (over && modal == over->window())))
        next = stillOpenBeside(gone, over);
    if (next) {
        if (now == next) return;
        next->raise();
        next->activateWindow();
        return;
    }
    // A window manager may hand them to a window that a modal one still open shuts out.
    if (now && now != gone && now->isVisible() && (modal == nullptr || modal == gone || now == modal)) return;
    QWidget* window = leftIn(gone, over, hadTheKeys);
    if (!window) return;
    window->raise();
    window->activateWindow();
}

// Runs the box, then gives the keys back.
void runBox(QMessageBox& box) {
    const QPointer<QWidget> over = box.parentWidget();
    const QPointer<QWidget> hadTheKeys = QApplication::activeWindow();
    box.exec();
    giveTheKeysBack(&box, over, hadTheKeys);
}

// Where a box asked to stand over `parent` opens: over the box or window open now that shuts
// `parent` out (the fast order window's box while the main window is asked), in front of it.
// A window manager puts a box in its parent's group and raises the group: over the shut-out
// window it would bury the window the user is in, and its box, behind that window.
QWidget* inFrontOf(QWidget* parent) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!parent || !modal || !modal->isVisible()) return parent;
    const QWidget* modalOwner = modal->parentWidget() ? modal->parentWidget()->window() : modal;
    return modal == parent->window() || modalOwner == parent->window() ? parent : modal;
}

// The window a box asked for by `asker` stands over: a box parented to a widget inside a window
// would go with that widget, from under its own run.
QWidget* windowOf(QWidget* asker) { return asker ? asker->window() : nullptr; }

AlertAnswer showBox(const QString& title, const QString& text, bool withCancel, QWidget* parent,
                    QMessageBox::Icon icon) {
    FittedBox box(inFrontOf(windowOf(parent)));
    box.asker = parent;
    box.setWindowTitle(title);
    box.setText(shownText(text));
    box.setIcon(icon);
    QPushButton* ok = box.addButton(Alert::kOk, QMessageBox::AcceptRole);
    QPushButton* cancel = withCancel ? box.addButton(Alert::kCancel, QMessageBox::RejectRole) : nullptr;
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel ? cancel : ok);
    new UnreadGuard(box);
    placeBesideOpen(box);
    runBox(box);
    return cancel && box.clickedButton() == cancel ? AlertAnswer::Cancel : AlertAnswer::Ok;
}

}  // namespace

AlertAnswer Alert::show(const QString& title, const QString& text, bool withCancel, QWidget* parent) {
    const Showing showing;
    if (g_sink) return g_sink->answer(title, text, withCancel);
    return showBox(title, text, withCancel, parent, QMessageBox::Warning);
}

void Alert::inform(const QString& text, QWidget* parent) {
    const Showing showing;
    if (g_sink) {
        g_sink->informed(kTitle, text);
        return;
    }
    showBox(kTitle, text, false, parent, QMessageBox::Information);
}

int Alert::ask(const QString& title, const QString& text, const std::vector<QString>& buttons, QWidget* parent) {
    const Showing showing;
    if (g_sink) return g_sink->choose(title, text, buttons);
    FittedBox box(inFrontOf(windowOf(parent)));
    box.asker = parent;
    box.setWindowTitle(title);
    box.setText(shownText(text));
    box.setIcon(QMessageBox::Question);
    std::vector<QPushButton*> added;
    added.reserve(buttons.size());
    for (const QString& label : buttons) added.push_back(box.addButton(label, QMessageBox::ActionRole));
    if (added.empty()) added.push_back(box.addButton(kOk, QMessageBox::AcceptRole));
    box.setDefaultButton(added.front());
    box.setEscapeButton(added.size() > 1 ? added[1] : added.front());
    new UnreadGuard(box);
    placeBesideOpen(box);
    runBox(box);
    for (std::size_t i = 0; i < added.size(); ++i)
        if (box.clickedButton() == added[i]) return static_cast<int>(i);
    return added.size() > 1 ? 1 : 0;
}

namespace {

// Keeps a notice over the window the user is in: the window it stood over may give way to
// another (the login window to the main window) while it waits for its answer, and behind
// that one it would never be seen.
class NoticeFollower : public QObject {
public:
    NoticeFollower(QMessageBox& notice, QWidget* over) : QObject(&notice), notice_(notice) { watch(over); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == over_ && notice_.isVisible()) {
            // Once the window that takes its place has shown.
            if (event->type() == QEvent::Hide) QTimer::singleShot(0, this, [this] { follow(); });
            // Shown again (the login window once the quotes have started), it would stand over
            // the notice and take its keys.
            if (event->type() == QEvent::Show) QTimer::singleShot(0, this, [this] { toTheFront(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void watch(QWidget* over) {
        if (over_) over_->removeEventFilter(this);
        over_ = over ? over->window() : nullptr;
        if (over_) over_->installEventFilter(this);
    }

    void follow() {
        if (!notice_.isVisible() || (over_ && over_->isVisible())) return;
        QWidget* window = windowInUse(&notice_);
        if (!window) return;
        watch(window);
        notice_.setParent(window, notice_.windowFlags());
        notice_.show();
        notice_.move(window->frameGeometry().center() - notice_.rect().center());
        fitOver(notice_, window);
        toTheFront();
    }

    void toTheFront() {
        if (!notice_.isVisible()) return;
        notice_.raise();
        notice_.activateWindow();
    }

    QMessageBox& notice_;
    QPointer<QWidget> over_;
};

}  // namespace

QPointer<QWidget> Alert::notice(const QString& title, const QString& text, QWidget* parent) {
    if (g_sink) {
        g_sink->noticed(title, text);
        return {};
    }
    auto* box = new FittedBox(windowOf(parent));
    box->asker = parent;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setWindowTitle(title);
    box->setText(shownText(text));
    box->setIcon(QMessageBox::Warning);
    QPushButton* ok = box->addButton(kOk, QMessageBox::AcceptRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    placeBesideOpen(*box);
    // In front, with the keys, so that Return or Escape answer it and act on nothing behind it;
    // once it goes, they go back to the window the user is left in.
    const QPointer<QWidget> hadTheKeys = QApplication::activeWindow();
    QObject::connect(box, &QDialog::finished, box,
                     [box, hadTheKeys] { giveTheKeysBack(box, box->parentWidget(), hadTheKeys); });
    if (parent) new NoticeFollower(*box, parent);
    box->show();
    box->raise();
    box->activateWindow();
    return QPointer<QWidget>(box);
}

bool Alert::isShowing() { return g_showing > 0; }

void Alert::dismissOver(const QWidget* window, bool tellingToo) {
    if (!window) return;
    // Answering a box ends its run, which may open others meanwhile: the list is copied.
    const std::vector<QPointer<QMessageBox>> open = g_onScreen;
    for (const QPointer<QMessageBox>& box : open) {
        if (!box || !box->isVisible() || !box->parentWidget() || box->parentWidget()->window() != window->window())
            continue;
        QAbstractButton* escape = box->escapeButton();
        if (escape && (tellingToo || escape != box->defaultButton())) escape->click();
    }
}

void Alert::closeAskedWithin(const QWidget* asker, const QString& lead) {
    if (!asker) return;
    struct Told {
        QString title;
        QString text;
        bool information;
    };
    std::vector<Told> told;
    // Answering a box ends its run, which may open others meanwhile: the list is copied.
    const std::vector<QPointer<QMessageBox>> open = g_onScreen;
    for (const QPointer<QMessageBox>& b : open) {
        auto* box = dynamic_cast<FittedBox*>(b.data());
        if (!box || !box->isVisible() || !box->asker || (box->asker != asker && !asker->isAncestorOf(box->asker)))
            continue;
        QAbstractButton* escape = box->escapeButton();
        if (!escape) continue;
        if (escape == box->defaultButton())
            told.push_back({box->windowTitle(), box->text(), box->icon() == QMessageBox::Information});
        escape->click();
    }
    if (told.empty()) return;
    // Once the window that follows has shown (the login window): over it, not behind it.
    QTimer::singleShot(0, QCoreApplication::instance(), [told = std::move(told), lead] {
        for (const Told& t : told) {
            QWidget* over =
                QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
            if (t.information)
                inform(lead + t.text, over);
            else
                show(t.title, lead + t.text, false, over);
        }
    });
}

void Alert::guardUnread(QWidget& window) { new UnreadGuard(window); }

void Alert::setSink(AlertSink* sink) { g_sink = sink; }

AlertSink* Alert::sink() { return g_sink; }

ScriptedAlertSink::ScriptedAlertSink() : previous_(Alert::sink()) { Alert::setSink(this); }

ScriptedAlertSink::~ScriptedAlertSink() { Alert::setSink(previous_); }

namespace {

bool insideTurn() {
    const MainLoop* loop = MainLoop::main();
    return loop != nullptr && loop->inTurn();
}

}  // namespace

AlertAnswer ScriptedAlertSink::answer(const QString& title, const QString& text, bool withCancel) {
    shown_.push_back({title, text, withCancel});
    shown_.back().heldTheLoop = insideTurn();
    if (answers_.empty()) {
        return AlertAnswer::Ok;
    }
    const AlertAnswer a = answers_.front();
    answers_.pop_front();
    return withCancel ? a : AlertAnswer::Ok;
}

void ScriptedAlertSink::informed(const QString& title, const QString& text) {
    shown_.push_back({title, text, false, {}, true});
    shown_.back().heldTheLoop = insideTurn();
}

void ScriptedAlertSink::noticed(const QString& title, const QString& text) {
    Shown shown{title, text, false};
    shown.notice = true;
    shown_.push_back(std::move(shown));
}

int ScriptedAlertSink::choose(const QString& title, const QString& text, const std::vector<QString>& buttons) {
    shown_.push_back({title, text, false, buttons});
    shown_.back().heldTheLoop = insideTurn();
    if (choices_.empty()) return 0;
    const int c = choices_.front();
    choices_.pop_front();
    return c;
}

}  // namespace platform::ui
