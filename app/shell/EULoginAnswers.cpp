// The login view's trade answers: the login answer (request 1), the holder accounts
// (request 2), what a successful login stores, the texts of failures (shown through the
// view's notifications) and the hand-over once the login is complete.
#include "shell/EULogin.h"

#include "shell/DamagedSettings.h"
#include "shell/EUSysConfig.h"
#include "records/ClientInfo.h"
#include "records/OwedRequestsKept.h"

#include "trade/ETradeComm.h"

#include "quote/HubState.h"
#include "quote/ProxyFailureText.h"
#include "quote/TradeRequests.h"
#include "uikit/FileErrorText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <algorithm>
#include <any>
#include <chrono>

namespace etrade {

void EULogin::observeNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(kLGChange, [this](const platform::Notification& n) { OnLgConfirm(n); }));
    observers_.push_back(center.addObserver(kLGChange1, [this](const platform::Notification& n) { OnLgConfirm1(n); }));
    observers_.push_back(center.addObserver(kLGChange2, [this](const platform::Notification& n) { OnLgConfirm2(n); }));
    observers_.push_back(center.addObserver(kLGChange3, [this](const platform::Notification& n) { OnLgConfirm3(n); }));
    observers_.push_back(center.addObserver(kLGChange4, [this](const platform::Notification& n) { OnLgConfirm4(n); }));
    // The proxy's words stay on the form after its box only until its settings are confirmed.
    observers_.push_back(center.addObserver(EUSysConfig::kProxyConfirmed, [this](const platform::Notification&) {
        const QString shown = tips();
        for (const std::string_view text : {proxytext::kFailed, proxytext::kCredentialsRefused})
            if (shown == QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))) setTips(QString());
    }));
}

void EULogin::postLGChange(const std::string& name, const std::string& text) {
    platform::NotificationCenter::defaultCenter().post(name, this, std::any(text));
}

namespace {

QString noteText(const platform::Notification& note) {
    const auto* text = std::any_cast<std::string>(&note.info);
    return text ? QString::fromStdString(*text) : QString();
}

}  // namespace

void EULogin::OnLgConfirm(const platform::Notification& note) { showAlert(noteText(note), kTagAccountMissing); }

void EULogin::OnLgConfirm1(const platform::Notification& note) { showAlert(noteText(note), kTagTimedOut); }

void EULogin::OnLgConfirm2(const platform::Notification& note) { showAlert(noteText(note), kTagServerError); }

// ---- Entry ----

bool EULogin::OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    if (!parser) return true;
    TradeRequests* trade = tradeRequests();
    if (!trade) return true;
    // The connection's own failures end a login whether one is running or not.
    if (!parser->IsTimeOut()) {
        if (!m_bLoginFlag) return true;
        trade->SetSessionID(parser->sessionID);
    }
    if (reqIndex == TradeRequests::kLoginIndex)
        onLoginAnswer(*parser);
    else if (reqIndex == TradeRequests::kHolderIndex)
        onHolderAnswer(*parser);
    else if (reqIndex == kAccountCheckIndex)
        onAccountCheckAnswer(*parser);
    else if (reqIndex == kSuitabilityCheckIndex)
        onSuitabilityCheckAnswer(*parser);
    return true;
}

void EULogin::resetForm() {
    enableAllButton();
    // The form stays the trade login it was: 独立行情 is not what the user chose.
    setModeButtons(true);
    stopanimate();
}

// ---- Login answer ----

void EULogin::onLoginAnswer(const ParseRecv& answer) {
    HubState* state = hubState();
    TradeRequests* trade = tradeRequests();
    if (answer.bsucflag && m_ncurindex >= 0) {
        const bool credit = state->nyybsHT != 0;
        TradeSiteInfo* list = tradeSites(credit);
        if (list && list->nlastindex != m_ncurindex) {
            list->nlastindex = m_ncurindex;
            if (const auto& cache = state->clientinfos->caches)
                credit ? cache->SaveLocalXYJySite(list) : cache->SaveLocalJySite(list);
        }
    }
    if (TradeConnection* comm = trade->g_TradeComm()) comm->breloginflag = false;
    const std::string typedAccount = state->inputSave.accout;
    if (!trade->getKHJYInfo(&answer)) {
        onLoginFailed(answer);
        return;
    }
    // The broker took the password typed: a change of it left in doubt is over, this run's or
    // one a run before kept.
    if (!state->jymmDoubtAccount.empty() &&
        (state->jymmDoubtAccount == typedAccount || state->jymmDoubtAccount == state->inputSave.accout))
        state->jymmDoubtAccount.clear();
    state->readPasswordDoubts();
    for (const std::string& account : {typedAccount, state->inputSave.accout})
        state->settlePassword({account, PasswordInDoubt::Kind::Trade});
    const JyConfig* config = firstJyConfig();
    const std::optional<JyParamInfo> configured = config ? config->jyParams : std::nullopt;
    ClientInfo& ci = *state->clientinfos;
    if (ci.m_bqhflag || ci.m_bggflag) {
        resetForm();
        focusField(password_Text);
        // The answer made a session; an account this system does not serve must not keep it.
        trade->logoutTrade();
        postLGChange(kLGChange, "本系统只支持普通股票交易!");
        return;
    }
    password_Text->clear();
    rememberLogin();
    if (ci.tradeccf) ci.tradeccf->loadTradeccf();
    loadTradeParams(configured);

    if (!ci.gdinfos) ci.gdinfos = std::make_shared<GdInfo>();
    // The holder accounts are the broker's of this login, never those an earlier login of the
    // day kept: the broker may have added or closed one since.
    trade->sendTradeQueryData(TradeRequests::kHolderIndex, static_cast<std::int16_t>(tradeindex),
                              state->inputSave.sessionID);
}

