/*
 * Lays out and drives the bank transfer form and takes a press up to the point where a request is
 * sent. onviewWillAppear copies the chosen bank's record, and dealOutLook builds the rows from
 * that copy and the kind. A press is checked, posted to the main loop, confirmed in a question
 * where money moves, and led by handleResult to a send method; alerts return through the same
 * handleResult with a tag for the field to focus. m_bbusy_ makes the button handlers turn presses
 * away while a request is out. Without a copied record no password is asked, so onviewWillAppear
 * has to come before a layout.
 */
#include "tradeviews/ETradeBankView.h"

#include "tradeviews/TradeFormControls.h"
#include "tradeviews/TradeReceivers.h"
#include "tradeviews/WtNumbers.h"
#include "uikit/ReturnPressesButton.h"
#include "uikit/TradeSessionWatch.h"

#include "quote/HubState.h"
#include "quote/QuoteRequests.h"
#include "quote/TradeRequests.h"
#include "records/AsyncRecver.h"
#include "records/ClientInfo.h"
#include "records/YhxxInfo.h"
#include "uikit/CustonTextField.h"

#include "ui/BottomLeftFrame.h"
#include "ui/Fonts.h"
#include "ui/MainThread.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

namespace etrade {

namespace {

// The wait before a focus move that follows a message box, so that the keys go to the field after
// the box is done.
constexpr int kBankFocusDelayMs = 100;
constexpr double kBankRowHeight = 25;
constexpr double kBankLabelX = 30;
constexpr double kBankLabelWidth = 70;
constexpr double kBankControlX = 100;
constexpr double kBankControlWidth = 300;
// Confirmation tags: "确定" sends the request.
constexpr std::int32_t kBankTransferTag = 0;
// handleResult takes a tag that is none of the three confirmation tags as a field number for
// dealErrorFocus, which knows 1 to 4. A new confirmation tag must stay clear of those numbers.
constexpr std::int32_t kBankCollectTag = 100;
constexpr std::int32_t kBankOwnTransferTag = 101;

// Hiding is placing with an empty rectangle, so a later placement with a real one brings the
// control back.
void hideControl(QWidget* control) { platform::ui::BottomLeftFrame::place(control, QRectF()); }

// A bank as the bank list shows it: code, two blanks, name.
QString bankListTitle(const Yhxxmx& record) {
    return QString::fromStdString(record.yhdm) + QStringLiteral("  ") + QString::fromStdString(record.yhmc);
}

}  // namespace

// Creates all controls once and leaves them hidden. The rows get their places later from
// dealOutLook, when the page appears, is resized or changes its kind or bank.
ETradeBankView::ETradeBankView(const QRectF& frame, EGetData* theData, QWidget* parent)
    : BankPage(frame, theData, parent), viewRect_(frame) {
    setObjectName(QStringLiteral("ETradeBankView"));
    if (AsyncRecver* receivers = tradeReceivers(tradeRequests())) tradeindex = receivers->SetWinobjs(this);
    // The position in this list is the currency number: a record's nbz indexes it directly in
    // dealOutLook, so the order must not change.
    moneyTypeArray_ = {QStringLiteral("人民币"), QStringLiteral("美元"), QStringLiteral("港币")};
    // Position 0 goes with kBankToFund and 1 with kFundToBank, both when the list is read and when
    // it is set.
    zzfxArray_ = {QStringLiteral("银行转证券(转入)"), QStringLiteral("证券转银行(转出)")};
    auto& centre = platform::NotificationCenter::defaultCenter();
    // Only this page's own posts: they carry the page as their sender.
    const std::pair<const std::string*, void (ETradeBankView::*)(const platform::Notification&)> handlers[] = {
        {&kNotification, &ETradeBankView::OnBankConfirm},
        {&kNotification1, &ETradeBankView::OnBankConfirm1},
        {&kNotification2, &ETradeBankView::OnBankConfirm2},
        {&kNotification3, &ETradeBankView::OnBankConfirm3},
    };
    for (const auto& entry : handlers) {
        // The member pointer is copied into the closure, because the table of handlers ends with
        // the constructor while the observers live on.
        const auto handler = entry.second;
        observers_.push_back(centre.addObserver(
            *entry.first, [this, handler](const platform::Notification& n) { (this->*handler)(n); }, this));
    }

    // One handler serves all five lists and tells them apart by tag. The activated signal comes
    // from the user's choice, not from setCurrentIndex, so filling a list from code does not run
    // it.
    const auto list = [this](const QString& caption, int tag, QLabel*& label, QComboBox*& box) {
        label = TradeFormControls::caption(this, caption);
        box = TradeFormControls::choiceList(this, tag);
        connect(box, &QComboBox::activated, this, [this, tag](int index) { comboBoxSelectionDidChange(tag, index); });
    };
    list(QStringLiteral("转账方式:"), kDirectionTag, zzfsLabel, zzfsComboBox);
    list(QStringLiteral("选择银行:"), kBankTag, xzyhLabel, xzyhComboBox);
    list(QStringLiteral("选择币种:"), kCurrencyTag, xzbzLabel, xzbzComboBox);
    list(QStringLiteral("转出账号:"), kOutAccountTag, zczhLabel, zczhComboBox);
    list(QStringLiteral("转入账号:"), kInAccountTag, zrzhLabel, zrzhComboBox);
    zjmmLabel = TradeFormControls::caption(this, QStringLiteral("资金密码:"));
    zjmmText = TradeFormControls::secureField(this, kFundPasswordTag, this, 0, false);
    yhmmLabel = TradeFormControls::caption(this, QStringLiteral("银行密码:"));
    yhmmText = TradeFormControls::secureField(this, kBankPasswordTag, this, 0, false);
    zzjeLabel = TradeFormControls::caption(this, QStringLiteral("转账金额:"));
    zzjeText = TradeFormControls::amountField(this, kAmountTag, this);
    // The signal also comes when code changes the text, so clearing or trimming the amount brings
    // the capitals up to date as well.
    connect(zzjeText, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
    zzjehzText = TradeFormControls::caption(this, {}, Qt::blue, 15);
    yhyeLabel = TradeFormControls::caption(this, QStringLiteral("银行余额:"));
    yhyeText = new QLineEdit(this);
    yhyeText->setReadOnly(true);
    yhyeText->setFont(platform::ui::Fonts::systemFont(15));
    yhyecxInfoLabel =
        TradeFormControls::caption(this, QStringLiteral("点击查询按钮后请到‘转账查询’菜单中查询银行余额。"));
    yhyecxInfoLabel->setVisible(false);
    doneButton = TradeFormControls::button(this, QStringLiteral("转账"));
    connect(doneButton, &QPushButton::clicked, this, [this] { doneButtonClick(); });
    doneButton1 = TradeFormControls::button(this, QStringLiteral("资金归集"));
    connect(doneButton1, &QPushButton::clicked, this, [this] { doneButtonClickZJGJ(); });
    doneButton2 = TradeFormControls::button(this, QStringLiteral("转账"));
    connect(doneButton2, &QPushButton::clicked, this, [this] { doneButtonClickDZJZZ(); });
    for (QPushButton* button : {doneButton, doneButton1, doneButton2}) ReturnPressesButton::install(button);
    TradeFormControls::recolour(this, TradeFormControls::dark(hubState()));
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) hideControl(control);
}

ETradeBankView::~ETradeBankView() {
    // The registry holds this page by pointer under tradeindex, so the entry has to go before the
    // page does.
    if (tradeindex > 0)
        if (AsyncRecver* receivers = tradeReceivers(tradeRequests())) receivers->RemoveWinObjs(tradeindex);
    // What this page has out or gave up can reach it no more: the hub looks it up.
    timedOut_.dropAll(hubState());
}

void ETradeBankView::setNtag(std::int32_t tag) { BankPage::setNtag(tag); }

void ETradeBankView::setFrame(const QRectF& frame) {
    platform::ui::BottomLeftFrame::place(this, frame);
    viewRect_ = frame;
    dealOutLook();
}

void ETradeBankView::resizeEvent(QResizeEvent* event) {
    BankPage::resizeEvent(event);
    // dealOutLook empties the fields, so the form is laid out again only when the size really
    // differs from the one last used; otherwise a resize event without a change would wipe what
    // was typed.
    if (viewRect_.size() == QSizeF(size())) return;
    viewRect_.setSize(size());
    dealOutLook();
}

void ETradeBankView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) {
        TradeFormControls::recolour(this, TradeFormControls::dark(hubState()));
        update();
    }
    BankPage::changeEvent(event);
}

