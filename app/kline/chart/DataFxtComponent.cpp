#include "kline/chart/DataFxtComponent.h"

#include "quoteviews/ChartTexts.h"
#include "kline/chart/DataFxtDetailComponent.h"

#include "quote/HubClocks.h"
#include "ui/Alert.h"
#include "uikit/OperProcessDelegate.h"

#include <QKeyEvent>
#include <QShowEvent>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace etrade {

namespace {

const std::array<std::int32_t, 8> kPeriods = {0, 1, 2, 3, 4, 5, 6, 11};
const std::array<int, 4> kDrawNums = {5, 15, 50, 60};

// The minute periods' lengths, by period code.
constexpr std::array<std::int32_t, 4> kMinutePeriods = {5, 15, 30, 60};

// A bar volume worked out from the quote's totals, in the bar's 64 bits: a long bar of a
// large stock, or an index volume made from its amount, passes 2^31. Beyond the range (or
// NaN) the conversion would be undefined, so it is held at the nearest end.
std::int64_t wholeVolume(double v) {
    constexpr double kLimit = 9.2e18;
    if (!(v > -kLimit)) return std::numeric_limits<std::int64_t>::min();
    if (!(v < kLimit)) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(v);
}

}  // namespace

DataFxtComponent::DataFxtComponent(const QRectF& frame, EGetData* theData, QWidget* parent, float titleHeight_,
                                   float dateHeight_)
    : FxtChart(frame, theData, parent), titleHeight(titleHeight_), dateHeight(dateHeight_) {
    layoutAreas(frame.width(), frame.height());
    fxtCross_ = new CrossView(QRectF(0, 0, frame.width(), frame.height()), perSecHeight, this);
    fxtCross_->titleHeight = titleHeight;
    fxtCross_->topRect = kLineRect;
    fxtCross_->midRect = volRect;
    fxtCross_->btmRect = zbRect;
    fxtCross_->typeFlag = 2;
    detail_ = new DataFxtDetailComponent(leftDetailRect, this);
    detail_->hide();
    makeSelectors();
    placeSelectors();
    setMouseTracking(true);
}

const std::array<std::int32_t, 8>& DataFxtComponent::periodCodes() { return kPeriods; }

QString DataFxtComponent::caption() const {
    if (dataFlag && info_) return periodTitle(period, QString::fromStdString(info_->gpname));
    // Before any stock is opened there is nothing to name.
    return openedName_.empty() ? QString() : periodTitle(period, QString::fromStdString(openedName_));
}

QString DataFxtComponent::periodTitle(std::int32_t p, const QString& name) {
    static const std::array<const char*, 8> names = {"5分钟", "15分钟", "30分钟", "60分钟",
                                                     "日线",  "周线",   "月线",   "年线"};
    const auto* it = std::find(kPeriods.begin(), kPeriods.end(), p);
    if (it == kPeriods.end()) return {};
    return QStringLiteral("%1(%2)").arg(name, QString::fromUtf8(names[it - kPeriods.begin()]));
}

void DataFxtComponent::layoutAreas(double W, double H) {
    const double t = titleHeight;
    const double d = dateHeight;
    viewWidth = static_cast<float>(W);
    viewHeight = static_cast<float>(H);
    perSecHeight = static_cast<float>((H - 200 - 20) * 0.125);
    drawWidth = static_cast<float>(W - 50);
    const float fourT = static_cast<float>(H) - 4 * titleHeight;
    m_fPerUnitHeight = std::max(0.0f, static_cast<float>((fourT - d) / 10.0));
    const double u = m_fPerUnitHeight;
    kLineRect = QRectF(0, H - 6 * u - 2 * t, drawWidth, 6 * u);
    volRect = QRectF(0, d + 2 * u + t, drawWidth, 2 * u + t);
    zbRect = QRectF(0, d, drawWidth, 2 * u + t);
    const double top = kLineRect.y() + kLineRect.height();
    leftDetailRect = QRectF(kLineRect.x(), top - 220, 140, 220);
    rightDetailRect = QRectF(kLineRect.x() + kLineRect.width() - 140, top - 220, 140, 220);
}

void DataFxtComponent::setFrame(const QRectF& frame, double parentHeight) {
    setGeometry(ChartTexts::childFrame(frame, parentHeight));
    layoutAreas(frame.width(), frame.height());
    fxtCross_->perRowHeight = perSecHeight;
    fxtCross_->setFrame(QRectF(0, 0, frame.width(), frame.height()));
    fxtCross_->topRect = kLineRect;
    fxtCross_->midRect = volRect;
    fxtCross_->btmRect = zbRect;
    placeSelectors();
    calDataEx();
    calIt();
    DisplayIt();
}

void DataFxtComponent::UpdatePeriod(std::int32_t p) {
    period = p;
    update();
}

void DataFxtComponent::setZbIndex(std::int32_t index) {
    if (index < 0 || index >= kIndicatorCount) return;
    zbIndex = index;
    calZB();
    DisplayIt();
}

