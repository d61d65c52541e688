/*
 * Measures start-up by polling: watchLogin repeats until the login window is on screen, prints its
 * figures, opens the main window through openMain_ and hands over to watchMain, which polls the
 * same way. Figures come from the probes and leave through print_; clickedAt_ carries the moment
 * of opening from the first stage to the second. finish stands apart from this chain and is called
 * by the owner at the end.
 */
#include "shell/StartupReport.h"

#include "shell/QorMainWindow.h"
#include "shell/ShellWindow.h"
#include "shell/qorMacAppDelegate.h"

#include "foundation/ProcessStats.h"

#include <QTimer>
#include <QWindow>

namespace etrade {

StartupReport::Probes StartupReport::Probes::ofThisProcess() {
    return Probes{&platform::ProcessStats::ageMilliseconds, &platform::ProcessStats::residentBytes};
}

StartupReport::StartupReport(qorMacAppDelegate& delegate, std::function<void()> openMain,
                             std::function<void(const QString&)> print, Probes probes)
    : delegate_(delegate), openMain_(std::move(openMain)), print_(std::move(print)), probes_(std::move(probes)) {}

void StartupReport::start() { watchLogin(); }

// Shown means on screen: a window the platform has exposed, not one merely asked to show.
bool StartupReport::shown(const QWidget* window) {
    return window && window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
}

void StartupReport::watchLogin() {
    if (!shown(delegate_.loginWin.get())) {
        // Waiting in a timer instead of a loop lets the event loop run, without which the window
        // would not be exposed. With this as context, a pending poll is dropped when the report is
        // destroyed.
        QTimer::singleShot(kPollMs, this, [this] { watchLogin(); });
        return;
    }
    printFigure("login-window", probes_.ageMilliseconds(), "ms");
    printResident("resident-at-login");
    // Read afresh after the login figures are printed, so that printing does not count, and before
    // openMain_, so that all its work does.
    clickedAt_ = probes_.ageMilliseconds();
    openMain_();
    watchMain();
}

void StartupReport::watchMain() {
    if (!shown(delegate_.qorwindow.get())) {
        QTimer::singleShot(kPollMs, this, [this] { watchMain(); });
        return;
    }
    mainShown_ = true;
    const std::optional<double> now = probes_.ageMilliseconds();
    printFigure("main-window", now, "ms");
    // Opened at 850.0 and shown at 1200.5 gives 350.5; if either reading failed the figure is
    // "unknown".
    printFigure("main-after-click", now && clickedAt_ ? std::optional<double>(*now - *clickedAt_) : std::nullopt, "ms");
    printResident("resident-at-main");
}

void StartupReport::finish() { printResident("resident-at-exit"); }

void StartupReport::printResident(const char* name) {
    const auto bytes = probes_.residentBytes();
    // A megabyte here is 1024 * 1024 bytes: 157286400 bytes print as 150.0.
    printFigure(name, bytes ? std::optional<double>(static_cast<double>(*bytes) / (1024.0 * 1024.0)) : std::nullopt,
                "MB");
}

void StartupReport::printFigure(const char* name, std::optional<double> value, const char* unit) {
    // A failed probe still yields a line, with "unknown" as its value, so each figure keeps its
    // place in the output.
    const QString figure = value ? QString::number(*value, 'f', 1) : QStringLiteral("unknown");
    print_(QStringLiteral("measure %1 %2 %3").arg(QLatin1String(name), figure, QLatin1String(unit)));
}

}  // namespace etrade
