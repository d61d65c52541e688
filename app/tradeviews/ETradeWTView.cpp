#include "tradeviews/ETradeWTView.h"

#include "tradeviews/ETradeFuncListView.h"
#include "tradeviews/TradeReceivers.h"
#include "tradeviews/WtControls.h"
#include "tradeviews/WtStepper.h"

#include "quote/HubState.h"
#include "quote/TradeRequests.h"
#include "records/AsyncRecver.h"
#include "records/ClientInfo.h"
#include "ui/BottomLeftFrame.h"
#include "ui/ControlTags.h"
#include "ui/Fonts.h"
#include "ui/QtAppearance.h"
#include "uikit/CustonTextField.h"
#include "uikit/NSLabel.h"
#include "uikit/myTableView2.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace etrade {

ETradeWTView::ETradeWTView(const QRectF& frame, EGetData* theData, std::int32_t showType_, bool sdmmflg,
                           QWidget* parent)
    : OrderEntryPage(frame, theData, parent), showType(showType_), m_bsdmmgnflag(sdmmflg), viewRect(frame) {
    // The page registers for trade answers each time it is shown.
    tradeindex = -1;
    leftBlankWidth = showType_ == 0 ? 5.0f : 2.0f;
    setNtag(-1);
    ReinitSjwtfs();
    titleLabelArray = {"股东代码:", "证券代码:", "报价方式:", "买入价格:", "可用资金:", "最大可买:", "买入数量:"};
    pkTitleArray = {"卖五", "卖四", "卖三", "卖二", "卖一", "买一", "买二", "买三", "买四", "买五"};
    // Found by name by whoever drives the program from outside (the screenshot run).
    setObjectName(QStringLiteral("ETradeWTView"));
    // The page draws no focus of its own, in the fast order window as in the pane: a click
    // still gives it the keys, but Tab passes on to its controls, which show where they are.
    setFocusPolicy(Qt::ClickFocus);
    aside_ = new QWidget(this);
    aside_->hide();
    buildMainForm();
    buildSidePanels();
    connectLists();
    resetState();
    darkModeChanged();
    observeAnswers();
    contractNotice = ETradeFuncListView::Windows::defaults().contractNotice;
}

ETradeWTView::~ETradeWTView() {
    switchTimer_.cancel();
    refreshTimer_.cancel();
    focusTimer_.cancel();
    againTimer_.cancel();
    // A field losing the focus while its children go would report to a page already gone.
    for (QWidget* field : {static_cast<QWidget*>(gpcodeText), static_cast<QWidget*>(gppriceText)})
        field->disconnect(this);
    RemoveObjs();
    // What this page has out or gave up can reach it no more: the hub looks it up.
    timedOut_.dropAll(hubState());
}

TradePageMakers::Maker<OrderEntryPage> ETradeWTView::maker() {
    return [](EGetData* data, const QRectF& frame, QWidget* parent) -> OrderEntryPage* {
        return new ETradeWTView(frame, data, 1, false, parent);
    };
}