void DataFxtComponent::setPeriodAndReload(std::int32_t p) {
    period = p;
    readNum = 0;
    if (myDelegate) myDelegate->changeFXTPara();
}

void DataFxtComponent::setFqFlag(std::int32_t f) {
    if (f == fq || f < 0 || f > 2) return;
    fq = f;
    fqButton_->setText(fqButton_->menu()->actions().value(fq)->text());
    readNum = 0;
    if (myDelegate) myDelegate->changeFXTPara();
    if (fq == 2)
        platform::ui::Alert::show(QStringLiteral("注意：当前操作将进行后复权（不推荐后复权，推荐使用前复权）。"
                                                 "后复权时，最后的分析数据不进行盘中动态维护"),
                                  false, this);
}

void DataFxtComponent::makeSelectors() {
    auto button = [this](const QString& title) {
        auto* b = new QPushButton(title, this);
        b->setMenu(new QMenu(b));
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #202020; border: 1px solid #600000;"
                                        " font-size: 12px; padding: 0 4px; }"));
        return b;
    };
    zqButton_ = button(QStringLiteral("周期"));
    const char* const periods[] = {"5分钟线", "15分钟线", "30分钟线", "60分钟线", "日线", "周线", "月线", "年线"};
    for (std::size_t i = 0; i < kPeriods.size(); ++i) {
        const std::int32_t code = kPeriods[i];
        zqButton_->menu()->addAction(QString::fromUtf8(periods[i]), this, [this, code] {
            UpdatePeriod(code);
            setPeriodAndReload(code);
        });
    }
    zbButton_ = button(QStringLiteral("指标"));
    const char* const indicators[] = {"MACD", "KDJ",  "RSI", "BIAS", "DMA", "OBV", "ROC", "MTM",  "CR",  "DMI", "BRAR",
                                      "VR",   "TRIX", "EMV", "WR",   "CCI", "PSY", "DPO", "BOLL", "ASI", "SAR"};
    for (int i = 0; i < kIndicatorCount; ++i)
        zbButton_->menu()->addAction(QString::fromLatin1(indicators[i]), this, [this, i] { setZbIndex(i); });
    // Each menu ticks the choice in force as it opens, however that choice was made.
    connect(zqButton_->menu(), &QMenu::aboutToShow, this, [this] {
        const auto actions = zqButton_->menu()->actions();
        for (qsizetype i = 0; i < actions.size(); ++i) {
            actions[i]->setCheckable(true);
            actions[i]->setChecked(static_cast<std::size_t>(i) < kPeriods.size() &&
                                   kPeriods[static_cast<std::size_t>(i)] == period);
        }
    });
    connect(zbButton_->menu(), &QMenu::aboutToShow, this, [this] {
        const auto actions = zbButton_->menu()->actions();
        for (qsizetype i = 0; i < actions.size(); ++i) {
            actions[i]->setCheckable(true);
            actions[i]->setChecked(i == zbIndex);
        }
    });
    fqButton_ = button(QStringLiteral("不复权"));
    const char* const adjustments[] = {"不复权", "前复权", "后复权"};
    for (int i = 0; i < 3; ++i)
        fqButton_->menu()->addAction(QString::fromUtf8(adjustments[i]), this, [this, i] { setFqFlag(i); });
}

void DataFxtComponent::placeSelectors() {
    if (!zqButton_) return;
    const double t = titleHeight, u = m_fPerUnitHeight, d = dateHeight;
    zbButton_->setGeometry(ChartTexts::childFrame(QRectF(zbRect.width() - 100, 2 * u + d, 100, 20), viewHeight));
    zqButton_->setGeometry(ChartTexts::childFrame(
        QRectF(kLineRect.width() - 100, viewHeight - 2 * t + 0.25 * t, 100, 1.5 * t), viewHeight));
    fqButton_->setGeometry(ChartTexts::childFrame(QRectF(kLineRect.width() - 100, 4 * u + d + t, 100, 20), viewHeight));
    // The areas' selectors stand in their caption rows, which a frame too short leaves out.
    zbButton_->setVisible(areasShown());
    fqButton_->setVisible(areasShown());
}

// --- the data window ---------------------------------------------------------------------

void DataFxtComponent::showAnalyse(const std::vector<Analyse_Unit>& bars, const SinHqInfo& info) {
    dataFlag = true;
    cursor = 0;
    m_DrawNum = 0;
    info_ = info;
    detail_->setCurrInfo(*info_, period);
    oriAmount = info.amount;
    oriVol = info.volume;
    fxtCross_->showFlag = false;
    isAllData = false;
    fxtCross_->refreshShow();
    hideFxtDetail();
    if (readNum == 0) {
        m_AnalyseData = bars;
        stampNewestBar();
        zb.m_ZbData.clear();
        readNum = static_cast<std::int32_t>(bars.size());
    }
    m_DrawNum = kDrawNums[static_cast<std::size_t>(std::clamp(drawIndex, 0, 3))];
    calData();
    calMA();
    calIt();
    DisplayIt();
}