void EULogin::onLoginFailed(const ParseRecv& answer) {
    resetForm();
    // Refused by the server: the password is typed anew, not after the refused one.
    if (!answer.IsTimeOut()) password_Text->clear();
    focusField(password_Text);
    if (answer.IsTimeOut2()) {
        doAfterLoginFailed();
        if (bshowFlag) postLGChange(kLGChange1, answer.psErrorData);
        return;
    }
    // A negative number is the broker's own failure code, which tells the user nothing its
    // words do not.
    const bool internalNumber = answer.psErrorNum.empty() || answer.psErrorNum.front() == '-';
    if (answer.btipflag)
        postLGChange(kLGChange2,
                     "错误信息:" + (internalNumber ? std::string() : answer.psErrorNum) + answer.psErrorData +
                         passwordDoubtWords(answer));
    stopanimate();
    freshCode();
}

std::string EULogin::passwordDoubtWords(const ParseRecv& refusal) const {
    HubState* state = hubState();
    if (!state || refusal.IsTimeOut()) return {};
    const std::string& account = state->inputSave.accout;
    state->readPasswordDoubts();
    const PasswordInDoubt doubt{account, PasswordInDoubt::Kind::Trade};
    if (account.empty() || (state->jymmDoubtAccount != account && !state->passwordInDoubt(doubt))) return {};
    // The last changes of this account's password were never answered: the broker may hold
    // the password before them or any they set, and the trader was told so when they were
    // given up. Those passwords are not known here (a logout wipes them, a restart never had
    // them): a refused password may be one of them or a typing mistake, and no count of
    // refusals says which of them are left. The trader is told how many passwords apart were
    // refused (a refusal for another cause says nothing of it), never to give up one that
    // may still work.
    const std::size_t changes = std::max<std::size_t>(state->changesInDoubt(doubt), 1);
    const std::size_t candidates = changes + 1;
    std::vector<std::uint64_t>& refused = state->refusedInDoubt[account];
    if (const std::uint64_t typed = state->m_jymmhash; typed != 0 &&
        refusal.psErrorData.find("密码") != std::string::npos &&
        std::find(refused.begin(), refused.end(), typed) == refused.end())
        refused.push_back(typed);
    const PasswordInDoubt::Kind kind = PasswordInDoubt::Kind::Trade;
    std::string words = changes == 1
        ? std::string(
              "\r交易密码修改结果未知(修改请求发出后未收到应答):请先用新交易密码登录,如提示密码错误再用原交易密码。")
        : "\r交易密码的" + std::to_string(changes) +
            "次修改结果均未知(修改请求发出后均未收到应答):" + OwedRequestsKept::doubtCandidates(kind, changes) +
            "都可能有效。" + OwedRequestsKept::doubtTryOrder(kind, changes) + "登录。";
    if (refused.empty()) return words;
    words += "已有" + std::to_string(refused.size()) + "个不同的密码被拒绝,其中可能有输错的,不一定是上述密码。";
    if (refused.size() < candidates) return words;
    return words + "请仔细核对后再试;多次密码错误可能导致账户被锁定,如仍无法登录,请联系券商核实或重置交易密码。";
}

