/*
 * Shows the terminal's settings in a sheet and carries them into the hub's state and the cache
 * files. showInfo fills the controls and must run at each opening, because it also remembers the
 * two periods that a cancelled sheet puts back. The settings take effect at different moments: a
 * server chosen in a list is saved and used at once, a number goes into the live state when its
 * field is left, and the check boxes and proxy fields are stored only on confirmation. The result
 * of each save is gathered along the way, and failures are reported together once the sheet has
 * been closed.
 */
#include "shell/EUSysConfig.h"

#include "quote/HubSides.h"
#include "quote/HubSites.h"
#include "quote/HubState.h"
#include "records/ClientInfo.h"
#include "uikit/customTextFieldFormatter.h"
#include "uikit/FieldChoice.h"
#include "uikit/FileErrorText.h"

#include "ui/Alert.h"

#include "foundation/NotificationCenter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace etrade {

namespace {

// Ties a control to one of the EUSysConfig tags, so that one handler can serve several fields or
// lists and find the setting behind each.
constexpr const char* kTagProperty = "tag";

int tagOf(const QObject* control) { return control->property(kTagProperty).toInt(); }

// The whole number a field holds, written in the digits 0 to 9 alone and within [least, most];
// none for anything else. A sign, a point, an exponent, a separator or other digits make no
// number here: taking the digits they leave would be another number than the one typed. Blanks
// and line ends around it (a copied cell brings its line end) are no part of it.
std::optional<std::int32_t> wholeNumber(const QString& typed, std::int32_t least, std::int32_t most) {
    // With a range of 5 to 60, " 12 " gives 12 and "007" gives 7, while "+12", "1.5" and "120"
    // give none.
    const QString text = typed.trimmed();
    if (text.isEmpty()) return std::nullopt;
    std::int64_t value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // Testing inside the loop also keeps the sum from overflowing: value is at most `most`, a
        // 32-bit number, before each multiplication, so a pasted text of any length fits the 64
        // bits.
        if (value > most) return std::nullopt;
    }
    // The lower bound can be judged only on the finished number: with a least value of 5, the
    // leading 1 of 12 would already fail.
    if (value < least) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

QLineEdit* numberField(int tag, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setProperty(kTagProperty, tag);
    // What is typed or pasted stays as it is, whatever its length, for the confirmation to
    // refuse in words: a dropped key would make another number of it.
    auto* formatter = new customTextFieldFormatter(field);
    formatter->setMaxLength(field->maxLength());
    formatter->setKeepsTyped(true);
    field->setValidator(formatter);
    field->setMaximumWidth(50);
    return field;
}

QComboBox* siteCombo(int tag, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setProperty(kTagProperty, tag);
    box->setMinimumWidth(220);
    return box;
}

QLabel* noteLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

// The window is 500 by 320: the groups keep their rows close.
void tighten(QGridLayout& grid) {
    grid.setContentsMargins(10, 4, 10, 6);
    grid.setVerticalSpacing(4);
}

std::string lineText(const QLineEdit* field) { return field->text().toStdString(); }

// What a number field holds and the numbers it takes.
struct NumberRange {
    QString name;
    QString unit;
    std::int32_t least;
    std::int32_t most;
};

// A tag other than kRefreshTag gets the lock's range, so callers must pass one of the two number
// tags; applyNumber checks this first and numberRefusal walks just those two fields.
NumberRange rangeOf(int tag) {
    if (tag == EUSysConfig::kRefreshTag)
        return {QStringLiteral("刷新间隔"), QStringLiteral("秒"), EUSysConfig::kShortestRefresh,
                EUSysConfig::kLongestRefresh};
    return {QStringLiteral("交易锁定时间"), QStringLiteral("分钟"), EUSysConfig::kShortestLock,
            EUSysConfig::kLongestLock};
}

}  // namespace

EUSysConfig::EUSysConfig(EGetData* hub, QWidget* parent)
    : QWidget(parent), eGetData(hub), state_(HubSides::of(hub).state), sites_(HubSides::of(hub).sites) {
    buildControls();
}