void ETradeWTView::buildMainForm() {
    const double H = height();
    const double W = width();
    for (int i = 0; i < kCaptionCount; ++i) {
        QLabel* label = WtControls::caption(this, titleLabelArray[static_cast<std::size_t>(i)], kCaptionTag + i);
        WtControls::place(label, leftBlankWidth, H - 26 * (i + 1) - 9, 70, 26);
    }
    m_wcdbbl = new NSLabel(this);
    m_wcdbbl->setTextColor(Qt::red);
    m_wcdbbl->setLabelFont(platform::ui::Fonts::systemFont(12));
    WtControls::place(m_wcdbbl, 0, 0, 0, 0);

    gddmCombobox = WtControls::combo(this, kGddmTag, "");
    WtControls::place(gddmCombobox, 70, H - 31, 140, 26);
    gpcodeText = WtControls::codeInput(this, kCodeTag, this);
    WtControls::place(gpcodeText, 70, H - 55, 70, 22);
    gpnameLabel = new NSLabel(this);
    gpnameLabel->setLabelFont(platform::ui::Fonts::systemFont(15));
    gpnameLabel->setTextColor(Qt::black);
    WtControls::place(gpnameLabel, 140, H - 57, 70, 26);
    bjfsCombobox = WtControls::combo(this, kBjfsTag, "限价委托");
    m_nsjwtfsdm = WtOrderKinds::kLimitOrder;
    WtControls::place(bjfsCombobox, 70, H - 83, 200, 26);
    // Price and quantity keep whatever is typed or pasted, however long: the order's check
    // refuses what is no price or quantity in range, where a cut would make another number.
    gppriceText = WtControls::numberInput(this, kPriceTag, WtControls::kUncut, true, this);
    WtControls::place(gppriceText, 70, H - 107, 120, 22);
    priceStepper = new WtStepper(this);
    priceStepper->setValue(50);
    priceStepper->setIncrement(1);
    priceValue = 50;
    priceStepper->setAction([this] { priceChange(); });
    WtControls::place(priceStepper, 190, H - 107, 20, 26);
    WtControls::place(WtControls::caption(this, "元", kUnitTag), 210, H - 113, 20, 26);
    xjwtLabel = WtControls::display(this, "市价委托");
    WtControls::place(xjwtLabel, 0, 0, 0, 0);
    moneynumText = WtControls::display(this);
    WtControls::place(moneynumText, 70, H - 133, 140, 22);
    maxbuysellLabel = WtControls::display(this);
    maxbuysellLabel->setObjectName(QStringLiteral("maxbuysellLabel"));
    WtControls::place(maxbuysellLabel, 70, H - 159, 100, 22);
    allnumButton = WtControls::button(this, "全部");
    WtControls::place(allnumButton, 170, H - 159, 40, 22);
    connect(allnumButton, &QPushButton::clicked, this, [this] { allNumClick(); });
    gpnumdwLabel = WtControls::caption(this, "股");
    WtControls::place(gpnumdwLabel, 210, H - 165, 20, 26);
    gpnumText = WtControls::numberInput(this, kNumTag, WtControls::kUncut, false, nullptr);
    gpnumText->setFocusDelegate(this);
    WtControls::place(gpnumText, 70, H - 187, 120, 26);
    numStepper = new WtStepper(this);
    numStepper->setValue(50);
    numStepper->setIncrement(1);
    numValue = 50;
    numStepper->setAction([this] { numChange(); });
    WtControls::place(numStepper, 190, H - 187, 20, 22);
    gpnumdwLabel2 = WtControls::caption(this, "股");
    WtControls::place(gpnumdwLabel2, 210, H - 191, 20, 26);
    setTabOrder(gpcodeText, gppriceText);
    setTabOrder(gppriceText, gpnumText);
    doneButton = WtControls::button(this, "买入下单");
    WtControls::place(doneButton, 140, H - 211, 70, 22);
    connect(doneButton, &QPushButton::clicked, this, [this] { doneButtonClick(); });
    gztsLabel = WtControls::caption(this, "", kCaptionTag + kCaptionCount);
    WtControls::setTextColor(gztsLabel, Qt::red);
    WtControls::place(gztsLabel, 30, H - 224, 200, 26);
    // The repo's days line lies over most of the buy form's order button, and stands above it:
    // it shows only with days to tell, and even then the button's clicks pass through it.
    gztsLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    gztsLabel->hide();

    myTableView = new myTableView2(this);
    model_ = new WtFiveLevelModel(*this, this);
    myTableView->setModel(model_);
    myTableView->horizontalHeader()->hide();
    myTableView->verticalHeader()->hide();
    myTableView->verticalHeader()->setMinimumSectionSize(1);
    myTableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    myTableView->verticalHeader()->setDefaultSectionSize(static_cast<int>(kTableRowHeight));
    myTableView->setShowGrid(false);
    myTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    myTableView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    myTableView->setFrameShape(QFrame::NoFrame);
    myTableView->setFocusPolicy(Qt::NoFocus);
    myTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    myTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    myTableView->viewport()->setAutoFillBackground(false);
    myTableView->setColumnWidth(0, 40);
    myTableView->setColumnWidth(1, 65);
    myTableView->setColumnWidth(2, 75);
    WtControls::place(myTableView, 232, 0, W - 234, 240);

    connect(myTableView, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { singleClick(index.isValid() ? index.row() : -1); });
    connect(gpcodeText, &QLineEdit::textChanged, this, [this] { codeTextDidChange(); });
    connect(gppriceText, &QLineEdit::editingFinished, this, [this] { controlTextDidEndEditing(gppriceText); });
    connect(gppriceText, &QLineEdit::textEdited, this, [this] { priceTyped_ = true; });
    connect(gppriceText, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.trimmed().isEmpty()) priceEmptied();
    });
    // The trader's own keys, not the page's fills: a late box waits for a pause in them.
    for (QLineEdit* field : {static_cast<QLineEdit*>(gpcodeText), static_cast<QLineEdit*>(gppriceText),
                             static_cast<QLineEdit*>(gpnumText)})
        field->installEventFilter(this);
}

bool ETradeWTView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) typed();
    // A price the page put in is selected when the field takes the keys (but by a click, which
    // places the cursor): a price typed then replaces it instead of being appended to it.
    if (watched == gppriceText && event->type() == QEvent::FocusIn && !priceTyped_ &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
        gppriceText->selectAll();
    return OrderEntryPage::eventFilter(watched, event);
}

