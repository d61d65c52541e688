#pragma once
// The status bar along the bottom of the main window: four index tickers on the left (from
// the hub's index list, which the quote panel reads too) and the quote connection's tip on
// the right, with the countdown while the quote server initialises. A double click on a
// ticker opens its index; a click on the tip while disconnected reconnects. Its ground and
// labels follow the appearance.

#include "records/SinHqInfo.h"
#include "shell/MainViewPanes.h"

#include <QLabel>
#include <QString>

namespace etrade {

class EUBottom final : public StatusBarPane {
    Q_OBJECT
public:
    // The eight indexes asked for, each a market digit and a six-digit code.
    static constexpr const char* kIndexCodes = "19999991999998199999703990010399002039900303990050399006";
    static constexpr std::int32_t kTickerRequest = 1;

    EUBottom(const QRectF& frame, EGetData* theData, QWidget* parent = nullptr);

    bool dataFlag = false;
    bool initFlag = false;
    bool connFlag = false;

    void getDpData() override;
    void showTips() override;
    void showInitTips() override;
    void showRefreshTips() override;
    void showAfterInitTips() override;
    void setTips(const QString& text);
    void setTips(const std::string& text) override { setTips(QString::fromStdString(text)); }
    QString tips() const { return tipField_->text(); }

    using StatusBarPane::OnReceiveData;
    void OnReceiveData(std::int32_t funcCode, std::int32_t reqIndex, const HqResultData& hqResult) override;

    // A click at x (bar coordinates) with its click count.
    void clickAt(double x, int clickCount);

    // The ticker text and colour of a record.
    static QString tickerText(const SinHqInfo& q);
    static QColor tickerColour(const SinHqInfo& q, bool dark);
    // The bar's ground and its labels' colour: light grey and black in the light appearance,
    // the application palette's window and text colours in the dark one.
    static QColor ground(bool dark);
    static QColor labelColour(bool dark);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void colourTip();

    QLabel* tipField_ = nullptr;
};

}  // namespace etrade
