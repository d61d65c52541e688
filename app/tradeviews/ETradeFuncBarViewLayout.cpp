// The bar's right-hand side: refresh, cancel and paging buttons, the row total and the
// funds lines of the funds page.
#include "tradeviews/ETradeFuncBarView.h"

#include "quote/HubState.h"
#include "records/ClientInfo.h"
#include "ui/BottomLeftFrame.h"
#include "ui/Fonts.h"

#include <QDateEdit>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>

#include <cmath>
#include <cstdio>
#include <optional>

namespace etrade {
namespace {

constexpr double kBarButtonWidth = 40;
constexpr double kFundsLineHeight = 25;

// The amount as the line prints it: the sums of the broker's amounts leave a trace of rounding,
// and a profit of nothing reads "0.00", not "-0.00".
double shownAmount(double value, int decimals) {
    return std::fabs(value) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : value;
}

QString fundsLineText(int currency, const st_zjgfinfo& z) {
    const auto c = static_cast<std::size_t>(currency);
    const int d = c == kCurrencyUsd ? 3 : 2;
    const double ye = shownAmount(z.ye[c], d), keyong = shownAmount(z.keyong[c], d), zsz = shownAmount(z.zsz[c], d),
                 zzc = shownAmount(z.zzc[c], d), fdyk = shownAmount(z.fdyk[c], d);
    char text[256];
    if (c == kCurrencyUsd)
        std::snprintf(text, sizeof text, "美  元 : 余额:%.3f  可用:%.3f  参考市值:%.3f  资产:%.3f  参考盈亏:%.3f", ye,
                      keyong, zsz, zzc, fdyk);
    else if (c == kCurrencyHkd)
        std::snprintf(text, sizeof text, "港  币 : 余额:%.2f  可用:%.2f  参考市值:%.2f  资产:%.2f  参考盈亏:%.2f", ye,
                      keyong, zsz, zzc, fdyk);
    else
        std::snprintf(text, sizeof text, "人民币: 余额:%.2f  可用:%.2f  参考市值:%.2f  资产:%.2f  参考盈亏:%.2f", ye,
                      keyong, zsz, zzc, fdyk);
    return QString::fromUtf8(text);
}

}  // namespace

double ETradeFuncBarView::placePaging(double x) {
    const double h = viewRect_.height();
    if (nmaxpage_ < 2) return x;
    if (nmaxpage_ == 2) {
        const bool second = pageIndex_ == 1;
        platform::ui::BottomLeftFrame::place(second ? prev_ : next_, QRectF(x, 2, kBarButtonWidth, h - 4));
        platform::ui::BottomLeftFrame::place(second ? next_ : prev_, QRectF());
        return x - kBarButtonWidth;
    }
    platform::ui::BottomLeftFrame::place(next_, QRectF(x, 2, kBarButtonWidth, h - 4));
    x -= kBarButtonWidth;
    platform::ui::BottomLeftFrame::place(prev_, QRectF(x, 2, kBarButtonWidth, h - 4));
    x -= kBarButtonWidth;
    if (pageIndex_ >= nmaxpage_ - 1)
        platform::ui::BottomLeftFrame::place(next_, QRectF());
    else if (pageIndex_ == 0)
        platform::ui::BottomLeftFrame::place(prev_, QRectF());
    return x;
}

void ETradeFuncBarView::setQuerying(bool on) {
    if (on && fundsRead_) {
        fundsRead_ = false;
        if (querying_) resetbarView();
    }
    if (querying_ == on && !(on && failed_)) return;
    querying_ = on;
    if (on) failed_ = false;
    resetbarView();
}

void ETradeFuncBarView::setFailed(bool on) {
    if (failed_ == on) return;
    failed_ = on;
    resetbarView();
}

void ETradeFuncBarView::setFundsRead(bool on) {
    if (fundsRead_ == on) return;
    fundsRead_ = on;
    resetbarView();
}

void ETradeFuncBarView::setCancelling(bool on) {
    if (cancelling_ == on) return;
    cancelling_ = on;
    chedan_->setEnabled(!on);
    resetbarView();
}

double ETradeFuncBarView::placeRowTotal(double x, double y, double h) {
    // Over a range of dates, an empty answer says that the range holds nothing, not only a count.
    const std::optional<QRectF> dates = platform::ui::BottomLeftFrame::frameOf(sDate_);
    const QString text = rowTotalText(dates && !dates->isEmpty());
    const double W = QFontMetricsF(platform::ui::Fonts::systemFont(18)).horizontalAdvance(text);
    pageInfo_->setText(text);
    platform::ui::BottomLeftFrame::place(pageInfo_, QRectF(x + kBarButtonWidth - W, y, W, h));
    return W;
}

QString ETradeFuncBarView::rowTotalText(bool dated) const {
    if (cancelling_) return QString::fromUtf8(kCancellingText);
    if (querying_) return QString::fromUtf8(kQueryingText);
    if (failed_) return QString::fromUtf8(kFailedText);
    if (!dated) return QStringLiteral("共%1条").arg(ntotalline_);
    const auto day = [](const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); };
    const bool queried = queriedStart_.isValid() && queriedEnd_.isValid();
    // Rows of a range the fields no longer show would read as the new range's.
    if (!queried || (queriedStart_ == sDate_->date() && queriedEnd_ == eDate_->date()))
        return ntotalline_ == 0 ? QStringLiteral("共0条,%1至%2没有记录").arg(day(sDate_->date()), day(eDate_->date()))
                                : QStringLiteral("共%1条").arg(ntotalline_);
    const QString held = ntotalline_ == 0
        ? QStringLiteral("%1至%2没有记录").arg(day(queriedStart_), day(queriedEnd_))
        : QStringLiteral("共%1条,为%2至%3的记录").arg(ntotalline_).arg(day(queriedStart_), day(queriedEnd_));
    if (!refusal_.isEmpty()) return QStringLiteral("未查询:%1;列表仍是").arg(refusal_) + held;
    return held + QStringLiteral(";按回车查询新日期");
}

