// The intraday chart's data: construction, layout metrics, scales, vertical mapping and the
// live merge of quotes into the day's minutes.
#include "quoteviews/DataZstComponent.h"

#include "quoteviews/ChartTexts.h"

#include "quote/HubClocks.h"
#include "quote/QuoteRequests.h"
#include "uikit/BundleImages.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

namespace etrade {

namespace {

// The after-hours button's picture when the bundle has none.
QImage afterHoursImage() {
    QImage image = BundleImages::named(QStringLiteral("kcbphimg"));
    if (!image.isNull()) return image;
    image = QImage(36, 18, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(40, 40, 40));
    QPainter p(&image);
    p.setPen(ChartTexts::yellow());
    p.drawRect(0, 0, 35, 17);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("盘后"));
    return image;
}

std::int32_t toInt32(double v) {
    if (!(v == v)) return 0;
    return static_cast<std::int32_t>(std::clamp(v, double(std::numeric_limits<std::int32_t>::min()),
                                                double(std::numeric_limits<std::int32_t>::max())));
}

// Makes [lo, hi] symmetric about close by widening the side nearer to it.
void symmetric(float close, float tolerance, float& hi, float& lo) {
    const float mid = (hi + lo) * 0.5f;
    if (mid - close > tolerance) {
        lo = 2 * close - hi;
    } else if (mid - close < -tolerance) {
        hi = 2 * close - lo;
    }
}

}  // namespace

DataZstComponent::DataZstComponent(const QRectF& frame, EGetData* theData, float theTitleHeight, float theTitleFont,
                                   float theBtnFont, QWidget* parent)
    : EUBase(frame, theData, parent), titleHeight(theTitleHeight), titleFont(theTitleFont), btnFont(theBtnFont) {
    setMouseTracking(true);
    viewWidth = static_cast<std::int32_t>(frame.width());
    viewHeight = static_cast<std::int32_t>(frame.height());
    computeMetrics();
    zstCross_ = new CrossView(QRectF(0, 0, frame.width(), frame.height()), perSecHeight, this);
    zstCross_->typeFlag = 1;
    zstCross_->titleHeight = titleHeight;
    detailComponent_ = new DataDetailComponent(ChartTexts::childFrame(detailFrame(viewWidth), viewHeight), this);
    detailComponent_->hide();
    kcbphView_ = new QorNSImageView(this);
    kcbphView_->setImage(afterHoursImage());
    kcbphView_->resize(kcbphView_->sizeHint());
    m_kcbphviewrect = QRectF(0, 0, kcbphView_->width(), kcbphView_->height());
    kcbphView_->setTag(kAfterHoursTag);
    kcbphView_->setObjectName(QStringLiteral("afterHoursButton"));
    kcbphView_->setAlpha(0);
    kcbphView_->hide();
    kcbphView_->setUserInteractionEnabled(true);
    kcbphView_->initWithTarget(this, [this] { OnKcbPhView(); });
    timeTitleArray = {QStringLiteral("9:30"), QStringLiteral("10:30"), QStringLiteral("13:00"),
                      QStringLiteral("14:00")};
    if (parent) setFrame(frame, parent->height());
}

void DataZstComponent::computeMetrics() {
    perSecHeight = (static_cast<float>(viewHeight) - titleHeight - 17) / 15;
    perSecWidth = static_cast<float>((viewWidth - 120) / 8);  // NOLINT(bugprone-integer-division): whole columns
}

void DataZstComponent::setFrame(const QRectF& frame, double parentHeight) {
    setGeometry(ChartTexts::childFrame(frame, parentHeight));
    viewWidth = static_cast<std::int32_t>(frame.width());
    viewHeight = static_cast<std::int32_t>(frame.height());
    computeMetrics();
    placeDetail(zstCross_->xPos);
    zstCross_->perRowHeight = perSecHeight;
    zstCross_->titleHeight = titleHeight;
    zstCross_->setFrame(QRectF(0, 0, frame.width(), frame.height()));
    const double bw = m_kcbphviewrect.width();
    const double bh = m_kcbphviewrect.height();
    m_kcbphviewrect = QRectF(viewWidth - 60 - bw - 2, 5 * perSecHeight + 2 + bh + 3, bw, bh);
    kcbphView_->setGeometry(ChartTexts::childFrame(m_kcbphviewrect, viewHeight));
    update();
}