// The connections come last, when the controls that the handlers touch exist. The widgets and
// layouts end up owned by the sheet through their parents, so Qt deletes them with it.
void EUSysConfig::buildControls() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 8, 16, 10);
    root->setSpacing(4);

    auto* servers = new QGroupBox(QStringLiteral("主站"), this);
    auto* serverGrid = new QGridLayout(servers);
    hqSiteComboBox = siteCombo(kQuoteSiteTag, servers);
    jySiteComboBox = siteCombo(kTradeSiteTag, servers);
    xyjySiteComboBox = siteCombo(kCreditSiteTag, servers);
    jylabelText = new QLabel(QStringLiteral("交易主站"), servers);
    xyjylabelText = new QLabel(QStringLiteral("信用主站"), servers);
    autoFindbest = new QCheckBox(QStringLiteral("自动查找最快主站"), servers);
    serverGrid->addWidget(new QLabel(QStringLiteral("行情主站"), servers), 0, 0);
    serverGrid->addWidget(hqSiteComboBox, 0, 1);
    serverGrid->addWidget(jylabelText, 1, 0);
    serverGrid->addWidget(jySiteComboBox, 1, 1);
    serverGrid->addWidget(xyjylabelText, 2, 0);
    serverGrid->addWidget(xyjySiteComboBox, 2, 1);
    serverGrid->addWidget(autoFindbest, 0, 2);
    tighten(*serverGrid);
    serverGrid->setColumnStretch(1, 1);
    root->addWidget(servers);

    auto* quotes = new QGroupBox(QStringLiteral("行情与交易"), this);
    auto* quoteGrid = new QGridLayout(quotes);
    autoRefresh = new QCheckBox(QStringLiteral("自动刷新行情"), quotes);
    refreshCountText = numberField(kRefreshTag, quotes);
    lockspanText = numberField(kLockTag, quotes);
    quoteGrid->addWidget(autoRefresh, 0, 0);
    quoteGrid->addWidget(new QLabel(QStringLiteral("刷新间隔"), quotes), 0, 1, Qt::AlignRight);
    quoteGrid->addWidget(refreshCountText, 0, 2);
    quoteGrid->addWidget(new QLabel(QStringLiteral("秒"), quotes), 0, 3);
    quoteGrid->addWidget(new QLabel(QStringLiteral("交易锁定时间"), quotes), 0, 4, Qt::AlignRight);
    quoteGrid->addWidget(lockspanText, 0, 5);
    quoteGrid->addWidget(new QLabel(QStringLiteral("分钟"), quotes), 0, 6);
    tighten(*quoteGrid);
    quoteGrid->setColumnStretch(0, 1);
    root->addWidget(quotes);

    auto* proxy = new QGroupBox(QStringLiteral("代理服务器"), this);
    auto* proxyGrid = new QGridLayout(proxy);
    httpAgentFlag = new QCheckBox(QStringLiteral("使用HTTP代理"), proxy);
    agentAddressText = new QLineEdit(proxy);
    agentPortText = new QLineEdit(proxy);
    agentPortText->setMaximumWidth(70);
    agentUserText = new QLineEdit(proxy);
    agentPasswordText = new QLineEdit(proxy);
    agentPasswordText->setEchoMode(QLineEdit::Password);
    proxyGrid->addWidget(httpAgentFlag, 0, 0, 1, 4);
    proxyGrid->addWidget(new QLabel(QStringLiteral("地址"), proxy), 1, 0);
    proxyGrid->addWidget(agentAddressText, 1, 1);
    proxyGrid->addWidget(new QLabel(QStringLiteral("端口"), proxy), 1, 2);
    proxyGrid->addWidget(agentPortText, 1, 3);
    proxyGrid->addWidget(new QLabel(QStringLiteral("用户"), proxy), 2, 0);
    proxyGrid->addWidget(agentUserText, 2, 1);
    proxyGrid->addWidget(new QLabel(QStringLiteral("密码"), proxy), 2, 2);
    proxyGrid->addWidget(agentPasswordText, 2, 3);
    // Nothing writes the password anywhere: the settings file keeps its field empty.
    passwordNote = noteLabel(QStringLiteral("密码不会保存,仅在本次运行中使用;重新启动后需再次输入"), proxy);
    proxyGrid->addWidget(passwordNote, 3, 0, 1, 4);
    tradeRouteNote =
        noteLabel(QStringLiteral("行情连接立即改用新设置;已登录的交易不会断开,在下次连接时改用新设置"), proxy);
    tradeRouteNote->hide();
    proxyGrid->addWidget(tradeRouteNote, 4, 0, 1, 4);
    tighten(*proxyGrid);
    proxyGrid->setColumnStretch(1, 1);
    root->addWidget(proxy);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    doneButton = new QPushButton(QStringLiteral("确定"), this);
    doneButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("取消"), this);
    // Return presses the button with the keys, as Space does.
    cancelButton->setAutoDefault(true);
    buttons->addWidget(doneButton);
    buttons->addWidget(cancelButton);
    root->addLayout(buttons);

    // The credit trade server is not offered in this edition.
    xyjySiteComboBox->setEnabled(false);
    xyjySiteComboBox->hide();
    xyjylabelText->hide();

    // QComboBox emits activated only for a choice made by the user, so filling a list or setting
    // its index in showInfo never switches a server.
    for (QComboBox* box : {hqSiteComboBox, jySiteComboBox, xyjySiteComboBox})
        connect(box, &QComboBox::activated, this, [this, box] { comboBoxSelectionDidChange(box); });
    // editingFinished comes when the field loses the keys or Return is pressed, which can also
    // happen while the sheet is closing; the handler allows for that.
    for (QLineEdit* field : {refreshCountText, lockspanText})
        connect(field, &QLineEdit::editingFinished, this, [this, field] { controlTextDidEndEditing(field); });
    // The clicked signal, unlike toggled, is not emitted by setChecked, so showInfo can set the
    // boxes without running these handlers.
    connect(autoRefresh, &QCheckBox::clicked, this, [this] { changeAutoRefresh(); });
    connect(autoFindbest, &QCheckBox::clicked, this, [this] { changeFindBest(); });
    connect(httpAgentFlag, &QCheckBox::clicked, this, [this] { changeHttpAgentFlag(); });
    connect(doneButton, &QPushButton::clicked, this, [this] { doneButtonClick(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancelButtonClick(); });
}

