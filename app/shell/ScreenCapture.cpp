#include "shell/ScreenCapture.h"

#include "shell/EUMainView.h"
#include "shell/LoginWindowController.h"
#include "shell/qorMacAppDelegate.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QUrl>

#include "foundation/StandardPaths.h"

namespace etrade {

ScreenCapture::ScreenCapture(qorMacAppDelegate& delegate, Target target, QString file, std::function<void(bool)> done)
    : delegate_(delegate), target_(target), file_(std::move(file)), done_(std::move(done)) {}

void ScreenCapture::start(int settleMilliseconds) {
    if (target_ != Target::Main && target_ != Target::Web) {
        QTimer::singleShot(settleMilliseconds, this, [this] { grab(); });
        return;
    }
    // The main window is reached as a user reaches it: "独立行情" on the login window runs
    // the quote start-up, which opens it.
    auto* login = dynamic_cast<LoginWindowController*>(delegate_.loginWindowsController.get());
    if (login && login->mainView())
        login->mainView()->initHQPara();
    else
        delegate_.afterInit();
    waitForMainWindow(settleMilliseconds, kMainWindowWaitMs / kPollMs);
}

void ScreenCapture::waitForMainWindow(int settleMilliseconds, int pollsLeft) {
    if (delegate_.qorwindow || pollsLeft <= 0) {
        if (target_ == Target::Web) showHomePage();
        QTimer::singleShot(settleMilliseconds, this, [this] { grab(); });
        return;
    }
    QTimer::singleShot(kPollMs, this,
                       [this, settleMilliseconds, pollsLeft] { waitForMainWindow(settleMilliseconds, pollsLeft - 1); });
}

void ScreenCapture::grab() {
    bool ok = false;
    if (target_ == Target::Code) {
        auto* login = dynamic_cast<LoginWindowController*>(delegate_.loginWindowsController.get());
        QWidget* picture = login && login->mainView() ? login->mainView()->m_yzmview : nullptr;
        if (picture) {
            QDir().mkpath(QFileInfo(file_).absolutePath());
            const QImage image = picture->grab().toImage();
            ok = image.scaled(image.size() * kCodeScale, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                     .save(file_, "PNG");
        }
    } else {
        QWidget* window =
            target_ != Target::Login ? static_cast<QWidget*>(delegate_.qorwindow.get()) : delegate_.loginWin.get();
        ok = save(window, file_);
    }
    if (done_) done_(ok);
}

// The web page pane with the unpacked web application's start page.
void ScreenCapture::showHomePage() {
    EUMainView* mainView = delegate_.mainView();
    if (!mainView) return;
    constexpr std::int32_t kWebPageType = 6007;
    const std::filesystem::path page = platform::StandardPaths::caches() / "home/webApp/app/index.html";
    mainView->getHQProcess(QUrl::fromLocalFile(QString::fromStdString(page.string())).toString().toStdString(), -1,
                           kWebPageType, -1, -1);
}

bool ScreenCapture::save(QWidget* window, const QString& file) {
    if (!window) return false;
    QDir().mkpath(QFileInfo(file).absolutePath());
    return window->grab().save(file, "PNG");
}

}  // namespace etrade