void ETradeBankView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), TradeFormControls::ground(hubState()));
}

// ---- bank records ----

const std::vector<Yhxxmx>* ETradeBankView::banks() const {
    // The returned pointer looks into the hub's own records. Fetch it anew at each use and do not
    // store it; what the page keeps is the copy in m_pyhmx_. Null means there are no records at
    // all, which differs from an empty list.
    const HubState* state = hubState();
    if (!state || !state->clientinfos || !state->clientinfos->yhxxs) return nullptr;
    return &state->clientinfos->yhxxs->yhmxs;
}

const Yhxxmx* ETradeBankView::bankAt(std::int32_t index) const {
    // An index of -1, which a list without a selection has, ends here as null, as does an index
    // left over from a longer bank list.
    const std::vector<Yhxxmx>* list = banks();
    if (!list || index < 0 || static_cast<std::size_t>(index) >= list->size()) return nullptr;
    return &(*list)[static_cast<std::size_t>(index)];
}

const Yhxxmx* ETradeBankView::bankOfAccount(const QString& zjzh) const {
    const HubState* state = hubState();
    if (!state || !state->clientinfos || !state->clientinfos->yhxxs) return nullptr;
    return state->clientinfos->yhxxs->GetYhmxFromzjzh(zjzh.toStdString());
}