// Gives a pointer that the client record goes on owning, or null when the state, the client record
// or the list itself is absent. A non-null result therefore also proves that state_ and
// clientinfos are there, and chooseSite relies on this.
TradeSiteInfo* EUSysConfig::siteList(int tag) const {
    if (!state_ || !state_->clientinfos) return nullptr;
    ClientInfo& client = *state_->clientinfos;
    switch (tag) {
    case kQuoteSiteTag: return client.localhqsites.get();
    case kTradeSiteTag: return client.localjysites.get();
    case kCreditSiteTag: return client.localxyjysites.get();
    default: return nullptr;
    }
}

void EUSysConfig::fillCombo(QComboBox* box) {
    // Clearing and refilling moves the current index several times; the blocker keeps the box
    // silent until the list is whole.
    const QSignalBlocker quiet(box);
    box->clear();
    const TradeSiteInfo* list = siteList(tagOf(box));
    if (!list) return;
    // Rows are added in the order of tradesites, so a row number is also an index into that list.
    // showSite and chooseSite both depend on this.
    for (const TradeSite& site : list->tradesites) box->addItem(QString::fromStdString(site.sname));
}

void EUSysConfig::showInfo() {
    // Outcomes left from an earlier opening must not be reported at the end of this one.
    saves_.clear();
    if (!state_ || !state_->clientinfos) return;
    ClientInfo& client = *state_->clientinfos;
    // Without a parameter record both the search for the fastest server and the automatic refresh
    // are shown as on.
    const bool findBest = client.hqParams ? client.hqParams->bautocheckfast : true;
    const bool refreshOn = client.hqParams ? client.hqParams->bautorefreshhq : true;

    for (QComboBox* box : {hqSiteComboBox, jySiteComboBox, xyjySiteComboBox}) fillCombo(box);
    const auto showSite = [this](QComboBox* box, const std::optional<TradeSite>& site) {
        const QSignalBlocker quiet(box);
        const TradeSiteInfo* list = siteList(tagOf(box));
        // An index of -1 leaves the box with nothing selected when there is no login site to show.
        box->setCurrentIndex(site && list ? list->nlastindex : -1);
    };
    showSite(hqSiteComboBox, sites_->GetHqLoginSite(1));
    showSite(jySiteComboBox, sites_->GetJyLoginSite(true));
    autoFindbest->setChecked(findBest);
    hqSiteComboBox->setEnabled(!findBest);
    jySiteComboBox->setEnabled(!findBest);
    xyjySiteComboBox->setEnabled(false);

    // Kept as the state's own floats, not as the whole numbers shown, so cancelling restores the
    // exact periods. Holding a value also marks the sheet as open and unconfirmed;
    // controlTextDidEndEditing and restoreShownNumbers do nothing without it.
    shownNumbers_ = ShownNumbers{state_->refreshTime, state_->njylockspan};
    autoRefresh->setChecked(refreshOn);
    refreshCountText->setEnabled(refreshOn);
    // The fraction is cut for display, so 2.5 is shown as 2. setText also clears the field's
    // modified mark, by which numberRefusal tells the trader's own text from this one.
    refreshCountText->setText(refreshOn ? QString::number(static_cast<std::int32_t>(state_->refreshTime)) : QString());
    lockspanText->setText(QString::number(static_cast<std::int32_t>(state_->njylockspan)));

    const HttpProxyInfo* proxy = client.httpProxyInfo.get();
    agentAddressText->setText(proxy ? QString::fromStdString(proxy->httpProxyAddress) : QString());
    agentPortText->setText(proxy ? QString::fromStdString(proxy->httpProxyPort) : QString());
    agentUserText->setText(proxy ? QString::fromStdString(proxy->httpProxyUsername) : QString());
    agentPasswordText->setText(proxy ? QString::fromUtf8(proxy->httpProxyPassword.view()) : QString());
    httpAgentFlag->setChecked(proxy && proxy->beUsedFlag);
    // setChecked does not emit clicked, so the proxy fields are enabled or disabled by a direct
    // call.
    changeHttpAgentFlag();
    tradeRouteNote->setVisible(state_->tradeLoginFlag);
}

