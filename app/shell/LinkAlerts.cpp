/*
 * Defers an alert to a later turn of the main loop and drops one whose text is already pending.
 * The set of pending texts is shared by all calls and has no lock.
 */
#include "shell/LinkAlerts.h"

#include "ui/Alert.h"
#include "ui/MainThread.h"

#include <QCoreApplication>
#include <QString>

#include <set>

namespace etrade {

namespace {

std::set<std::string>& textsWaiting() {
    static std::set<std::string> texts;
    return texts;
}

void showNow(const std::string& title, const std::string& text) {
    platform::ui::Alert::show(QString::fromStdString(title), QString::fromStdString(text), false, nullptr);
}

}  // namespace

void alertAfterTurn(const std::string& title, const std::string& text, std::function<void()> answered) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        showNow(title, text);
        if (answered) answered();
        return;
    }
    // Only the text is compared, not the title; a dropped call's `answered` does not run.
    if (!textsWaiting().insert(text).second) return;
    platform::ui::MainThread::post(app, [title, text, answered = std::move(answered)] {
        showNow(title, text);
        // Freed before `answered` runs, so that callback can raise the same text again.
        textsWaiting().erase(text);
        if (answered) answered();
    });
}

}  // namespace etrade
