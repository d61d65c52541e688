#include "tradeviews/LockScreen.h"

#include "tradeviews/DBPHZLockScreen.h"

#include "shell/LeaveQuestion.h"
#include "quote/HubState.h"
#include "quote/TradeConnection.h"
#include "quote/TradeRequests.h"
#include "records/ClientInfo.h"

#include "ui/MainThread.h"

#include <QLabel>
#include <QPushButton>
#include <charconv>

namespace etrade {

namespace {

constexpr int kLockFocusDelayMs = 100;
constexpr int kLockEndSessionTag = 0;

}  // namespace

LockScreen::LockScreen(const QRectF& frame, EGetData* theData, QWidget* parent)
    : LockScreenPanel(frame, theData, parent) {
    tipsLabel = makeLabel(kTips, 16, Qt::black);
    passwordText = new CustomSecureTextField(this);
    passwordText->setTag(kPasswordTag);
    passwordText->setFocusDelegate(this);
    doneButton = makeButton(QStringLiteral("确定"));
    cancelButton = makeButton(QStringLiteral("取消"));
    closeButton = makeButton(QStringLiteral("退出"));
    connect(doneButton, &QPushButton::clicked, this, [this] { doneButtonClick(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancelButtonClick(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { closeButtonClick(); });
    layoutControls();
}

void LockScreen::install(MainViewPaneMakers& parts) {
    parts.lockScreen = [](EGetData* data, const QRectF& frame, QWidget* parent) -> TradeLockPanel* {
        return new LockScreen(frame, data, parent);
    };
    parts.collateralLogin = [](EGetData* data, const QRectF& frame, QWidget* parent) -> TradeLockPanel* {
        return new DBPHZLockScreen(frame, data, parent);
    };
}

void LockScreen::layoutControls() {
    const double w = width();
    const double h = height();
    const double T = static_cast<double>(0.6f * static_cast<float>(h));
    place(tipsLabel, {0, T, w, 30});
    place(passwordText, {w / 2 - 100, T - 30, 200, 30});
    place(doneButton, {w / 2 - 100, T - 70, 60, 30});
    place(cancelButton, {w / 2 - 30, T - 70, 60, 30});
    place(closeButton, {w / 2 + 40, T - 70, 60, 30});
}

bool LockScreen::wanted() const {
    const HubState* state = hubState();
    return state && state->clientinfos && state->clientinfos->m_blocking;
}

void LockScreen::onviewWillAppear() {
    // While a change of the trading password is in doubt the trader is told that either
    // password opens the pane, as the box of the change said.
    const HubState* state = hubState();
    tipsLabel->setText(state && state->m_jymmDoubtHash != 0 ? kDoubtTips : kTips);
    passwordText->setFocus();
}

bool LockScreen::entryUnlocks() const {
    const TradeRequests* trade = tradeRequests();
    const HubState* state = hubState();
    if (!trade || !state || state->m_jymmhash == 0) return false;
    const platform::Secret<std::string> entry = secretText(*passwordText);
    // Either password of a change in doubt: the terminal cannot tell which the broker holds,
    // so neither may count as a wrong try.
    return !entry.empty() && trade->IsEitherJymm(entry.view());
}

void LockScreen::doneButtonClick() {
    if (TradeRequests* trade = tradeRequests()) trade->jyhasoper();
    if (entryUnlocks()) {
        nerrornum = 0;
        passwordText->clear();
        if (HubState* state = hubState(); state && state->clientinfos) state->clientinfos->m_blocking = false;
        if (TradeDelegate* d = tradeDelegate()) d->unlockButtonClick();
        return;
    }
    // Nothing typed is no password tried: a Return pressed early costs none of the tries.
    if (passwordText->text().isEmpty()) {
        handleResult(alert(QStringLiteral("请输入交易密码")), kPasswordTag);
        return;
    }
    const std::int32_t before = nerrornum++;
    if (before < kCountedTries) {
        // Emptied before its box: the refused entry is not left behind it, nor sent again by
        // the next Return.
        passwordText->clear();
        const bool confirmed =
            alert(QStringLiteral("密码输入错误,请重新输入(您还有%1次尝试机会)!").arg(kCountedTries - before));
        handleResult(confirmed, kPasswordTag);
        return;
    }
    nerrornum = 0;
    const bool linkIn = linkLoggedIn();
    const bool confirmed = alert(QStringLiteral("您输入密码的错误次数超过5次,请重新登录!"));
    handleResult(confirmed && !endedUnderTheBox(linkIn), kLockEndSessionTag);
}

void LockScreen::cancelButtonClick() {
    if (TradeDelegate* d = tradeDelegate()) d->minButtonClick();
}

void LockScreen::closeButtonClick() {
    const std::string question = LeaveQuestion::of(hubState()).text;
    const bool linkIn = linkLoggedIn();
    const bool confirmed = alert(QString::fromStdString(question), true);
    handleResult(confirmed && !endedUnderTheBox(linkIn), kLockEndSessionTag);
}

bool LockScreen::linkLoggedIn() const {
    const TradeRequests* trade = tradeRequests();
    const TradeConnection* link = trade ? trade->g_TradeComm() : nullptr;
    return link && link->tradeLoginFlag == 1 && !link->m_blogout;
}

// The server refused the session while the box was open: its link is logged out, and the box
// that tells of it takes the trader to the login. Leaving here too would log out a second time.
bool LockScreen::endedUnderTheBox(bool linkWasIn) const { return linkWasIn && !linkLoggedIn(); }

void LockScreen::handleResult(bool confirmed, std::int32_t tag) {
    if (!confirmed) return;
    if (tag != kLockEndSessionTag) {
        const std::string text = std::to_string(tag);
        platform::ui::MainThread::after(kLockFocusDelayMs, this, [this, text] { dealErrorFocus(text); });
        return;
    }
    nerrornum = 0;
    if (TradeDelegate* d = tradeDelegate()) d->closeButtonClick();
}

void LockScreen::dealErrorFocus(const std::string& text) {
    int number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    if (number == kPasswordTag) passwordText->setFocus();
}

void LockScreen::getEnter(int tag) {
    if (tag != kPasswordTag) return;
    // Off the field while the check's box is up: the release of the Return that closes it
    // must not reach the field as a new entry. A wrong entry brings the focus back (0.1 s).
    doneButton->setFocus();
    doneButtonClick();
}

}  // namespace etrade