void EULogin::rememberLogin() {
    ClientInfo& ci = *hubState()->clientinfos;
    if (!ci.logininfos) ci.logininfos = std::make_shared<LoginInfo>();
    LoginInfo& login = *ci.logininfos;
    login.bsavezh = saveAccount->isChecked();
    login.m_rawzjzh = login.bsavezh ? accountText() : std::string();
    login.m_loginWtType = m_ploginmode ? m_ploginmode->zhlx : kAccountKindNone;
    login.m_rawbranchid = m_pyyb ? m_pyyb->yybid + m_pyyb->yybname : std::string();
    login.m_strzhlx = zhlx_Combobox->currentText().toStdString();
    login.naqfs = m_psecuremode ? m_psecuremode->ntype : 0;
    std::vector<std::string> unsaved;
    if (ci.caches && !ci.caches->SaveLoginInfo(&login)) unsaved.push_back(ci.caches->logincachefile());

    if (!ci.multilogininfos) ci.multilogininfos = std::make_shared<MultizhLogininfo>();
    auto& accounts = ci.multilogininfos->zhinfos;
    bool changed = false;
    if (login.bsavezh) {
        const bool listed = ci.multilogininfos->holds(login);
        if (!listed) accounts.push_back(login);
        changed = !listed;
    } else if (!accounts.empty()) {
        ci.multilogininfos->releasezhinfos2();
        changed = true;
    }
    if (changed && ci.caches && !ci.caches->SaveMultiloginInfo(ci.multilogininfos.get()))
        unsaved.push_back(ci.caches->multilogincachefile());
    if (login.bsavezh && !unsaved.empty()) tellUnremembered(unsaved);
}

// The login goes on: a notice over the login window, which the user can leave standing.
void EULogin::tellUnremembered(const std::vector<std::string>& files) {
    const localCache* cache = hubState()->clientinfos->caches.get();
    QStringList unreadable;
    bool unwritten = false;
    for (const std::string& file : files) {
        if (const std::error_code error = cache->readErrorOf(file))
            unreadable << QStringLiteral("%1\n（%2）").arg(QString::fromStdString(file), FileErrorText::reason(error));
        else
            unwritten = true;
    }
    QStringList parts{QStringLiteral("“记住账号”未能保存。")};
    if (!unreadable.empty())
        parts << QStringLiteral("记住的账号文件无法读取，保持原样，不会被改写：\n%1").arg(unreadable.join('\n'));
    if (unwritten) parts << QStringLiteral("请检查磁盘空间和配置目录的写入权限。");
    // With the files the start could not use, when that notice is still up.
    DamagedSettings::tellToo(parts.join('\n'), window());
}

void EULogin::loadTradeParams(const std::optional<JyParamInfo>& configured) {
    ClientInfo& ci = *hubState()->clientinfos;
    std::optional<JyParamInfo> cached = ci.caches ? ci.caches->loadJyParamInfo() : std::nullopt;
    if (ci.caches) DamagedSettings::tell(*ci.caches, window());
    ci.jyParams = cached ? std::make_shared<JyParamInfo>(*cached) : nullptr;
    if (ci.jyParams || !configured) return;
    ci.jyParams = std::make_shared<JyParamInfo>(*configured);
    if (ci.caches) ci.caches->SaveJyParamInfo(ci.jyParams.get());
}

// ---- Holder answer ----

void EULogin::onHolderAnswer(const ParseRecv& answer) {
    TradeRequests* trade = tradeRequests();
    HubState* state = hubState();
    if (trade->getGDCXInfo(&answer)) {
        trade->initCHBThread();
        ClientInfo& ci = *state->clientinfos;
        if (ci.caches && ci.gdinfos) ci.caches->SaveGddm(ci.gdinfos.get());
        dologinsuccess();
        return;
    }
    resetForm();
    // Without its holder accounts the login is not usable: the session the login answer made
    // must not outlive the failure.
    trade->logoutTrade();
    if (answer.IsTimeOut2()) {
        doAfterLoginFailed();
        if (bshowFlag) postLGChange(kLGChange1, "获取股东代码超时!");
        return;
    }
    if (answer.btipflag) postLGChange(kLGChange2, "错误信息:" + answer.psErrorNum + answer.psErrorData);
    stopanimate();
    freshCode();
}

// ---- Completing the login ----

void EULogin::dologinsuccess() {
    HubState* state = hubState();
    TradeRequests* trade = tradeRequests();
    state->m_nlastopertime = std::chrono::duration_cast<std::chrono::seconds>(clock_->now().time_since_epoch()).count();
    state->tradeLoginFlag = true;
    if (state->clientinfos && state->clientinfos->scinfos) state->clientinfos->scinfos->loadScInfos();
    trade->initCHBThread();
    stopanimate();
    freshCode();
    if (loginType == 1) {
        if (auto* d = showDelegate()) d->afterLogin();
        return;
    }
    findHqSiteThenBaseInfo();
}

// ---- The investor-suitability window's outcome ----

void EULogin::OnPushVC(const std::map<std::string, std::string>& message) {
    const auto it = message.find("MSGTYPE");
    if (it == message.end()) return;
    if (it->second == "qorSDXCheckOK") {
        disableAllbutton();
        dologinsuccess();
    } else if (it->second == "qorSDXCheckErr") {
        if (auto* d = showDelegate()) d->closeLogin();
    }
}

}  // namespace etrade
