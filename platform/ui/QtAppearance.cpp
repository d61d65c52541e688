#include "ui/QtAppearance.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace platform::ui {

QtAppearance::QtAppearance(QObject* parent) : QObject(parent), lastDark_(false) {
    lastDark_ = isDark();
    if (auto* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

QtAppearance::~QtAppearance() {
    if (auto* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

bool QtAppearance::paletteIsDark() {
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128;
}

bool QtAppearance::isDark() const {
    switch (mode_) {
    case Mode::Light: return false;
    case Mode::Dark: return true;
    case Mode::FollowSystem: break;
    }
    return paletteIsDark();
}

void QtAppearance::setMode(Mode mode) {
    mode_ = mode;
    notifyIfChanged();
}

void QtAppearance::setOnChange(std::function<void(bool)> callback) { onChange_ = std::move(callback); }

bool QtAppearance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        notifyIfChanged();
    }
    return QObject::eventFilter(watched, event);
}

void QtAppearance::notifyIfChanged() {
    const bool dark = isDark();
    if (dark == lastDark_) {
        return;
    }
    lastDark_ = dark;
    if (onChange_) {
        onChange_(dark);
    }
}

}  // namespace platform::ui