std::int32_t ETradeBankView::passwordFlag() const {
    // With no record copied, or for the own-account kind, the answer is 0: no password row is
    // shown and none is demanded.
    if (!m_pyhmx_) return 0;
    switch (ntag()) {
    case kBankToFund: return m_pyhmx_->nzrmmflag;
    case kFundToBank: return m_pyhmx_->nzcmmflag;
    case kBalance: return m_pyhmx_->nyemmflag;
    default: return 0;
    }
}

std::int32_t ETradeBankView::GetBzIndex(const QString& text) const {
    // A text that is not in the list counts as the first entry: "港币" gives 2, an unknown currency
    // gives 0.
    const auto at = moneyTypeArray_.indexOf(text);
    return at < 0 ? 0 : static_cast<std::int32_t>(at);
}

std::int32_t ETradeBankView::GetZzfxIndex(const QString& text) const {
    const auto at = zzfxArray_.indexOf(text);
    return at < 0 ? 0 : static_cast<std::int32_t>(at);
}

// ---- showing and layout ----

void ETradeBankView::onviewWillAppear() {
    const std::vector<Yhxxmx>* list = banks();
    // The last chosen bank is kept as long as its index still exists. With index 3 and a list that
    // has shrunk to two banks, the choice falls back to 0.
    if (list && !list->empty() && (m_nyhindex_ < 0 || static_cast<std::size_t>(m_nyhindex_) >= list->size()))
        m_nyhindex_ = 0;
    const Yhxxmx* record = bankAt(m_nyhindex_);
    // A copy, so that the form does not depend on the hub's list staying in place between two
    // appearances.
    m_pyhmx_ = record ? std::optional<Yhxxmx>(*record) : std::nullopt;
    reloadLists();
    if (m_pyhmx_) {
        dealOutLook();
        return;
    }
    // The tag -1 makes tell skip handleResult, as there is no field to send the focus to. The form
    // is not laid out in this case.
    tell(QStringLiteral("未查到可用银行信息"), -1);
}

void ETradeBankView::reloadLists() {
    const QSignalBlocker b1(zzfsComboBox), b2(xzyhComboBox), b3(xzbzComboBox), b4(zczhComboBox), b5(zrzhComboBox);
    zzfsComboBox->clear();
    zzfsComboBox->addItems(zzfxArray_);
    xzbzComboBox->clear();
    xzbzComboBox->addItems(moneyTypeArray_);
    xzyhComboBox->clear();
    zczhComboBox->clear();
    zrzhComboBox->clear();
    // The bank list and both account lists are filled from the same records in the same order, so
    // a position in any of them is also an index into banks(). Sorting or filtering one of them
    // would break bankAt.
    if (const std::vector<Yhxxmx>* list = banks()) {
        for (const Yhxxmx& record : *list) {
            xzyhComboBox->addItem(bankListTitle(record));
            zczhComboBox->addItem(QString::fromStdString(record.zjzh));
            zrzhComboBox->addItem(QString::fromStdString(record.zjzh));
        }
    }
    // A record lacking its code or its name leaves all three lists without a selection instead of
    // showing a blank entry as chosen.
    const bool named = m_pyhmx_ && !m_pyhmx_->yhdm.empty() && !m_pyhmx_->yhmc.empty();
    xzyhComboBox->setCurrentIndex(named ? m_nyhindex_ : -1);
    zczhComboBox->setCurrentIndex(named ? m_nyhindex_ : -1);
    zrzhComboBox->setCurrentIndex(named ? m_nyhindex_ : -1);
}

