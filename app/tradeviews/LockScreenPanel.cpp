#include "tradeviews/LockScreenPanel.h"

#include "tradeviews/TradeFormControls.h"

#include "uikit/ReturnPressesButton.h"
#include "uikit/TradeSessionWatch.h"

#include "ui/Alert.h"
#include "ui/Fonts.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>

namespace etrade {

namespace {

// Calibrated grey 210/255 of the ground, and the light grey of the rule; on the dark ground a
// rule a little lighter than it.
const QColor kPanelGround(210, 210, 210);
const QColor kPanelRule(170, 170, 170);
const QColor kDarkPanelRule(90, 92, 97);

// The light look: black text on light controls over the grey ground.
QPalette panelPalette(QPalette palette) {
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, kPanelGround);
        palette.setColor(group, QPalette::WindowText, Qt::black);
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::Text, Qt::black);
        palette.setColor(group, QPalette::Button, QColor(240, 240, 240));
        palette.setColor(group, QPalette::ButtonText, Qt::black);
    }
    return palette;
}

}  // namespace

LockScreenPanel::LockScreenPanel(const QRectF& frame, EGetData* theData, QWidget* parent)
    : TradeLockPanel(frame, parent) {
    setEGetData(theData);
    drawFlag = true;
    setAutoFillBackground(false);
    applyLook();
    // The light look's palette is the panel's own, so the application's change reaches the
    // panel only through the application.
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
    hide();
}

bool LockScreenPanel::darkLook() const { return TradeFormControls::dark(hubState()); }

void LockScreenPanel::applyLook() {
    const bool dark = darkLook();
    // In the dark appearance the panel takes the window's own palette, as the pane around it.
    setPalette(dark ? QPalette() : panelPalette(QGuiApplication::palette()));
    TradeFormControls::recolour(this, dark);
    update();
}

void LockScreenPanel::setFrame(const QRectF& frame) {
    setGeometry(frame.toRect());
    layoutControls();
}

bool LockScreenPanel::showOver(QWidget* host) {
    if (!host || !wanted()) return false;
    if (host_ != host) {
        if (host_) host_->removeEventFilter(this);
        host_ = host;
        host->installEventFilter(this);
    }
    if (parentWidget() != host) setParent(host);
    setFrame(QRectF(areaIn(host->size())));
    show();
    raise();
    onviewWillAppear();
    return true;
}

platform::Secret<std::string> LockScreenPanel::secretText(const QLineEdit& field) {
    QByteArray bytes = field.text().toUtf8();
    platform::Secret<std::string> text(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    platform::secureWipe(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return text;
}

void LockScreenPanel::place(QWidget* control, const QRectF& bottomUp) const {
    control->setGeometry(
        QRectF(bottomUp.x(), height() - bottomUp.y() - bottomUp.height(), bottomUp.width(), bottomUp.height())
            .toRect());
}

QLabel* LockScreenPanel::makeLabel(const QString& text, double fontPx, const QColor& color) {
    auto* label = new QLabel(text, this);
    label->setFont(platform::ui::Fonts::systemFont(fontPx));
    label->setAlignment(Qt::AlignCenter);
    TradeFormControls::setCaptionColour(label, color, darkLook());
    return label;
}

QPushButton* LockScreenPanel::makeButton(const QString& title) {
    auto* button = new QPushButton(title, this);
    button->setAutoDefault(false);
    // Left by keys alone: Tab to 退出, then Return.
    ReturnPressesButton::install(button);
    return button;
}

bool LockScreenPanel::alert(const QString& text, bool withCancel) {
    // What the box's 确定 does (leave trading, try again) belongs to the session it opened in:
    // one that ended meanwhile, perhaps followed by a new login, is answered as not confirmed.
    const TradeSessionWatch session(this, hubState());
    const bool confirmed =
        platform::ui::Alert::show(platform::ui::Alert::kTitle, text, withCancel, this) == platform::ui::AlertAnswer::Ok;
    return confirmed && !session.ended();
}

void LockScreenPanel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const bool dark = darkLook();
    painter.fillRect(event->rect(), dark ? QGuiApplication::palette().color(QPalette::Window) : kPanelGround);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(dark ? kDarkPanelRule : kPanelRule, 2));
    // One point up from the bottom edge, as the panels were drawn bottom-up.
    painter.drawLine(QPointF(0, height() - 1), QPointF(width(), height() - 1));
}

void LockScreenPanel::resizeEvent(QResizeEvent* event) {
    TradeLockPanel::resizeEvent(event);
    layoutControls();
}

bool LockScreenPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize && !isHidden()) setFrame(QRectF(areaIn(host_->size())));
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) applyLook();
    return TradeLockPanel::eventFilter(watched, event);
}

}  // namespace etrade
