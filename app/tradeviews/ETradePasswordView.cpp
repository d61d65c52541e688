#include "tradeviews/ETradePasswordView.h"

#include "tradeviews/OwedRequestsTeller.h"
#include "tradeviews/TradeFormControls.h"
#include "tradeviews/RequestGate.h"
#include "tradeviews/TradeReceivers.h"
#include "uikit/TradeSessionWatch.h"

#include "quote/HubState.h"
#include "quote/TradeRequests.h"
#include "records/AsyncRecver.h"
#include "records/ClientInfo.h"
#include "records/OwedRequestsKept.h"
#include "records/ParseRecv.h"
#include "uikit/CustonTextField.h"

#include "ui/BottomLeftFrame.h"
#include "ui/MainThread.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <any>
#include <charconv>
#include <string>
#include <utility>

namespace etrade {

namespace {

constexpr int kPwFocusDelayMs = 100;
// The alerts' tags: the field that takes the focus afterwards, or what else follows.
constexpr std::int32_t kPwFocusCurrent = 0;
constexpr std::int32_t kPwFocusNew = 1;
constexpr std::int32_t kPwFocusConfirm = 2;
constexpr std::int32_t kPwRetypeNew = 3;  // both new fields emptied
constexpr std::int32_t kPwSentTag = 4;  // success: fields emptied, busy left
constexpr std::int32_t kPwFailedTag = 5;  // failure: busy left

struct PwCaptions {
    const char* current;
    const char* fresh;
    const char* confirm;
};

constexpr PwCaptions kPwCaptions[] = {
    {"当前交易密码:", "新交易密码:", "确认新交易密码:"},
    {"当前资金密码:", "新资金密码:", "确认新资金密码:"},
};

constexpr const char* kPwLateLead = "收到迟到的密码修改应答:\r";

bool isPasswordChange(std::int32_t reqIndex) {
    return reqIndex == ETradePasswordView::kTradePasswordIndex || reqIndex == ETradePasswordView::kFundPasswordIndex;
}

std::string pwKindName(std::int32_t reqIndex) {
    return reqIndex == ETradePasswordView::kTradePasswordIndex ? "交易密码" : "资金密码";
}

PasswordInDoubt::Kind pwDoubtKind(std::int32_t reqIndex) {
    return reqIndex == ETradePasswordView::kTradePasswordIndex ? PasswordInDoubt::Kind::Trade
                                                               : PasswordInDoubt::Kind::Fund;
}

// The change went out and no answer came in time: the broker may hold either password, so
// "failed" would send the trader back to a password that may no longer open anything. It
// says which to try, and where the terminal itself takes them all: after `changes` changes
// given up in a row, as many new passwords as those and the one before them.
std::string pwUnknownText(std::int32_t reqIndex, const ParseRecv& p, std::size_t changes) {
    const std::string kind = pwKindName(reqIndex);
    const PasswordInDoubt::Kind doubt = pwDoubtKind(reqIndex);
    std::string text = "密码修改结果未知:修改" + kind + "的请求已发出,但未能及时收到证券系统的应答(" + p.psErrorData +
        ")。\r在结果确认之前," + OwedRequestsKept::doubtCandidates(doubt, changes) + "都可能有效:";
    if (reqIndex == ETradePasswordView::kTradePasswordIndex)
        text += std::string(changes > 1 ? "解锁交易界面时均可使用;" : "解锁交易界面时两者均可使用;") + "重新登录时" +
            OwedRequestsKept::doubtTryOrder(doubt, changes) + "。";
    else
        text += "使用资金密码时" + OwedRequestsKept::doubtTryOrder(doubt, changes) + "。";
    // A link that went with the change on the wire brings no late answer.
    if (p.requestSerial != 0) text += "\r收到迟到的应答时将另行告知。";
    return text;
}

// The fund password's change whose late answer will not come any more.
std::string pwStillUnknownText(std::size_t changes) {
    const PasswordInDoubt::Kind fund = PasswordInDoubt::Kind::Fund;
    return "资金密码修改结果仍未知:该请求的应答已不会到达。\r" + OwedRequestsKept::doubtCandidates(fund, changes) +
        "都可能有效:使用资金密码时" + OwedRequestsKept::doubtTryOrder(fund, changes) + "。";
}

std::string pwChangedText(std::int32_t reqIndex) {
    return reqIndex == ETradePasswordView::kTradePasswordIndex ? "交易密码已经更改,请记住新交易密码!"
                                                               : "资金密码已经更改,请记住新资金密码!";
}

}  // namespace

ETradePasswordView::ETradePasswordView(const QRectF& frame, EGetData* theData, QWidget* parent)
    : PasswordPage(frame, theData, parent), viewRect_(frame) {
    setObjectName(QStringLiteral("ETradePasswordView"));
    if (AsyncRecver* receivers = tradeReceivers(tradeRequests())) tradeindex = receivers->SetWinobjs(this);
    m_xgmmlxArr_ = {QStringLiteral("交易密码"), QStringLiteral("资金密码")};
    m_xgmmlxArrDM_ = {QStringLiteral("0"), QStringLiteral("1")};
    auto& centre = platform::NotificationCenter::defaultCenter();
    // Only this page's own posts: they carry the page as their sender.
    observer_ = centre.addObserver(
        kNotification, [this](const platform::Notification& n) { OnPassConfirm(n); }, this);
    observer1_ = centre.addObserver(
        kNotification1, [this](const platform::Notification& n) { OnPassConfirm1(n); }, this);

    showTipsLabel = TradeFormControls::caption(
        this, QStringLiteral("您最多可以设置%1位新密码,建议使用6位新密码，只允许输入0－9,a-z,A-Z").arg(kMaxLength),
        Qt::red);
    xzmmlxLabel = TradeFormControls::caption(this, QStringLiteral("选择密码类型:"));
    xgmmxlComboBox = TradeFormControls::choiceList(this, 0);
    xgmmxlComboBox->addItems(m_xgmmlxArr_);
    xgmmxlComboBox->setCurrentIndex(0);
    connect(xgmmxlComboBox, &QComboBox::activated, this, [this](int index) { comboBoxSelectionDidChange(index); });
    oldPasswordLabel = TradeFormControls::caption(this, {});
    oldPasswordText = TradeFormControls::secureField(this, kOldTag, this, kMaxLength, true);
    newPasswordLabel = TradeFormControls::caption(this, {});
    newPasswordText = TradeFormControls::secureField(this, kNewTag, this, kMaxLength, true);
    newPasswordConfirmLabel = TradeFormControls::caption(this, {});
    newPasswordConfirmText = TradeFormControls::secureField(this, kConfirmTag, this, kMaxLength, true);
    setTabOrder(oldPasswordText, newPasswordText);
    setTabOrder(newPasswordText, newPasswordConfirmText);
    doneButton = TradeFormControls::button(this, QStringLiteral("确定更改"));
    connect(doneButton, &QPushButton::clicked, this, [this] { doneButtonClick(); });
    setCaptions(0);
    TradeFormControls::recolour(this, TradeFormControls::dark(hubState()));
    dealOutLook();
}

ETradePasswordView::~ETradePasswordView() {
    if (tradeindex > 0)
        if (AsyncRecver* receivers = tradeReceivers(tradeRequests())) receivers->RemoveWinObjs(tradeindex);
}

void ETradePasswordView::setFrame(const QRectF& frame) {
    platform::ui::BottomLeftFrame::place(this, frame);
    viewRect_ = frame;
    dealOutLook();
}

void ETradePasswordView::resizeEvent(QResizeEvent* event) {
    PasswordPage::resizeEvent(event);
    viewRect_.setSize(size());
    dealOutLook();
}

void ETradePasswordView::dealOutLook() {
    const double h = viewRect_.height();
    TradeFormControls::place(showTipsLabel, 30, h - 40, 500, 25);
    TradeFormControls::place(xzmmlxLabel, 30, h - 80, 120, 25);
    TradeFormControls::place(xgmmxlComboBox, 150, h - 80, 120, 25);
    TradeFormControls::place(oldPasswordLabel, 30, h - 115, 120, 25);
    TradeFormControls::place(oldPasswordText, 150, h - 115, 120, 25);
    TradeFormControls::place(newPasswordLabel, 30, h - 150, 120, 25);
    TradeFormControls::place(newPasswordText, 150, h - 150, 120, 25);
    TradeFormControls::place(newPasswordConfirmLabel, 30, h - 185, 120, 25);
    TradeFormControls::place(newPasswordConfirmText, 150, h - 185, 120, 25);
    TradeFormControls::place(doneButton, 150, h - 235, 120, 25);
}

void ETradePasswordView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), TradeFormControls::ground(hubState()));
}