namespace {

void pitch(DataFxtComponent& c, int minimum) {
    c.dPer = c.drawWidth / static_cast<float>(std::max(c.m_DrawNum, minimum));
    if (c.dPer > 54) {
        c.dPer = 54;
        c.m_dWidth = 29.7f;
        c.m_dDistance = 24.3f;
        return;
    }
    const double w = c.dPer * 0.55;
    if (w < 1) {
        c.m_dWidth = c.dPer - 1;
        c.m_dDistance = 1;
    } else {
        c.m_dWidth = static_cast<float>(w);
        c.m_dDistance = static_cast<float>(c.dPer * 0.45);
    }
}

}  // namespace

void DataFxtComponent::calData() {
    m_DrawNum = std::min(m_DrawNum, readNum);
    m_LeftNum = std::max(readNum - m_DrawNum, 0);
    cursor = m_LeftNum + m_DrawNum - 1;
    pitch(*this, 10);
}

void DataFxtComponent::calDataEx() {
    if (m_LeftNum + m_DrawNum > readNum) m_DrawNum = readNum - m_LeftNum;
    m_DrawNum = std::max(0, std::min(m_DrawNum, readNum));
    pitch(*this, 10);
}

void DataFxtComponent::calMA() {
    const int n = std::min(readNum, static_cast<int>(m_AnalyseData.size()));
    auto& b = m_AnalyseData;
    auto sumClose = [&](int from, int to) {
        float s = 0;
        for (int k = from; k <= to; ++k) s += b[k].closep;
        return s;
    };
    for (int i = 0; i < n; ++i) b[i].maFive = i < 4 ? kMissingAverage : sumClose(i - 4, i) / 5;
    for (int i = 0; i < n; ++i) b[i].maTen = i < 9 ? kMissingAverage : (b[i].maFive + b[i - 5].maFive) * 0.5f;
    for (int i = 0; i < n; ++i) b[i].maTwn = i < 19 ? kMissingAverage : (b[i].maTen + b[i - 10].maTen) * 0.5f;
    for (int i = 0; i < n; ++i) b[i].maSxn = i < 59 ? kMissingAverage : sumClose(i - 59, i) / 60;
}

void DataFxtComponent::calVol() {
    auto& rec = zb.m_ZbData;
    if (static_cast<int>(rec.size()) < readNum) rec.assign(static_cast<std::size_t>(std::max(readNum, 0)), zb_Unit{});
    const int n = std::min({readNum, static_cast<int>(rec.size()), static_cast<int>(m_AnalyseData.size())});
    // Summed whole, rounded once: float sums of volumes past 2^24 would drop shares at each step.
    for (int i = 0; i < n; ++i) {
        if (i < 4) {
            rec[i].vol_Five = static_cast<float>(m_AnalyseData[i].volumn);
            continue;
        }
        double s = 0;
        for (int k = i - 4; k <= i; ++k) s += static_cast<double>(m_AnalyseData[k].volumn);
        rec[i].vol_Five = static_cast<float>(s / 5);
    }
    for (int j = 0; j < n; ++j)
        rec[j].vol_Ten =
            j < 9 ? static_cast<float>(m_AnalyseData[j].volumn) : (rec[j].vol_Five + rec[j - 5].vol_Five) * 0.5f;
}

void DataFxtComponent::calZB() {
    calVol();
    zb.calZB(m_AnalyseData, readNum, zbIndex, ZbWindow{m_LeftNum, m_DrawNum, m_MaxPrice, m_MinPrice});
}

float DataFxtComponent::getYPos(float v, std::int32_t area) const {
    const float u = m_fPerUnitHeight;
    if (area > 0) return viewHeight - 2 * titleHeight - (m_MaxPrice - v) * m_PricePerUnit;
    if (m_MaxVol == 0) return 2 * u;
    return static_cast<float>(2.0 * u * v / static_cast<double>(m_MaxVol));
}

float DataFxtComponent::getZBYPos(float v, std::int32_t mode) const {
    const float u = m_fPerUnitHeight;
    const float R = zb.m_MaxZb - zb.m_MinZb;
    if (mode == 2) return -2 * u * (R == 0 ? 1 : (v - zb.m_MinZb) / R);
    if (mode == 1) {
        if (v > 0) return R == 0 ? 3 * u : u + 2 * u * v / R;
        return R == 0 ? -u : u - std::fabs(2 * u * v / R);
    }
    return 0;
}

void DataFxtComponent::calIt() {
    calPriceScale();
    calZB();
}

void DataFxtComponent::calWindow() {
    calPriceScale();
    if (!zb.holdsLines(m_AnalyseData, readNum, zbIndex)) return calZB();
    zb.calZBWindow(m_AnalyseData, readNum, zbIndex, ZbWindow{m_LeftNum, m_DrawNum, m_MaxPrice, m_MinPrice});
}

