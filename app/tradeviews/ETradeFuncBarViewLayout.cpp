// The bar's right-hand side: refresh, cancel and paging buttons, the row total and the
// funds lines of the funds page.
#include "tradeviews/ETradeFuncBarView.h"

#include "quote/HubState.h"
#include "records/ClientInfo.h"
#include "ui/BottomLeftFrame.h"
#include "ui/Fonts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFont>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <vector>

namespace etrade {
namespace {

constexpr double kBarButtonWidth = 40;
// The row total keeps this far from the fields, and a little room at its ends.
constexpr double kStatusGap = 8;
constexpr double kStatusMargin = 4;
constexpr double kFundsLineHeight = 25;
// The funds lines leave the bar's right-hand side to the row total and the buttons.
constexpr double kFundsRightSide = 200;

// The amount as the line prints it: the sums of the broker's amounts leave a trace of rounding,
// and a profit of nothing reads "0.00", not "-0.00".
double shownAmount(double value, int decimals) {
    return std::fabs(value) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : value;
}

constexpr const char* kFundsGap = "  ";

// The line's items, each a name with its figure, the currency's name before the first: a line
// too wide for its room breaks between them, never within a figure.
std::vector<QString> fundsLineItems(int currency, const st_zjgfinfo& z) {
    const auto c = static_cast<std::size_t>(currency);
    const int d = c == kCurrencyUsd ? 3 : 2;
    const char* lead = c == kCurrencyUsd ? "美  元 : " : c == kCurrencyHkd ? "港  币 : " : "人民币: ";
    const auto item = [d](const char* name, double value) {
        return QString::fromUtf8(name) + QString::asprintf("%.*f", d, shownAmount(value, d));
    };
    return {QString::fromUtf8(lead) + item("余额:", z.ye[c]), item("可用:", z.keyong[c]), item("参考市值:", z.zsz[c]),
            item("资产:", z.zzc[c]), item("参考盈亏:", z.fdyk[c])};
}

// The items in rows no wider than `room` where they can be, at least one item a row.
QStringList fundsRowsOf(const std::vector<QString>& items, const QFontMetricsF& metrics, double room) {
    QStringList rows;
    for (const QString& item : items) {
        const QString longer = rows.isEmpty() ? QString() : rows.back() + QLatin1String(kFundsGap) + item;
        if (!rows.isEmpty() && metrics.horizontalAdvance(longer) <= room)
            rows.back() = longer;
        else
            rows.append(item);
    }
    return rows;
}

// The row total's clauses (parted by ';') in rows no wider than `room` where they can be, at
// least one clause a row; a row that a clause follows keeps its ';'. A clause wider than the
// room alone is cut at its end.
QStringList clauseRowsOf(const QStringList& clauses, const QFontMetricsF& metrics, double room) {
    QStringList rows;
    for (const QString& clause : clauses) {
        if (!rows.isEmpty()) {
            const QString longer = rows.back() + QLatin1Char(';') + clause;
            if (metrics.horizontalAdvance(longer + QLatin1Char(';')) <= room) {
                rows.back() = longer;
                continue;
            }
            rows.back() += QLatin1Char(';');
        }
        rows.append(clause);
    }
    for (QString& row : rows) row = metrics.elidedText(row, Qt::ElideRight, room);
    return rows;
}

double widestRow(const QStringList& rows, const QFont& font) {
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString& row : rows) widest = std::max(widest, metrics.horizontalAdvance(row));
    return widest;
}

struct FittedFundsLine {
    QStringList rows;
    QFont font;
};

// The line whole on one row when it fits its room, else broken between its figures; a figure
// wider than the room alone is shown in a smaller font. A figure cut short would read as
// another amount.
FittedFundsLine fitFundsLine(const std::vector<QString>& items, const QFont& font, double room) {
    FittedFundsLine line{fundsRowsOf(items, QFontMetricsF(font), room), font};
    for (int step = 0; step < 8 && room > 0; ++step) {
        const double widest = widestRow(line.rows, line.font);
        if (widest <= room) break;
        const double scale = room / widest;
        if (line.font.pointSizeF() > 0)
            line.font.setPointSizeF(
                std::max(1.0, std::min(line.font.pointSizeF() * scale, line.font.pointSizeF() - 0.5)));
        else
            line.font.setPixelSize(
                std::max(1, std::min(static_cast<int>(line.font.pixelSize() * scale), line.font.pixelSize() - 1)));
    }
    return line;
}

}  // namespace

