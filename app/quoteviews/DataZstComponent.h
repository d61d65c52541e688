#pragma once
// The intraday chart of the single-stock page: price line, average line and volume bars of
// the day's minutes over a 15-row, 8-column grid, with price, percentage, volume and time
// labels, the stock's name and industry, a cross-hair with the detail box, and the button
// of the after-hours chart of a STAR-market stock.
//
// Geometry is bottom-up: the time band is y 0 to 17, the volume area the next 5 rows, the
// price area 10 rows up to the title band; the plot runs from x 60 to the width less 60 and
// holds 240 minute steps. The scales change only in calIt, after every accepted change of the
// data. Pointer positions are taken in the chart's own coordinates. Main thread only.

#include "quoteviews/CrossView.h"
#include "quoteviews/DataDetailComponent.h"

#include "records/Minute_Unit.h"
#include "records/SinHqInfo.h"
#include "uikit/EUBase.h"
#include "uikit/QorNSImageView.h"

#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace platform::ui {
class Canvas;
}

namespace etrade {

class DataZstComponent : public EUBase {
    Q_OBJECT
public:
    static constexpr std::int32_t kSwitchChart = 6010;
    static constexpr std::int64_t kAfterHoursTag = 1912;

    // `frame` is bottom-up in the parent.
    DataZstComponent(const QRectF& frame, EGetData* theData, float theTitleHeight, float theTitleFont, float theBtnFont,
                     QWidget* parent = nullptr);

    // The name in the title band: the quote's, or the opened stock's while no quote has come.
    QString titleName() const { return QString::fromStdString(currInfo ? currInfo->gpname : openedName); }

    bool dataFlag = false;
    bool moveFlag = false;
    float m_dMaxPrice = 0;
    float m_dMinPrice = 0;
    float m_dPriceStep = 0;
    std::int32_t m_dMaxVol = 0;
    std::int32_t m_lVolStep = 0;
    std::int32_t viewWidth = 0;
    std::int32_t viewHeight = 0;
    float perSecHeight = 0;
    float perSecWidth = 0;
    std::optional<SinHqInfo> currInfo;
    // The listed name of the stock the page opened, the title until that stock's quote comes.
    std::string openedName;
    std::vector<Minute_Unit> m_MinuteData;
    std::vector<std::string> hyTitleArray;
    std::vector<QString> timeTitleArray;
    float titleHeight = 0;
    float dateHeight = 17;
    float titleFont = 0;
    float btnFont = 0;
    float m_nStartPosX = 0;
    bool haveMineFlag = false;
    bool detailShowFlag = false;
    std::int32_t cursor = 0;
    bool m_bkcbflag = false;

    CrossView* zstCross() const { return zstCross_; }
    DataDetailComponent* detailComponent() const { return detailComponent_; }
    // The detail box's frame (y-up) for a cross-hair at crossX.
    QRectF detailFrame(float crossX) const;
    QorNSImageView* kcbphView() const { return kcbphView_; }
    QRectF m_kcbphviewrect;

    // ---- Data, scales and live update ----
    // `frame` bottom-up in a parent `parentHeight` high.
    void setFrame(const QRectF& frame, double parentHeight);
    void showMinute(const std::vector<Minute_Unit>& minutes, const SinHqInfo& info);
    // Merges a live quote into the current minute; false when the caller must load the day
    // again (no minutes held, or a gap of two minutes or more).
    bool refreshMinute(const SinHqInfo& info, std::int32_t nowHour, std::int32_t nowMinute);
    // Whether a minute has ended, by the clock, that the chart holds no server figures of: its
    // figures made from the quote's running totals (an index's day amount is a float) may miss
    // the server's by their rounding, so the refresh asks for the day's minutes.
    bool awaitsServerMinutes(std::int32_t nowHour, std::int32_t nowMinute) const;
    // Takes the server's minutes that have ended by the clock in place of those held; the
    // minute under way is left to the quote.
    void takeServerMinutes(const std::vector<Minute_Unit>& minutes, std::int32_t nowHour, std::int32_t nowMinute);
    void calIt();
    // Vertical position of a price (kind not 0) or a volume (kind 0).
    float getYFromValue(float value, std::int32_t kind) const;
    void setDataFlag(bool on) { dataFlag = on; }

    // ---- Cross-hair, detail box and keys ----
    void showCrossInfo(float x);
    void showCrossInfoWithCursor(std::int32_t index);
    void showzstDetail(std::int32_t index);
    void dismissDetailComponent();
    void dealKeyBoardEvent(QKeyEvent* event) override;
    // The text of a volume label: plain, or in units of 万 from 100001 on.
    static QString volumeLabel(std::int64_t volume);
    // The five labels of the lower pane, bottom row first: a stock's volumes as volumeLabel
    // writes them, an index's amounts in yuan.
    QStringList volumeLabels() const;
    // The right-hand labels of the price pane, bottom row first: the change from the previous
    // close of each of the nine rows, the close's own in the middle, the falls with their sign.
    QStringList percentLabels() const;
    // The price axis's labels from the lowest row to the highest, the previous close fifth.
    QStringList priceLabels() const;
    // The cursor for a position in the plot, within the minutes held.
    std::int32_t cursorFromX(float x) const;
    // The context menu of the chart (the page's).
    void setMenu(QMenu* menu) { menu_ = menu; }

    // ---- After-hours button ----
    void ResetKcbPhView();
    void OnKcbPhView();
    // Opens the after-hours chart of the stock held (the page sets it: QorKcbPhZst).
    std::function<void(const SinHqInfo&)> afterHoursOpener;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void computeMetrics();
    void cleanMinutes(float close, float deviation);
    // An index's average for minute `index` at `level`: the mean of the levels of the day to it.
    float levelMean(std::int32_t index, float level) const;
    void drawGrid(platform::ui::Canvas& canvas) const;
    void drawLines(platform::ui::Canvas& canvas) const;
    void drawLabels(platform::ui::Canvas& canvas) const;
    void drawTitle(platform::ui::Canvas& canvas) const;
    // Puts the cross-hair on the cursor's minute.
    void placeCross(float x);
    void placeDetail(float crossX);
    void takeQuote(const SinHqInfo& info);
    QPointF viewPoint(const QMouseEvent& event) const;
    std::int32_t lastIndex() const { return static_cast<std::int32_t>(m_MinuteData.size()) - 1; }
    // The minutes of the day ended by the clock: at 13:00 the morning's 120.
    std::int32_t endedMinutes(std::int32_t nowHour, std::int32_t nowMinute) const;
    // False when the chart holds more minutes than the clock has made: another day's, which
    // stay until the reload, not today's first minutes over them.
    bool heldToday(std::size_t ended) const;

    CrossView* zstCross_ = nullptr;
    DataDetailComponent* detailComponent_ = nullptr;
    QorNSImageView* kcbphView_ = nullptr;
    QPointer<QMenu> menu_;
    // The first minutes held that are the server's figures of minutes ended when they came.
    std::size_t serverMinutes_ = 0;
};

}  // namespace etrade
