// Draws the interface pictures (table headers, the login banner) into the folder given as argument.
// Build and run once when the pictures change:
//   g++ -std=c++20 -fPIC draw_interface_images.cpp $(pkg-config --cflags --libs Qt6Gui) -o draw
//   QT_QPA_PLATFORM=offscreen ./draw ..
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

// Header background: a dark vertical gradient; its last pixel row is the header's bottom line.
QImage titleBackground() {
    QImage image(4, 24, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 23);
    g.setColorAt(0, QColor(0x46, 0x46, 0x4c));
    g.setColorAt(1, QColor(0x26, 0x26, 0x2a));
    p.fillRect(QRect(0, 0, 4, 23), g);
    p.fillRect(QRect(0, 23, 4, 1), QColor(0x60, 0x60, 0x66));
    return image;
}

// Column separator strip: a thin light line every five pixels, so that any five-pixel slice
// holds exactly one.
QImage separatorStrip() {
    QImage image(400, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int x = 4; x < image.width(); x += 5) {
        for (int y = 5; y < 35; ++y) {
            image.setPixelColor(x, y, QColor(0x80, 0x80, 0x88, 200));
        }
    }
    return image;
}

QImage triangle(bool up, QColor colour) {
    QImage image(9, 9, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    QPolygonF shape;
    if (up) {
        shape << QPointF(4.5, 1) << QPointF(8.5, 8) << QPointF(0.5, 8);
    } else {
        shape << QPointF(0.5, 1) << QPointF(8.5, 1) << QPointF(4.5, 8);
    }
    p.drawPolygon(shape);
    return image;
}

// The login window's banner across its top 40 points: the broker's name beside a wave
// mark on a deep blue band, readable on dark and light windows alike.
QImage logo() {
    QImage image(500, 40, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 500, 0);
    band.setColorAt(0, QColor(0x0d, 0x2c, 0x5e));
    band.setColorAt(1, QColor(0x1d, 0x5f, 0xa8));
    p.fillRect(image.rect(), band);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe8, 0xb9, 0x3c));
    p.drawEllipse(QPointF(32, 20), 12, 12);
    QPen wave(QColor(0x0d, 0x2c, 0x5e), 2.2);
    p.setPen(wave);
    p.setBrush(Qt::NoBrush);
    QPainterPath path(QPointF(21, 22));
    path.cubicTo(QPointF(26, 16), QPointF(30, 28), QPointF(35, 21));
    path.cubicTo(QPointF(38, 17), QPointF(41, 19), QPointF(43, 20));
    p.drawPath(path);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(19);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(54, 0, 300, 40), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("鸿屿证券网上交易"));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    bool ok = titleBackground().save(out.filePath("titleBg.png"));
    ok = separatorStrip().save(out.filePath("sortDown.png")) && ok;
    ok = triangle(true, QColor(0xe0, 0x40, 0x40)).save(out.filePath("up_quick.png")) && ok;
    ok = triangle(false, QColor(0x30, 0xb0, 0x40)).save(out.filePath("down_quick.png")) && ok;
    ok = logo().save(out.filePath("logo.png")) && ok;
    return ok ? 0 : 1;
}
