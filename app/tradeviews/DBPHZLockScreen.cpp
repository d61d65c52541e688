#include "tradeviews/DBPHZLockScreen.h"

#include "tradeviews/TradeReceivers.h"
#include "tradeviews/UnsentRequest.h"

#include "trade/ETradeComm.h"

#include "quote/HubState.h"
#include "quote/TradeConnection.h"
#include "quote/TradeRequests.h"
#include "quote/RequestCodes.h"
#include "records/ClientInfo.h"
#include "uikit/customTextFieldFormatter.h"

#include "ui/MainThread.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cctype>
#include <charconv>

namespace etrade {

namespace {

constexpr int kDbpFocusDelayMs = 100;
constexpr const char* kDbpIdleTitle = "确定";
// A slow broker leaves the check out a while: the button says so, and takes no second press.
constexpr const char* kDbpBusyTitle = "正在登录…";

// The fund account as typed, digits only: a pasted or preset text cannot carry more.
std::string accountDigits(const QString& typed) {
    std::string text = typed.toStdString();
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return !std::isdigit(static_cast<unsigned char>(c)); }),
        text.end());
    return text;
}

}  // namespace

DBPHZLockScreen::DBPHZLockScreen(const QRectF& frame, EGetData* theData, QWidget* parent)
    : LockScreenPanel(frame, theData, parent) {
    const TradeRequests* trade = tradeRequests();
    if (auto* comm = trade ? dynamic_cast<ETradeComm*>(trade->g_TradeComm()) : nullptr)
        tradeindex = comm->areceiver().SetWinobjs(this);
    // Only this panel's own posts: another panel's failure is not this one's to show.
    observer_ = platform::NotificationCenter::defaultCenter().addObserver(
        kNotification, [this](const platform::Notification& n) { OnDbpConfirm(n); }, this);

    nameLabel1 = makeLabel(QStringLiteral("普通资金账号: "), 16, Qt::black);
    ptGDDMText = new CustonTextField(this);
    ptGDDMText->setTag(kAccountTag);
    auto* digits = new customTextFieldFormatter(ptGDDMText);
    ptGDDMText->setValidator(digits);
    nameLabel2 = makeLabel(QStringLiteral("普通账号密码: "), 16, Qt::black);
    passwordText = new CustomSecureTextField(this);
    passwordText->setTag(kPasswordTag);
    passwordText->setFocusDelegate(this);
    doneButton = makeButton(QString::fromUtf8(kDbpIdleTitle));
    connect(doneButton, &QPushButton::clicked, this, [this] { doneButtonClick(); });
    hintLabel = makeLabel(QStringLiteral("可以无需输入账号和密码，直接点击确定进入下一步操作"), 16, Qt::red);
    hintLabel->setWordWrap(true);
    // Text fields draw from their top edge; the frame reaches below a short pane's bottom.
    hintLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layoutControls();
}

QRect DBPHZLockScreen::areaIn(const QSize& host) const {
    const int tree = static_cast<int>(kTreeWidth);
    return QRect(tree, 0, std::max(host.width() - tree, 0), host.height());
}

void DBPHZLockScreen::layoutControls() {
    const double w = width();
    const double y0 = static_cast<double>(0.6f * static_cast<float>(height()));
    // The labels sit 10 points further left only at creation, as they always have.
    const double labelX = placedOnce_ ? w / 2 - 120 : w / 2 - 130;
    placedOnce_ = true;
    place(nameLabel1, {labelX, y0, 120, 30});
    place(nameLabel2, {labelX, y0 - 40, 120, 30});
    place(ptGDDMText, {w / 2, y0, 130, 30});
    place(passwordText, {w / 2, y0 - 40, 130, 30});
    place(doneButton, {w / 2 - 20, y0 - 80, 80, 30});
    // A short pane would put the hint's second line below its bottom edge.
    place(hintLabel, {w / 2 - 120, std::max(y0 - 180, 4.0), 240, 60});
}

bool DBPHZLockScreen::wanted() const {
    const HubState* state = hubState();
    return state && state->clientinfos && state->clientinfos->m_DBPHZblocking;
}

void DBPHZLockScreen::onviewWillAppear() { ptGDDMText->setFocus(); }

