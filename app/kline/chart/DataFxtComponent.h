#pragma once
// The K-line chart of the single-stock page: price bars of one period with four moving
// averages of the close, volume bars with two averages and one indicator, stacked top to
// bottom over a date strip, axis labels at the right. The view is bottom-up (y grows
// upwards). The indicator is computed when the bars or the window change, never while
// painting, so a repaint only draws.

#include "quoteviews/StockPageCharts.h"

#include "kline/IndicatorFrame.h"

#include <QColor>
#include <QPushButton>
#include <QString>
#include <array>
#include <utility>
#include <vector>

namespace platform::ui {
class Canvas;
}

namespace etrade {

class DataFxtDetailComponent;
class HubClocks;

class DataFxtComponent final : public FxtChart {
    Q_OBJECT
public:
    static constexpr std::int32_t kPerReadNum = 280;
    static constexpr float kUpScroll = 31;  // left arrow asks for older bars from this first index down
    static constexpr std::int32_t kZoomStep = 20;
    // The first bars whose volume averages (VOL5, VOL10) span as many bars as they average.
    static constexpr std::int32_t kVol5First = 4;
    static constexpr std::int32_t kVol10First = 9;

    // t and d are the heights of a caption row and of the date strip.
    DataFxtComponent(const QRectF& frame, EGetData* theData, QWidget* parent, float titleHeight = 20,
                     float dateHeight = 17);

    // The period names and codes in selector order; the yearly period is code 11.
    static const std::array<std::int32_t, 8>& periodCodes();
    // "%@(日线)" with the name filled in; empty for a code that is not a period.
    static QString periodTitle(std::int32_t period, const QString& name);
    // One price-average caption: the label, then the value in the security's decimals, or
    // nothing while the bar has too few bars before it for that average.
    // The title band's "name(period)": the shown quote's name, or while no bars are shown, the
    // opened stock's listed name, so that a stock whose bars never come is still named.
    QString caption() const;
    static QString averageCaption(const QString& label, float value, std::int32_t dataPre);

    // FxtChart
    void setFrame(const QRectF& frame, double parentHeight) override;
    void setMyDelegate(DataFXTDelegate* delegate) override { myDelegate = delegate; }
    CrossView* fxtCross() const override { return fxtCross_; }
    void hideFxtDetail() override;
    void RefreshNow() override;
    void setDataFlag(bool on) override { dataFlag = on; }
    void setOpenedName(const std::string& name) override { openedName_ = name; }
    std::int32_t m_ReadNum() const override { return readNum; }
    void setM_ReadNum(std::int32_t n) override { readNum = n; }
    std::int32_t m_PerReadNum() const override { return kPerReadNum; }
    std::int32_t periodIndex() const override { return period; }
    std::int32_t fqFlag() const override { return fq; }
    void UpdatePeriod(std::int32_t p) override;
    void setZbIndex(std::int32_t index) override;
    void setMoreFxtFlag(bool on) override { moreFxtFlag = on; }
    std::int32_t theOffset() const override { return offset; }
    void setTheOffset(std::int32_t o) override { offset = o; }
    void setIsAllData(bool on) override { isAllData = on; }
    void showAnalyse(const std::vector<Analyse_Unit>& bars, const SinHqInfo& info) override;
    void updateKLine(const std::vector<Analyse_Unit>& bars) override;
    void calDataEx() override;
    void calIt() override;
    bool refreshAnalyse(const SinHqInfo& info, std::int32_t nowDate, std::int32_t nowHour,
                        std::int32_t nowMinute) override;
    bool refreshBars(const std::vector<Analyse_Unit>& newest, const SinHqInfo& info) override;
    const std::optional<SinHqInfo>& currInfo() const override { return info_; }
    void dealKeyBoardEvent(QKeyEvent* event) override;

