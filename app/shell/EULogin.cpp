/*
 * Builds the login form in code and runs it: the choices of login mode, branch, account and
 * security mode, the keyboard path through the fields, the busy state and the alerts. The controls
 * are filled from the first trading configuration and the remembered login, both looked up through
 * the hub at each use. A user's pick in a combo box goes to comboBoxSelectionDidChange, which
 * updates the stored choice that the captions, the visible code field and the hub follow. Alerts
 * come back through handleResult to dealErrorFocus, which moves the focus or takes the next step
 * by the alert's tag.
 */
#include "shell/EULogin.h"

#include "shell/DamagedSettings.h"

#include "uikit/BundleImages.h"
#include "uikit/FileErrorText.h"
#include "uikit/QorStringDrawing.h"
#include "uikit/UiText.h"

#include "quote/HubState.h"
#include "records/ClientInfo.h"
#include "records/localCache.h"
#include "trade/ETradeComm.h"

#include "ui/Alert.h"
#include "ui/MainThread.h"

#include "foundation/Log.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <string>
#include <vector>

namespace etrade {

namespace {

// From this system version on the captions turn white in dark mode; below it isDarkMode answers
// false and they stay black.
constexpr float kDarkCaptionVersion = 10.14f;
constexpr double kCaptionPoints = 15;
constexpr double kTipsPoints = 13;
// The logo's band along the top edge.
constexpr int kLogoHeight = 40;
// The status line along the bottom edge, inset like the box above it: tall enough for its line
// with room below, so that the line does not sit on the window's edge as if cut off.
constexpr int kTipsHeight = 26;
constexpr int kTipsInset = 6;
// Right edge of the cancel button; the login button sits midway between it and the left
// edge of the settings button.
constexpr double kCancelRight = 347;

// The text fields' frame; their ground and text are the palette's, as the boxes beside them,
// greyed with the boxes while a login waits.
QString inputStyle() {
    // The colours are written into the sheet as fixed names, so a sheet once set does not follow a
    // later palette. That is why darkModeChanged builds the style again for each field.
    const QPalette palette = QApplication::palette();
    return QStringLiteral("QLineEdit { background-color: %1; color: %2; border: 1px solid #8e8e93; border-radius: 0px; "
                          "padding: 0px 3px; } QLineEdit:disabled { background-color: %3; color: %4; }")
        .arg(palette.color(QPalette::Active, QPalette::Base).name(),
             palette.color(QPalette::Active, QPalette::Text).name(),
             palette.color(QPalette::Disabled, QPalette::Base).name(),
             palette.color(QPalette::Disabled, QPalette::Text).name());
}

}  // namespace

// A null clock falls back to the real system clock. The order of the set-up matters: the controls
// are built before the appearance callback is set, and buildControls paints them once itself, so
// the callback only has later changes to handle.
EULogin::EULogin(EGetData* theData, const QRectF& frame, std::shared_ptr<platform::SystemClock> clock, QWidget* parent)
    : EUBase(frame, theData, parent), clock_(clock ? std::move(clock) : platform::RealSystemClock::instance()) {
    setObjectName(QStringLiteral("loginView"));
    // The view draws nothing of its own: the window's background shows through.
    drawFlag = false;

    formatter = new customTextFieldFormatter(this);
    formatter->setMaxLength(100);
    formatter1 = new customTextFieldFormatter(this);
    formatter1->setMaxLength(100);
    formatter1->setShowalpha(true);

    // The hub is looked up inside the lambdas at each call, not captured, so a missing hub, client
    // record or cache just means that nothing is loaded (the answer is false) or saved.
    codeListCache.load = [this](GpdmlInfo& lists) {
        const HubState* hub = hubState();
        return hub && hub->clientinfos && hub->clientinfos->caches && hub->clientinfos->caches->loadGpdml(lists);
    };
    codeListCache.save = [this](GpdmlInfo& lists) {
        const HubState* hub = hubState();
        if (hub && hub->clientinfos && hub->clientinfos->caches) hub->clientinfos->caches->SaveGpdml(&lists);
    };
    if (HubState* state = hubState()) state->myjyasyncdelegate = this;
    InitLoginset();
    buildControls();
    initT2ee();
    observeNotifications();
    appearance_.setOnChange([this](bool) { darkModeChanged(); });
}

EULogin::~EULogin() {
    // The registration is withdrawn only while it is still this view's; if another object has
    // taken the place since, clearing it would cut that one off.
    if (HubState* hub = hubState(); hub && hub->myjyasyncdelegate == this) hub->myjyasyncdelegate = nullptr;
    // No late trade answer may reach the view once it is gone.
    if (ETradeComm* comm = tradeComm(); comm && tradeindex > 0) comm->areceiver().RemoveWinObjs(tradeindex);
}

// ---- Configuration ----

const JyConfig* EULogin::firstJyConfig() const {
    // Each link of the chain may be absent. A non-null answer therefore proves that the hub and
    // its clientinfos exist, which lets InitLoginset and buildControls use hubState() without a
    // check once they hold a configuration. The pointer leads into the hub's own list, so it is
    // fetched again where needed rather than kept.
    const HubState* hub = hubState();
    if (!hub || !hub->clientinfos || !hub->clientinfos->qsconfigs) return nullptr;
    const auto& configs = hub->clientinfos->qsconfigs->jyconfigs;
    return configs && !configs->empty() ? &configs->front() : nullptr;
}

const LoginInfo* EULogin::rememberedLogin() const {
    const HubState* hub = hubState();
    return hub && hub->clientinfos ? hub->clientinfos->logininfos.get() : nullptr;
}

void EULogin::InitLoginset() {
    m_ploginset.reset();
    const JyConfig* config = firstJyConfig();
    if (config) {
        hubState()->clientinfos->m_nQsbs = static_cast<std::int16_t>(config->qsid);
        m_ploginset = config->loginsets;
    }
    // The constructor calls this before buildControls has made m_yzmview, hence the check for
    // null.
    if (m_yzmview) m_yzmview->setBcoloryzm(config && config->pmisc && config->pmisc->coloryzm != 0);
}

// ---- Construction ----

void EULogin::placeInBox(QWidget* widget, const QRectF& frame) {
    // Frames count from the box's lower left; the toolkit counts from the upper left.
    const double bh = boxRect.height();
    // The flip keeps distances from the top constant. With a box 300 high, a mode button at y 240
    // and 30 high lands at 300 - 240 - 30 = 30 from the top; as its y is given as bh - 60, the
    // result is 30 for any height.
    widget->setGeometry(QRectF(frame.x(), bh - frame.y() - frame.height(), frame.width(), frame.height()).toRect());
}

QLabel* EULogin::makeCaption(const QString& text, int tag, const QRectF& frame) {
    // The tag is stored as a property so that captionWithTag can find the label by it.
    auto* label = new QLabel(text, tradeBox);
    label->setProperty("tag", tag);
    label->setFont(qorFontOfSize(kCaptionPoints, false));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    placeInBox(label, frame);
    return label;
}

QPushButton* EULogin::makeButton(const QString& text, const QRectF& frame, void (EULogin::*action)()) {
    auto* button = new QPushButton(text, tradeBox);
    // Return presses the button with the keys, as Space does.
    button->setAutoDefault(true);
    placeInBox(button, frame);
    // QPushButton emits clicked for a press but not for setChecked, so setModeButtons can change
    // the check marks without running the action again.
    connect(button, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
    return button;
}

QComboBox* EULogin::makeCombo(int tag, const QRectF& frame, bool editable) {
    // The account box must be a CustonComboBox, because buildControls casts the result of this
    // method down to that type.
    QComboBox* box = tag == kTagAccount ? new CustonComboBox(tradeBox) : new QComboBox(tradeBox);
    box->setProperty("tag", tag);
    box->setEditable(editable);
    // Text typed into the account box never becomes a row. The row numbers thus stay equal to the
    // positions in the list behind the box, which the selection code indexes with them.
    box->setInsertPolicy(QComboBox::NoInsert);
    placeInBox(box, frame);
    reloadComboItems(box, tag);
    // Typing completes to a remembered account itself, not to the row with its label.
    if (tag == kTagAccount && box->completer()) box->completer()->setCompletionRole(kAccountRole);
    // The activated signal comes from the user's picks only. Setting the index in code, as
    // setComboTitle and OnProcessAccount do, does not emit it, so code that needs the effects of a
    // pick has to call comboBoxSelectionDidChange itself.
    connect(box, &QComboBox::activated, this, [this, tag](int) { comboBoxSelectionDidChange(tag); });
    return box;
}

CustonTextField* EULogin::makeInputField(CustonTextField* field, int tag, const QRectF& frame) {
    field->setTag(tag);
    field->setFocusDelegate(this);
    field->setStyleSheet(inputStyle());
    placeInBox(field, frame);
    return field;
}

void EULogin::placeModeButtons() {
    const double bw = boxRect.width();
    const double bh = boxRect.height();
    // The same frames as in buildControls; they bring the buttons back after onViewWillAppear has
    // shrunk them to nothing. A change to one place must be made in the other.
    placeInBox(hqButton, QRectF(bw / 2 + 40, bh - 60, 80, 30));
    placeInBox(tradeButtonnew, QRectF(bw / 2 - 120, bh - 60, 80, 30));
}

void EULogin::buildControls() {
    const double W = width();
    const double H = height();
    const JyConfig* config = firstJyConfig();
    const LoginInfo* remembered = rememberedLogin();
    const float version = hubState() ? hubState()->m_fiosversion : HubState::kSystemVersion;

    logoView = new QLabel(this);
    logoView->setProperty("tag", kTagLogo);
    logoView->setGeometry(0, 0, static_cast<int>(W), kLogoHeight);
    logoView->setAlignment(Qt::AlignCenter);
    const QImage logo = BundleImages::named(QStringLiteral("logo.png"));
    if (!logo.isNull())
        logoView->setPixmap(
            QPixmap::fromImage(logo).scaled(logoView->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    // The box stands on the status line's strip, so that the line has a strip of its own
    // instead of running over the box's border, and reaches up to the logo's band.
    boxRect = QRectF(10, kTipsHeight, W - 20, H - kLogoHeight - kTipsHeight);
    tradeBox = new QFrame(this);
    tradeBox->setObjectName(QStringLiteral("tradeBox"));
    tradeBox->setFrameShape(QFrame::StyledPanel);
    // boxRect counts from the view's lower edge, so it is flipped here. With H at 400 it starts at
    // 26 and is 334 high, and its top comes to 400 - 26 - 334 = 40, just under the logo. It has to
    // be set before the first placeInBox, which reads its height.
    tradeBox->setGeometry(
        QRectF(boxRect.x(), H - boxRect.y() - boxRect.height(), boxRect.width(), boxRect.height()).toRect());
    const double bw = boxRect.width();
    const double bh = boxRect.height();

    hqButton = makeButton(QStringLiteral("独立行情"), QRectF(bw / 2 + 40, bh - 60, 80, 30), &EULogin::initHQPara);
    hqButton->setCheckable(true);
    tradeButtonnew =
        makeButton(QStringLiteral("行情交易"), QRectF(bw / 2 - 120, bh - 60, 80, 30), &EULogin::initTradePara);
    tradeButtonnew->setCheckable(true);
    tradeButtonnew->setChecked(true);

    modeCaption_ = makeCaption(QStringLiteral("登录方式"), kTagModeCaption, QRectF(20, bh - 100, 120, 30));
    // The conditional yields a temporary copy of the list, or an empty optional without a
    // configuration; binding it to a const reference keeps it alive to the end of the method.
    const auto& modes = config ? config->loginmode : std::nullopt;
    const auto& branches = config ? config->yybs : std::nullopt;
    zhlx_Combobox = makeCombo(kTagLoginMode, QRectF(150, bh - 96, 200, 26), false);
    if (modes && !modes->empty()) {
        m_ploginmode = modes->front();
        setComboTitle(zhlx_Combobox, m_ploginmode->zhdesc);
    }
    if (modes && !modes->empty() && branches && !branches->empty()) {
        // The branch box is made only when there are both login modes and branches, so
        // yyb_Combobox may stay null and its users check for that. The login mode box is then
        // narrowed from 200 to 80, ending at 150 + 80 = 230, where the branch box begins.
        yyb_Combobox = makeCombo(kTagBranch, QRectF(230, bh - 96, 150, 26), false);
        m_pyyb = branches->front();
        setComboTitle(yyb_Combobox, m_pyyb->yybname);
        hubState()->nyybsHT = m_pyyb->hosttype;
        placeInBox(zhlx_Combobox, QRectF(150, bh - 96, 80, 26));
    }

    loginTypeLabel = makeCaption(m_ploginmode ? uitext::fromUtf8(m_ploginmode->zhdesc) : QStringLiteral("账    号:"), 0,
                                 QRectF(20, bh - 140, 120, 30));
    account_Combobox = static_cast<CustonComboBox*>(makeCombo(kTagAccount, QRectF(150, bh - 136, 198, 26), true));
    account_Combobox->setTag(kTagAccount);
    account_Combobox->setFocusDelegate(this);
    account_Combobox->setValidator(formatter1);
    account_Combobox->setEditText(remembered && remembered->bsavezh ? uitext::fromUtf8(remembered->m_rawzjzh)
                                                                    : QString());
    saveAccount = new QCheckBox(QStringLiteral("记住账号"), tradeBox);
    placeInBox(saveAccount, QRectF(370, bh - 136, 80, 26));
    saveAccount->setChecked(remembered && remembered->bsavezh);
    connect(saveAccount, &QCheckBox::clicked, this, [this] { OnSaveZhClick(); });

    passwordCaption_ = makeCaption(QStringLiteral("交易密码"), kTagPasswordCaption, QRectF(20, bh - 180, 120, 30));
    password_Text = static_cast<CustomSecureTextField*>(
        makeInputField(new CustomSecureTextField(tradeBox), kTagPassword, QRectF(150, bh - 176, 195, 26)));

    secureCaption_ = makeCaption(QStringLiteral("安全方式"), kTagSecureCaption, QRectF(20, bh - 220, 120, 30));
    if (config && config->secure && !config->secure->empty()) {
        const auto& secure = *config->secure;
        // With a remembered account its security type is looked up, and the last mode stands in if
        // the type is no longer listed; without one the first mode is taken. With types 0 and 5
        // configured, a remembered 5 gives 5, a remembered 7 also gives 5, and no remembered
        // account gives 0.
        if (remembered && remembered->bsavezh) {
            const auto match = secureModeFor(remembered->naqfs);
            m_psecuremode = match ? *match : secure.back();
        } else {
            m_psecuremode = secure.front();
        }
    }
    aqfs_Combobox = makeCombo(kTagSecureMode, QRectF(150, bh - 216, 80, 26), false);
    if (m_psecuremode) setComboTitle(aqfs_Combobox, m_psecuremode->sname);
    yz_Text = makeInputField(new CustonTextField(tradeBox), kTagYz, QRectF(230, bh - 216, 115, 26));
    yz_Text->setValidator(formatter);
    authpass_Text = makeInputField(new CustonTextField(tradeBox), kTagAuthPass, QRectF(230, bh - 216, 115, 26));
    m_yzmview = new CustomCellBackground(QRectF(), tradeBox);
    placeInBox(m_yzmview, QRectF(355, bh - 216, 80, 26));
    m_yzmview->setBshowyzm(true);
    m_yzmview->GenYzm();

    const QSizeF captionSize =
        QorStringDrawing::sizeWithMyFont(QStringLiteral("登录方式"), qorFontOfSize(kCaptionPoints, false), version);
    // 140 is the right edge of the captions (20 + 120), so the settings button starts 5 to the
    // left of where the caption's text starts. For a caption 60 wide x1 is 75, and the login
    // button then starts at (75 + 347) / 2 - 40 = 171, which centres it at 211.
    const float x1 = 140.0f - static_cast<float>(captionSize.width()) - 5.0f;
    txSetButton = makeButton(QStringLiteral("系统设置"), QRectF(x1, bh - 250, 80, 30), &EULogin::txSetClick);
    doneButton = makeButton(QStringLiteral("登 录"), QRectF((x1 + kCancelRight) * 0.5f - 40, bh - 250, 80, 30),
                            &EULogin::doneButtonClick);
    cancelButton = makeButton(QStringLiteral("取 消"), QRectF(267, bh - 250, 80, 30), &EULogin::cancelButtonClick);

    showTips = new QLabel(this);
    showTips->setObjectName(QStringLiteral("showTips"));
    showTips->setGeometry(static_cast<int>(boxRect.x()) + kTipsInset, static_cast<int>(H) - kTipsHeight,
                          static_cast<int>(boxRect.width()) - 2 * kTipsInset, kTipsHeight);
    showTips->setFont(qorFontOfSize(kTipsPoints, false));
    showTips->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Tab goes down the form: from the account to the password and the code, then 记住账号
    // and the buttons. Made in their places' order, the account would lead to 记住账号, where
    // the password typed next would go nowhere.
    QWidget* previous = account_Combobox;
    for (QWidget* next : std::initializer_list<QWidget*>{password_Text, yz_Text, authpass_Text, aqfs_Combobox,
                                                         saveAccount, doneButton, cancelButton, txSetButton}) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    }
    // Which of the code and the authentication password shows, and follows the password.
    showSecureFields();

    darkModeChanged();
}

// ---- Combo boxes ----

std::int32_t EULogin::numberOfItemsInComboBox(int tag) const {
    // This count is the gate for the other combo box code. A list that is absent counts as 0 rows,
    // so an index that is below the count proves that the configuration, the hub and the list are
    // there. The methods that pass this test dereference them without further checks, so a new tag
    // needs its case here as well.
    const JyConfig* config = firstJyConfig();
    auto size = [](const auto& list) { return list ? static_cast<std::int32_t>(list->size()) : 0; };
    switch (tag) {
    case kTagLoginMode: return config ? size(config->loginmode) : 0;
    case kTagAccount: {
        const HubState* hub = hubState();
        const auto* accounts = hub && hub->clientinfos ? hub->clientinfos->multilogininfos.get() : nullptr;
        return accounts ? static_cast<std::int32_t>(accounts->zhinfos.size()) : 0;
    }
    case kTagSecureMode: return config ? size(config->secure) : 0;
    case kTagBranch: return config ? size(config->yybs) : 0;
    default: return 0;
    }
}

std::optional<std::string> EULogin::comboBoxObjectValueForItemAtIndex(int tag, std::int32_t index) const {
    if (index < 0 || index >= numberOfItemsInComboBox(tag)) return std::nullopt;
    const JyConfig* config = firstJyConfig();
    const auto i = static_cast<std::size_t>(index);
    switch (tag) {
    case kTagLoginMode: return (*config->loginmode)[i].zhdesc;
    case kTagAccount: {
        const LoginInfo& info = hubState()->clientinfos->multilogininfos->zhinfos[i];
        // An account 123 with the label A is shown as "123(A)". This is the row's text only; the
        // bare account is kept beside it under kAccountRole.
        return info.m_rawzjzh + "(" + info.m_strzhlx + ")";
    }
    case kTagSecureMode: return (*config->secure)[i].sname;
    case kTagBranch: return (*config->yybs)[i].yybname;
    default: return std::nullopt;
    }
}

void EULogin::reloadComboItems(QComboBox* box, int tag) {
    // clear() would lose the text, so it is read first and put back after the refill. In the
    // editable box what the user typed survives even if it matches no row; in the others a text no
    // longer listed leaves nothing selected, as findText answers -1.
    const QString text = box->currentText();
    const QSignalBlocker quiet(box);
    box->clear();
    const std::int32_t n = numberOfItemsInComboBox(tag);
    for (std::int32_t i = 0; i < n; ++i) {
        box->addItem(uitext::fromUtf8(comboBoxObjectValueForItemAtIndex(tag, i).value_or("")));
        if (tag != kTagAccount) continue;
        const auto& accounts = hubState()->clientinfos->multilogininfos->zhinfos;
        box->setItemData(i, uitext::fromUtf8(accounts[static_cast<std::size_t>(i)].m_rawzjzh), kAccountRole);
    }
    if (box->isEditable())
        box->setEditText(text);
    else
        box->setCurrentIndex(box->findText(text));
}

void EULogin::setComboTitle(QComboBox* box, const std::string& text) {
    // Only the display changes; the caller stores the matching choice. In a box that is not
    // editable, a title missing from the rows clears the selection, and of two equal titles the
    // first is selected.
    if (box->isEditable())
        box->setEditText(uitext::fromUtf8(text));
    else
        box->setCurrentIndex(box->findText(uitext::fromUtf8(text)));
}

void EULogin::comboBoxSelectionDidChange(int tag) {
    const JyConfig* config = firstJyConfig();
    switch (tag) {
    case kTagLoginMode: {
        const int i = zhlx_Combobox->currentIndex();
        if (i < 0 || i >= numberOfItemsInComboBox(tag)) return;
        m_ploginmode = (*config->loginmode)[static_cast<std::size_t>(i)];
        loginTypeLabel->setText(uitext::fromUtf8(m_ploginmode->zhdesc));
        break;
    }
    case kTagBranch: {
        const int i = yyb_Combobox ? yyb_Combobox->currentIndex() : -1;
        if (i < 0 || i >= numberOfItemsInComboBox(tag)) return;
        // The index, the chosen branch and the hub's host type describe one choice and change
        // together, here as in onViewWillAppear.
        nyybindex = i;
        m_pyyb = (*config->yybs)[static_cast<std::size_t>(i)];
        hubState()->nyybsHT = m_pyyb->hosttype;
        platform::Log::info("branch ", i);
        break;
    }
    case kTagAccount: {
        const int i = account_Combobox->currentIndex();
        if (i < 0 || i >= numberOfItemsInComboBox(tag)) return;
        // The box puts the row's text into the field first; the account replaces it on the
        // next pass of the loop.
        platform::ui::MainThread::post(this, [this] { OnProcessAccount(); });
        // The account's security type takes effect at once, while its text waits for the posted
        // call. A type that is not configured falls back to the last mode, the same rule as for
        // the remembered login.
        if (config && config->secure && !config->secure->empty()) {
            const LoginInfo& picked = hubState()->clientinfos->multilogininfos->zhinfos[static_cast<std::size_t>(i)];
            const auto match = secureModeFor(picked.naqfs);
            chooseSecureMode(match ? *match : config->secure->back());
            showSecureFields();
        }
        break;
    }
    case kTagSecureMode: {
        const int i = aqfs_Combobox->currentIndex();
        if (i < 0 || i >= numberOfItemsInComboBox(tag)) return;
        // The mode is stored first because showSecureFields and shownSecureField both decide by
        // it. The field emptied and focused below is therefore the one now visible, and a code
        // typed for the earlier mode is not carried over.
        m_psecuremode = (*config->secure)[static_cast<std::size_t>(i)];
        showSecureFields();
        auto* field = static_cast<QLineEdit*>(shownSecureField());
        field->clear();
        focusField(field);
        break;
    }
    default: break;
    }
}

void EULogin::OnProcessAccount() {
    // The row is read and checked again, since this runs from a posted call and the box may have
    // changed meanwhile. The field then goes from "123(A)" to "123".
    const int i = account_Combobox->currentIndex();
    if (i < 0 || i >= numberOfItemsInComboBox(kTagAccount)) return;
    const LoginInfo& picked = hubState()->clientinfos->multilogininfos->zhinfos[static_cast<std::size_t>(i)];
    account_Combobox->setEditText(uitext::fromUtf8(picked.m_rawzjzh));
    const JyConfig* config = firstJyConfig();
    if (!config || !config->loginmode) return;
    const auto& modes = *config->loginmode;
    // The first login mode with the account's type is selected; if none has it, the mode chosen so
    // far stays.
    for (std::size_t j = 0; j < modes.size(); ++j) {
        if (modes[j].zhlx != picked.m_loginWtType) continue;
        // Selecting a row reports the selection, as a pick by the user would.
        zhlx_Combobox->setCurrentIndex(static_cast<int>(j));
        comboBoxSelectionDidChange(kTagLoginMode);
        return;
    }
}

// ---- Security mode ----

std::optional<SecureMode> EULogin::secureModeFor(std::int32_t ntype) const {
    const JyConfig* config = firstJyConfig();
    if (!config || !config->secure) return std::nullopt;
    // The first mode of that type wins. No match is left to the callers, which put the last
    // configured mode in its place.
    for (const SecureMode& mode : *config->secure)
        if (mode.ntype == ntype) return mode;
    return std::nullopt;
}

void EULogin::chooseSecureMode(const std::optional<SecureMode>& mode) {
    // An empty mode is stored too, but the title then stays as it was. The fields are not switched
    // here, so callers follow up with showSecureFields.
    m_psecuremode = mode;
    if (mode) setComboTitle(aqfs_Combobox, mode->sname);
}

// Type 0 (or none chosen) shows the code field with its picture, any other type the
// authentication field; the two share one place and only one is ever shown.
void EULogin::showSecureFields() {
    const bool picture = !m_psecuremode || m_psecuremode->ntype == 0;
    yz_Text->setVisible(picture);
    m_yzmview->setVisible(picture);
    authpass_Text->setVisible(!picture);
    // Moves the visible field directly behind the password in the Tab order.
    QWidget::setTabOrder(password_Text, picture ? static_cast<QWidget*>(yz_Text) : authpass_Text);
}

QWidget* EULogin::shownSecureField() const {
    // Must stay the same test as in showSecureFields, or the focus would go to a hidden field.
    // getEnter applies the same rule when Return leaves the password.
    const bool picture = !m_psecuremode || m_psecuremode->ntype == 0;
    return picture ? static_cast<QWidget*>(yz_Text) : authpass_Text;
}

// ---- Refresh, appearance ----

void EULogin::onViewWillAppear() {
    // The mode buttons are shrunk to zero size rather than hidden; placeModeButtons undoes it when
    // loginType is 0 again.
    if (loginType != 0) {
        hqButton->setGeometry(0, 0, 0, 0);
        tradeButtonnew->setGeometry(0, 0, 0, 0);
    } else {
        placeModeButtons();
    }
    reloadComboItems(account_Combobox, kTagAccount);
    focusField(account_Combobox->currentText().isEmpty() ? static_cast<QWidget*>(account_Combobox) : password_Text);
    tellUnreadableLogin();

    const JyConfig* config = firstJyConfig();
    // Without a chosen security mode or a configuration the form stays as it is: neither the
    // remembered choices nor the defaults below are applied.
    if (!m_psecuremode || !config) return;
    const LoginInfo* remembered = rememberedLogin();
    const bool remember = remembered && remembered->bsavezh;
    bool modeMatched = false;
    if (config->secure && !config->secure->empty()) {
        std::optional<SecureMode> chosen;
        if (remember) {
            if (config->loginmode) {
                for (const LoginMode& mode : *config->loginmode) {
                    // Here both the type and the description must match, whereas OnProcessAccount
                    // compares the type alone. The loop does not stop at a match, so the last
                    // matching mode counts.
                    if (mode.zhlx != remembered->m_loginWtType || mode.zhdesc != remembered->m_strzhlx) continue;
                    m_ploginmode = mode;
                    setComboTitle(zhlx_Combobox, mode.zhdesc);
                    modeMatched = true;
                }
            }
            if (!remembered->m_rawzjzh.empty()) account_Combobox->setEditText(uitext::fromUtf8(remembered->m_rawzjzh));
            const auto match = secureModeFor(remembered->naqfs);
            chosen = match ? *match : config->secure->back();
        } else {
            chosen = config->secure->front();
        }
        chooseSecureMode(chosen);
        showSecureFields();
    }
    if (remembered && config->yybs && yyb_Combobox) {
        const auto& branches = *config->yybs;
        for (std::size_t i = 0; i < branches.size(); ++i) {
            // The remembered branch is kept as its id and name joined: id "12" with name "North"
            // matches "12North". This runs for any remembered login, even one whose account is not
            // to be saved.
            if (branches[i].yybid + branches[i].yybname != remembered->m_rawbranchid) continue;
            m_pyyb = branches[i];
            nyybindex = static_cast<std::int32_t>(i);
            setComboTitle(yyb_Combobox, branches[i].yybname);
            platform::Log::info("remembered branch ", branches[i].yybname);
            hubState()->nyybsHT = branches[i].hosttype;
        }
    }
    // modeMatched is set only for a remembered account whose mode was found. In all other cases
    // the first login mode is selected again, replacing an earlier choice.
    if ((!modeMatched || !remember) && config->loginmode && !config->loginmode->empty()) {
        m_ploginmode = config->loginmode->front();
        setComboTitle(zhlx_Combobox, m_ploginmode->zhdesc);
    }
}

void EULogin::tellUnreadableLogin() {
    const HubState* hub = hubState();
    const localCache* cache = hub && hub->clientinfos ? hub->clientinfos->caches.get() : nullptr;
    if (toldUnreadableLogin_ || !cache) return;
    const std::error_code error = cache->loginInfoReadError();
    if (!error) return;
    // Set only once there is an error to tell, so it is told one time per view, while a view
    // without an error looks again each time it appears.
    toldUnreadableLogin_ = true;
    // A notice, not a modal alert: the user can type the account meanwhile. The settings files
    // found unusable at the same start are told in the same one.
    DamagedSettings::tellToo(QStringLiteral("记住的账号无法读取，请重新输入账号：\n%1\n%2")
                                 .arg(QString::fromStdString(cache->logincachefile()), FileErrorText::reason(error)),
                             window());
}

bool EULogin::isDarkMode() const {
    const float version = hubState() ? hubState()->m_fiosversion : HubState::kSystemVersion;
    return appearance_.isDark() && version >= kDarkCaptionVersion;
}

void EULogin::darkModeChanged() {
    // The captions turn white only if the system version allows it too, unlike the status line and
    // the mode buttons below, which go by the appearance alone. Controls that do not exist are
    // skipped.
    const QColor colour = isDarkMode() ? Qt::white : Qt::black;
    auto paint = [](QLabel* label, const QColor& c) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, c);
        label->setPalette(palette);
    };
    for (QLabel* label : {loginTypeLabel, modeCaption_, passwordCaption_, secureCaption_})
        if (label) paint(label, colour);
    for (CustonTextField* field : {static_cast<CustonTextField*>(password_Text), yz_Text, authpass_Text})
        if (field) field->setStyleSheet(inputStyle());
    // Black status text would vanish on a dark window whatever system the captions follow.
    if (showTips) paint(showTips, appearance_.isDark() ? Qt::white : Qt::black);
    // A dark window's buttons draw their pressed state barely darker than their raised one:
    // the chosen mode is filled with the highlight instead.
    const QString chosen = appearance_.isDark()
        ? QStringLiteral("QPushButton:checked { background-color: rgb(47,111,192); color: white; "
                         "border: 1px solid rgb(90,150,230); border-radius: 3px; }")
        : QString();
    for (QPushButton* mode : {tradeButtonnew, hqButton})
        if (mode) mode->setStyleSheet(chosen);
}

QLabel* EULogin::captionWithTag(int tag) const {
    // Only these three captions are searched. The account caption changes its text with the login
    // mode and has tag 0, so it is not found here; an unknown tag gives null.
    for (QLabel* label : {modeCaption_, passwordCaption_, secureCaption_})
        if (label && label->property("tag").toInt() == tag) return label;
    return nullptr;
}

// ---- Focus and Return ----

void EULogin::focusField(QWidget* field) {
    if (field) field->setFocus(Qt::OtherFocusReason);
}

void EULogin::getFocus(int tag) {
    // While a login is under way the line says so, wherever the keys go meanwhile.
    if (m_bbusy) return;
    switch (tag) {
    // The prompt takes in the account caption's current text, so it follows the chosen login mode.
    case kTagAccount: setTips(QStringLiteral("请输入%1信息").arg(loginTypeLabel->text())); break;
    case kTagPassword: setTips(QStringLiteral("请输入密码信息")); break;
    case kTagYz: setTips(QStringLiteral("请输入图片中的4个数字")); break;
    case kTagAuthPass: setTips(QStringLiteral("请输入动态令牌口令")); break;
    default: break;
    }
}

void EULogin::getEnter(int tag) {
    // While an alert waits for its answer, Return only moves the focus to the view itself. Without
    // this, Return in the code field would reach doneButtonClick and start another login behind
    // the box.
    if (alertFlag) {
        focusField(this);
        return;
    }
    switch (tag) {
    case kTagAccount: focusField(password_Text); break;
    case kTagPassword:
        focusField(m_psecuremode && m_psecuremode->ntype != 0 ? static_cast<QWidget*>(authpass_Text) : yz_Text);
        break;
    case kTagYz:
    case kTagAuthPass:
        // The focus returns to the password before the login starts.
        focusField(password_Text);
        doneButtonClick();
        break;
    default: break;
    }
}

// ---- Mode buttons, control states, busy state ----

void EULogin::setModeButtons(bool trade) {
    // The pressed button has already toggled itself when its action runs. A press on the chosen
    // mode would leave it unchecked, so both buttons are set outright, which keeps exactly one
    // checked.
    tradeButtonnew->setChecked(trade);
    hqButton->setChecked(!trade);
}

void EULogin::initTradePara() {
    setModeButtons(true);
    enableAllButton();
}

void EULogin::HandleButton() { setModeButtons(false); }

// The controls a running start-up disables, in the order they change; the settings button
// always stays usable.
std::vector<QWidget*> EULogin::formControls() const {
    // yyb_Combobox is null when no branch box was made, so the loops over this list test each
    // entry.
    return {zhlx_Combobox, yyb_Combobox, account_Combobox, aqfs_Combobox,  password_Text, yz_Text,
            doneButton,    cancelButton, hqButton,         tradeButtonnew, authpass_Text, saveAccount};
}

void EULogin::enableAllButton() {
    for (QWidget* control : formControls())
        if (control) control->setEnabled(true);
    // m_bLoginFlag records whether the form is disabled and is changed together with the controls;
    // stopanimate relies on it to set the cancel button.
    m_bLoginFlag = false;
}

void EULogin::disableAllbutton() {
    for (QWidget* control : formControls())
        if (control) control->setEnabled(false);
    m_bLoginFlag = true;
}

void EULogin::startanimate() {
    // From here until stopanimate, getFocus leaves the status line alone, and the cancel button no
    // longer closes the form.
    m_bbusy = true;
    setTips(QStringLiteral("正在验证用户信息......"));
}

void EULogin::stopanimate() {
    m_bbusy = false;
    setTips(QString());
    // Every end of a trade login passes here; "取 消" follows the other controls again.
    if (tradeLoginPending_) {
        // Clearing the flag makes the next press of cancel an ordinary one again. The button is
        // enabled only if the form is: when the controls are still disabled at this point, it is
        // disabled with them until enableAllButton runs.
        tradeLoginPending_ = false;
        cancelButton->setEnabled(!m_bLoginFlag);
    }
}

void EULogin::setTips(const QString& text) {
    showTips->setText(text);
    Q_EMIT tipsChanged(text);
}

QString EULogin::tips() const { return showTips->text(); }

// ---- Buttons and alerts ----

void EULogin::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // The key is accepted even when it is then ignored, so that it does not travel on to the
        // parent widgets. A held key counts once, as its repeats are skipped.
        event->accept();
        // A box's answer may still be on its way here; only a press of the form's own counts.
        if (!event->isAutoRepeat() && !alertFlag) cancelButtonClick();
        return;
    }
    EUBase::keyPressEvent(event);
}