void DataZstComponent::takeQuote(const SinHqInfo& info) {
    currInfo = info;
    m_bkcbflag = QuoteRequests::GetBreedTypeStr2(info.setcode, info.gpcode) == "KCB";
    ResetKcbPhView();
}

void DataZstComponent::showMinute(const std::vector<Minute_Unit>& minutes, const SinHqInfo& info) {
    dataFlag = true;
    zstCross_->showFlag = false;
    zstCross_->refreshShow();
    takeQuote(info);
    m_MinuteData = minutes;
    // Which of them had ended the clock tells (takeServerMinutes).
    serverMinutes_ = 0;
    // A day without minutes yet (before the open) is still scaled about the previous close,
    // so its axes show as they will once the first minute comes.
    calIt();
    update();
}

void DataZstComponent::cleanMinutes(float close, float deviation) {
    const auto outlying = [&](float average) {
        return average < 0.001f || std::fabs(average - close) > 0.15f * close + deviation;
    };
    Minute_Unit& first = m_MinuteData.front();
    if (first.now < 0.001f) first.now = first.average = close;
    if (outlying(first.average)) first.average = close;
    for (std::size_t i = 1; i < m_MinuteData.size(); ++i)
        if (outlying(m_MinuteData[i].average)) m_MinuteData[i].average = m_MinuteData[i - 1].average;
}

void DataZstComponent::calIt() {
    if (!currInfo) return;
    const SinHqInfo& q = *currInfo;
    const float close = q.closeP;
    float hi = q.maxP > 0.001f ? q.maxP : close;
    float lo = q.minP > 0.001f ? q.minP : close;
    std::int32_t maxVol = 0;
    for (const Minute_Unit& m : m_MinuteData) {
        hi = std::max(hi, m.now);
        lo = std::min(lo, m.now);
        maxVol = std::max(maxVol, m.nowvol);
    }
    float d = std::max(std::fabs(hi - close), std::fabs(lo - close));
    const float least = close * (q.zsflag ? 0.01f : 0.002f);
    if (!(d > least)) d = least;

    float hi2 = hi;
    float lo2 = lo;
    if (!m_MinuteData.empty()) {
        cleanMinutes(close, d);
        hi2 = std::max(m_MinuteData[0].average, m_MinuteData[0].now);
        lo2 = std::min(m_MinuteData[0].average, m_MinuteData[0].now);
        for (std::size_t i = 1; i < m_MinuteData.size(); ++i) {
            Minute_Unit& m = m_MinuteData[i];
            if (m.now < 0.0001f) m.now = m_MinuteData[i - 1].now;
            hi2 = std::max({hi2, m.average, m.now});
            lo2 = std::min({lo2, m.average, m.now});
        }
    }
    if (close > hi2) hi2 = close;
    if (lo2 <= 0 || lo2 > close) lo2 = close;
    if (q.maxP > hi2) hi2 = q.maxP;
    if (q.minP > 0.001f && q.minP < lo2) lo2 = q.minP;
    symmetric(close, 0.001f, hi2, lo2);

    float step = (hi2 - lo2) * 0.25f;
    float least_step = q.zsflag ? 1.0f : (q.dataPre != 3 ? 0.01f : 0.001f);
    if (step < least_step) {
        step = least_step;
        hi2 = close + 2 * step;
        lo2 = close - 2 * step;
        symmetric(close, 0.01f, hi2, lo2);
    }
    m_dPriceStep = step;
    // The axis labels stand a fifth of the half range apart: a whole number of the prices'
    // last decimal, so that they step evenly (16.33, 16.35, 16.36 would not).
    const double tick = std::pow(10.0, -std::clamp(q.dataPre, 0, 4));
    const double fifth = (double(hi2) - close) / 5;
    if (fifth > 0) {
        // A tenth of a tick is float noise, not a price beyond the range.
        const double even = std::max(1.0, std::ceil(fifth / tick - 0.1)) * tick;
        hi2 = static_cast<float>(close + 5 * even);
        lo2 = static_cast<float>(close - 5 * even);
    }
    m_dMaxPrice = hi2;
    m_dMinPrice = lo2;
    m_dMaxVol = toInt32(double(maxVol) * 1.1);
    if (q.zsflag) m_dMaxVol /= 100;
    m_lVolStep = (m_dMaxVol / 15) * 3;
}