void ETradeBankView::placeRows(const std::vector<std::pair<QWidget*, QWidget*>>& rows) {
    // y counts up from the bottom edge, so rows go down by subtraction. At a height of 400, four
    // rows stand at 360, 335, 310 and 285; lastRowY_ ends at 285 and the buttons 30 below it, at
    // 255.
    double y = viewRect_.height() - 40;
    for (const auto& [label, control] : rows) {
        TradeFormControls::place(label, kBankLabelX, y, kBankLabelWidth, kBankRowHeight);
        TradeFormControls::place(control, kBankControlX, y, kBankControlWidth, kBankRowHeight);
        // The capitals start 10 to the right of the field, which ends at 100 + 300 = 400.
        if (control == zzjeText) TradeFormControls::place(zzjehzText, 410, y, 600, kBankRowHeight);
        lastRowY_ = y;
        y -= kBankRowHeight;
    }
}

void ETradeBankView::placePasswordRows(std::vector<std::pair<QWidget*, QWidget*>>& rows, std::int32_t flag) {
    // A flag of 3 passes both tests and gives both rows, fund password first; 1 passes this one
    // alone and 2 the next one alone. dealOutLook and doneButtonClick repeat these tests for the
    // tab order and the empty-field checks, so the three must change together.
    if (flag == 1 || (flag != 0 && flag != 2)) rows.emplace_back(zjmmLabel, zjmmText);
    if (flag == 2 || (flag != 0 && flag != 1)) rows.emplace_back(yhmmLabel, yhmmText);
}