void ETradePasswordView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) {
        TradeFormControls::recolour(this, TradeFormControls::dark(hubState()));
        update();
    }
    PasswordPage::changeEvent(event);
}

void ETradePasswordView::setCaptions(std::int32_t kind) {
    const PwCaptions& c = kPwCaptions[kind == 1 ? 1 : 0];
    oldPasswordLabel->setText(QString::fromUtf8(c.current));
    newPasswordLabel->setText(QString::fromUtf8(c.fresh));
    newPasswordConfirmLabel->setText(QString::fromUtf8(c.confirm));
}

void ETradePasswordView::onviewWillAppear() {
    cleanscreen();
    oldPasswordText->setFocus();
}

void ETradePasswordView::cleanscreen() {
    oldPasswordText->clear();
    newPasswordText->clear();
    newPasswordConfirmText->clear();
}

void ETradePasswordView::disableAllText() {
    for (CustomSecureTextField* field : {oldPasswordText, newPasswordText, newPasswordConfirmText})
        field->setEnabled(false);
}

void ETradePasswordView::enableAllText() {
    for (CustomSecureTextField* field : {oldPasswordText, newPasswordText, newPasswordConfirmText})
        field->setEnabled(true);
}

void ETradePasswordView::startanimate() {
    m_bbusy_ = true;
    disableAllText();
}

