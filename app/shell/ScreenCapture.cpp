#include "shell/ScreenCapture.h"

#include "shell/qorMacAppDelegate.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QTimer>

namespace etrade {

ScreenCapture::ScreenCapture(qorMacAppDelegate& delegate, Target target, QString file, std::function<void(bool)> done)
    : delegate_(delegate), target_(target), file_(std::move(file)), done_(std::move(done)) {}

void ScreenCapture::start(int settleMilliseconds) {
    if (target_ == Target::Main) delegate_.afterInit();
    QTimer::singleShot(settleMilliseconds, this, [this] { grab(); });
}

void ScreenCapture::grab() {
    QWidget* window =
        target_ == Target::Main ? static_cast<QWidget*>(delegate_.qorwindow.get()) : delegate_.loginWin.get();
    const bool ok = save(window, file_);
    if (done_) done_(ok);
}

bool ScreenCapture::save(QWidget* window, const QString& file) {
    if (!window) return false;
    QDir().mkpath(QFileInfo(file).absolutePath());
    return window->grab().save(file, "PNG");
}

}  // namespace etrade