float DataZstComponent::getYFromValue(float value, std::int32_t kind) const {
    if (kind != 0) {
        const float range = m_dMaxPrice - m_dMinPrice;
        const float r = range == 0 ? perSecHeight : (m_dMaxPrice - value) / range * perSecHeight;
        return static_cast<float>(viewHeight) - titleHeight + r * -15 / 3 * 2;
    }
    if (m_dMaxVol == 0) return 17;
    const float v = currInfo && currInfo->zsflag ? value / 100 : value;
    return perSecHeight * (v / static_cast<float>(m_dMaxVol)) * 15 / 3 + 17;
}

float DataZstComponent::levelMean(std::int32_t index, float level) const {
    const auto before = static_cast<std::size_t>(std::clamp(index, 0, static_cast<std::int32_t>(m_MinuteData.size())));
    // A minute without a price yet shows the one before (calIt), and counts so.
    if (level < 0.0001f && before > 0) level = m_MinuteData[before - 1].now;
    double sum = level;
    for (std::size_t i = 0; i < before; ++i) sum += m_MinuteData[i].now;
    return static_cast<float>(sum / static_cast<double>(before + 1));
}

bool DataZstComponent::refreshMinute(const SinHqInfo& info, std::int32_t nowHour, std::int32_t nowMinute) {
    takeQuote(info);
    const HubClocks* clocks = hubClocks();
    if (!clocks) return false;
    const std::int32_t n = clocks->getQorMinute(nowHour, nowMinute);
    const auto count = static_cast<std::int32_t>(m_MinuteData.size());
    if (count == 0) return false;
    // A minute that joins is stamped with its end, as the day's minutes are (the first with
    // 9:31). That is the end of the bar before it, one minute on: the hub's end of its own bar
    // would stamp a period's last minute with the next period's opening, 11:30 as 13:00.
    const auto stamp = static_cast<std::int16_t>(clocks->getMinuteFromFZ(count - 1, 1) + 1);
    if (n < count) return true;
    // Two behind: the minute that just ended never showed as under way (its trades came with
    // its end) and joins now; more is a gap, which the day's reload fills.
    const std::int32_t behind = n - count;
    if (behind > 2) return false;
    // A clock a little ahead of the server's sees a minute end before the quote tells it: a
    // quote whose newest trade (stamped with its minute's end) is in a minute held
    // still holds nothing of the next one, and joined it would stamp its figures one on.
    const bool told = [&] {
        const std::int32_t h = info.hqtime / 10000, m = info.hqtime / 100 % 100, s = info.hqtime % 100;
        if (info.hqtime <= 0 || h >= 24 || m >= 60 || s >= 60) return true;  // no time: the clock tells
        const std::int32_t before = h * 3600 + m * 60 + s - 1;
        return clocks->getQorMinute(before / 3600, before / 60 % 60) > count;
    }();

    std::int64_t sum = 0;
    for (std::int32_t i = 0; i < std::min(count, n - 1); ++i) sum += m_MinuteData[static_cast<std::size_t>(i)].nowvol;
    std::int32_t vol = 0;
    float average = 0;
    if (!info.zsflag) {
        vol = std::max(0, toInt32(std::trunc(info.volume - static_cast<float>(sum))));
        average = info.volume == 0 ? 0 : info.amount / (info.volume * 100);
    } else {
        // The day's amount is a float: a few hundred yuan under the minutes' sum is its rounding.
        vol = std::max(0, toInt32(std::trunc((double(info.amount) - double(sum) * 100) / 100)));
        average = info.J_zgb;
        if (info.sellP.size() > 2) {
            const float third = std::strtof(info.sellP[2].c_str(), nullptr);
            if (third > 0.01f) average *= third;
        }
        // A quote without the index's average: the day's minutes carry it as the mean of the
        // index's levels so far, so the minute that takes the quote has the mean of those before
        // it and its own. A copy of the minute before's would stop the line where it was loaded.
        if (average < 0.01f) average = levelMean(behind == 0 ? n - 1 : count, info.nowP);
    }
    if (behind == 0) {
        // Through a break and after the close the clock's minute is the session's last, which
        // has ended: the server's figures of it, once held, stay.
        if (static_cast<std::size_t>(n - 1) >= serverMinutes_) {
            Minute_Unit& m = m_MinuteData[static_cast<std::size_t>(n - 1)];
            m.now = info.nowP;
            m.average = average;
            m.nowvol = vol;
        }
    } else if (told && (behind == 2 || vol > 0)) {
        // Two behind, what traded since the minutes held is the ended minute's, and the one under
        // way waits for its own trades. One behind, the minute under way is drawn once it has
        // traded: until then the quote holds nothing of it (a server that tells a minute when it
        // ends), and a copy of the last minute with no volume would be a stop of the cross-hair
        // that the day never had.
        Minute_Unit m;
        m.minute = stamp;
        m.now = info.nowP;
        m.average = average;
        m.nowvol = vol;
        m_MinuteData.push_back(m);
    }
    calIt();
    update();
    return true;
}