void EUSysConfig::changeAutoRefresh() {
    const bool on = autoRefresh->isChecked();
    refreshCountText->setEnabled(on);
    // Switching the refresh on again writes the period in force into the field, which showInfo
    // leaves empty when the refresh is off.
    if (on && state_) refreshCountText->setText(QString::number(static_cast<std::int32_t>(state_->refreshTime)));
}

void EUSysConfig::changeFindBest() {
    const bool manual = !autoFindbest->isChecked();
    hqSiteComboBox->setEnabled(manual);
    jySiteComboBox->setEnabled(manual);
    // The credit list is hidden by buildControls, so isVisible keeps it disabled here even when
    // servers are chosen by hand.
    xyjySiteComboBox->setEnabled(manual && xyjySiteComboBox->isVisible());
}

void EUSysConfig::changeHttpAgentFlag() {
    const bool on = httpAgentFlag->isChecked();
    // The fields keep their text while disabled, and saveRefreshPara stores it with the flag off,
    // so a proxy can be switched off without losing its address.
    for (QLineEdit* field : {agentAddressText, agentPortText, agentUserText, agentPasswordText}) field->setEnabled(on);
}

// Writes straight into the live state: the main view reads the refresh period each time it
// schedules a refresh and the lock period at each lock check, so a new number works before it is
// confirmed. A text that is no number in range leaves the old period in force.
void EUSysConfig::applyNumber(QLineEdit* field) {
    const int tag = tagOf(field);
    if (!state_ || (tag != kRefreshTag && tag != kLockTag)) return;
    const NumberRange range = rangeOf(tag);
    const std::optional<std::int32_t> value = wholeNumber(field->text(), range.least, range.most);
    if (!value) return;
    (tag == kRefreshTag ? state_->refreshTime : state_->njylockspan) = static_cast<float>(*value);
}

void EUSysConfig::controlTextDidEndEditing(QLineEdit* field) {
    // Left as the sheet closes, after 取消 or Escape has put the periods back (the field loses
    // the keys only once its window goes), or after 确定 has applied it, it applies nothing.
    if (shownNumbers_) applyNumber(field);
}

