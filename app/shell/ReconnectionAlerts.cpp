#include "shell/ReconnectionAlerts.h"

#include "trade/NSReconnObject.h"

#include "ui/Alert.h"
#include "ui/MainThread.h"

#include <QWidget>

namespace etrade {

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
    reconnection.setNoticeCloser([&notice] {
        if (notice) notice->close();
    });
    reconnection.setNoticePresenter([&pane, &notice](const std::string& title, const std::string& text) {
        if (notice) notice->close();
        notice =
            platform::ui::Alert::notice(QString::fromStdString(title), QString::fromStdString(text), pane.window());
    });
}

}  // namespace etrade
