#pragma once
// The tick list of the single-stock page: a headerless four-column table (time, price,
// volume, buy/sell mark) of the latest trades, one per row in the order handed over, below
// the quote panel. Rows cannot be selected; a click gives the keyboard to the page. While
// showFlag is clear every row is blank. showNum, the number of ticks the page asks for,
// follows the height. The price column widens to the widest price shown (an index's five or
// six digits), into the room the list has to spare at its right.

#include "records/TickInfo.h"
#include "uikit/EUBase.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTableView>
#include <vector>

namespace etrade {

class DataTickComponent : public EUBase {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 20;
    enum Column { kTime, kPrice, kVol, kFlag, kColumnCount };
    // The price column is wider when the prices held need it.
    static constexpr int kColumnWidths[kColumnCount] = {45, 60, 50, 10};

    // `frame` is bottom-up in the parent.
    DataTickComponent(const QRectF& frame, EGetData* theData, QWidget* parent = nullptr);

    std::vector<TickInfo> m_tickData;
    bool zsFlag = false;
    std::int32_t dataPre = 2;
    float closep = 0;
    bool showFlag = false;
    std::int32_t showNum = 0;

    // Lays the list out (frame bottom-up in the parent of height `parentHeight`) and works
    // out showNum.
    void setFrame(const QRectF& frame, double parentHeight);
    void showTable(std::vector<TickInfo> ticks);
    // Shows the rows again (after showFlag changed).
    void reloadData();

    int numberOfRows() const { return static_cast<int>(m_tickData.size()); }
    QString cellText(int row, int column) const;
    // The text colour of a cell; none for a blank row or an index's mark.
    std::optional<QColor> cellColour(int row, int column) const;
    static Qt::Alignment cellAlignment(int column);
    static QFont cellFont();

    QTableView* myTableView() const { return table_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TickInfo* tickAt(int row) const;
    QString volumeText(const TickInfo& tick) const;
    void fitPriceColumn();

    QTableView* table_ = nullptr;
    class Model;
    Model* model_ = nullptr;
};

}  // namespace etrade