void DataFxtComponent::calPriceScale() {
    float high = 0, low = 0;
    std::int64_t vol = 0;
    const int count = static_cast<int>(m_AnalyseData.size());
    if (m_LeftNum >= 0 && m_LeftNum < count) {
        const Analyse_Unit& B = m_AnalyseData[m_LeftNum];
        float H = B.highp, L = B.lowp;
        high = H;
        low = L;
        vol = B.volumn;
        m_MaxIndex = m_MinIndex = m_LeftNum;
        auto take = [&](float v) {
            if (!(high > v)) high = v;
            if (!(v > low)) low = v;
        };
        for (int i = m_LeftNum; m_DrawNum > 0 && i < m_LeftNum + m_DrawNum && i < count; ++i) {
            const Analyse_Unit& b = m_AnalyseData[i];
            if (b.highp > H) H = b.highp, m_MaxIndex = i;
            if (b.lowp < L) L = b.lowp, m_MinIndex = i;
            take(b.highp);
            take(b.lowp);
            if (i >= 5) take(b.maFive);
            if (i >= 10) take(b.maTen);
            if (i >= 20) take(b.maTwn);
            if (i >= 60) take(b.maSxn);
            vol = std::max<std::int64_t>(vol, b.volumn);
        }
    }
    // A margin of a tenth of the window's range above and below keeps the bars filling the
    // area; two per cent of the price would leave a five-minute window, whose bars span a
    // fraction of that, squeezed into a band with the rest of the area empty. A flat window
    // keeps that two per cent, so it still has a scale.
    const float spread = high - low;
    const float margin = spread > 0 ? spread * 0.1f : high * 0.02f;
    m_MaxPrice = high + margin;
    m_MinPrice = std::max(0.0f, low - margin);
    m_MaxVol = static_cast<std::int64_t>(static_cast<double>(vol) * 1.01);
    if (m_MaxVol > 1000000)
        fVolUnit = 10000;
    else if (m_MaxVol >= 100000)
        fVolUnit = 1000;
    else if (m_MaxVol >= 10000)
        fVolUnit = 100;
    else if (m_MaxVol >= 1000)
        fVolUnit = 10;
    // A window of equal prices has no scale; the drawing skips the price area then.
    const float range = m_MaxPrice - m_MinPrice;
    m_PricePerUnit = range > 0 ? m_fPerUnitHeight * 6 / range : 0;
}

std::int32_t DataFxtComponent::indicatorDecimals(std::int32_t dataPre) {
    return std::max(2, std::clamp(dataPre, 0, 4));
}

QString DataFxtComponent::indicatorText(double value, std::int32_t dataPre) {
    const std::int32_t decimals = indicatorDecimals(dataPre);
    // A value that rounds to nothing reads 0, not -0.
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;
    return QString::number(value, 'f', decimals);
}

std::vector<QString> DataFxtComponent::axisTexts() {
    std::vector<QString> out(12);
    const std::int32_t pre = info_ ? info_->dataPre : 2;
    const bool index = info_ && info_->zsflag;
    auto price = [&](double v) { return index ? QString::asprintf("%.0f", v) : ChartTexts::priceText(v, pre); };
    for (int i = 0; i < 6; ++i) out[i] = price(m_MaxPrice - (m_MaxPrice - m_MinPrice) / 6 * i);
    double v = static_cast<double>(m_MaxVol) / 100;
    QString unit = QStringLiteral("X1");
    if (v >= 10000000) {
        fVolUnit = 1000, v /= 1000, unit = QStringLiteral("X1000");
    } else if (v >= 1000000) {
        fVolUnit = 100, v /= 100, unit = QStringLiteral("X100");
    } else if (v >= 100000) {
        fVolUnit = 10, v /= 10, unit = QStringLiteral("X10");
    }
    const float scaled = static_cast<float>(v);
    out[6] = QString::asprintf("%.0f", static_cast<double>(scaled));
    out[7] = QString::asprintf("%.0f", static_cast<double>(scaled) / 2);
    out[8] = unit;
    // The indicator's top, middle and bottom (MACD's range is symmetric about 0), in one unit
    // and format: OBV's volume totals reach billions and go negative like any other line.
    std::vector<double> zbValues;
    for (int i = 9; i < 12; ++i)
        zbValues.push_back(zbIndex == 0 ? static_cast<double>(zb.m_MaxZb * static_cast<float>(10 - i))
                                        : zb.m_MaxZb - (zb.m_MaxZb - zb.m_MinZb) * 0.5 * (i - 9));
    const QStringList zbLabels = ChartTexts::axisTexts(zbValues, indicatorDecimals(pre), kIndicatorAxisDigits);
    for (int i = 9; i < 12; ++i) out[static_cast<std::size_t>(i)] = zbLabels[i - 9];
    return out;
}

// --- older bars and the live bar -----------------------------------------------------------

void DataFxtComponent::updateKLine(const std::vector<Analyse_Unit>& bars) {
    const auto added = static_cast<std::int32_t>(bars.size());
    m_AnalyseData.insert(m_AnalyseData.begin(), bars.begin(), bars.end());
    zb.m_ZbData.clear();
    readNum += added;
    m_LeftNum = std::max(readNum - m_DrawNum, 0);
    calDataEx();
    calMA();
    calIt();
    dataFlag = true;
    moreFxtFlag = false;
    if (fxtCross_->showFlag) {
        cursor += added;
        placeCross();
    }
    DisplayIt();
}