void ETradePasswordView::stopanimate() {
    if (!m_bbusy_) return;
    m_bbusy_ = false;
    enableAllText();
}

void ETradePasswordView::comboBoxSelectionDidChange(int index) {
    if (index < 0 || index >= m_xgmmlxArrDM_.size()) return;
    nxgmmlx_ = m_xgmmlxArrDM_.at(index).toInt();
    cleanscreen();
    oldPasswordText->setFocus();
    setCaptions(nxgmmlx_);
}

void ETradePasswordView::getEnter(int tag) {
    switch (tag) {
    case kOldTag: newPasswordText->setFocus(); break;
    case kNewTag: newPasswordConfirmText->setFocus(); break;
    case kConfirmTag:
        doneButton->setFocus();
        doneButtonClick();
        break;
    default: break;
    }
}

void ETradePasswordView::doneButtonClick() {
    HubState* state = hubState();
    if (state && state->clientinfos) state->clientinfos->jyhasoper();
    if (m_bbusy_ || !state) return;
    // Over the locked pane nothing goes, however the press reached the page.
    const RequestGate gate(this, state);
    if (doXGMM() && !gate.holdsBack(true, "修改密码", {})) doXGMM1();
}

void ETradePasswordView::tell(const QString& text, std::int32_t tag) {
    const TradeSessionWatch session(this, hubState());
    alertFlag_ = true;
    const bool confirmed = TradeFormControls::alert(this, text);
    if (session.ownerGone()) return;
    handleResult(confirmed && !session.ended(), tag);
}

