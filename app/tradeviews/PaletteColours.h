#pragma once
// The pages name their text colours as the light appearance shows them. On the dark one,
// black text reads as white and pure blue as a lighter blue, as the system's own blue does
// there; the quote red and green (and the order form's side colours) are lightened too, as on
// the pages' mid-grey ground they would be dim. Every other colour reads well on both.

#include <QColor>

namespace etrade {

inline QColor onPalette(const QColor& colour, bool dark) {
    if (!dark) return colour;
    if (colour == QColor(Qt::black)) return QColor(Qt::white);
    if (colour == QColor(Qt::blue)) return QColor(100, 160, 255);
    if (colour == QColor(Qt::red)) return QColor(255, 150, 150);
    if (colour == QColor(0, 192, 0) || colour == QColor(0, 160, 0)) return QColor(110, 245, 110);
    return colour;
}

}  // namespace etrade
