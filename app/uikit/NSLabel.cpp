#include "uikit/NSLabel.h"

#include "uikit/ClickReport.h"
#include "uikit/QorStringDrawing.h"

#include "ui/Canvas.h"
#include "ui/Fonts.h"
#include "ui/MainThread.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace etrade {

using platform::ui::Fonts;

namespace {

constexpr float kVersion = 11.0f;

}  // namespace

NSLabel::NSLabel(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

NSLabel::NSLabel(const QRectF& frame, QWidget* parent) : NSLabel(parent) { setGeometry(frame.toRect()); }

void NSLabel::setText(const QString& text) {
    text_ = text;
    update();
}

void NSLabel::initWithTarget(QObject* target, Action action) {
    target_ = target;
    action_ = std::move(action);
}

void NSLabel::setAlpha(float alpha) {
    alpha_ = alpha;
    setViewOpacity(this, alpha);
}

void NSLabel::setTextColor(const QColor& c) {
    textColor1_ = c;
    update();
}

void NSLabel::setBackgroundColor(const QColor& c) {
    backgroundColor1_ = c;
    update();
}

void NSLabel::setLabelFont(const QFont& font) {
    font_ = font;
    update();
}

void NSLabel::setFrame(const QRectF& frame) {
    setGeometry(frame.toRect());
    update();
}

NSLabel::TextLayout NSLabel::layoutFor(double W, double H) {
    TextLayout out;
    out.background = debugflag_ ? QColor(Qt::red) : backgroundColor1_;
    if (text_.isEmpty()) {
        return out;
    }
    // A label is always given a font before it shows text; the system font stands in.
    QFont font = font_ ? *font_ : qorFontOfSize(13, false);
    QColor color = textColor1_.isValid() ? textColor1_ : QColor(Qt::red);
    if (debugflag_) {
        color = Qt::white;
        font = Fonts::named(QStringLiteral("Arial"), 15);
        alignment_ = 0;
    }
    auto measure = [&](const QFont& f) {
        return bbiglabel_ ? QorStringDrawing::sizeWithMyFont3(text_, f, kVersion, static_cast<float>(W))
                          : QorStringDrawing::sizeWithMyFont2(text_, f, kVersion);
    };
    QSizeF size = measure(font);
    if (size.width() > W - 2) {
        const int n = static_cast<int>(Fonts::pixelSize(font));
        if (n <= 8) {
            font = Fonts::resized(font, n);
        } else {
            std::optional<QFont> fitting;
            for (int s = n; s >= 9 && !fitting; --s) {
                QFont candidate = Fonts::resized(font, s);
                if (measure(candidate).width() < W - 2) {
                    fitting = candidate;
                }
            }
            font = fitting ? *fitting : Fonts::resized(font, 8);
        }
        size = measure(font);
    }
    const double tw = size.width();
    const double th = size.height();
    double x = 1;
    double width = W;
    if (alignment_ == 1) {
        x = std::max(1.0, W - tw - 1);
        width = tw;
    } else if (alignment_ != 0) {
        x = (W - tw) / 2;
        width = tw;
    }
    const double y = btopflag_ ? 5.0 : static_cast<double>((static_cast<float>(H) - static_cast<float>(th)) / 2.0f);
    out.drawText = true;
    out.font = font;
    out.color = color;
    out.rect = QRectF(x, y, width, th);
    return out;
}

void NSLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    platform::ui::Canvas canvas(painter, height(), true);
    const TextLayout layout = layoutFor(width(), height());
    if (layout.background.isValid() && layout.background.alpha() > 0) {
        canvas.setFillColor(layout.background);
        canvas.fillRect(QRectF(0, 0, width(), height()));
    }
    if (!layout.drawText) {
        return;
    }
    QorStringDrawing::drawInMyRect2(text_, canvas, layout.rect, layout.font, lineBreakMode_, alignment_, kVersion,
                                    layout.color);
}

void NSLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (!userInteractionEnabled_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    platform::ui::MainThread::after(kClickDelayMs, this, [this] { OnAction(); });
}

void NSLabel::OnAction() {
    // Checked again when the delay ends: switching interaction off in between cancels.
    if (userInteractionEnabled_) {
        postClickReport(this, &NSLabel::target_, &NSLabel::action_, this);
    }
}

}  // namespace etrade
