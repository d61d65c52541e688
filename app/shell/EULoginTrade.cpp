// The login view's trade login: the checks of the form, the login input, the site list,
// the optional fastest-site search, the connection and the key handshake, then the login
// request. Each step that waits ends the call; a callback or a 0-second timer starts the
// next one, so an alert or a button action has returned before the next step runs.
#include "shell/EULogin.h"
#include "records/ClientInfo.h"

#include "trade/ETradeComm.h"
#include "trade/QorT2EEEx.h"

#include "quote/HubSites.h"
#include "quote/HubState.h"
#include "quote/TradeRequests.h"
#include "uikit/UiText.h"

#include "ui/MainThread.h"

#include "foundation/Secret.h"

#include <QComboBox>
#include <QLineEdit>
#include <string>
#include <utility>

namespace etrade {

namespace {

constexpr std::int16_t kBrokerOrdinaryBranchRule = 18;
constexpr std::int16_t kBrokerChosenBranch = 22;
constexpr std::int16_t kBrokerElevenDigits = 27;
constexpr std::int32_t kAccountKindNoRule1 = 8;
const std::string kOrdinaryBranchName = "普通交易";

// A field's text as UTF-8 in a buffer that is wiped when it goes.
platform::Secret<std::string> secretText(const QLineEdit* field) {
    QByteArray bytes = field->text().toUtf8();
    platform::Secret<std::string> text(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    platform::secureWipe(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return text;
}

}  // namespace

// ---- Collaborators ----

ETradeComm* EULogin::tradeComm() const {
    const TradeRequests* trade = tradeRequests();
    return trade ? dynamic_cast<ETradeComm*>(trade->g_TradeComm()) : nullptr;
}

TradeSiteInfo* EULogin::tradeSites(bool credit) const {
    const HubState* state = hubState();
    if (!state || !state->clientinfos) return nullptr;
    return credit ? state->clientinfos->localxyjysites.get() : state->clientinfos->localjysites.get();
}

void EULogin::initT2ee() {
    m_t2ee.reset();
    TradeRequests* trade = tradeRequests();
    ETradeComm* comm = tradeComm();
    if (!trade || !comm) return;
    if (tradeindex <= 0) tradeindex = comm->areceiver().SetWinobjs(this);
    m_t2ee = std::make_unique<QorT2EEEx>(*trade, *comm);
    m_t2ee->mydelegate = this;
    // The handshake's failure is kept for StartLogin, which tells it unless another site of
    // the list is tried first.
    m_t2ee->setAlertPresenter([this](const std::string&, const std::string& text, const std::string&) {
        handshakeFailure_ = text;
        return 1;
    });
}

// ---- Starting a login ----

void EULogin::doneButtonClick() {
    if (!IsCanQueryOther()) return;
    HubState* state = hubState();
    if (!state) return;
    std::int32_t hostType = 0;
    if (m_pyyb)
        hostType = m_pyyb->hosttype;
    else if (m_ploginmode)
        hostType = m_ploginmode->hosttype;
    state->nyybsHT = hostType != 0 ? 1 : 0;
    if (state->nyybsHT != 0)
        xydoasynclogin();
    else
        doasynclogin();
}

void EULogin::doasynclogin() { startLogin(false); }

void EULogin::xydoasynclogin() { startLogin(true); }

void EULogin::startLogin(bool credit) {
    if (!doLogin()) return;
    TradeRequests* trade = tradeRequests();
    if (TradeConnection* comm = trade->g_TradeComm()) comm->m_blogout = false;
    const TradeSiteInfo* list = tradeSites(credit);
    if (!list || list->tradesites.empty()) {
        showAlert(credit ? QStringLiteral("没有可用的信用交易中心,请检查交易中心设置!")
                         : QStringLiteral("没有可用的交易中心,请检查交易中心设置!"),
                  kTagNoNetworkOrSite);
        return;
    }
    startanimate();
    tradeLoginPending_ = true;
    cancelButton->setEnabled(true);
    if (list->bfindbest && list->tradesites.size() >= 2) {
        nextLoginStep(&EULogin::doasynclogin4);
        return;
    }
    m_nfirstindex = m_ncurindex = -1;
    nextLoginStep(&EULogin::doasynclogin2);
}

void EULogin::nextLoginStep(void (EULogin::*step)()) {
    platform::ui::MainThread::after(0, this, [this, step, attempt = loginAttempt_] {
        if (attempt == loginAttempt_) (this->*step)();
    });
}

void EULogin::disableAllButCancel() {
    disableAllbutton();
    if (tradeLoginPending_) cancelButton->setEnabled(true);
}

void EULogin::cancelTradeLogin() {
    ++loginAttempt_;
    tradeLoginPending_ = false;
    // The view and the handshake take new window indexes: failures and answers still due
    // to the old ones find nobody, so the attempt can neither log in nor raise an alert.
    if (ETradeComm* comm = tradeComm()) {
        if (tradeindex > 0) comm->areceiver().RemoveWinObjs(tradeindex);
        tradeindex = 0;
    }
    initT2ee();
    // Closing the connection is what ends a login at the server; no late byte of it is read.
    if (TradeRequests* trade = tradeRequests())
        if (TradeConnection* link = trade->g_TradeComm()) link->logout();
    loginAbandoned();
    setTips(QStringLiteral("登录已取消"));
}

void EULogin::doasynclogin4() {
    HubState* state = hubState();
    HubSites* sites = hubSites();
    const TradeSiteInfo* list = tradeSites(state->nyybsHT != 0);
    if (list && list->bfindbest && list->tradesites.size() > 1) {
        state->myjyasyncdelegate = this;
        disableAllButCancel();
        setTips(QStringLiteral("正在查找最快交易主站......"));
        if (sites->FindFastedJySite()) return;
    }
    m_nfirstindex = m_ncurindex = -1;
    doasynclogin2();
}

void EULogin::DoAfterFindBest() {
    // A search whose login was cancelled ends unheard.
    if (!tradeLoginPending_) return;
    m_nfirstindex = m_ncurindex = -1;
    nextLoginStep(&EULogin::doasynclogin2);
}

void EULogin::doasynclogin2() {
    HubState* state = hubState();
    const TradeSiteInfo* list = tradeSites(state->nyybsHT != 0);
    const auto n = list ? static_cast<std::int32_t>(list->tradesites.size()) : 0;
    const std::int32_t index = list && list->nlastindex >= 0 && list->nlastindex < n ? list->nlastindex : 0;
    m_nfirstindex = m_ncurindex = index;
    ETradeComm* comm = tradeComm();
    // The user's login: a proxy that refuses it is told by one alert.
    if (comm) comm->userActed();
    if (!comm || !m_t2ee || comm->connect(n == 1 ? 1 : 0, 1, state->nyybsHT) < 0) {
        // Nothing will answer this login: the form must not stay busy.
        loginAbandoned();
        // Credentials the proxy refused are not offered again: the form says why.
        if (comm && comm->proxyFailing()) setTips(uitext::fromUtf8(comm->proxyFailureText()));
        return;
    }
    disableAllButCancel();
    handshakeFailure_.clear();
    m_t2ee->StartSSLShake();
}

// A site that cannot be reached, or answers too late, is not the end of the login while
// the list has another: a broker's site that is down would otherwise stand between the
// trader and every login, as the remembered one. A key or a proxy fails the same way at
// every site, and is told at once.
bool EULogin::walkOnToNextSite() {
    const ETradeComm* comm = tradeComm();
    const TradeSiteInfo* list = tradeSites(hubState()->nyybsHT != 0);
    const auto n = list ? static_cast<std::int32_t>(list->tradesites.size()) : 0;
    const bool linkFailed =
        handshakeFailure_ == QorT2EEEx::kLinkLostText || handshakeFailure_ == ETradeComm::kConnectFailedText;
    if (n < 2 || !linkFailed || (comm && comm->proxyFailing()) || m_ncurindex < 0) return false;
    const std::int32_t next = (m_ncurindex + 1) % n;
    if (next == m_nfirstindex) {
        handshakeFailure_ = ETradeComm::kConnectFailedText;
        return false;
    }
    m_ncurindex = next;
    nextLoginStep(&EULogin::connectCurrentSite);
    return true;
}

void EULogin::connectCurrentSite() {
    ETradeComm* comm = tradeComm();
    const TradeSiteInfo* list = tradeSites(hubState()->nyybsHT != 0);
    if (!comm || !m_t2ee || !list || m_ncurindex < 0 ||
        static_cast<std::size_t>(m_ncurindex) >= list->tradesites.size()) {
        loginAbandoned();
        return;
    }
    const TradeSite site = list->tradesites[static_cast<std::size_t>(m_ncurindex)];
    handshakeFailure_.clear();
    if (comm->connect(0, 1, hubState()->nyybsHT, site) < 0) {
        handshakeFailure_ = ETradeComm::kConnectFailedText;
        StartLogin(false);
        return;
    }
    m_t2ee->StartSSLShake();
}

void EULogin::StartLogin(bool ok) {
    if (ok) {
        tradeRequests()->sendTradeQueryData(TradeRequests::kLoginIndex, static_cast<std::int16_t>(tradeindex), 0);
        return;
    }
    if (walkOnToNextSite()) return;
    if (const std::string failure = std::exchange(handshakeFailure_, {}); !failure.empty())
        showAlert(QString::fromStdString(failure), kTagTimedOut);
    loginAbandoned();
    // The proxy's failure stays on the form once its box is gone, as a quote login's does.
    if (const ETradeComm* comm = tradeComm(); comm && comm->proxyFailing())
        setTips(uitext::fromUtf8(comm->proxyFailureText()));
}

void EULogin::loginAbandoned() {
    stopanimate();
    freshCode();
    enableAllButton();
}

void EULogin::freshCode() {
    if (m_psecuremode && m_psecuremode->ntype != 0) return;
    yz_Text->clear();
    m_yzmview->GenYzm();
}

void EULogin::doAfterLoginFailed() {
    const TradeSiteInfo* list = tradeSites(false);
    if (list && list->tradesites.size() >= 2) return;
    stopanimate();
    freshCode();
}

// ---- Checks and login input ----

std::string EULogin::accountText() const {
    return LoginInfo::accountWithoutLabel(account_Combobox->currentText().toStdString());
}

bool EULogin::doLogin() {
    HubState* state = hubState();
    TradeRequests* trade = tradeRequests();
    if (!state || !trade || !state->clientinfos) return false;
    ClientInfo& ci = *state->clientinfos;
    const std::string account = accountText();
    if (account.empty()) {
        showAlert(QStringLiteral("请输入账号"), kTagAccountMissing);
        return false;
    }
    const auto length = static_cast<std::int32_t>(uitext::fromUtf8(account).size());
    if (ci.m_nQsbs == kBrokerElevenDigits && length <= 10) {
        showAlert(QStringLiteral("账号不能少于11位"), kTagAccountLength);
        return false;
    }
    const JyConfig* config = firstJyConfig();
    const bool kindWithoutRule =
        !m_ploginmode || m_ploginmode->zhlx == kAccountKindNoRule1 || m_ploginmode->zhlx == kAccountKindNone;
    if (config && config->vyybs && kindWithoutRule && config->vyybs->mustaccountlen > 0 &&
        length != config->vyybs->mustaccountlen) {
        showAlert(QStringLiteral("必须输入%1位账号!").arg(config->vyybs->mustaccountlen), kTagAccountLength);
        return false;
    }
    if (password_Text->text().isEmpty()) {
        showAlert(QStringLiteral("请输入密码"), kTagPasswordMissing);
        return false;
    }
    const bool pictureCode = !m_psecuremode || m_psecuremode->ntype == 0;
    if (pictureCode) {
        if (yz_Text->text().isEmpty()) {
            yz_Text->clear();
            showAlert(QStringLiteral("请输入验证码"), kTagCodeMissing);
            return false;
        }
        if (!m_yzmview->IsValidYzm(yz_Text->text().toStdString())) {
            yz_Text->clear();
            m_yzmview->GenYzm();
            showAlert(QStringLiteral("验证码校验错误，请重新输入验证码"), kTagCodeWrong);
            return false;
        }
    } else if (authpass_Text->text().isEmpty()) {
        showAlert(QStringLiteral("请输入%1").arg(QString::fromStdString(m_psecuremode->sname)), kTagAuthMissing);
        return false;
    }

    InputSave& input = state->inputSave;
    input.accoutType = static_cast<std::int16_t>(m_ploginmode ? m_ploginmode->zhlx : kAccountKindNone);
    input.authtype = m_psecuremode ? m_psecuremode->ntype : 0;
    if (input.authtype != 0) {
        std::string error;
        if (!trade->EncryptauthPass(secretText(authpass_Text).view(), &error)) {
            // A password the request cannot carry would only be refused by the server.
            showAlert(QString::fromStdString(error), kTagAuthMissing);
            return false;
        }
    }
    if (ci.m_nQsbs == kBrokerChosenBranch) {
        if (m_pyyb) input.qorbranchid = textIntValue(m_pyyb->yybid);
    } else {
        const std::int32_t branch = SetVirtualYybID();
        input.qorbranchid = branch != 0 ? branch : 1;
    }
    // The virtual branch id may have lengthened the account.
    input.accout = accountText();
    std::string error;
    if (!trade->EncryptJymm(secretText(password_Text).view(), &error)) {
        showAlert(QString::fromStdString(error), kTagPasswordMissing);
        return false;
    }
    ci.m_QorRealBranchID = static_cast<std::int16_t>(input.qorbranchid);
    input.branchId = std::to_string(input.qorbranchid);
    if (state->netStat.load() == 0) {
        showAlert(QStringLiteral("网络不可用,请检查网络!"), kTagNoNetworkOrSite);
        return false;
    }
    return true;
}

std::int32_t EULogin::SetVirtualYybID() {
    const HubState* state = hubState();
    const std::int16_t broker = state && state->clientinfos ? state->clientinfos->m_nQsbs : 0;
    const JyConfig* config = firstJyConfig();
    const Vyyb* map = config && config->vyybs ? &*config->vyybs : nullptr;
    const std::int32_t r = map && map->yybrange ? static_cast<std::int32_t>(map->yybrange->size()) : 0;
    const bool branchDecides =
        !(broker == kBrokerOrdinaryBranchRule && m_pyyb && m_pyyb->yybname == kOrdinaryBranchName);
    if (!map || r == 0 || (branchDecides && m_pyyb)) return m_pyyb ? textIntValue(m_pyyb->yybid) : 0;

    QString account = uitext::fromUtf8(accountText());
    if (broker == kBrokerOrdinaryBranchRule && account.size() == 7) {
        account = QStringLiteral("0") + account;
        account_Combobox->setEditText(account);
    }
    std::int32_t head = 0;
    if (map->headlen >= 1 && account.size() > map->headlen)
        head = textIntValue(account.left(map->headlen).toStdString());
    if (broker == kBrokerOrdinaryBranchRule && account.size() < map->maxaccountlen) return r + 1;
    for (const YybRange& range : *map->yybrange) {
        for (std::int32_t i = 0; i < range.nRealNum; ++i)
            if (range.GetStartRange(i) <= head && head <= range.GetEndRange(i)) return range.id;
    }
    return 0;
}

}  // namespace etrade