void ETradeBankView::dealOutLook() {
    // These belong to the own-account form alone and are hidden even when the kind is not one of
    // this page's; in that case the function ends below and leaves the other rows as they are.
    for (QWidget* control :
         {static_cast<QWidget*>(zczhLabel), static_cast<QWidget*>(zczhComboBox), static_cast<QWidget*>(zrzhLabel),
          static_cast<QWidget*>(zrzhComboBox), static_cast<QWidget*>(doneButton1), static_cast<QWidget*>(doneButton2)})
        hideControl(control);
    yhyecxInfoLabel->setVisible(false);
    const std::int32_t kind = ntag();
    if (kind != kBankToFund && kind != kFundToBank && kind != kBalance && kind != kOwnAccounts) return;
    // Each layout starts from empty fields, so passwords and an amount typed for one bank or
    // direction are not carried over to another.
    cleanscreen();
    // Every row of the form starts hidden; the kind shows its own.
    for (QWidget* control :
         {static_cast<QWidget*>(zzfsLabel), static_cast<QWidget*>(zzfsComboBox), static_cast<QWidget*>(xzyhLabel),
          static_cast<QWidget*>(xzyhComboBox), static_cast<QWidget*>(xzbzLabel), static_cast<QWidget*>(xzbzComboBox),
          static_cast<QWidget*>(zjmmLabel), static_cast<QWidget*>(zjmmText), static_cast<QWidget*>(yhmmLabel),
          static_cast<QWidget*>(yhmmText), static_cast<QWidget*>(zzjeLabel), static_cast<QWidget*>(zzjeText),
          static_cast<QWidget*>(zzjehzText), static_cast<QWidget*>(yhyeLabel), static_cast<QWidget*>(yhyeText),
          static_cast<QWidget*>(doneButton)})
        hideControl(control);
    const QSignalBlocker blockCurrency(xzbzComboBox);
    // With three currencies, nbz 0 to 2 is taken as it is; a missing record or any other number
    // selects the first one.
    const bool inRange = m_pyhmx_ && m_pyhmx_->nbz >= 0 && m_pyhmx_->nbz < moneyTypeArray_.size();
    xzbzComboBox->setCurrentIndex(inRange ? m_pyhmx_->nbz : 0);

    std::vector<std::pair<QWidget*, QWidget*>> rows;
    const std::int32_t flag = passwordFlag();
    if (kind == kOwnAccounts) {
        rows = {{zczhLabel, zczhComboBox}, {zrzhLabel, zrzhComboBox}, {xzbzLabel, xzbzComboBox}, {zzjeLabel, zzjeText}};
        placeRows(rows);
        doneButton2->setText(QStringLiteral("转  账"));
        TradeFormControls::place(doneButton1, 55, lastRowY_ - 30, 70, 25);
        TradeFormControls::place(doneButton2, 330, lastRowY_ - 30, 70, 25);
        if (m_pyhmx_ && m_pyhmx_->nzrmmflag == 0) zzjeText->setFocus();
        return;
    }
    if (kind != kBalance) {
        const QSignalBlocker blockDirection(zzfsComboBox);
        zzfsComboBox->setCurrentIndex(kind == kBankToFund ? 0 : 1);
        rows.emplace_back(zzfsLabel, zzfsComboBox);
    }
    rows.emplace_back(xzyhLabel, xzyhComboBox);
    placePasswordRows(rows, flag);
    // The currency row depends on this switch for the bank kinds, while the own-account form above
    // shows it regardless.
    if (m_bselbz_) rows.emplace_back(xzbzLabel, xzbzComboBox);
    if (kind == kBalance)
        rows.emplace_back(yhyeLabel, yhyeText);
    else
        rows.emplace_back(zzjeLabel, zzjeText);
    placeRows(rows);
    doneButton->setText(kind == kBalance ? QStringLiteral("查 询") : QStringLiteral("转 账"));
    TradeFormControls::place(doneButton, 330, lastRowY_ - 30, 70, 25);
    // Tab leads from the fund to the bank password, and from the last one on.
    QWidget* after = kind == kBalance ? static_cast<QWidget*>(doneButton) : zzjeText;
    const bool fund = flag == 1 || (flag != 0 && flag != 2);
    const bool bank = flag == 2 || (flag != 0 && flag != 1);
    // With flag 3 on a transfer, Tab goes from the fund password to the bank password to the
    // amount. With flag 1 it goes from the fund password straight to the amount. For the balance
    // the button takes the amount's place.
    if (fund && bank) setTabOrder(zjmmText, yhmmText);
    if (fund || bank) setTabOrder(bank ? yhmmText : zjmmText, after);
    focusByFlag(flag);
}

void ETradeBankView::focusByFlag(std::int32_t flag) {
    // The first field that needs input gets the keys: the amount, or the button for a balance,
    // when no password is asked, else the topmost password row. With both rows shown that is the
    // fund password.
    if (flag == 0)
        (ntag() == kBalance ? static_cast<QWidget*>(doneButton) : zzjeText)->setFocus();
    else if (flag == 2)
        yhmmText->setFocus();
    else
        zjmmText->setFocus();
}

void ETradeBankView::cleanscreen() {
    zjmmText->clear();
    yhmmText->clear();
    yhyeText->clear();
    zzjeText->clear();
    zzjehzText->clear();
}

void ETradeBankView::cleardsdata() {
    cleanscreen();
    // Only the copy goes; m_nyhindex_ stays, so the next onviewWillAppear picks the same bank
    // again if it still exists.
    m_pyhmx_.reset();
}

// ---- lists and fields ----

void ETradeBankView::comboBoxSelectionDidChange(int tag, int index) {
    // Runs for every list, including the currency and account lists, which have no branch below:
    // any new choice empties the passwords and the amount.
    cleanscreen();
    if (tag == kDirectionTag) {
        BankPage::setNtag(index == 0 ? kBankToFund : kFundToBank);
        dealOutLook();
    } else if (tag == kBankTag) {
        // An index without a record changes neither the index nor the copy, so the two keep naming
        // the same bank.
        if (const Yhxxmx* record = bankAt(index)) {
            m_nyhindex_ = index;
            m_pyhmx_ = *record;
            dealOutLook();
        }
    }
}

void ETradeBankView::controlTextDidChange() {
    // Of the amount that will be taken: without the blanks and line end a pasted cell brings.
    const std::optional<std::string> capitals = amountCapitals(zzjeText->text().trimmed().toStdString());
    // No value means too many integer digits and shows the limit in words; an empty value, as for
    // a blank field or text that is no amount, simply leaves the label blank.
    zzjehzText->setText(capitals ? QString::fromStdString(*capitals)
                                 : QStringLiteral("(%1)").arg(QString::fromUtf8(kAmountTooLargeText)));
}