bool ETradePasswordView::doXGMM() {
    const TradeRequests* trade = tradeRequests();
    const bool trading = nxgmmlx_ == 0;
    const QString kind = trading ? QStringLiteral("交易") : QStringLiteral("资金");
    if (oldPasswordText->text().isEmpty()) {
        tell(QStringLiteral("请输入当前%1密码").arg(kind), kPwFocusCurrent);
        return false;
    }
    // Either password of a change in doubt may be the broker's.
    if (trading && !trade->IsEitherJymm(TradeFormControls::secretText(*oldPasswordText).view())) {
        oldPasswordText->clear();
        tell(QStringLiteral("当前交易密码输入错误,请重新输入!"), kPwFocusCurrent);
        return false;
    }
    if (newPasswordText->text().isEmpty()) {
        tell(QStringLiteral("请输入新%1密码").arg(kind), kPwFocusNew);
        return false;
    }
    if (newPasswordConfirmText->text().isEmpty()) {
        tell(QStringLiteral("请确认新%1密码").arg(kind), kPwFocusConfirm);
        return false;
    }
    if (newPasswordConfirmText->text() != newPasswordText->text()) {
        tell(QStringLiteral("两次输入的%1密码不一致，请重新输入!").arg(kind), kPwRetypeNew);
        return false;
    }
    if (trading && !trade->IsRightJymm(TradeFormControls::secretText(*newPasswordText).view())) {
        newPasswordText->clear();
        newPasswordConfirmText->clear();
        tell(QStringLiteral("新密码与旧密码一致，请重新输入!"), kPwFocusNew);
        return false;
    }
    return true;
}

void ETradePasswordView::doXGMM1() {
    TradeRequests* trade = tradeRequests();
    HubState* state = hubState();
    const bool trading = nxgmmlx_ == 0;
    startanimate();
    platform::Secret<std::string> current = TradeFormControls::secretText(*oldPasswordText);
    platform::Secret<std::string> fresh = TradeFormControls::secretText(*newPasswordText);
    // The trader names another password of a change in doubt as the current one: it is the
    // one the request carries, and the stored one stays a candidate.
    if (trading && trade->IsRightJymm(current.view())) trade->EncryptJymm(current.view());
    const std::int32_t reqIndex = trading ? kTradePasswordIndex : kFundPasswordIndex;
    timedOut_.sent(tradeindex, "修改" + pwKindName(reqIndex));
    sentCurrentMark_ = HubState::passwordMark(current.view());
    writeChangeAhead(reqIndex);
    const bool sent =
        trade->sendTradePasswordData(static_cast<std::int16_t>(reqIndex), static_cast<std::int16_t>(tradeindex),
                                     state->inputSave.sessionID, current.view(), fresh.view());
    if (!sent) {
        if (strikeChangeOut() && state->owedChanged) state->owedChanged();
        timedOut_.ended(ParseRecv(), state);
        // No answer will come: end the wait here with the reason instead of a dead form.
        tell(QStringLiteral("修改密码请求未能发送,请重新登录后再试"), kPwFailedTag);
        return;
    }
    sentPassword_ = std::move(fresh);
}

bool ETradePasswordView::OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    TradeRequests* trade = tradeRequests();
    if (!parser || !trade) return true;
    if (!parser->IsTimeOut()) trade->SetSessionID(parser->sessionID);
    if (!isPasswordChange(reqIndex) || !timedOut_.out()) {
        if (tradeindex > 0) tradeindex = indexAfterEnding(trade, this, tradeindex, *parser);
        if (!isPasswordChange(reqIndex)) return true;
    } else {
        // A time-out is kept for its late answer, and what follows goes under a new key.
        timedOut_.ended(*parser, hubState());
        settleIndexes();
    }
    // Off the file with what its ending leaves (a change in doubt) in one write, never both.
    const bool wasOut = isPasswordChange(reqIndex) && strikeChangeOut();
    dealChangeAnswer(reqIndex, *parser);
    sentPassword_.wipe();
    if (HubState* state = hubState(); wasOut && state && state->owedChanged) state->owedChanged();
    return true;
}