void ETradeWTView::buildSidePanels() {
    WtSidePanelHooks hooks;
    hooks.height = height();
    hooks.leftBlankWidth = leftBlankWidth;
    hooks.focus = this;
    hooks.orderClicked = [this] { doneButtonClick(); };
    hooks.repayAllClicked = [this] { xjhkAllMoneyButton(); };
    hooks.repayStepped = [this] { xjhkpriceChange(); };
    panels = WtSidePanelBuilder::build(this, hooks, HZFXArray, BZArray);
    CustonTextField* amount = panels.xjhkpriceText;
    connect(amount, &QLineEdit::editingFinished, this, [this, amount] { controlTextDidEndEditing(amount); });
}

void ETradeWTView::resetState() {
    baddflag = true;
    m_bbusy = false;
    m_gdmx.reset();
    lastmaxzqdm.reset();
    lastprice.reset();
    lastkyzj.reset();
    lastbsflag = -1;
    ngdIndex = 0;
    m_setcode = 0;
    m_bolzq = m_bzyrk = m_bzyck = m_bolhg = false;
    m_ngzdw = 0;
    fztjg = fdtjg = fkcbxj = 0;
    m_brefreshflag = false;
    m_xsflag = 2;
}

void ETradeWTView::setNtag(std::int32_t tag) { OrderEntryPage::setNtag(tag); }

void ETradeWTView::RemoveObjs() {
    // An order out keeps its index registered: its outcome is told wherever the trader is.
    timedOut_.leave(tradeReceivers(tradeRequests()), tradeindex);
    tradeindex = -1;
    // No answer reaches the page any more.
    maxQueriesOut_ = 0;
    fundsAgain_ = false;
    if (confirmAfterMaximum_) {
        confirmAfterMaximum_ = false;
        stopanimate();
    }
}

void ETradeWTView::setGpcodeText(const std::string& code, std::int32_t market) {
    // A code handed in by the opener is queried when the page appears, not as if typed.
    handedMarket_ = market == 0 || market == 1 ? market : -1;
    settingCode_ = true;
    gpcodeText->setText(QString::fromStdString(code));
    settingCode_ = false;
}

void ETradeWTView::setGppriceText(const std::string& price) {
    offerPrice(price);
    m_bprePriceflag = !price.empty();
}

void ETradeWTView::offerPrice(const std::string& price) {
    gppriceText->setText(QString::fromStdString(price));
    priceTyped_ = false;
    // Selected now only with the keys: a field without them loses its selection when the
    // window is activated, so it is selected when it takes them (eventFilter).
    if (gppriceText->hasFocus()) gppriceText->selectAll();
}

void ETradeWTView::clearPrice() {
    gppriceText->clear();
    priceTyped_ = false;
}

void ETradeWTView::DisableGpCode() {
    // The fast order window opened for a stock orders that stock: its code reads as fixed,
    // grey as the form's other figures, and takes neither the keys nor a caret.
    gpcodeText->setReadOnly(true);
    gpcodeText->setFocusPolicy(Qt::NoFocus);
    gpcodeText->deselect();
    gpcodeText->setToolTip(QString::fromUtf8(kFixedCodeTip));
    QPalette p = gpcodeText->palette();
    p.setColor(QPalette::Base, WtControls::fixedGround());
    gpcodeText->setPalette(p);
}

void ETradeWTView::EnableGpCode() {
    gpcodeText->setReadOnly(false);
    gpcodeText->setFocusPolicy(Qt::StrongFocus);
    gpcodeText->setToolTip({});
    QPalette p = gpcodeText->palette();
    p.setColor(QPalette::Base, WtControls::inputGround());
    gpcodeText->setPalette(p);
}

QLabel* ETradeWTView::caption(int tag) const {
    return qobject_cast<QLabel*>(platform::ui::ControlTags::viewWithTag(const_cast<ETradeWTView*>(this), tag));
}

std::string ETradeWTView::codeText() const { return gpcodeText->text().toStdString(); }
std::string ETradeWTView::priceText() const { return gppriceText->text().toStdString(); }
bool ETradeWTView::onPage(const QWidget* control) const { return control && control->parentWidget() == this; }

std::string ETradeWTView::comboTitle(const QComboBox* box) {
    return (box->currentIndex() >= 0 ? box->currentText() : box->placeholderText()).toStdString();
}

void ETradeWTView::setComboTitle(QComboBox* box, const std::string& title) {
    const QString text = QString::fromStdString(title);
    box->setPlaceholderText(text);
    box->setCurrentIndex(box->findText(text));
}

