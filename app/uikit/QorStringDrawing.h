#pragma once

#include "ui/Canvas.h"
#include "ui/StringDrawing.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <string>

namespace etrade {

// Text measuring and drawing shared by every view. Sizes are measured as a block of lines at
// most 310 wide (or a given width), each line's height including the font leading; an empty
// text is (0, 0). The version argument is the running system's version as the views keep it;
// both measuring paths are the same layout here, so it changes nothing.
namespace QorStringDrawing {

using Canvas = platform::ui::Canvas;

inline constexpr double kMeasureWidth = 310.0;

QSizeF sizeWithMyFont(const QString& text, const QFont& font, float iosversion);
QSizeF sizeWithMyFont2(const QString& text, const QFont& font, float iosversion);
QSizeF sizeWithMyFont3(const QString& text, const QFont& font, float iosversion, float maxwidth);

QSizeF sizeWithMyFont(const std::string& text, const QFont& font, float iosversion);
QSizeF sizeWithMyFont2(const std::string& text, const QFont& font, float iosversion);
QSizeF sizeWithMyFont3(const std::string& text, const QFont& font, float iosversion, float maxwidth);

// Draws into rect (view coordinates of the canvas) from its top left, clipped to it; returns
// the size sizeWithMyFont2 gives, whatever was drawn.
QSizeF drawInMyRect2(const QString& text, Canvas& canvas, const QRectF& rect, const QFont& font,
                     std::uint64_t lineBreakMode, std::int64_t alignment, float iosversion, const QColor& txtcolor);
QSizeF drawInMyRect2(const QString& text, Canvas& canvas, const QRectF& rect, const QFont& font,
                     std::uint64_t lineBreakMode, float iosversion, const QColor& txtcolor);
QSizeF drawInMyRect2(const QString& text, Canvas& canvas, const QRectF& rect, const QFont& font, float iosversion,
                     const QColor& txtcolor);
// As drawInMyRect2, returning the size sizeWithMyFont gives.
QSizeF drawInMyRect(const QString& text, Canvas& canvas, const QRectF& rect, const QFont& font,
                    std::uint64_t lineBreakMode, std::int64_t alignment, float iosversion, const QColor& txtcolor);
QSizeF drawInMyRect(const QString& text, Canvas& canvas, const QRectF& rect, const QFont& font,
                    std::uint64_t lineBreakMode, float iosversion, const QColor& txtcolor);
QSizeF drawInMyRect(const QString& text, Canvas& canvas, const QRectF& rect, const QFont& font, float iosversion,
                    const QColor& txtcolor);
// Draws unwrapped and unclipped, the point being the text's top left in a flipped canvas and
// its bottom left otherwise; returns the sizeWithMyFont2 size.
QSizeF drawAtMyPoint(const QString& text, Canvas& canvas, QPointF point, const QFont& font, float iosversion,
                     const QColor& txtcolor);
QSizeF drawAtMyPoint2(const QString& text, Canvas& canvas, QPointF point, const QFont& font, float iosversion,
                      const QColor& txtcolor, const QColor& backcolor);

}  // namespace QorStringDrawing

// The system font of a size, bold or regular.
QFont qorFontOfSize(double size, bool bold);

}  // namespace etrade
