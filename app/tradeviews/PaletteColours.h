#pragma once
// The pages name their text colours as the light appearance shows them. On the dark one,
// black text reads as white and pure blue as a lighter blue, as the system's own blue does
// there; every other colour reads well on both.

#include <QColor>

namespace etrade {

inline QColor onPalette(const QColor& colour, bool dark) {
    if (!dark) return colour;
    if (colour == QColor(Qt::black)) return QColor(Qt::white);
    if (colour == QColor(Qt::blue)) return QColor(100, 160, 255);
    return colour;
}

}  // namespace etrade