bool ETradeWTView::isDark() const {
    const HubState* state = hubState();
    const float version = state ? state->m_fiosversion : HubState::kSystemVersion;
    return platform::ui::QtAppearance::paletteIsDark() && version >= 10.14f;
}

std::int32_t ETradeWTView::hubTradeType() const { return hubState() ? hubState()->tradeType : 0; }

bool ETradeWTView::creditLogin() const {
    const HubState* state = hubState();
    return state && state->clientinfos && state->clientinfos->m_bxyjyflag;
}

void ETradeWTView::darkModeChanged() {
    panels.recolour(isDark());
    recolourSideTexts();
    update();
}

void ETradeWTView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) darkModeChanged();
    OrderEntryPage::changeEvent(event);
}

void ETradeWTView::keyPressEvent(QKeyEvent* event) {
    // The fast order window keeps its keys but Escape and the lock's, which the main window's
    // menu cannot take while the window is open.
    const bool lockKey = event->key() == Qt::Key_L && (event->modifiers() & Qt::ControlModifier) != 0;
    if (m_bsdmmgnflag && event->key() != Qt::Key_Escape && !lockKey) {
        event->accept();
        return;
    }
    // The form's fields act on Return's release; its press, handed on to the main window,
    // would open the quote page's stock and take the keys before the release arrives.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    if (stepFocusedPrice(*event)) {
        event->accept();
        return;
    }
    OrderEntryPage::keyPressEvent(event);
}

// Up and Down in a price field, which a line edit leaves alone, step it as its arrows do.
bool ETradeWTView::stepFocusedPrice(const QKeyEvent& event) {
    const bool up = event.key() == Qt::Key_Up;
    if ((!up && event.key() != Qt::Key_Down) || event.modifiers() != Qt::NoModifier) return false;
    const QWidget* focused = focusWidget();
    const std::pair<const QLineEdit*, WtStepper*> fields[] = {{gppriceText, priceStepper},
                                                              {panels.xjhkpriceText, panels.xjhkpriceStepper}};
    for (const auto& [field, stepper] : fields) {
        if (focused != field || !field || !stepper || stepper->isHidden() || field->isReadOnly()) continue;
        if (up)
            stepper->stepUp();
        else
            stepper->stepDown();
        return true;
    }
    return false;
}

void ETradeWTView::controlTextDidEndEditing(QWidget* field) {
    if (platform::ui::ControlTags::tag(field) == kPriceTag) priceChanged();
}

void ETradeWTView::priceChanged() {
    if (IsBuyGn() || bkcbflag || bcybflag) OnGpMaxBuySell();
}

void ETradeWTView::codeTextDidChange() {
    if (settingCode_) return;
    if (gpcodeText->text().size() != 6) {
        codeNoLongerWhole();
        return;
    }
    handedMarket_ = -1;
    clearPrice();
    m_brefreshflag = false;
    m_bdoublequeryflag = false;
    HubState* state = hubState();
    std::string gddm = state ? state->inputSave.gddm : std::string();
    if (state && state->HZFX == 0) gddm = state->saveDate.DBPHZ_ptgddm;
    if (WtTradeDelegate* q = queryDelegate(); q && q->GetZqInfo(codeText(), gddm)) ProcessQueryInfo();
    QueryGpInfo();
}

void ETradeWTView::codeNoLongerWhole() {
    if (m_strzqdm.empty() && gpnameLabel->text().isEmpty()) return;
    // Beside a code being typed over, the last stock's name, price, maximum and book would read
    // as the new one's. Forgetting the code also drops its answers still on the way.
    cleanscreen2();
    maxbuysellLabel->clear();
    panels.sgjgLabel->clear();
    panels.sgxxLabel->clear();
    panels.sgsxLabel->clear();
    gztsLabel->hide();
    fnow = currClose = 0;
    m_bfirstqueryflag = false;
    update();
}

QRectF ETradeWTView::outlineFrame() const {
    const std::int32_t t = hubTradeType();
    if (t == WtOrderKinds::kCashRepay || t == WtOrderKinds::kSubscribe || m_bsdmmgnflag || showType < 1) return {};
    const QRectF box = WtControls::frameOf(gddmCombobox);
    const double h = static_cast<float>(box.height() + 212);
    return {box.x() + box.width() + 20, height() - h - 3, width() - 232.0, h};
}

void ETradeWTView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The form lies on the ground of its side panels, so that its black captions read in
    // both appearances.
    painter.fillRect(rect(), WtSidePanels::ground(isDark()));
    const QRectF outline = outlineFrame();
    if (outline.isEmpty()) return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(128, 128, 128));
    painter.drawRect(platform::ui::BottomLeftFrame::toQt(outline, height()));
}

}  // namespace etrade