void EULogin::cancelButtonClick() {
    // The order of the tests decides what a press means: it stops a pending trade login, then a
    // pending quote start-up, and closes the form only when nothing is running. With m_bbusy
    // tested first, a press during a busy login would do nothing instead of cancelling it.
    if (tradeLoginPending_) {
        cancelTradeLogin();
        return;
    }
    if (quoteStartupPending_) {
        cancelQuoteStartup();
        return;
    }
    if (m_bbusy) return;
    if (auto* d = showDelegate()) d->closeLogin();
}

void EULogin::txSetClick() {
    if (auto* d = showDelegate()) d->onTeleSet();
}

// A failure an answer or a time-out decided is told after the loop's turn: the box waits for
// the user, and inside the turn it would hold both links until answered.
void EULogin::showAlert(const QString& text, int tag) {
    platform::ui::MainThread::outsideTurn(this, [this, text, tag] {
        // Raised just before the box opens, not when the alert is queued, and lowered in
        // handleResult. In between, getEnter and the Escape key do not act on the form.
        alertFlag = true;
        const auto answer = platform::ui::Alert::show(text, false, window());
        handleResult(answer, tag);
    });
}

void EULogin::handleResult(platform::ui::AlertAnswer result, int tag) {
    // Lowered for every answer, since the form's keys would otherwise stay blocked. Only Ok leads
    // on to dealErrorFocus, so an update alert closed in another way neither closes the form nor
    // continues the start-up from here.
    alertFlag = false;
    if (result != platform::ui::AlertAnswer::Ok) return;
    platform::ui::MainThread::after(kAlertActionDelayMs, this,
                                    [this, text = std::to_string(tag)] { dealErrorFocus(text); });
}

void EULogin::dealErrorFocus(const std::string& tagText) {
    int tag = -1;
    try {
        // std::stoi throws for text that is no number or too large for an int; such a tag is
        // dropped without any action.
        tag = std::stoi(tagText);
    } catch (const std::exception&) {
        return;
    }
    // Several alerts share a target: tags 2 and 8 both lead to the password. A tag not listed,
    // such as 7, leaves the focus where it is.
    switch (tag) {
    case 0:
    case 1: focusField(account_Combobox); break;
    case 2:
    case 8: focusField(password_Text); break;
    case 3:
    case 4:
    case 6: focusField(yz_Text); break;
    case 5: focusField(authpass_Text); break;
    case kTagTimedOut:
        // The form was disabled meanwhile and the keys left its fields; they go back to the
        // field to type in next (the code is a fresh one).
        focusField(password_Text->text().isEmpty() ? static_cast<QWidget*>(password_Text) : shownSecureField());
        break;
    case kTagForcedUpdate:
        if (auto* d = showDelegate()) d->closeLogin();
        break;
    case kTagOfferedUpdate: quoteStartupFinished(); break;
    default: break;
    }
}

}  // namespace etrade
