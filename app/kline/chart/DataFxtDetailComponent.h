#pragma once
// The small dark panel of the K-line chart's cursor bar: eleven rows of title and value
// (date, prices, volume, amount, change, amplitude, turnover, float shares), prices coloured
// against the close of the bar before. It holds copies, so later changes of the chart's
// bars leave it alone until the next bar is handed in. Its values are never cut: the chart
// widens the panel to fittedWidth, which the widest value of the bar held asks for (an
// index's monthly change at five-digit levels does not fit the usual width).

#include "records/Analyse_Unit.h"
#include "records/SinHqInfo.h"

#include <QFont>
#include <QWidget>
#include <optional>

namespace etrade {

class DataFxtDetailComponent final : public QWidget {
    Q_OBJECT
public:
    DataFxtDetailComponent(const QRectF& frame, QWidget* parent);

    void setFrame(const QRectF& frame, double parentHeight);
    void setCurrInfo(const SinHqInfo& info, std::int32_t showType);
    // The bar and its predecessor (none for the oldest bar, which is then compared with its
    // own open).
    void showBar(const Analyse_Unit& bar, const Analyse_Unit* previous, float volUnit);

    // "3/15" (type 0) or "2024/3/15"; "-" for a value that is no date.
    static QString getDateFromMinute(std::int32_t date, std::int32_t type);
    // The eleven value texts of the bar held, row order.
    QStringList valueTexts() const;
    // The width the panel needs for every value of the bar held, and at least `least`.
    double fittedWidth(double least) const;
    // The width of a row's value, and the font of every text.
    double valueWidth() const;
    static QFont textFont();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colourOf(int row) const;

    std::optional<Analyse_Unit> bar_;
    float reference_ = 0;
    SinHqInfo info_;
    std::int32_t showType_ = 4;
};

}  // namespace etrade