std::int32_t DataZstComponent::endedMinutes(std::int32_t nowHour, std::int32_t nowMinute) const {
    const HubClocks* clocks = hubClocks();
    if (!clocks || clocks->getQorMinute(nowHour, nowMinute) <= 1) return 0;
    // The minute under way a minute ago has ended; through a break and after the close that is
    // the session's last, which the minute under way by the clock still names.
    const std::int32_t before = nowHour * 60 + nowMinute - 1;
    return clocks->getQorMinute(before / 60, before % 60);
}

bool DataZstComponent::heldToday(std::size_t ended) const {
    // Two minutes beyond those ended: the one under way, and one a server ahead of the clock
    // has told.
    return m_MinuteData.size() <= ended + 2;
}

bool DataZstComponent::awaitsServerMinutes(std::int32_t nowHour, std::int32_t nowMinute) const {
    const auto ended = static_cast<std::size_t>(std::max(0, endedMinutes(nowHour, nowMinute)));
    return dataFlag && ended > serverMinutes_ && heldToday(ended);
}

void DataZstComponent::takeServerMinutes(const std::vector<Minute_Unit>& minutes, std::int32_t nowHour,
                                         std::int32_t nowMinute) {
    const auto ended = static_cast<std::size_t>(std::max(0, endedMinutes(nowHour, nowMinute)));
    if (!heldToday(ended)) return;
    serverMinutes_ = std::min(minutes.size(), ended);
    if (m_MinuteData.size() < serverMinutes_) m_MinuteData.resize(serverMinutes_);
    std::copy_n(minutes.begin(), serverMinutes_, m_MinuteData.begin());
}

void DataZstComponent::ResetKcbPhView() {
    const std::int32_t status = currInfo ? currInfo->ksszt : 0;
    const bool afterHours = status == 5 || status == 6 || status == 7 || status == 11;
    if (m_bkcbflag && afterHours) {
        if (kcbphView_->alpha() == 0) {
            kcbphView_->setAlpha(1);
            kcbphView_->show();
            kcbphView_->raise();
        }
    } else if (kcbphView_->alpha() != 0) {
        kcbphView_->setAlpha(0);
        kcbphView_->hide();
        kcbphView_->lower();
    }
}

void DataZstComponent::OnKcbPhView() {
    if (!m_bkcbflag || !currInfo || kcbphView_->alpha() == 0) return;
    if (afterHoursOpener) afterHoursOpener(*currInfo);
}

}  // namespace etrade