std::int32_t DataFxtComponent::getTodayCursor(std::int32_t date) const {
    auto i = static_cast<std::int32_t>(m_AnalyseData.size());
    while (i > 0 && m_AnalyseData[static_cast<std::size_t>(i - 1)].date == date) --i;
    return i < static_cast<std::int32_t>(m_AnalyseData.size()) ? i : -1;
}

// A bar's volume is in shares and the quote's in hands of 100, for an index as for a stock: the
// history answers give an index's bars in shares like any other, so the live bar takes the
// quote's hands times 100 too, or its one bar would read a hundredth of the others.
bool DataFxtComponent::refreshAnalyse(const SinHqInfo& q, std::int32_t nowDate, std::int32_t nowHour,
                                      std::int32_t nowMinute) {
    if (moreFxtFlag || fq == 2 || m_AnalyseData.empty()) return true;
    // A quote of another day (the close before, left on a server before its open) holds none
    // of today's trades: it neither opens a bar nor changes one.
    if (q.hqdate != 0 && q.hqdate != nowDate) return true;
    if (period >= 0 && period <= 3)
        mergeMinuteBar(q, nowDate, nowHour, nowMinute);
    else if (period == 4)
        mergeDayBar(q, nowDate);
    else if (period == 5 || period == 6 || period == 11)
        mergeLongBar(q, nowDate);
    showLiveBars();
    return true;
}

void DataFxtComponent::appendLiveBar(const Analyse_Unit& bar) {
    m_AnalyseData.push_back(bar);
    readNum += 1;
    m_LeftNum = std::max(readNum - m_DrawNum, 0);
    cursor = m_LeftNum + m_DrawNum - 1;
}

bool DataFxtComponent::samePeriod(std::int32_t barDate, std::int32_t date) const {
    switch (period) {
    case 5: {
        // Weeks from Monday: 1970-01-01 was a Thursday.
        auto days = [](std::int32_t d) {
            const std::chrono::year_month_day ymd{std::chrono::year(d / 10000),
                                                  std::chrono::month(static_cast<unsigned>(d / 100 % 100)),
                                                  std::chrono::day(static_cast<unsigned>(d % 100))};
            return std::chrono::sys_days(ymd).time_since_epoch().count();
        };
        return (days(barDate) + 3) / 7 == (days(date) + 3) / 7;
    }
    case 6: return barDate / 100 == date / 100;
    case 11: return barDate / 10000 == date / 10000;
    default: return barDate == date;
    }
}

void DataFxtComponent::showLiveBars() {
    calDataEx();
    calMA();
    calIt();
    dataFlag = true;
    DisplayIt();
}

bool DataFxtComponent::sameBar(const Analyse_Unit& a, const Analyse_Unit& b) const {
    if (period >= 0 && period <= 3) return a.date == b.date && a.time == b.time;
    return samePeriod(a.date, b.date);
}

bool DataFxtComponent::laterBar(const Analyse_Unit& a, const Analyse_Unit& b) const {
    if (sameBar(a, b)) return false;
    if (period >= 0 && period <= 3) return a.date != b.date ? a.date > b.date : a.time > b.time;
    return a.date > b.date;
}

// The server's bars are the only source of a minute bar's open, high and low (the quote tells
// the last trade alone, not those between two refreshes) and of a long bar's volume in the
// units a reload gives; the newest of them replace what the chart made of earlier ones.
bool DataFxtComponent::refreshBars(const std::vector<Analyse_Unit>& newest, const SinHqInfo& info) {
    // Bars asked again (another adjustment) are replaced whole by their answer: a bar added
    // now would count as held and keep them out.
    if (moreFxtFlag || fq == 2 || m_AnalyseData.empty() || readNum == 0) return true;
    const HubClocks* clocks = hubClocks();
    // Oldest first, whatever order the server answered in: a bar after the newest held joins
    // only behind the one before it.
    std::vector<Analyse_Unit> bars = newest;
    if (period >= 0 && period <= 3 && clocks)
        for (Analyse_Unit& bar : bars) bar.time = stampedBarEnd(*clocks, bar.time);
    std::stable_sort(bars.begin(), bars.end(),
                     [this](const Analyse_Unit& a, const Analyse_Unit& b) { return laterBar(b, a); });
    bool joined = false;
    for (const Analyse_Unit& bar : bars) {
        auto k = m_AnalyseData.size();
        while (k > 0 && laterBar(m_AnalyseData[k - 1], bar)) --k;
        if (k > 0 && sameBar(m_AnalyseData[k - 1], bar)) {
            m_AnalyseData[k - 1] = bar;
            joined = true;
        } else if (k == m_AnalyseData.size()) {
            // A bar after the newest held follows it only when the one before it was among
            // those answered: otherwise bars may have passed unseen in between.
            if (!joined) return false;
            appendLiveBar(bar);
        }
    }
    // The newest bar answered holds the quote's trades: a refresh without bars then adds only
    // what trades after it, not again what traded since the last quote merged.
    if (!bars.empty() && sameBar(m_AnalyseData.back(), bars.back())) {
        oriAmount = info.amount;
        oriVol = info.volume;
    }
    showLiveBars();
    return true;
}

