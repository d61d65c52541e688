#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <optional>

namespace platform::ui {

// Line-break modes with the numbering the layouts store.
enum class LineBreakMode : std::uint64_t {
    WordWrap = 0,
    CharWrap = 1,
    Clip = 2,
    TruncateHead = 3,
    TruncateTail = 4,
    TruncateMiddle = 5,
};

// Text alignments with the numbering the layouts store (1 is right, 2 is centre).
enum class TextAlignment : std::int64_t {
    Left = 0,
    Right = 1,
    Center = 2,
    Justified = 3,
    Natural = 4,
};

LineBreakMode lineBreakModeFrom(std::uint64_t raw);
TextAlignment textAlignmentFrom(std::int64_t raw);

// Text measuring and drawing in Qt's top-left coordinates. A text is laid out as a block of
// lines starting at the top left of its rectangle; each line's height includes the font
// leading, and measuring always wraps at words (a word longer than the width breaks anywhere).
class StringDrawing {
public:
    // Size of the text laid out at most maxWidth wide (height unbounded). Empty text is (0, 0).
    static QSizeF measure(const QString& text, const QFont& font, double maxWidth);

    // Draws the text into rect with the mode and alignment; nothing is drawn outside rect.
    static void drawInRect(QPainter& painter, const QString& text, const QRectF& rect, const QFont& font,
                           const QColor& color, LineBreakMode mode = LineBreakMode::WordWrap,
                           TextAlignment alignment = TextAlignment::Natural);

    // Draws the text as single unwrapped lines from the top-left point, unclipped, on an
    // optional background. Returns the extent drawn.
    static QSizeF drawAtPoint(QPainter& painter, const QString& text, const QPointF& topLeft, const QFont& font,
                              const QColor& color, std::optional<QColor> background = std::nullopt);
};

}  // namespace platform::ui