void ETradeBankView::getEnter(int tag) {
    const std::int32_t kind = ntag();
    const bool transfer = kind == kBankToFund || kind == kFundToBank;
    // Return acts like a click on the main button. In the own-account form doneButtonClick passes
    // it on to the button last chosen there.
    const auto pressMain = [this] {
        doneButton->setFocus();
        doneButtonClick();
    };
    if (tag == kAmountTag) {
        pressMain();
    } else if (tag == kBankPasswordTag) {
        if (transfer) zzjeText->setFocus();
        if (kind == kBalance) pressMain();
    } else if (tag == kFundPasswordTag && (transfer || kind == kBalance)) {
        // Return walks the rows in the order they are shown. With flag 3 on a transfer it goes
        // fund password, bank password, amount, send; with flag 1 on a balance the fund password
        // sends at once.
        if (passwordFlag() >= 2)
            yhmmText->setFocus();
        else if (transfer)
            zzjeText->setFocus();
        else
            pressMain();
    }
}

// ---- busy state ----

// What the button pressed says while its request is out, as the order page says
// "正在委托…": a slow broker leaves the page otherwise without a word.
QPushButton* ETradeBankView::busyButton() const {
    if (ntag() != kOwnAccounts) return doneButton;
    // Before either own-account button was pressed nZJZZ_ is 0, which counts as the transfer
    // button.
    return nZJZZ_ == kCollect ? doneButton1 : doneButton2;
}

void ETradeBankView::startanimate() {
    m_bbusy_ = true;
    if (QPushButton* button = busyButton()) {
        const QString busy = ntag() == kBalance            ? QStringLiteral("正在查询…")
            : nZJZZ_ == kCollect && ntag() == kOwnAccounts ? QStringLiteral("正在归集…")
                                                           : QStringLiteral("正在转账…");
        // A second start while the busy text is already up must not store that text as the idle
        // title, or stopanimate would put it back for good.
        if (button->text() != busy) busyTitle_ = {button, button->text(), busy};
        button->setText(busy);
    }
    // The two own-account buttons are not disabled here; their handlers turn a press away by
    // m_bbusy_.
    for (QWidget* control :
         {static_cast<QWidget*>(doneButton), static_cast<QWidget*>(zjmmText), static_cast<QWidget*>(yhmmText),
          static_cast<QWidget*>(zzjeText), static_cast<QWidget*>(zzfsComboBox), static_cast<QWidget*>(xzyhComboBox),
          static_cast<QWidget*>(xzbzComboBox)})
        control->setEnabled(false);
}

void ETradeBankView::stopanimate() {
    // Lets handleResult call this after any declined box, whether or not a request is out.
    if (!m_bbusy_) return;
    for (QWidget* control :
         {static_cast<QWidget*>(doneButton), static_cast<QWidget*>(zjmmText), static_cast<QWidget*>(yhmmText),
          static_cast<QWidget*>(zzjeText), static_cast<QWidget*>(zzfsComboBox), static_cast<QWidget*>(xzyhComboBox),
          static_cast<QWidget*>(xzbzComboBox)})
        control->setEnabled(true);
    m_bbusy_ = false;
    // A layout while the request was out has already put its own title there.
    const BusyTitle shown = std::exchange(busyTitle_, {});
    if (shown.button && shown.button->text() == shown.busy) shown.button->setText(shown.idle);
}

// ---- buttons, checks and confirmations ----

bool ETradeBankView::tell(const QString& text, std::int32_t tag) {
    // The alert lets events run while it is open, so the trade session can end underneath it. The
    // watch is set up before the alert, and after an ended session the page's fields are not
    // touched again.
    const TradeSessionWatch session(this, hubState());
    const bool confirmed = TradeFormControls::alert(this, text);
    if (session.ended()) return false;
    // Callers pass a field number from 1 to 4, or -1 for no focus move. Never pass 0, 100 or 101
    // here: handleResult would take the acknowledged alert for a confirmation and send a request.
    if (tag >= 0) handleResult(confirmed, tag);
    return confirmed;
}

