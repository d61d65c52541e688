#include "shell/ScreenCapture.h"

#include "shell/EUMainView.h"
#include "shell/LoginWindowController.h"
#include "shell/qorMacAppDelegate.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QTimer>

namespace etrade {

ScreenCapture::ScreenCapture(qorMacAppDelegate& delegate, Target target, QString file, std::function<void(bool)> done)
    : delegate_(delegate), target_(target), file_(std::move(file)), done_(std::move(done)) {}

void ScreenCapture::start(int settleMilliseconds) {
    if (target_ != Target::Main && target_ != Target::Stock && target_ != Target::Kline) {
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
        if ((target_ == Target::Stock || target_ == Target::Kline) && delegate_.qorwindow) {
            QTimer::singleShot(settleMilliseconds, this,
                               [this, settleMilliseconds] { openStockPage(settleMilliseconds); });
            return;
        }
        QTimer::singleShot(settleMilliseconds, this, [this] { grab(); });
        return;
    }
    QTimer::singleShot(kPollMs, this,
                       [this, settleMilliseconds, pollsLeft] { waitForMainWindow(settleMilliseconds, pollsLeft - 1); });
}

void ScreenCapture::openStockPage(int settleMilliseconds) {
    EUMainView* view = delegate_.mainView();
    if (view) {
        // The K-line page opens on daily bars (period code 4).
        if (target_ == Target::Kline)
            view->getHQProcess(kStockCode, kStockMarket, kKlinePage, 4, -1);
        else
            view->getHQProcess(kStockCode, kStockMarket, kStockPage, 1, -1);
    }
    QTimer::singleShot(settleMilliseconds, this, [this, settleMilliseconds] {
        // The left arrow puts the cross-hair and the detail box on the last minute or bar.
        if (EUMainView* v = delegate_.mainView(); v && v->euZst) {
            QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
            v->euZst->dealKeyBoardEvent(&left);
        }
        QTimer::singleShot(settleMilliseconds / 4, this, [this] { grab(); });
    });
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

bool ScreenCapture::save(QWidget* window, const QString& file) {
    if (!window) return false;
    QDir().mkpath(QFileInfo(file).absolutePath());
    return window->grab().save(file, "PNG");
}

}  // namespace etrade
