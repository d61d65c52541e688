#pragma once
// The transparent overlay that draws a chart's cross-hair: in the intraday layout (typeFlag 1)
// a vertical line above the time band and a horizontal line with 60 points free on each
// side; in the K-line layout (typeFlag 2) three vertical segments through the price, volume
// and indicator areas and one horizontal line. Nothing while showFlag is clear. Coordinates
// are y-up, like the chart under it. Clicks go through to the chart.

#include <QRectF>
#include <QWidget>
#include <cstdint>

namespace etrade {

class CrossView : public QWidget {
    Q_OBJECT
public:
    CrossView(const QRectF& frame, float perRowHeight, QWidget* parent = nullptr);

    float xPos = 0;
    float yPos = 0;
    float perRowHeight = 0;
    float viewWidth = 0;
    float titleHeight = 0;
    bool showFlag = false;
    std::int32_t typeFlag = 0;
    QRectF topRect;
    QRectF midRect;
    QRectF btmRect;

    void setFrame(const QRectF& frame);
    void refreshShow() { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace etrade