bool ETradeBankView::refuseAmount(bool zeroRefused) {
    // Blanks and the line end a copied cell brings are no part of the amount the field shows.
    if (const QString trimmed = zzjeText->text().trimmed(); trimmed.size() != zzjeText->text().size())
        zzjeText->setText(trimmed);
    // Read again after the trimming, so the checks below and the confirmation text see what the
    // field now holds.
    const QString amount = zzjeText->text();
    if (amount.isEmpty()) {
        tell(QStringLiteral("请输入转账金额"), 4);
        return true;
    }
    // Text that is no amount is refused as typed: "1e5" is never sent as 15, nor "-5" as 5.
    if (!WtNumbers::typedNumber(amount.toStdString(), -1)) {
        tell(QStringLiteral("转账金额只能输入数字和小数点,请重新输入!"), 4);
        return true;
    }
    // "12.34" passes and "12.345" is refused; nothing is rounded on the trader's behalf.
    if (!TradeFormControls::centsAmount(amount)) {
        tell(QStringLiteral("转账金额最多两位小数"), 4);
        return true;
    }
    // After the cents check the smallest amount above zero is 0.01, so comparing with exactly 0 is
    // enough to catch "0" and "0.00".
    if (zeroRefused && WtNumbers::doubleValue(amount.toStdString()) == 0) {
        tell(QStringLiteral("转账金额必须大于0"), 4);
        return true;
    }
    return refuseAmountTooLarge();
}

bool ETradeBankView::refuseAmountTooLarge() {
    // An amount with 16 integer digits still has capitals; 1 followed by 16 zeros has 17 and is
    // refused.
    if (amountCapitals(zzjeText->text().toStdString())) return false;
    tell(QString::fromUtf8(kAmountTooLargeText), 4);
    return true;
}

void ETradeBankView::doneButtonClick() {
    HubState* state = hubState();
    // Called ahead of the busy check, so a press that is then ignored still reaches it.
    if (state && state->clientinfos) state->clientinfos->jyhasoper();
    if (m_bbusy_) return;
    // The own-account form has no main button; Return there takes the way of the button
    // last chosen, with that button's checks.
    if (ntag() == kOwnAccounts) {
        if (nZJZZ_ == kCollect)
            doneButtonClickZJGJ();
        else
            doneButtonClickDZJZZ();
        return;
    }
    // Asks the hub's current list, not the copy, so a bank that has gone since the page appeared
    // is noticed before anything is sent.
    if (!bankAt(m_nyhindex_)) {
        tell(QStringLiteral("没有对应的银行信息"), 1);
        return;
    }
    const std::int32_t flag = passwordFlag();
    if (flag != 0 && flag != 1 && yhmmText->text().isEmpty()) {
        tell(QStringLiteral("请输入银行密码"), 2);
        return;
    }
    if (flag != 0 && flag != 2 && zjmmText->text().isEmpty()) {
        tell(QStringLiteral("请输入资金密码"), 3);
        return;
    }
    // The question opens from the event loop, after the button's click has returned.
    // confirmTransfer therefore reads the kind and the fields anew.
    platform::ui::MainThread::post(this, [this] { confirmTransfer(); });
}

void ETradeBankView::confirmTransfer() {
    const std::int32_t kind = ntag();
    if (kind == kBalance) {
        // Asking a balance moves no money, so it goes out without an amount check or a
        // confirmation.
        sendBalance();
        return;
    }
    if (kind != kBankToFund && kind != kFundToBank) return;
    if (refuseAmount(true)) return;
    const QString amount = zzjeText->text();
    const QString bank = m_pyhmx_ ? QString::fromStdString(m_pyhmx_->yhmc) : QString();
    const QString unit = m_pyhmx_ ? QString::fromStdString(QuoteRequests::GetBzDesc(m_pyhmx_->GetBzStr())) : QString();
    const QString text = kind == kBankToFund
        ? QStringLiteral("请确认以下信息:\r\r操作类别:   银行转证券(转入)\r银       行:   %1\r转入金额:   %2 %3\r")
        : QStringLiteral("请确认以下信息:\r\r操作类别:   证券转银行(转出)\r银       行:   %1\r转出金额:   %2 %3\r");
    // The three texts are filled in by one arg call, so a percent sign with a digit inside a bank
    // name is not taken for a placeholder.
    ask(text.arg(bank, amount, unit), QStringLiteral("转账提示"), kBankTransferTag);
}