double ETradeFuncBarView::placePaging(double x, double h, double y) {
    if (nmaxpage_ < 2) return x;
    if (nmaxpage_ == 2) {
        const bool second = pageIndex_ == 1;
        platform::ui::BottomLeftFrame::place(second ? prev_ : next_, QRectF(x, y, kBarButtonWidth, h - 4));
        platform::ui::BottomLeftFrame::place(second ? next_ : prev_, QRectF());
        return x - kBarButtonWidth;
    }
    platform::ui::BottomLeftFrame::place(next_, QRectF(x, y, kBarButtonWidth, h - 4));
    x -= kBarButtonWidth;
    platform::ui::BottomLeftFrame::place(prev_, QRectF(x, y, kBarButtonWidth, h - 4));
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
    if (on) failed_ = notOffered_ = false;
    resetbarView();
}

void ETradeFuncBarView::setFailed(bool on, bool notOffered) {
    notOffered = on && notOffered;
    if (failed_ == on && notOffered_ == notOffered) return;
    failed_ = on;
    notOffered_ = notOffered;
    resetbarView();
}

QString ETradeFuncBarView::failureText() const {
    return QString::fromUtf8(notOffered_ ? kNotOfferedText : kFailedText);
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

double ETradeFuncBarView::statusRight(double width) const {
    double right = width - kBarButtonWidth;
    if (showType_ == 7 || showType_ == 120 || showType_ == 138) right -= kBarButtonWidth;
    if (nmaxpage_ == 2)
        right -= kBarButtonWidth;
    else if (nmaxpage_ > 2)
        right -= 2 * kBarButtonWidth;
    return right;
}

double ETradeFuncBarView::leftControlsEnd() const {
    double end = 0;
    for (const QWidget* control :
         std::initializer_list<const QWidget*>{bankBox_, sDateLabel_, sDate_, eDateLabel_, eDate_})
        if (const std::optional<QRectF> frame = platform::ui::BottomLeftFrame::frameOf(control);
            frame && !frame->isEmpty())
            end = std::max(end, frame->right());
    return end;
}

ETradeFuncBarView::StatusLines ETradeFuncBarView::statusLines(double width) const {
    const std::optional<QRectF> dates = platform::ui::BottomLeftFrame::frameOf(sDate_);
    const bool dated = dates && !dates->isEmpty();
    const QString text = rowTotalText(dated);
    const QFontMetricsF metrics(pageInfo_->font());
    const double room = statusRight(width) - leftControlsEnd() - kStatusGap;
    if (!dated || metrics.horizontalAdvance(text) + kStatusMargin <= room) return {{text}, true};
    return {clauseRowsOf(text.split(QLatin1Char(';')), metrics, width - 2 * kStatusGap - kStatusMargin), false};
}

int ETradeFuncBarView::statusRows(double width) const {
    const StatusLines lines = statusLines(width);
    return lines.beside ? 1 : 1 + static_cast<int>(lines.rows.size());
}

bool ETradeFuncBarView::askForRows() {
    barViewDelegate* host = delegate_.get();
    if (host == nullptr || askingRows_ || viewRect_.height() <= 0) return false;
    const long rows = statusRows(viewRect_.width());
    if (std::lround(viewRect_.height() / kRowHeight) == rows) return false;
    askingRows_ = true;
    host->barRowsChanged();
    askingRows_ = false;
    return std::lround(viewRect_.height() / kRowHeight) == rows;
}

void ETradeFuncBarView::placeStatus(double right) {
    const double w = viewRect_.width();
    const StatusLines lines = statusLines(w);
    const QFontMetricsF metrics(pageInfo_->font());
    const auto rows = static_cast<double>(lines.rows.size());
    const double rowY = dateRowY();
    pageInfo_->setToolTip(QString());
    if (lines.beside) {
        const QString& text = lines.rows.front();
        const double W = std::ceil(metrics.horizontalAdvance(text)) + kStatusMargin;
        pageInfo_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        pageInfo_->setText(text);
        platform::ui::BottomLeftFrame::place(pageInfo_, QRectF(right - W, rowY + 2, W, kRowHeight - 4));
    } else if (viewRect_.height() >= kRowHeight * (1 + rows) - 0.5) {
        // Rows of their own below the fields, across the bar: the fields, 查询 and the paging
        // buttons keep to the top row, so that none moves as the words change.
        pageInfo_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        pageInfo_->setText(lines.rows.join(QLatin1Char('\n')));
        platform::ui::BottomLeftFrame::place(
            pageInfo_, QRectF(kStatusGap, rowY - kRowHeight * rows, w - 2 * kStatusGap, kRowHeight * rows));
    } else {
        // A host that gives the words no rows: cut at their end beside the fields, whole in the tip.
        const QString whole = lines.rows.join(QString());
        const double room = std::max(0.0, right - leftControlsEnd() - kStatusGap);
        pageInfo_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        pageInfo_->setText(metrics.elidedText(whole, Qt::ElideRight, room - kStatusMargin));
        pageInfo_->setToolTip(whole);
        platform::ui::BottomLeftFrame::place(pageInfo_, QRectF(right - room, rowY + 2, room, kRowHeight - 4));
    }
}

QString ETradeFuncBarView::rowTotalText(bool dated) const {
    if (cancelling_) return QString::fromUtf8(kCancellingText);
    if (querying_) return QString::fromUtf8(kQueryingText);
    if (!dated) return failed_ ? failureText() : QStringLiteral("共%1条").arg(ntotalline_);
    return dateWord_.isEmpty() ? rangeText() : dateWord_ + QStringLiteral(";") + rangeText();
}

QString ETradeFuncBarView::rangeText() const {
    if (failed_) return failureText();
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
    // The host laid the bar out again at the rows its words take.
    if (askForRows()) return;
    const double w = viewRect_.width();
    // The fields and buttons keep to the top row when the words take rows below it.
    placeDateRow();
    const double h = std::min(viewRect_.height(), kRowHeight);
    const double y = dateRowY() + 2;
    platform::ui::BottomLeftFrame::place(refresh_, QRectF(w - kBarButtonWidth, y, kBarButtonWidth, h - 4));
    double x = w - 2 * kBarButtonWidth;
    if (showType_ == 7 || showType_ == 120 || showType_ == 138) {
        platform::ui::BottomLeftFrame::place(chedan_, QRectF(x, y, kBarButtonWidth, h - 4));
        x -= kBarButtonWidth;
    }
    x = placePaging(x, h, y);
    placeStatus(x + kBarButtonWidth);
}

std::vector<int> ETradeFuncBarView::fundsCurrencies() const {
    std::vector<int> shown;
    const st_zjgfinfo& z = fundsFigures();
    for (int c = 0; c < 3; ++c)
        if (fundsRead_ && z.zzc[static_cast<std::size_t>(c)] > 0) shown.push_back(c);
    // None positive: the yuan line alone, blank rather than the previous read's figures (the
    // row total says why).
    if (shown.empty()) shown.push_back(0);
    return shown;
}

st_zjgfinfo ETradeFuncBarView::fundsFigures() const {
    if (const HubState* state = hubState(); state && state->clientinfos) return state->clientinfos->stzjgf;
    return {};
}

QStringList ETradeFuncBarView::fundsLineRows(int currency, double room, QFont* font) const {
    if (!fundsRead_) return {QString()};
    FittedFundsLine line = fitFundsLine(fundsLineItems(currency, fundsFigures()), this->font(), room);
    if (font) *font = line.font;
    return line.rows;
}

int ETradeFuncBarView::fundsRows(double width) const {
    int rows = 0;
    for (int c : fundsCurrencies()) rows += static_cast<int>(fundsLineRows(c, width - kFundsRightSide).size());
    return rows;
}

void ETradeFuncBarView::resetFundsView() {
    const double w = viewRect_.width();
    const double h = viewRect_.height();
    platform::ui::BottomLeftFrame::place(refresh_, QRectF(w - kBarButtonWidth, 2, kBarButtonWidth, h - 4));
    const double x = placePaging(w - 2 * kBarButtonWidth, h);
    const double W = placeRowTotal(x, 2, h - 4);
    const double L = x + kBarButtonWidth - W;
    double y = h - kFundsLineHeight;
    for (QLabel* line : fundsLines_) platform::ui::BottomLeftFrame::place(line, QRectF());
    for (int c : fundsCurrencies()) {
        QLabel* label = fundsLines_[c];
        QFont font = this->font();
        const QStringList rows = fundsLineRows(c, w - kFundsRightSide, &font);
        label->setFont(font);
        label->setText(rows.join(QLatin1Char('\n')));
        const double tall = kFundsLineHeight * static_cast<double>(rows.size());
        platform::ui::BottomLeftFrame::place(label, QRectF(0, y + kFundsLineHeight - tall, w - kFundsRightSide, tall));
        y -= tall;
    }
    const double Y = y + kFundsLineHeight;
    platform::ui::BottomLeftFrame::place(refresh_, QRectF(w - kBarButtonWidth, Y + 2, kBarButtonWidth, 25));
    platform::ui::BottomLeftFrame::place(pageInfo_, QRectF(std::trunc(L), Y, W, 25));
}

}  // namespace etrade