std::int32_t DataFxtComponent::barEnd(const HubClocks& clocks, std::int32_t tradingMinute) const {
    const std::int32_t length = kMinutePeriods[static_cast<std::size_t>(period)];
    // The end of the bar's last minute, taken from the minute before so that a session's close
    // stays its own: the bar end at a close reads the next session's opening, and 11:30 would
    // open a bar "13:30" for an hour bar whose afternoon bars end at 14:00 and 15:00.
    const std::int32_t lastOfBar = ((std::max(tradingMinute, 1) - 1) / length + 1) * length;
    return clocks.getMinuteFromFZ(lastOfBar - 2, 1) + 1;
}

std::int32_t DataFxtComponent::stampedBarEnd(const HubClocks& clocks, std::int32_t stamp) const {
    // A stamp is the end of the minute it closes, so the minute is the one in progress a
    // minute earlier.
    if (stamp <= 0) return stamp;
    const std::int32_t before = stamp - 1;
    const std::int32_t minute = clocks.getQorMinute(before / 60, before % 60);
    return minute > 0 ? barEnd(clocks, minute) : stamp;
}

void DataFxtComponent::stampNewestBar() {
    const HubClocks* clocks = hubClocks();
    if (period < 0 || period > 3 || m_AnalyseData.empty() || !clocks) return;
    Analyse_Unit& Z = m_AnalyseData.back();
    Z.time = stampedBarEnd(*clocks, Z.time);
}

std::int32_t DataFxtComponent::tradeMinute(const SinHqInfo& q, const HubClocks& clocks, std::int32_t nowHour,
                                           std::int32_t nowMinute) {
    // The quote's time is that of its newest trade, which a server may tell only once its
    // minute has ended (13:30:00 for the trades of 13:29 to 13:30). Whole seconds past a
    // minute are in the minute that follows; a time on the minute ends the one before it.
    // A time past the end of the clock's minute is not a trade yet: the clock tells the bar.
    const std::int32_t h = q.hqtime / 10000, m = q.hqtime / 100 % 100, s = q.hqtime % 100;
    const bool ahead = h * 3600 + m * 60 + s > (nowHour * 60 + nowMinute + 1) * 60;
    if (q.hqtime > 0 && h < 24 && m < 60 && s < 60 && !ahead) {
        const std::int32_t before = h * 3600 + m * 60 + s - 1;
        return clocks.getQorMinute(before / 3600, before / 60 % 60);
    }
    return clocks.getQorMinute(nowHour, nowMinute);
}

void DataFxtComponent::mergeMinuteBar(const SinHqInfo& q, std::int32_t nowDate, std::int32_t nowHour,
                                      std::int32_t nowMinute) {
    const HubClocks* clocks = hubClocks();
    if (!clocks) return;
    const std::int32_t T = getTodayCursor(nowDate);
    // The day's first bar opens with a quote dated today that has traded: an undated one
    // may still hold the day before's totals.
    if (T < 0 && !(q.hqdate == nowDate && q.volume > 0)) return;
    // The bar that holds the quote's newest trade, stamped with its own end. Past the last
    // session (minute 0) the quote adds to the newest bar.
    const std::int32_t t = tradeMinute(q, *clocks, nowHour, nowMinute);
    const auto n = static_cast<std::int32_t>(m_AnalyseData.size());
    const std::int32_t first = T < 0 ? n : T;
    auto sums = [&](std::int32_t last, double& amount, double& volume) {
        amount = 0, volume = 0;
        for (std::int32_t k = first; k <= last; ++k)
            amount += m_AnalyseData[k].amount, volume += m_AnalyseData[k].volumn;
    };
    Analyse_Unit& Z = m_AnalyseData.back();
    double amount = 0, volume = 0;
    const std::int32_t R = t > 0 ? barEnd(*clocks, t) : Z.time;
    if (T < 0 || R > Z.time) {
        // One new bar, stamped R: any gap then adds one bar, not one per refresh until the
        // stamps catch up.
        sums(n - 1, amount, volume);
        Analyse_Unit bar;
        bar.date = nowDate;
        bar.time = R;
        bar.openp = bar.highp = bar.lowp = bar.closep = q.nowP;
        bar.amount = static_cast<float>(q.amount - amount);
        bar.volumn = wholeVolume(q.volume * 100.0 - volume);
        appendLiveBar(bar);
        return;
    }
    if (q.nowP > 0.01f) {
        if (q.nowP > Z.highp) Z.highp = q.nowP;
        if (q.nowP < Z.lowp) Z.lowp = q.nowP;
        Z.closep = q.nowP;
    }
    sums(n - 2, amount, volume);
    Z.amount = static_cast<float>(q.amount - amount);
    Z.volumn = wholeVolume(q.volume * 100.0 - volume);
}

// An undated quote may still hold the day before's totals: only one dated today counts.
bool DataFxtComponent::tradedToday(const SinHqInfo& q, std::int32_t nowDate) {
    return q.hqdate == nowDate && q.volume > 0 && q.nowP > 0.01f;
}

