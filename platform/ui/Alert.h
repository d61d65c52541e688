#pragma once

#include <QPointer>
#include <QString>
#include <chrono>
#include <deque>
#include <vector>

class QWidget;

namespace platform::ui {

enum class AlertAnswer { Ok, Cancel };

// Receives alerts instead of the screen; tests install one to script the answers.
class AlertSink {
public:
    virtual ~AlertSink() = default;
    virtual AlertAnswer answer(const QString& title, const QString& text, bool withCancel) = 0;
    // A question with buttons of its own: the index of the button chosen (the first by default).
    virtual int choose(const QString& title, const QString& text, const std::vector<QString>& buttons) {
        (void)title, (void)text, (void)buttons;
        return 0;
    }
    // A success told with the information icon.
    virtual void informed(const QString& title, const QString& text) { answer(title, text, false); }
    // A notice left on screen while the program goes on; nobody waits for its answer.
    virtual void noticed(const QString& title, const QString& text) { answer(title, text, false); }
};

// The program's modal alerts: titled "提示", with the button "确定" and, where the user may
// decline, "取消". show() returns which button closed the alert (Escape or closing the
// window counts as "取消" when there is one, else as "确定"). Once it closes the keys go back to
// the window the user is left in, whatever the window manager (or none) does. A modal alert
// takes no click or key for a moment after it shows (kUnreadGuard, by the main loop's clock
// where there is one): the click or key that opened it, doubled or followed at once by
// another, must not answer it unread. Nor does it ever take a key the system repeats: a key
// held since before it opened would answer it once the moment is over.
//
// show() runs a nested event loop. Timers, sockets and queued calls keep running meanwhile,
// so a caller reachable from them must guard against running again before show() returns
// (see ModalScope); isShowing() tells whether an alert is open now.
class Alert {
public:
    static inline const QString kTitle = QStringLiteral("提示");
    static inline const QString kOk = QStringLiteral("确定");
    static inline const QString kCancel = QStringLiteral("取消");
    // How long a modal alert takes no click or key once it shows.
    static constexpr std::chrono::milliseconds kUnreadGuard{500};

    // `parent` is the widget that asks: the box stands over its window.
    static AlertAnswer show(const QString& text, bool withCancel = false, QWidget* parent = nullptr);
    static AlertAnswer show(const QString& title, const QString& text, bool withCancel, QWidget* parent);
    // A success: the same alert with "确定" only, under the information icon instead of the
    // warning one, which is kept for what went wrong or needs care.
    static void inform(const QString& text, QWidget* parent = nullptr);
    // A question with buttons of its own, the first the default; returns the index of the
    // button that closed it. Escape or closing the window counts as the second button (the
    // first when there is only one).
    static int ask(const QString& title, const QString& text, const std::vector<QString>& buttons,
                   QWidget* parent = nullptr);
    // A notice under the warning icon that does not stop the program: it returns at once and
    // leaves the notice on screen until "确定" or the caller closes it through the handle
    // (null when a sink took it). For what goes on by itself meanwhile, such as a connection
    // that keeps retrying: a modal alert would hold the main loop's timers until answered.
    // Over a window on screen it stands within that window, its text wrapped to fit.
    static QPointer<QWidget> notice(const QString& title, const QString& text, QWidget* parent = nullptr);

    static bool isShowing();
    // The questions open over `window` (a box with "取消" or a second button) are answered as
    // Escape would, before the window goes: what they ask about goes with it. A box that only
    // tells something stays, unless `tellingToo`: what it tells went with the window (the
    // session the window traded in ended).
    static void dismissOver(const QWidget* window, bool tellingToo = false);
    // The boxes asked for by `asker` or a widget inside it, once what they belong to has ended
    // (the trade session of the pane that asked): a question is answered as Escape would, and
    // a box that tells something closes and tells it again, led by `lead`, over the window the
    // user is in once the event loop turns (the login window that follows). Left open, it would
    // wait behind that window and show again over whatever came after it.
    static void closeAskedWithin(const QWidget* asker, const QString& lead);
    // Gives a modal window of the program's own, not one of these boxes, the same guard for as
    // long as it lives: no click or key for kUnreadGuard after each showing, no repeated key ever.
    static void guardUnread(QWidget& window);

    // Routes alerts to a sink instead of the screen (nullptr restores the screen).
    static void setSink(AlertSink* sink);
    static AlertSink* sink();
};

// A sink for tests: records each alert and answers from a script (Ok once it runs out).
class ScriptedAlertSink final : public AlertSink {
public:
    struct Shown {
        QString title;
        QString text;
        bool withCancel;
        std::vector<QString> buttons = {};  // a question's own buttons
        bool information = false;  // shown with the information icon (a success)
        bool notice = false;  // left on screen without waiting for an answer
        // Opened from inside a turn of the program's main loop: waiting for its answer there,
        // it held the loop's timers and links.
        bool heldTheLoop = false;
    };

    ScriptedAlertSink();  // installs itself
    ~ScriptedAlertSink() override;  // restores the previous sink

    void script(AlertAnswer answer) { answers_.push_back(answer); }
    // The index a question is answered with (the first button once the script runs out).
    void scriptChoice(int index) { choices_.push_back(index); }
    const std::vector<Shown>& shown() const { return shown_; }
    AlertAnswer answer(const QString& title, const QString& text, bool withCancel) override;
    int choose(const QString& title, const QString& text, const std::vector<QString>& buttons) override;
    void informed(const QString& title, const QString& text) override;
    void noticed(const QString& title, const QString& text) override;

private:
    AlertSink* previous_;
    std::deque<AlertAnswer> answers_;
    std::deque<int> choices_;
    std::vector<Shown> shown_;
};

}  // namespace platform::ui
