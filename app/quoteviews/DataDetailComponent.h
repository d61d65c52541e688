#pragma once
// The intraday chart's detail box: a black panel inside the plot, on the side away from the
// cross-hair, listing time, price, average, change, change in percent, volume and amount of
// the minute under it.
// Until a minute is given it shows the titles only. Right clicks open no menu.

#include "records/Minute_Unit.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

namespace etrade {

class DataDetailComponent : public QWidget {
    Q_OBJECT
public:
    explicit DataDetailComponent(const QRectF& frame, QWidget* parent = nullptr);

    std::optional<Minute_Unit> minuteInfo;
    std::vector<QString> titleArray;
    bool zsflag = false;
    std::int32_t dataPre = 2;
    float closep = 0;

    void showDetail(const Minute_Unit& minute, bool zsFlag, std::int32_t thePre, float closeP);

    // One value row: its text, colour and the distance of its top from the box's top.
    struct Row {
        QString text;
        QColor colour;
        double fromTop = 0;
    };
    // The value rows of the minute shown (none without a minute).
    std::vector<Row> valueRows() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace etrade
