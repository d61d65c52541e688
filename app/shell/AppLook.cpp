#include "shell/AppLook.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>

namespace etrade {

namespace {

QPalette darkPalette() {
    QPalette p;
    const QColor window(0x2b, 0x2d, 0x31);
    const QColor base(0x1e, 0x1f, 0x22);
    const QColor text(0xe6, 0xe6, 0xe6);
    const QColor disabled(0x80, 0x80, 0x80);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3c, 0x41));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xc0));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
    p.setColor(QPalette::Light, QColor(0x50, 0x52, 0x57));
    p.setColor(QPalette::Midlight, QColor(0x44, 0x46, 0x4b));
    p.setColor(QPalette::Mid, QColor(0x33, 0x35, 0x39));
    p.setColor(QPalette::Dark, QColor(0x19, 0x1a, 0x1c));
    p.setColor(QPalette::Shadow, Qt::black);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

}  // namespace

void AppLook::apply(Palette palette) {
    if (palette == Palette::FollowSystem) return;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(palette == Palette::Dark ? darkPalette() : QApplication::style()->standardPalette());
}

QIcon AppLook::icon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 64.0, size / 64.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x18, 0x32, 0x4f));
        painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
        struct Candle {
            double x, wickTop, wickBottom, bodyTop, bodyHeight;
            QColor colour;
        };
        const QColor up(0xe5, 0x48, 0x3f);
        const QColor down(0x2f, 0xb3, 0x5a);
        for (const Candle& c :
             {Candle{18, 18, 48, 26, 14, down}, Candle{32, 12, 44, 18, 18, up}, Candle{46, 8, 36, 12, 16, up}}) {
            painter.setPen(QPen(c.colour, 2));
            painter.drawLine(QPointF(c.x, c.wickTop), QPointF(c.x, c.wickBottom));
            painter.setPen(Qt::NoPen);
            painter.setBrush(c.colour);
            painter.drawRect(QRectF(c.x - 4, c.bodyTop, 8, c.bodyHeight));
        }
        QPainterPath trend;
        trend.moveTo(10, 52);
        trend.lineTo(24, 46);
        trend.lineTo(38, 49);
        trend.lineTo(54, 40);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0xf0, 0xc4, 0x19), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(trend);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace etrade