void ETradeBankView::doneButtonClickZJGJ() {
    // Stored before any check, because busyButton, confirmOwnAccounts and Return in the amount
    // field all go by the button last chosen.
    nZJZZ_ = kCollect;
    HubState* state = hubState();
    if (state && state->clientinfos) state->clientinfos->jyhasoper();
    if (m_bbusy_) return;
    // The account shown in the list is looked up by its text in the hub's records; an empty list
    // or an account no longer there ends here.
    if (!bankOfAccount(zczhComboBox->currentText())) {
        tell(QStringLiteral("没有对应的账号信息"), 1);
        return;
    }
    platform::ui::MainThread::post(this, [this] { confirmOwnAccounts(); });
}

void ETradeBankView::doneButtonClickDZJZZ() {
    nZJZZ_ = kOwnTransfer;
    HubState* state = hubState();
    if (state && state->clientinfos) state->clientinfos->jyhasoper();
    if (m_bbusy_) return;
    if (!bankOfAccount(zczhComboBox->currentText())) {
        tell(QStringLiteral("没有对应的账号信息"), 1);
        return;
    }
    // Checked here and not in the collection handler, since a collection takes the whole funds and
    // has no amount.
    if (refuseAmount(false)) return;
    platform::ui::MainThread::post(this, [this] { confirmOwnAccounts(); });
}

void ETradeBankView::confirmOwnAccounts() {
    const QString out = zczhComboBox->currentText();
    if (nZJZZ_ == kCollect) {
        const QString text = QStringLiteral("请确认以下信息:\r\r您确定将所有资金账号上的资金归集到 %1 吗？\r").arg(out);
        ask(text, QStringLiteral("资金归集提示"), kBankCollectTag);
        return;
    }
    const QString text =
        QStringLiteral("您确定将 %1 的资金%2元转到 %3 吗？\r").arg(out, zzjeText->text(), zrzhComboBox->currentText());
    ask(text, QStringLiteral("转账提示"), kBankOwnTransferTag);
}

void ETradeBankView::ask(const QString& text, const QString& title, std::int32_t tag) {
    const auto question = [&] { return TradeFormControls::alert(this, text, title, true); };
    // unseenLate_ runs the question so that a late answer arriving meanwhile can be held back.
    // Without a value in return, nothing is sent and nothing held is told from here.
    const auto confirmed = unseenLate_.ask(this, hubState(), "转账", question, [this] { stopanimate(); });
    if (!confirmed) return;
    handleResult(*confirmed, tag);
    // Comes after handleResult, so the trader's answer is dealt with before any held late answer
    // opens a box of its own.
    unseenLate_.tellHeld();
}

void ETradeBankView::handleResult(bool confirmed, std::int32_t tag) {
    // Declining a confirmation sends nothing, and closing an alert without its button leaves the
    // focus where it was.
    if (!confirmed) {
        stopanimate();
        return;
    }
    if (tag == kBankCollectTag || tag == kBankOwnTransferTag) {
        sendOwnAccounts();
    } else if (tag == kBankTransferTag) {
        sendTransfer();
    } else {
        const std::string text = std::to_string(tag);
        // The field number travels as text because dealErrorFocus takes a string and parses it
        // back.
        platform::ui::MainThread::after(kBankFocusDelayMs, this, [this, text] { dealErrorFocus(text); });
    }
}

void ETradeBankView::focusFirstField() {
    // The password flag is read when the delay is over, so the focus follows the form as it stands
    // then.
    platform::ui::MainThread::after(kBankFocusDelayMs, this, [this] { focusByFlag(passwordFlag()); });
}

void ETradeBankView::dealErrorFocus(const std::string& text) {
    // Text that is no number leaves the tag at 0, which moves no focus. These numbers are a set of
    // their own, apart from the control tags: 2 is the bank password here but the bank list there.
    int tag = 0;
    std::from_chars(text.data(), text.data() + text.size(), tag);
    switch (tag) {
    case 1: xzyhComboBox->setFocus(); break;
    case 2: yhmmText->setFocus(); break;
    case 3: zjmmText->setFocus(); break;
    case 4: zzjeText->setFocus(); break;
    default: break;
    }
}

}  // namespace etrade