void ETradePasswordView::writeChangeAhead(std::int32_t reqIndex) {
    HubState* state = hubState();
    if (!state) return;
    const LocalTime now = OwedRequestsTeller::now(hubClocks());
    changeOut_ = PasswordChangeOut{{state->doubtAccount(), pwDoubtKind(reqIndex)}, now.day, now.at};
    state->passwordChangesOut.push_back(*changeOut_);
    if (state->owedChanged) state->owedChanged();
}

bool ETradePasswordView::strikeChangeOut() {
    const std::optional<PasswordChangeOut> out = std::exchange(changeOut_, std::nullopt);
    HubState* state = hubState();
    if (!out || !state) return false;
    const auto it = std::find(state->passwordChangesOut.begin(), state->passwordChangesOut.end(), *out);
    if (it == state->passwordChangesOut.end()) return false;
    state->passwordChangesOut.erase(it);
    return true;
}

void ETradePasswordView::dealChangeAnswer(std::int32_t reqIndex, const ParseRecv& p) {
    TradeRequests* trade = tradeRequests();
    // The boxes are told from the window system's loop, not from the trade loop's turn that
    // brought the answer: a box waits for the trader, and the trade link goes on meanwhile.
    const auto centre = [this](const std::string& name, std::string text) {
        platform::ui::MainThread::post(this, [this, name, text = std::move(text)] {
            platform::NotificationCenter::defaultCenter().post(name, this, std::any(text));
        });
    };
    if (p.IsOutcomeUnknown()) {
        // Whatever the connection does about the link, the trader must hear that the change
        // may stand, and the terminal takes both passwords until it knows.
        if (reqIndex == kTradePasswordIndex) trade->DoubtJymm(sentPassword_.view(), p.requestSerial);
        // The fund password's is named (at a quit) and its passwords known by their hashes
        // only, for a later request that carries one to tell which the broker holds.
        HubState* state = hubState();
        if (state && reqIndex == kFundPasswordIndex)
            state->doubtFundPassword(sentCurrentMark_, HubState::passwordMark(sentPassword_.view()));
        const std::size_t changes = state ? state->changesInDoubt({state->doubtAccount(), pwDoubtKind(reqIndex)}) : 0;
        cleanscreen();
        centre(kNotification1, pwUnknownText(reqIndex, p, changes));
        return;
    }
    if (p.bsucflag) {
        if (reqIndex == kTradePasswordIndex) {
            // Known now, whatever an earlier change left in doubt.
            trade->SettleJymm(false);
            trade->EncryptJymm(sentPassword_.view());
            cleanscreen();
        } else if (HubState* state = hubState()) {
            state->settlePassword({state->doubtAccount(), PasswordInDoubt::Kind::Fund});
        }
        centre(kNotification, pwChangedText(reqIndex));
    } else if (p.btipflag) {
        centre(kNotification1, "错误信息:" + p.psErrorNum + p.psErrorData);
    } else {
        // A failure the connection handles itself shows nothing, but the form is free again.
        stopanimate();
    }
}

bool ETradePasswordView::OnLateAnswer(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    if (!parser || !isPasswordChange(reqIndex)) return false;
    // Known at once, though the box waits: the lock and a relogin take the password the
    // broker holds from here on.
    if (reqIndex == kTradePasswordIndex && !parser->IsTimeOut())
        if (TradeRequests* trade = tradeRequests()) trade->SettleJymm(parser->bsucflag, parser->requestSerial);
    if (HubState* state = hubState(); state && reqIndex == kFundPasswordIndex && !parser->IsTimeOut())
        state->settlePassword({state->doubtAccount(), PasswordInDoubt::Kind::Fund});
    // Told from the window system's loop, not from the trade loop's turn that brought it.
    platform::ui::MainThread::post(this, [this, reqIndex, parser] { tellLate(reqIndex, parser); });
    return true;
}

