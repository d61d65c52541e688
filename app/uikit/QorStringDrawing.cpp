#include "uikit/QorStringDrawing.h"
#include "uikit/UiText.h"

#include "ui/Fonts.h"

namespace etrade {

using platform::ui::LineBreakMode;
using platform::ui::lineBreakModeFrom;
using platform::ui::StringDrawing;
using platform::ui::TextAlignment;
using platform::ui::textAlignmentFrom;

namespace QorStringDrawing {
QSizeF sizeWithMyFont(const QString& text, const QFont& font, float iosversion) {
    // Newer and older systems took different measuring calls with the same inputs; one
    // layout serves both here.
    (void)iosversion;
    return StringDrawing::measure(text, font, kMeasureWidth);
}

QSizeF sizeWithMyFont2(const QString& text, const QFont& font, float) {
    return StringDrawing::measure(text, font, kMeasureWidth);
}

QSizeF sizeWithMyFont3(const QString& text, const QFont& font, float, float maxwidth) {
    return StringDrawing::measure(text, font, static_cast<double>(maxwidth));
}

QSizeF sizeWithMyFont(const std::string& text, const QFont& font, float iosversion) {
    return sizeWithMyFont(uitext::fromUtf8(text), font, iosversion);
}

QSizeF sizeWithMyFont2(const std::string& text, const QFont& font, float iosversion) {
    return sizeWithMyFont2(uitext::fromUtf8(text), font, iosversion);
}

QSizeF sizeWithMyFont3(const std::string& text, const QFont& font, float iosversion, float maxwidth) {
    return sizeWithMyFont3(uitext::fromUtf8(text), font, iosversion, maxwidth);
}

QSizeF drawInMyRect2(const QString& text, Canvas& canvas, const QRectF& rect, const QFont& font,
                     std::uint64_t lineBreakMode, std::int64_t alignment, float iosversion, const QColor& txtcolor) {
    canvas.drawText(text, rect, font, txtcolor, lineBreakModeFrom(lineBreakMode), textAlignmentFrom(alignment));
    return sizeWithMyFont2(text, font, iosversion);
}

QSizeF drawInMyRect2(const QString& text, Canvas& canvas, const QRectF& rect, const QFont& font,
                     std::uint64_t lineBreakMode, float iosversion, const QColor& txtcolor) {
    canvas.drawText(text, rect, font, txtcolor, lineBreakModeFrom(lineBreakMode), TextAlignment::Natural);
    return sizeWithMyFont2(text, font, iosversion);
}

QSizeF drawInMyRect2(const QString& text, Canvas& canvas, const QRectF& rect, const QFont& font, float iosversion,
                     const QColor& txtcolor) {
    canvas.drawText(text, rect, font, txtcolor, LineBreakMode::WordWrap, TextAlignment::Natural);
    return sizeWithMyFont2(text, font, iosversion);
}

QSizeF drawInMyRect(const QString& text, Canvas& canvas, const QRectF& rect, const QFont& font,
                    std::uint64_t lineBreakMode, std::int64_t alignment, float iosversion, const QColor& txtcolor) {
    canvas.drawText(text, rect, font, txtcolor, lineBreakModeFrom(lineBreakMode), textAlignmentFrom(alignment));
    return sizeWithMyFont(text, font, iosversion);
}

QSizeF drawInMyRect(const QString& text, Canvas& canvas, const QRectF& rect, const QFont& font,
                    std::uint64_t lineBreakMode, float iosversion, const QColor& txtcolor) {
    canvas.drawText(text, rect, font, txtcolor, lineBreakModeFrom(lineBreakMode), TextAlignment::Natural);
    return sizeWithMyFont(text, font, iosversion);
}

QSizeF drawInMyRect(const QString& text, Canvas& canvas, const QRectF& rect, const QFont& font, float iosversion,
                    const QColor& txtcolor) {
    canvas.drawText(text, rect, font, txtcolor, LineBreakMode::WordWrap, TextAlignment::Natural);
    return sizeWithMyFont(text, font, iosversion);
}

namespace {

QSizeF drawAt(const QString& text, Canvas& canvas, QPointF point, const QFont& font, const QColor& color,
              std::optional<QColor> back) {
    if (text.isEmpty()) {
        return {0, 0};
    }
    QPointF topLeft = canvas.toDevice(point);
    if (!canvas.flipped()) {
        // The point is the bottom left: the unwrapped text's height puts its top above it.
        topLeft.ry() -= StringDrawing::measure(text, font, 1e9).height();
    }
    StringDrawing::drawAtPoint(canvas.painter(), text, topLeft, font, color, back);
    return sizeWithMyFont2(text, font, 11.0f);
}

}  // namespace

QSizeF drawAtMyPoint(const QString& text, Canvas& canvas, QPointF point, const QFont& font, float,
                     const QColor& txtcolor) {
    return drawAt(text, canvas, point, font, txtcolor, std::nullopt);
}

QSizeF drawAtMyPoint2(const QString& text, Canvas& canvas, QPointF point, const QFont& font, float,
                      const QColor& txtcolor, const QColor& backcolor) {
    return drawAt(text, canvas, point, font, txtcolor, backcolor);
}

}  // namespace QorStringDrawing

QFont qorFontOfSize(double size, bool bold) { return platform::ui::Fonts::systemFont(size, bold); }

}  // namespace etrade