std::optional<EUSysConfig::Refusal> EUSysConfig::numberRefusal() const {
    // Only the first field at fault is returned, so the trader mends one at a time. Nothing is
    // applied here; doneButtonClick does that once both numbers and the proxy have passed.
    for (QLineEdit* field : {refreshCountText, lockspanText}) {
        // A disabled field cannot be mended, and one the trader has not edited holds the period
        // in force, whatever it is. One the trader emptied holds no period to confirm.
        if (!field->isEnabled() || !field->isModified()) continue;
        const NumberRange range = rangeOf(tagOf(field));
        // An emptied field gets its own wording, since wholeNumber alone would not tell it from a
        // wrong number.
        if (field->text().trimmed().isEmpty())
            return Refusal{QStringLiteral("请输入%1,应为%2到%3%4之间的整数")
                               .arg(range.name, QString::number(range.least), QString::number(range.most), range.unit),
                           field};
        if (wholeNumber(field->text(), range.least, range.most)) continue;
        return Refusal{QStringLiteral("%1应为%2到%3%4之间的整数")
                           .arg(range.name, QString::number(range.least), QString::number(range.most), range.unit),
                       field};
    }
    return std::nullopt;
}

// Runs at most once for each opening: the reset turns the call from hideEvent after a cancel into
// a no-op, and it stops a field that loses the keys later from applying its text again.
void EUSysConfig::restoreShownNumbers() {
    if (!shownNumbers_ || !state_) return;
    state_->refreshTime = shownNumbers_->refreshTime;
    state_->njylockspan = shownNumbers_->njylockspan;
    shownNumbers_.reset();
}

// A spontaneous hide comes from the window system, as when the window is minimised; the sheet is
// still in use then and keeps its periods. After a confirmation there is nothing left to restore.
void EUSysConfig::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Closed by the title bar, the sheet was not confirmed either.
    if (!event->spontaneous()) restoreShownNumbers();
}

void EUSysConfig::chooseSite(int tag, int index) {
    TradeSiteInfo* list = siteList(tag);
    // Refuses -1, which a box with nothing selected gives, and an index past the end. The index
    // already in use is skipped as well, so confirming an unchanged sheet neither writes the file
    // nor changes the host.
    if (!list || index < 0 || index >= static_cast<int>(list->tradesites.size()) || index == list->nlastindex) return;
    // Set before the save, because the list is written with its index. The host is changed even
    // when the save fails, so the choice then holds for this run.
    list->nlastindex = index;
    const localCache* cache = state_->clientinfos->caches.get();
    if (tag == kQuoteSiteTag) {
        if (cache) noteSaved(QStringLiteral("行情主站"), cache->localhqsitecachefile(), cache->SaveLocalHqSite(list));
        sites_->changeHQHost();
        return;
    }
    if (cache && tag == kTradeSiteTag)
        noteSaved(QStringLiteral("交易主站"), cache->localjysitecachefile(), cache->SaveLocalJySite(list));
    else if (cache)
        noteSaved(QStringLiteral("信用主站"), cache->localxyjysitecachefile(), cache->SaveLocalXYJySite(list));
    // Trade and credit lists share this call; the quote list has returned above, so choosing a
    // quote server leaves the trade host alone.
    sites_->changeJYHost();
}

void EUSysConfig::comboBoxSelectionDidChange(QComboBox* box) { chooseSite(tagOf(box), box->currentIndex()); }

// A proxy that is switched off is not checked, so unfinished entries may stay in its fields. With
// it on, the address comes first, then a missing port, then a port that does not parse.
std::optional<EUSysConfig::Refusal> EUSysConfig::proxyRefusal() const {
    if (!httpAgentFlag->isChecked()) return std::nullopt;
    const std::string address = agentAddressText->text().trimmed().toStdString();
    if (HttpProxyInfo::isBlank(address)) return Refusal{QStringLiteral("请输入HTTP代理服务器的地址"), agentAddressText};
    if (agentPortText->text().trimmed().isEmpty())
        return Refusal{QStringLiteral("请输入HTTP代理服务器的端口"), agentPortText};
    if (!HttpProxyInfo::parsePort(lineText(agentPortText)))
        return Refusal{QStringLiteral("HTTP代理服务器的端口应为1到65535之间的数字"), agentPortText};
    return std::nullopt;
}