    // Layout (the frame size W × H): the price, volume and indicator areas.
    void layoutAreas(double W, double H);
    // Whether the frame holds the price, volume and indicator areas below the title band. A
    // frame too short for them (a small window with the trading pane) shows the title band
    // alone, not each area's caption row and selector drawn over it.
    bool areasShown() const { return m_fPerUnitHeight > 0; }
    // The caption rows drawn (y-up): the title band's, then the volume and indicator rows
    // while the areas are shown.
    std::vector<QRectF> captionRows() const;
    // The axis labels drawn (their index in axisTexts()) and their rows (y-up): in a short
    // frame, only those that cover no label above them.
    std::vector<std::pair<std::size_t, QRectF>> axisLabelRects() const;
    // The figures of the caption rows for the cursor bar (y-up): the price averages after the
    // title, the volumes, the indicator's lines. Each row's figures stop short of the selector
    // at its right end; the first that would run under it is elided ("MA60:30…"), those after
    // it left out.
    struct CaptionField {
        QString text;
        QRectF rect;
        QColor colour;
    };
    std::vector<CaptionField> captionFields() const;
    void calData();
    void calMA();
    void calVol();
    // Fills the indicator records and the indicator range for the current window.
    void calZB();
    // The price and volume scales of the current window.
    void calPriceScale();
    // After a scroll or zoom step over the same bars: the scales of the new window, with the
    // indicator lines computed before, in time that does not grow with the bars held.
    void calWindow();
    float getYPos(float v, std::int32_t area) const;
    float getZBYPos(float v, std::int32_t mode) const;
    // The first of the newest bars that are of `date`; -1 when the newest bar is of another day.
    std::int32_t getTodayCursor(std::int32_t date) const;
    // The volume row of the cursor bar: VOL, VOL5 and VOL10 in whole hands, the labels alone
    // until the window has a volume scale, and an average's label alone before its first full
    // span (kVol5First, kVol10First).
    std::array<QString, 3> volumeCaptions() const;
    // Line `line` of the indicator row for record `record`: its label and value; empty past
    // the indicator's lines or the records.
    QString indicatorCaption(std::size_t record, std::size_t line) const;
    // Indicator values and axes keep at least the security's price decimals (and two), so
    // that a fund under one yuan does not read all its lines as 0.00.
    static std::int32_t indicatorDecimals(std::int32_t dataPre);
    static QString indicatorText(double value, std::int32_t dataPre);
    // The digits an indicator axis label may have: its margin, 47 points at the labels' 11,
    // holds five digits with a sign and a point, or four beside a unit.
    static constexpr int kIndicatorAxisDigits = 5;
    // The axis texts, index 0 to 11; sets fVolUnit for large volumes.
    std::vector<QString> axisTexts();
    // The adjustment selector: a new adjustment asks for the bars again; backward adjustment
    // then warns that the newest bar is no longer kept up to date.
    void setFqFlag(std::int32_t f);
    void setPeriodAndReload(std::int32_t p);
    QPushButton* zqButton() const { return zqButton_; }
    QPushButton* zbButton() const { return zbButton_; }
    QPushButton* fqButton() const { return fqButton_; }

    // The data window and its scale.
    std::vector<Analyse_Unit> m_AnalyseData;
    IndicatorFrame zb;
    std::int32_t readNum = 0;
    std::int32_t m_DrawNum = 0;
    std::int32_t m_LeftNum = 0;
    std::int32_t cursor = 0;
    std::int32_t drawIndex = 2;
    std::int32_t period = 4;
    std::int32_t zbIndex = 0;
    std::int32_t fq = 0;
    std::int32_t offset = 0;
    float dPer = 0;
    float m_dWidth = 0;
    float m_dDistance = 0;
    float m_MaxPrice = 0;
    float m_MinPrice = 0;
    std::int64_t m_MaxVol = 0;  // 64-bit: volumes × 1.01 overflow 32 bits on busy stocks
    float m_PricePerUnit = 0;
    std::int32_t m_MaxIndex = 0;
    std::int32_t m_MinIndex = 0;
    float fVolUnit = 0;
    float oriAmount = 0;
    float oriVol = 0;
    bool dataFlag = false;
    bool moreFxtFlag = false;
    bool isAllData = false;
    bool moveFlag = false;
    DataFXTDelegate* myDelegate = nullptr;

