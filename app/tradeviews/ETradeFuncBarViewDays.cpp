// The bar follows the local day in a terminal left running: past midnight the pickers'
// latest day moves on, and a default range moves with it.
#include "tradeviews/ETradeFuncBarView.h"

#include "quote/HubState.h"
#include "ui/MainThread.h"

#include <QDateEdit>

#include <algorithm>
#include <cmath>

namespace etrade {
namespace {

// The wait is cut short so that a wall clock that jumps (a sleeping machine, a changed time
// zone) is noticed within the hour.
constexpr qint64 kLongestDayWaitMs = 3600 * 1000;
// Past midnight by a second, so that the new day has surely begun when the check runs.
constexpr qint64 kPastMidnightMs = 1000;

}  // namespace

QDate ETradeFuncBarView::today() const {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(nowSeconds() * 1000))).date();
}

void ETradeFuncBarView::raiseLatestDate() {
    day_ = today();
    const QDate latest = limitLifted_ ? QDate(9999, 12, 31) : day_;
    // Only ever later: a wall clock set back keeps the limit, and the dates shown never move.
    if (latestDay_.isValid() && latest <= latestDay_) return;
    latestDay_ = latest;
    sDate_->setMaximumDate(latest);
    eDate_->setMaximumDate(latest);
}

void ETradeFuncBarView::watchForNextDay() {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(nowSeconds() * 1000)));
    const qint64 untilMidnight = now.msecsTo(now.date().addDays(1).startOfDay()) + kPastMidnightMs;
    const qint64 wait = std::clamp<qint64>(untilMidnight, kPastMidnightMs, kLongestDayWaitMs);
    platform::ui::MainThread::after(static_cast<int>(wait), this, [this] { checkDay(); });
}

void ETradeFuncBarView::checkDay() {
    watchForNextDay();
    if (today() == day_) return;
    raiseLatestDate();
    if (!defaultRange_) return;
    // The hub keeps one range for all pages: only the bar whose dates it still holds writes
    // the new day's range; another page's bar sets its own anew when it is shown.
    const bool ours = holdsStoredRange();
    showDefaultRange(showType_);
    if (!ours) return;
    storeDate(true);
    storeDate(false);
}

bool ETradeFuncBarView::holdsStoredRange() const {
    const HubState* state = hubState();
    return state != nullptr && state->saveDate.dstartDate == storedStart_ && state->saveDate.dendDate == storedEnd_;
}

}  // namespace etrade
