#include "shell/ReconnectionAlerts.h"

#include "trade/NSReconnObject.h"

#include "ui/Alert.h"
#include "ui/MainThread.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <cstdint>
#include <memory>

namespace etrade {

namespace {

// A notice opened while a box holds the program (a request's outcome told) would stand behind
// it, shut out and unreadable, and might be closed again before the box is: it opens once the
// box has closed, unless the reconnection has moved on meanwhile (`asked` is no longer the
// last turn).
void presentReconnectionNotice(QWidget& pane, QPointer<QWidget>& notice, const QString& title, const QString& text,
                               const std::shared_ptr<std::uint64_t>& turn, std::uint64_t asked) {
    if (*turn != asked) return;
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()); box && box->isVisible()) {
        QObject::connect(
            box, &QDialog::finished, &pane,
            [&pane, &notice, title, text, turn, asked] {
                // After the box's own closing is done: another may be open under it.
                platform::ui::MainThread::post(&pane, [&pane, &notice, title, text, turn, asked] {
                    presentReconnectionNotice(pane, notice, title, text, turn, asked);
                });
            },
            Qt::SingleShotConnection);
        return;
    }
    notice = platform::ui::Alert::notice(title, text, pane.window());
}

}  // namespace

void showReconnectionAlerts(NSReconnObject& reconnection, QWidget& pane, QPointer<QWidget>& notice) {
    // The question and the alert come up on a turn of the GUI loop of their own: opened inside
    // the trade loop's turn that decided them, they would hold that loop, and with it the
    // links, until answered.
    reconnection.setQuestionPresenter([&pane](const std::string& title, const std::string& text,
                                              const std::vector<std::string>& buttons,
                                              std::function<void(int)> answered) {
        std::vector<QString> labels;
        labels.reserve(buttons.size());
        for (const std::string& b : buttons) labels.push_back(QString::fromStdString(b));
        platform::ui::MainThread::post(&pane, [&pane, title, text, labels, answered = std::move(answered)] {
            const int chosen = platform::ui::Alert::ask(QString::fromStdString(title), QString::fromStdString(text),
                                                        labels, pane.window());
            answered(chosen == 0 ? 1 : chosen == 1 ? 0 : -1);
        });
    });
    reconnection.setAlertPresenter(
        [&pane, &notice](const std::string& title, const std::string& text, std::function<void()> answered) {
            if (notice) notice->close();
            platform::ui::MainThread::post(&pane, [&pane, title, text, answered = std::move(answered)] {
                platform::ui::Alert::show(QString::fromStdString(title), QString::fromStdString(text), false,
                                          pane.window());
                answered();
            });
        });
    reconnection.setInformPresenter([&pane](const std::string&, const std::string& text) {
        platform::ui::MainThread::post(
            &pane, [&pane, text] { platform::ui::Alert::inform(QString::fromStdString(text), pane.window()); });
    });
    // Counts the notices asked for and closed: one that waits for a box is shown only while
    // no other has been asked for or closed since.
    auto turn = std::make_shared<std::uint64_t>(0);
    reconnection.setNoticeCloser([&notice, turn] {
        ++*turn;
        if (notice) notice->close();
    });
    reconnection.setNoticePresenter([&pane, &notice, turn](const std::string& title, const std::string& text) {
        if (notice) notice->close();
        presentReconnectionNotice(pane, notice, QString::fromStdString(title), QString::fromStdString(text), turn,
                                  ++*turn);
    });
}

}  // namespace etrade