// The bar a quote of today that has traded opens: the day's figures so far.
Analyse_Unit DataFxtComponent::todaysBar(const SinHqInfo& q, std::int32_t nowDate) {
    Analyse_Unit bar;
    bar.date = nowDate;
    bar.closep = q.nowP;
    bar.openp = q.openP > 0.01f ? q.openP : q.nowP;
    bar.highp = q.maxP > 0.01f ? q.maxP : std::max(bar.openp, bar.closep);
    bar.lowp = q.minP > 0.01f ? q.minP : std::min(bar.openp, bar.closep);
    bar.amount = q.amount;
    bar.volumn = wholeVolume(q.volume * 100.0);
    return bar;
}

void DataFxtComponent::mergeDayBar(const SinHqInfo& q, std::int32_t nowDate) {
    Analyse_Unit& Z = m_AnalyseData.back();
    if (Z.date != nowDate) {
        // The day's bar opens with its first trade.
        if (tradedToday(q, nowDate)) appendLiveBar(todaysBar(q, nowDate));
        return;
    }
    if (q.maxP > 0.01f) Z.highp = q.maxP;
    if (q.minP > 0.01f) Z.lowp = q.minP;
    if (q.nowP > 0.01f) Z.closep = q.nowP;
    Z.amount = q.amount;
    Z.volumn = wholeVolume(q.volume * 100.0);
}

void DataFxtComponent::mergeLongBar(const SinHqInfo& q, std::int32_t nowDate) {
    // What traded since the last quote while the bar holds today's trades already: the last
    // quote's totals were then today's too, dated or not. A bar that holds none of today takes
    // the day's totals whole.
    Analyse_Unit& Z = m_AnalyseData.back();
    const bool holdsToday = Z.date == nowDate;
    const double amountDiff = q.amount - (holdsToday ? oriAmount : 0.0f);
    const double volDiff = q.volume - (holdsToday ? oriVol : 0.0f);
    oriAmount = q.amount;
    oriVol = q.volume;
    const bool traded = tradedToday(q, nowDate);
    if (!samePeriod(Z.date, nowDate)) {
        if (traded) appendLiveBar(todaysBar(q, nowDate));
        return;
    }
    // The period's bar takes today in once today has traded.
    if (Z.date != nowDate) {
        if (!traded) return;
        Z.date = nowDate;
    }
    if (q.maxP > 0.01f && q.maxP > Z.highp) Z.highp = q.maxP;
    if (q.minP > 0.01f && q.minP < Z.lowp) Z.lowp = q.minP;
    if (q.nowP > 0.01f) Z.closep = q.nowP;
    Z.amount = static_cast<float>(Z.amount + amountDiff);
    Z.volumn = wholeVolume(Z.volumn + volDiff * 100);
}

void DataFxtComponent::RefreshNow() {
    cursor = std::max(static_cast<std::int32_t>(m_AnalyseData.size()) - 1, 0);
    calMA();
    calIt();
    dataFlag = true;
    DisplayIt();
}

void DataFxtComponent::DisplayIt() {
    // The panel keeps clear of the cursor bar: left when the bar is in the right half.
    const bool left = slotCentre(cursor - m_LeftNum) > 0.5 * drawWidth;
    if (cursor >= 0 && cursor < static_cast<std::int32_t>(m_AnalyseData.size()))
        detail_->showBar(m_AnalyseData[cursor], cursor > 0 ? &m_AnalyseData[cursor - 1] : nullptr, fVolUnit);
    // A value wider than the panel widens it away from the chart's edge it keeps to.
    QRectF frame = left ? leftDetailRect : rightDetailRect;
    const double width = detail_->fittedWidth(frame.width());
    if (left)
        frame.setWidth(width);
    else
        frame.setLeft(frame.right() - width);
    detail_->setFrame(frame, viewHeight);
    update();
}

// --- cursor, keys and mouse ----------------------------------------------------------------

void DataFxtComponent::hideFxtDetail() { detail_->hide(); }

void DataFxtComponent::placeCross() {
    const auto count = static_cast<std::int32_t>(m_AnalyseData.size());
    if (count == 0) return;
    if (cursor >= count) cursor = count - 1;
    if (cursor < 0) cursor = 0;
    fxtCross_->xPos = static_cast<float>(slotCentre(cursor - m_LeftNum));
    fxtCross_->yPos = getYPos(m_AnalyseData[cursor].closep, 1);
    fxtCross_->refreshShow();
}

void DataFxtComponent::showCursor() {
    cursor = std::min(m_LeftNum + m_DrawNum - 1, static_cast<std::int32_t>(m_AnalyseData.size()) - 1);
    fxtCross_->showFlag = true;
    placeCross();
    detail_->show();
    DisplayIt();
}