void EUSysConfig::doneButtonClick() {
    // A number out of its range or not a whole number, or a proxy in use without a host or
    // port it can reach, is refused as a whole: the sheet stays open with the field to mend,
    // and the stored settings stay as they were.
    std::optional<Refusal> refusal = numberRefusal();
    // The numbers come first; the proxy is looked at only when they pass, so one alert is shown at
    // a time.
    if (!refusal) refusal = proxyRefusal();
    if (refusal) {
        platform::ui::Alert::show(refusal->text, false, window());
        // The refused text chosen: what is typed next replaces it, never joins it.
        FieldChoice::focusAndChoose(refusal->field);
        return;
    }
    // A disabled or unedited field passes numberRefusal whatever it holds. If it is empty or out
    // of range, applyNumber ignores it and the period stays as it was.
    applyNumber(refreshCountText);
    applyNumber(lockspanText);
    shownNumbers_.reset();  // confirmed: closing the sheet keeps them
    // This is the setting from before the confirmation, as saveRefreshPara stores the check box
    // only further down. When it was on, the lists are not gone through here.
    const bool storedFindBest =
        state_ && state_->clientinfos && state_->clientinfos->hqParams && state_->clientinfos->hqParams->bautocheckfast;
    if (state_ && state_->clientinfos && !storedFindBest) {
        for (QComboBox* box : {hqSiteComboBox, jySiteComboBox, xyjySiteComboBox}) {
            const TradeSiteInfo* list = siteList(tagOf(box));
            if (!list) continue;
            const std::string chosen = box->currentText().toStdString();
            const auto it = std::find_if(list->tradesites.begin(), list->tradesites.end(),
                                         [&chosen](const TradeSite& site) { return site.sname == chosen; });
            // The position found by name becomes the index. For a server already taken when it was
            // picked, this equals nlastindex and chooseSite returns at once.
            if (it != list->tradesites.end()) chooseSite(tagOf(box), static_cast<int>(it - list->tradesites.begin()));
        }
    }
    // The order matters: shownNumbers_ is already reset, so the hide that follows keeps the new
    // periods. saveRefreshPara still reads the controls afterwards, so closeSysConfig must not
    // destroy the sheet on the spot. tellUnsaved comes last because saveRefreshPara adds its
    // outcomes to the list.
    if (auto* d = showDelegate()) d->closeSysConfig();
    saveRefreshPara();
    tellUnsaved();
}

void EUSysConfig::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // A held Escape cancels once. Its repeats are still accepted, so they do not travel on to
        // the parent widget.
        if (!event->isAutoRepeat()) cancelButtonClick();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void EUSysConfig::cancelButtonClick() {
    // The periods a field applied when it was left go back to what they were.
    restoreShownNumbers();
    if (auto* d = showDelegate()) d->closeSysConfig();
    tellUnsaved();  // a server chosen meanwhile was taken at once
}

// Keeps one outcome for each setting, the latest: if a first choice of quote server failed to save
// and a second one succeeded, the quote server counts as saved.
void EUSysConfig::noteSaved(const QString& what, const std::string& path, bool saved) {
    const auto it =
        std::find_if(saves_.begin(), saves_.end(), [&what](const SaveOutcome& save) { return save.what == what; });
    if (it != saves_.end())
        it->saved = saved;
    else
        saves_.push_back({what, path, saved});
}

