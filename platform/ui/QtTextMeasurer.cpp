/*
 * Measures UTF-8 text by converting it to a QString and choosing a QFont, then handing both to
 * StringDrawing::measure and returning plain doubles.
 */
#include "ui/QtTextMeasurer.h"

#include "ui/Fonts.h"
#include "ui/StringDrawing.h"

namespace platform::ui {

QtTextMeasurer::Size QtTextMeasurer::measure(const std::string& utf8, const std::string& family, double pixelSize,
                                             double maxWidth, bool bold) {
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    QFont font =
        family.empty() ? Fonts::systemFont(pixelSize, bold) : Fonts::named(QString::fromStdString(family), pixelSize);
    // Fonts::named is not given the flag, so weight is set here for both branches.
    font.setBold(bold);
    const QSizeF size = StringDrawing::measure(text, font, maxWidth);
    return {size.width(), size.height()};
}

}  // namespace platform::ui