void ETradeFuncBarView::resetbarView() {
    if (showType_ == 6) {
        resetFundsView();
        return;
    }
    const double w = viewRect_.width();
    const double h = viewRect_.height();
    platform::ui::BottomLeftFrame::place(refresh_, QRectF(w - kBarButtonWidth, 2, kBarButtonWidth, h - 4));
    double x = w - 2 * kBarButtonWidth;
    if (showType_ == 7 || showType_ == 120 || showType_ == 138) {
        platform::ui::BottomLeftFrame::place(chedan_, QRectF(x, 2, kBarButtonWidth, h - 4));
        x -= kBarButtonWidth;
    }
    x = placePaging(x);
    placeRowTotal(x, 2, h - 4);
}

void ETradeFuncBarView::resetFundsView() {
    const double w = viewRect_.width();
    const double h = viewRect_.height();
    st_zjgfinfo z{};
    if (const HubState* state = hubState(); state && state->clientinfos) z = state->clientinfos->stzjgf;
    platform::ui::BottomLeftFrame::place(refresh_, QRectF(w - kBarButtonWidth, 2, kBarButtonWidth, h - 4));
    const double x = placePaging(w - 2 * kBarButtonWidth);
    const double W = placeRowTotal(x, 2, h - 4);
    const double L = x + kBarButtonWidth - W;
    double y = h - kFundsLineHeight;
    bool any = false;
    for (int c = 0; c < 3; ++c) {
        platform::ui::BottomLeftFrame::place(fundsLines_[c], QRectF());
        if (!fundsRead_ || !(z.zzc[static_cast<std::size_t>(c)] > 0)) continue;
        any = true;
        fundsLines_[c]->setText(fundsLineText(c, z));
        platform::ui::BottomLeftFrame::place(fundsLines_[c], QRectF(0, y, w - 200, kFundsLineHeight));
        y -= kFundsLineHeight;
    }
    if (!any) {
        // Blank rather than the previous read's figures: the row total says why.
        fundsLines_[0]->setText(fundsRead_ ? fundsLineText(0, z) : QString());
        platform::ui::BottomLeftFrame::place(fundsLines_[0], QRectF(0, y, w - 200, kFundsLineHeight));
        y -= kFundsLineHeight;
    }
    const double Y = y + kFundsLineHeight;
    platform::ui::BottomLeftFrame::place(refresh_, QRectF(w - kBarButtonWidth, Y + 2, kBarButtonWidth, 25));
    platform::ui::BottomLeftFrame::place(pageInfo_, QRectF(std::trunc(L), Y, W, 25));
}

}  // namespace etrade
