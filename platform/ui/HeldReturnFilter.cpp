#include "ui/HeldReturnFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace platform::ui {

namespace {

bool isReturnKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

HeldReturnFilter::HeldReturnFilter(QCoreApplication& app) : app_(app) { app_.installEventFilter(this); }

HeldReturnFilter::~HeldReturnFilter() { app_.removeEventFilter(this); }

bool HeldReturnFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (!isReturnKey(key->key())) return false;
    if (type == QEvent::KeyRelease) {
        lastReleasedKey_ = key->key();
        lastReleaseStamp_ = key->timestamp();
        return false;
    }
    const bool stampedAsTheRelease =
        key->timestamp() != 0 && key->key() == lastReleasedKey_ && key->timestamp() == lastReleaseStamp_;
    return key->isAutoRepeat() || stampedAsTheRelease;
}

}  // namespace platform::ui