void DBPHZLockScreen::doneButtonClick() {
    TradeRequests* trade = tradeRequests();
    HubState* state = hubState();
    if (!trade || !state || busy_) return;
    state->saveDate.DBPHZ_dfkhh = accountDigits(ptGDDMText->text());
    std::string refused;
    if (!trade->EncryptDBPHZmm(secretText(*passwordText).view(), &refused)) {
        handleResult(alert(QString::fromStdString(refused)), kPasswordTag);
        return;
    }
    // A link waiting for a new login drops the check, and no answer would end the busy sign.
    if (!tradeTakesRequests(trade)) {
        handleResult(alert(QString::fromUtf8(UnsentRequest::kLinkDownText)), kPasswordTag);
        return;
    }
    setBusy(true);
    trade->sendTradeQueryData(jyreq::kCollateralLogin, static_cast<std::int16_t>(tradeindex),
                              state->inputSave.sessionID);
}

void DBPHZLockScreen::setBusy(bool busy) {
    busy_ = busy;
    doneButton->setText(QString::fromUtf8(busy ? kDbpBusyTitle : kDbpIdleTitle));
    doneButton->setEnabled(!busy);
}

std::string DBPHZLockScreen::refusalText(const ParseRecv& answer) {
    if (!answer.IsTimeOut()) return answer.psErrorData;
    // The connection's own words name no request: the box says which one had no answer.
    return "担保品划转的普通账号登录超时:未能及时收到证券系统的应答(" + answer.psErrorData +
        ")。\r请稍后再点击“确定”重试。";
}

bool DBPHZLockScreen::OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    TradeRequests* trade = tradeRequests();
    HubState* state = hubState();
    if (!parser || !trade || !state) return true;
    if (!parser->IsTimeOut()) trade->SetSessionID(parser->sessionID);
    if (tradeindex > 0) tradeindex = indexAfterEnding(trade, this, tradeindex, *parser);
    state->gddmDBPHZ.clear();
    if (reqIndex != jyreq::kCollateralLogin) return true;
    setBusy(false);
    if (!parser->bsucflag) {
        // Refused by the server: the password is typed anew, not after the refused one.
        if (!parser->IsTimeOut()) passwordText->clear();
        // Its box is told from the window system's loop, after the trade loop's turn.
        platform::ui::MainThread::post(this, [this, text = refusalText(*parser)] {
            platform::NotificationCenter::defaultCenter().post(kNotification, this, std::any(text));
        });
        return true;
    }
    if (parser->sData.empty()) return true;
    takeHolders(*parser);
    if (state->clientinfos) state->clientinfos->m_DBPHZblocking = false;
    if (TradeDelegate* d = tradeDelegate()) {
        d->tradeDBPHZunlockscreen();
        d->tradeDBPHZinputGDDM();
    }
    return true;
}

void DBPHZLockScreen::takeHolders(const ParseRecv& answer) {
    HubState* state = hubState();
    const auto rows = static_cast<std::int32_t>(answer.sData.size());
    for (std::int32_t row = 0; row < rows; ++row) {
        state->gddmDBPHZ.push_back({{"gddm", answer.getFieldData(row, 123)},
                                    {"zjzh", answer.getFieldData(row, 121)},
                                    {"zhlb", answer.getFieldData(row, 125)},
                                    {"xw", answer.getFieldData(row, 173)}});
    }
}

void DBPHZLockScreen::OnDbpConfirm(const platform::Notification& notification) {
    const auto* text = std::any_cast<std::string>(&notification.info);
    // The password field takes the focus back for the next try.
    handleResult(alert(QString::fromStdString(text ? *text : std::string())), kPasswordTag);
}

void DBPHZLockScreen::handleResult(bool confirmed, std::int32_t tag) {
    if (!confirmed || tag == 0) return;
    const std::string text = std::to_string(tag);
    platform::ui::MainThread::after(kDbpFocusDelayMs, this, [this, text] { dealErrorFocus(text); });
}

void DBPHZLockScreen::dealErrorFocus(const std::string& text) {
    int number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    if (number == kPasswordTag) passwordText->setFocus();
}

void DBPHZLockScreen::getEnter(int tag) {
    if (tag != kPasswordTag || busy_) return;
    doneButton->setFocus();
    doneButtonClick();
}

}  // namespace etrade