void DataFxtComponent::leftArrow() {
    if (!fxtCross_->showFlag) return showCursor();
    if (cursor == 0) return;
    const std::int32_t before = m_LeftNum;
    cursor = cursor - 1 >= m_LeftNum - 2 ? cursor - 1 : m_LeftNum;
    if (cursor < m_LeftNum) {
        m_LeftNum -= 1;
        if (before <= kUpScroll && !isAllData && myDelegate) myDelegate->getMoreFXTData();
        calWindow();
        placeCross();
        DisplayIt();
        return;
    }
    placeCross();
    DisplayIt();
}

void DataFxtComponent::rightArrow() {
    if (!fxtCross_->showFlag) return showCursor();
    const auto last = static_cast<std::int32_t>(m_AnalyseData.size()) - 1;
    if (cursor >= last) return;
    cursor = cursor + 1 >= m_LeftNum - 2 ? cursor + 1 : m_LeftNum;
    if (cursor >= m_LeftNum + m_DrawNum) {
        if (m_LeftNum + m_DrawNum - 1 >= last) return;
        m_LeftNum += 1;
        calWindow();
    }
    placeCross();
    DisplayIt();
}

void DataFxtComponent::zoomOut() {
    m_DrawNum += kZoomStep;
    m_LeftNum = std::max(m_LeftNum - kZoomStep, 0);
    if (m_LeftNum <= 40 && !isAllData) {
        if (myDelegate) myDelegate->getMoreFXTData();
        return;
    }
    calDataEx();
    calWindow();
    DisplayIt();
}

void DataFxtComponent::zoomIn() {
    if (m_DrawNum >= 2 * kZoomStep) {
        m_DrawNum -= kZoomStep;
        m_LeftNum += kZoomStep;
    } else {
        m_LeftNum = m_LeftNum + m_DrawNum - kZoomStep;
        m_DrawNum = kZoomStep;
    }
    m_LeftNum = std::max(m_LeftNum, 0);
    calDataEx();
    calWindow();
    DisplayIt();
}

void DataFxtComponent::dealKeyBoardEvent(QKeyEvent* event) {
    if (m_LeftNum + m_DrawNum > readNum) m_DrawNum = readNum - m_LeftNum;
    const int key = event->key();
    if (key == Qt::Key_BracketRight || key == Qt::Key_F8) {
        setPeriodAndReload(period >= 6 || period < 0 ? 0 : period + 1);
        return;
    }
    if (key == Qt::Key_BracketLeft) {
        // Steps through the periods in order; the yearly code steps back to monthly.
        setPeriodAndReload(period <= 0 ? 6 : std::min(period - 1, 6));
        return;
    }
    if (moreFxtFlag || m_AnalyseData.empty()) return;
    switch (key) {
    case Qt::Key_Left: leftArrow(); break;
    case Qt::Key_Right: rightArrow(); break;
    case Qt::Key_Down: zoomOut(); break;
    case Qt::Key_Up: zoomIn(); break;
    default: break;
    }
}

std::int32_t DataFxtComponent::barAt(double x) const {
    if (x > drawWidth) x = drawWidth - 1;
    const auto n = dPer > 0 ? static_cast<std::int32_t>(x / dPer) : 0;
    const auto last = static_cast<std::int32_t>(m_AnalyseData.size()) - 1;
    return std::clamp(m_LeftNum + n, 0, std::max(last, 0));
}

void DataFxtComponent::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->ignore();  // the page's menu
        return;
    }
    if (parentWidget()) parentWidget()->setFocus();
    moveFlag = false;
}

void DataFxtComponent::mouseMoveEvent(QMouseEvent* event) {
    moveFlag = true;
    if (!fxtCross_->showFlag || m_AnalyseData.empty() || moreFxtFlag) return;
    const double x = event->position().x();
    cursor = barAt(x);
    fxtCross_->yPos = getYPos(m_AnalyseData[cursor].closep, 1);
    fxtCross_->xPos = static_cast<float>(std::min(x, static_cast<double>(drawWidth) - 1));
    fxtCross_->refreshShow();
    DisplayIt();
}

void DataFxtComponent::mouseDoubleClickEvent(QMouseEvent* event) {
    const double x = event->position().x();
    if (x > drawWidth && x < viewWidth) {
        if (operProcessDelegate()) operProcessDelegate()->getHQProcess("", -1, 6010, -1, -1);
        return;
    }
    if (fxtCross_->showFlag) {
        if (!moveFlag) fxtCross_->showFlag = false;
        fxtCross_->refreshShow();
        hideFxtDetail();
        if (!fxtCross_->showFlag) RefreshNow();
    } else if (!moveFlag && !m_AnalyseData.empty()) {
        cursor = barAt(x);
        fxtCross_->showFlag = true;
        placeCross();
        fxtCross_->xPos = static_cast<float>(slotCentre(std::floor(std::min(x, drawWidth - 1.0) / dPer)));
        detail_->show();
        DisplayIt();
    }
    moveFlag = false;
}

void DataFxtComponent::showEvent(QShowEvent* event) {
    // The chart's bars are asked for when it is shown, so its storage is backed while they are
    // on their way; the quote list, where no chart is shown, stays without it.
    readyIndicatorStorage();
    FxtChart::showEvent(event);
}

}  // namespace etrade