void ETradePasswordView::tellLate(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    const ParseRecv& p = *parser;
    TradeRequests* trade = tradeRequests();
    if (trade && !p.IsTimeOut()) trade->SetSessionID(p.sessionID);
    timedOut_.take(p, hubState());
    settleIndexes();
    const std::string kind = pwKindName(reqIndex);
    if (p.bsucflag) {
        const TradeSessionWatch session(this, hubState());
        alertFlag_ = true;
        TradeFormControls::inform(this, QString::fromStdString(kPwLateLead + pwChangedText(reqIndex)));
        if (!session.ownerGone()) alertFlag_ = false;
        return;
    }
    const std::string reason = p.psErrorNum + p.psErrorData;
    tell(QString::fromStdString(kPwLateLead + kind + "修改失败,原" + kind + "仍然有效。\r错误信息:" + reason), -1);
}

void ETradePasswordView::OnLateAnswerGone(std::int32_t reqIndex, std::uint64_t serial) {
    if (!isPasswordChange(reqIndex)) return;
    // Still unknown: a trading password in doubt stays so until a relogin or a login tells.
    const std::string what = timedOut_.forget(serial, nullptr);
    settleIndexes();
    // The fund password has no relogin to tell it: the box that promised its late answer
    // would be left standing. From the window system's loop, not the turn that brought this.
    if (reqIndex != kFundPasswordIndex || what.empty()) return;
    const HubState* state = hubState();
    // None left when something else ended it meanwhile (a transfer the fund password let through).
    const std::size_t changes = state ? state->changesInDoubt({state->doubtAccount(), PasswordInDoubt::Kind::Fund}) : 0;
    if (changes == 0) return;
    platform::ui::MainThread::post(this,
                                   [this, changes] { tell(QString::fromStdString(pwStillUnknownText(changes)), -1); });
}

void ETradePasswordView::settleIndexes() {
    tradeindex = timedOut_.settle(tradeReceivers(tradeRequests()), this, tradeindex);
}

void ETradePasswordView::OnPassConfirm(const platform::Notification& notification) {
    // A changed password is a success: the information icon, not the warning one.
    const auto* text = std::any_cast<std::string>(&notification.info);
    const TradeSessionWatch session(this, hubState());
    alertFlag_ = true;
    TradeFormControls::inform(this, QString::fromStdString(text ? *text : std::string()));
    if (session.ownerGone()) return;
    handleResult(!session.ended(), kPwSentTag);
}

void ETradePasswordView::OnPassConfirm1(const platform::Notification& notification) {
    const auto* text = std::any_cast<std::string>(&notification.info);
    tell(QString::fromStdString(text ? *text : std::string()), kPwFailedTag);
}

void ETradePasswordView::handleResult(bool confirmed, std::int32_t tag) {
    alertFlag_ = false;
    if (!confirmed) return;
    const std::string text = std::to_string(tag);
    platform::ui::MainThread::after(kPwFocusDelayMs, this, [this, text] { dealErrorFocus(text); });
}

void ETradePasswordView::dealErrorFocus(const std::string& text) {
    int tag = -1;
    std::from_chars(text.data(), text.data() + text.size(), tag);
    switch (tag) {
    case kPwFocusCurrent: oldPasswordText->setFocus(); break;
    case kPwFocusNew: newPasswordText->setFocus(); break;
    case kPwFocusConfirm: newPasswordConfirmText->setFocus(); break;
    case kPwRetypeNew:
        newPasswordText->clear();
        newPasswordConfirmText->clear();
        newPasswordText->setFocus();
        break;
    case kPwSentTag:
        cleanscreen();
        stopanimate();
        oldPasswordText->setFocus();
        break;
    case kPwFailedTag:
        stopanimate();
        oldPasswordText->setFocus();
        break;
    default: break;
    }
}

}  // namespace etrade