    // Layout.
    float titleHeight;
    float dateHeight;
    float viewWidth = 0;
    float viewHeight = 0;
    float perSecHeight = 0;
    float drawWidth = 0;
    float m_fPerUnitHeight = 0;
    QRectF kLineRect, volRect, zbRect, leftDetailRect, rightDetailRect;

    DataFxtDetailComponent* detailView() const { return detail_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void DisplayIt();
    void makeSelectors();
    void placeSelectors();
    void showCursor();
    void placeCross();
    void leftArrow();
    void rightArrow();
    void zoomOut();
    void zoomIn();
    std::int32_t barAt(double x) const;
    // The centre of visible position i from the left edge of the areas: each body stands in the
    // middle of its pitch, so the first one keeps half a gap off the frame.
    double slotCentre(double i) const;
    double centre(const QRectF& area, int i) const;
    // The end of the bar of this minute period that holds trading minute `tradingMinute`
    // (1 is the day's first), as a minute of the day: the label every bar of the period has.
    std::int32_t barEnd(const HubClocks& clocks, std::int32_t tradingMinute) const;
    // The same for the bar holding the minute that ends at `stamp`; a stamp outside the
    // sessions is kept.
    std::int32_t stampedBarEnd(const HubClocks& clocks, std::int32_t stamp) const;
    // A server may stamp the bar under way with its last traded minute: it is labelled from
    // the start as it will be once closed.
    void stampNewestBar();
    // The trading minute of the quote's newest trade; by the clock when the quote has no time
    // or one past the clock's minute.
    static std::int32_t tradeMinute(const SinHqInfo& q, const HubClocks& clocks, std::int32_t nowHour,
                                    std::int32_t nowMinute);
    void mergeMinuteBar(const SinHqInfo& q, std::int32_t nowDate, std::int32_t nowHour, std::int32_t nowMinute);
    void mergeDayBar(const SinHqInfo& q, std::int32_t nowDate);
    // A live bar after the newest, with the window kept on the newest bars.
    void appendLiveBar(const Analyse_Unit& bar);
    // Whether `q` holds a trade of today, the only kind that opens or dates a bar.
    static bool tradedToday(const SinHqInfo& q, std::int32_t nowDate);
    static Analyse_Unit todaysBar(const SinHqInfo& q, std::int32_t nowDate);
    // Whether a bar of this day, week, month or year period dated `barDate` holds `date`.
    bool samePeriod(std::int32_t barDate, std::int32_t date) const;
    // Counts the bars again and draws them, after live bars joined or changed.
    void showLiveBars();
    // Whether two bars of this period are the same bar, and whether `a` is a later one than `b`.
    bool sameBar(const Analyse_Unit& a, const Analyse_Unit& b) const;
    bool laterBar(const Analyse_Unit& a, const Analyse_Unit& b) const;
    void mergeLongBar(const SinHqInfo& q, std::int32_t nowDate);

    void drawFrame(platform::ui::Canvas& canvas) const;
    void drawKLine(platform::ui::Canvas& canvas) const;
    void drawVol(platform::ui::Canvas& canvas) const;
    void drawZb(platform::ui::Canvas& canvas) const;
    void drawBARLine(platform::ui::Canvas& canvas) const;
    void drawZbLine(platform::ui::Canvas& canvas, ZbField field, const QColor& colour, bool aroundZero) const;
    void drawLevel(platform::ui::Canvas& canvas, float level) const;
    void drawTexts(platform::ui::Canvas& canvas);
    // Draws caption() at the left of the title band.
    void drawCaption(platform::ui::Canvas& canvas) const;
    void drawMaxMinPrice(platform::ui::Canvas& canvas) const;

    CrossView* fxtCross_ = nullptr;
    DataFxtDetailComponent* detail_ = nullptr;
    QPushButton* zqButton_ = nullptr;
    QPushButton* zbButton_ = nullptr;
    QPushButton* fqButton_ = nullptr;
    std::optional<SinHqInfo> info_;
    std::string openedName_;
};

}  // namespace etrade
