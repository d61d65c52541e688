#include "shell/CustomCellBackground.h"

#include "uikit/QorStringDrawing.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <random>

namespace etrade {

namespace {

constexpr int kDigits = 4;

// The frame a one-point line is stroked along so that it covers whole pixels.
QRectF RectForOnePixelStroke(const QRectF& rect) { return rect.adjusted(0.5, 0.5, -0.5, -0.5); }

}  // namespace

CustomCellBackground::CustomCellBackground(const QRectF& frame, QWidget* parent)
    : QWidget(parent), engine_(std::random_device{}()) {
    setGeometry(frame.toRect());
}

void CustomCellBackground::GenYzm() {
    if (generating_) return;
    generating_ = true;
    std::uniform_int_distribution<int> digit(0, 9);
    std::string code;
    do {
        code.clear();
        for (int i = 0; i < kDigits; ++i) code += static_cast<char>('0' + digit(engine_));
    } while (code == yzmstr_);
    yzmstr_ = std::move(code);
    update();
    generating_ = false;
}

bool CustomCellBackground::IsValidYzm(const std::optional<std::string>& typed) const {
    return bshowyzm_ && typed && !yzmstr_.empty() && *typed == yzmstr_;
}

// Drawn as the picture's bottom-left-origin layout says, flipped into the widget's top-left
// coordinates: white at the bottom fading to light cyan at the top, a white frame and a
// grey line along the top edge.
void CustomCellBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF r(0, 0, width(), height());
    QLinearGradient gradient(r.center().x(), r.bottom(), r.center().x(), r.top());
    gradient.setColorAt(0, QColor::fromRgbF(1, 1, 1, 1));
    gradient.setColorAt(1, QColor::fromRgbF(128 / 255.0, 230 / 255.0, 230 / 255.0, 1));
    painter.fillRect(r, gradient);

    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(RectForOnePixelStroke(QRectF(0, 1, r.width(), r.height() - 1)));
    QPen grey(QColor::fromRgbF(208 / 255.0, 208 / 255.0, 208 / 255.0, 1), 1);
    grey.setCapStyle(Qt::SquareCap);
    painter.setPen(grey);
    painter.drawLine(QPointF(0.5, 0.5), QPointF(r.width() - 0.5, 0.5));

    DrawYzm(painter, r);
}

void CustomCellBackground::DrawYzm(QPainter& painter, const QRectF& rect) {
    // The digits drawn are those of the code as this pass began; a code made now is drawn by
    // the redraw it asks for.
    const std::string code = yzmstr_;
    if (code.empty()) GenYzm();
    for (std::size_t i = 0; i < code.size(); ++i) {
        const int value = code[i] >= '0' && code[i] <= '9' ? code[i] - '0' : 0;
        DrawNumber(painter, QRectF(25 + 15.0 * static_cast<double>(i), rect.height() * 0.5, 10, rect.height()), value);
    }
}

// One digit in the 16-point system font, centred on the rectangle's left edge plus five
// points; its ink is centred on the picture's height, so that it keeps the same margin from the
// lower edge as from the upper one, as a field's text does.
void CustomCellBackground::DrawNumber(QPainter& painter, const QRectF& rect, int number) {
    const QFont font = qorFontOfSize(16, false);
    const QString digit = QString::number(number);
    const QFontMetricsF metrics(font);
    const QRectF ink = metrics.tightBoundingRect(digit);  // about the baseline
    const double baseline = (height() - ink.height()) / 2 - ink.top();
    const QRectF target(rect.x() - 10, baseline - metrics.ascent(), rect.width(), metrics.height());
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(target, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, digit);
}

void CustomCellBackground::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    GenYzm();
}

}  // namespace etrade
