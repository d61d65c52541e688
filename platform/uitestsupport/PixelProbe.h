#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

namespace platform::ui::test {

inline QImage blankImage(int w, int h, QColor fill = Qt::white) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// Number of pixels in area that differ from background.
inline int inkIn(const QImage& image, const QRect& area, QColor background = Qt::white) {
    int count = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (image.pixelColor(x, y) != background) {
                ++count;
            }
        }
    }
    return count;
}

// Number of pixels in area that are exactly colour.
inline int countColour(const QImage& image, const QRect& area, QColor colour) {
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (image.pixelColor(x, y) == colour) {
                ++n;
            }
        }
    }
    return n;
}

// Bounding box of all pixels that differ from background (null when none).
inline QRect inkBounds(const QImage& image, QColor background = Qt::white) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != background) {
                box = box.united(QRect(x, y, 1, 1));
            }
        }
    }
    return box;
}

}  // namespace platform::ui::test
