// The baseline of the terminal's start-up figures (etrade --measure): a Qt widgets program
// built with the same flags that shows a 500 by 320 window with a few controls, like the
// login window, and reports when it showed and its resident memory, in the same lines.
#include "foundation/ProcessStats.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <optional>

namespace {

// Measures how long a bare widgets process takes to get a window on screen and how much memory it
// holds. After showing the window, the program polls until the window is exposed, prints the
// process age and resident size, and prints the size again once the event loop has ended. A
// reading that is not available is printed as unknown.
void printFigure(const char* name, std::optional<double> value, const char* unit) {
    if (value)
        std::printf("minimal-window: measure %s %.1f %s\n", name, *value, unit);
    else
        std::printf("minimal-window: measure %s unknown %s\n", name, unit);
    // Output to a pipe is buffered, so the flush hands each figure over at once.
    std::fflush(stdout);
}

void printResident(const char* name) {
    const auto bytes = platform::ProcessStats::residentBytes();
    printFigure(name, bytes ? std::optional<double>(static_cast<double>(*bytes) / (1024.0 * 1024.0)) : std::nullopt,
                "MB");
}

void watchWindow(QWidget& window) {
    // show() returns before the window system has exposed the window, so the check repeats every
    // millisecond. The window is the timer's context object, so a pending check is dropped if the
    // window is destroyed.
    if (!window.isVisible() || !window.windowHandle() || !window.windowHandle()->isExposed()) {
        QTimer::singleShot(1, &window, [&window] { watchWindow(window); });
        return;
    }
    printFigure("login-window", platform::ProcessStats::ageMilliseconds(), "ms");
    printResident("resident-at-login");
}

}  // namespace

// Options: --quit-after SECONDS (default 2).
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int quitAfterSeconds = 2;
    const QStringList arguments = QApplication::arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--quit-after"));
    // An option given last, without a value, is ignored and the default stays.
    if (at >= 0 && at + 1 < arguments.size()) {
        bool ok = false;
        const int seconds = arguments[at + 1].toInt(&ok);
        // The upper limit also keeps the later conversion to milliseconds within int: 86,400 *
        // 1000 = 86,400,000.
        if (!ok || seconds <= 0 || seconds > 86400) {
            std::fputs("usage: minimal_window [--quit-after SECONDS]\n", stderr);
            return 2;
        }
        quitAfterSeconds = seconds;
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal window"));
    window.resize(500, 320);
    auto* title = new QLabel(QStringLiteral("Sign in"), &window);
    title->setGeometry(0, 0, 500, 40);
    auto* account = new QComboBox(&window);
    account->setEditable(true);
    account->setGeometry(150, 100, 200, 26);
    auto* password = new QLineEdit(&window);
    password->setEchoMode(QLineEdit::Password);
    password->setGeometry(150, 140, 200, 26);
    auto* done = new QPushButton(QStringLiteral("OK"), &window);
    done->setGeometry(200, 240, 80, 30);
    window.show();
    watchWindow(window);

    // If the window has not been exposed by then, the login figures are not printed.
    QTimer::singleShot(quitAfterSeconds * 1000, &app, &QApplication::quit);
    const int status = app.exec();
    printResident("resident-at-exit");
    return status;
}