void EUSysConfig::tellUnsaved() {
    // Takes the outcomes out of the member before any alert is shown, so each is reported at most
    // once.
    const std::vector<SaveOutcome> saves = std::exchange(saves_, {});
    const localCache* cache = state_ && state_->clientinfos ? state_->clientinfos->caches.get() : nullptr;
    QStringList kept;
    QStringList lost;
    QStringList unreadable;
    bool unwritten = false;
    for (const SaveOutcome& save : saves) {
        (save.saved ? kept : lost) << save.what;
        if (save.saved) continue;
        // A file left alone because it could not be read is named, as at the start: the disk
        // and the folder are not to blame for it.
        if (const std::error_code error = cache ? cache->readErrorOf(save.path) : std::error_code{})
            unreadable
                << QStringLiteral("%1\n（%2）").arg(QString::fromStdString(save.path), FileErrorText::reason(error));
        else
            unwritten = true;
    }
    // When every save succeeded, or there was none, the sheet closes without a word.
    if (lost.empty()) return;
    QStringList parts;
    // With nothing saved one general sentence is enough. Otherwise both groups are named: if the
    // proxy settings fail and the quote settings are written, the trader learns which of them will
    // last.
    if (kept.empty())
        parts << QStringLiteral("设置未能保存，仅在本次运行中有效，重新启动后将恢复原来的设置。");
    else
        parts << QStringLiteral("%1未能保存，仅在本次运行中有效，重新启动后将恢复原来的设置；%2已保存。")
                     .arg(lost.join(QStringLiteral("、")), kept.join(QStringLiteral("、")));
    if (!unreadable.empty())
        parts << QStringLiteral("设置文件无法读取，保持原样，不会被改写：\n%1").arg(unreadable.join('\n'));
    // Advice about disk space and folder rights is added only if some file failed for a reason
    // other than being unreadable. Both parts can appear in one alert.
    if (unwritten) parts << QStringLiteral("请检查磁盘空间和配置目录的写入权限。");
    platform::ui::Alert::show(parts.join('\n'), false, window());
}

void EUSysConfig::saveRefreshPara() {
    if (!state_ || !state_->clientinfos) return;
    ClientInfo& client = *state_->clientinfos;
    const localCache* cache = client.caches.get();
    if (client.hqParams) {
        HqParamInfo& params = *client.hqParams;
        params.bautorefreshhq = autoRefresh->isChecked();
        // The record holds whole numbers, so a fraction is cut. Periods typed in the sheet have
        // none, since applyNumber takes only whole numbers.
        params.nhqrefreshspan = static_cast<std::int32_t>(state_->refreshTime);
        params.njylockspan = static_cast<std::int32_t>(state_->njylockspan);
        params.bautocheckfast = autoFindbest->isChecked();
        if (cache)
            noteSaved(QStringLiteral("行情与交易设置"), cache->localhqparamcachefile(),
                      cache->SaveHqParamInfo(&params));
        // The quote and trade lists carry their own copy of this flag. It is brought into line in
        // memory here, without writing the site files.
        if (client.localhqsites) client.localhqsites->bfindbest = params.bautocheckfast;
        if (client.localjysites) client.localjysites->bfindbest = params.bautocheckfast;
    }
    // A missing proxy record is created, unlike missing quote parameters, which are skipped, so
    // the proxy entries always have a place to go.
    if (!client.httpProxyInfo) client.httpProxyInfo = std::make_shared<HttpProxyInfo>();
    HttpProxyInfo& proxy = *client.httpProxyInfo;
    proxy.beUsedFlag = httpAgentFlag->isChecked();
    proxy.httpProxyAddress = lineText(agentAddressText);
    proxy.httpProxyPort = lineText(agentPortText);
    proxy.httpProxyUsername = lineText(agentUserText);
    // A named buffer is used so that its bytes can be wiped once the password has been handed
    // over; httpProxyPassword must therefore not go on pointing into it.
    QByteArray password = agentPasswordText->text().toUtf8();
    proxy.httpProxyPassword = std::string_view(password.constData(), static_cast<std::size_t>(password.size()));
    platform::secureWipe(password.data(), static_cast<std::size_t>(password.size()));
    if (cache)
        noteSaved(QStringLiteral("代理服务器设置"), cache->httpproxyinfoparamcachefile(),
                  cache->SaveHttpProxyInfo(&proxy));
    // Called once the record is complete, and whether or not the file could be written, so the new
    // proxy holds at least for this run. Observers of the notification that follows find the new
    // values in place.
    sites_->changeHttpProxy();
    platform::NotificationCenter::defaultCenter().post(kProxyConfirmed, this);
}

}  // namespace etrade
