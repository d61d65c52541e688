#pragma once
// The status bar along the bottom of the main window: four index tickers on the left (from
// the hub's index list, which the quote panel reads too) and the quote connection's tip on
// the right, with the countdown while the quote server initialises. A double click on a
// ticker opens its index; a click on the tip while disconnected reconnects. Its ground and
// labels follow the appearance. A narrow bar (800 wide) narrows the tickers so that the tip
// keeps its room at the right end; a text without room shows elided, whole in its tooltip.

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
    // The whole tip, however much of it the bar has room for.
    QString tips() const { return tipText_; }

    using StatusBarPane::OnReceiveData;
    void OnReceiveData(std::int32_t funcCode, std::int32_t reqIndex, const HqResultData& hqResult) override;

    // A click at x (bar coordinates) with its click count.
    void clickAt(double x, int clickCount);
    // The tickers' pitch: 200 on a bar wide enough, less on a narrower one, which keeps
    // kTipRoom for the tip; the tip starts 20 past the fourth ticker.
    static constexpr double kTipRoom = 120;
    double tickerStep() const;
    double tipLeft() const { return 4 * tickerStep() + 20; }
    // The whole text under x (bar coordinates) where the bar shows it elided, a ticker's or the
    // tip's; empty where it shows whole.
    QString toolTipAt(double x) const;

    // The ticker text and colour of a record.
    static QString tickerText(const SinHqInfo& q);
    static QColor tickerColour(const SinHqInfo& q, bool dark);
    // The bar's ground and its labels' colour: light grey and black in the light appearance,
    // the application palette's window and text colours in the dark one.
    static QColor ground(bool dark);
    static QColor labelColour(bool dark);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void colourTip();
    void layOutTip();

    QLabel* tipField_ = nullptr;
    QString tipText_;
};

}  // namespace etrade
