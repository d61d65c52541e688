#include "trade/NSReconnObject.h"

#include "quote/ProxyFailureText.h"
#include "quote/TradeConnection.h"
#include "records/ClientInfo.h"

#include "foundation/Log.h"

namespace etrade {

NSReconnObject::NSReconnObject(HubState& state, TradeRequests& trade, ETradeComm& comm, platform::MainLoop& loop)
    : state_(state), trade_(trade), comm_(comm), loop_(loop) {
    windindex = comm_.areceiver().SetWinobjs(this);
    comm_.setLoginwindindex(windindex);
    comm_.setMyreconDelegate(this);
    initT2ee();
    questionPresenter_ = [](const std::string& title, const std::string& text, const std::vector<std::string>&,
                            const std::function<void(int)>& answered) {
        platform::Log::warning(title, ": ", text);
        answered(0);
    };
    alertPresenter_ = [](const std::string& title, const std::string& text, const std::function<void()>& answered) {
        platform::Log::warning(title, ": ", text);
        answered();
    };
    noticePresenter_ = [](const std::string& title, const std::string& text) {
        platform::Log::warning(title, ": ", text);
    };
}

NSReconnObject::~NSReconnObject() {
    alive_.revoke();
    if (informs_) trade_.setInformPresenter({});
    if (comm_.myreconDelegate == this) comm_.setMyreconDelegate(nullptr);
    comm_.areceiver().RemoveWinObjs(windindex);
}

void NSReconnObject::initT2ee() {
    m_t2ee = std::make_unique<QorT2EEEx>(trade_, comm_);
    m_t2ee->mydelegate = this;
    m_t2ee->m_breloginflag = true;
}

bool NSReconnObject::locked() const { return state_.clientinfos && state_.clientinfos->m_blocking; }

TradeSiteInfo* NSReconnObject::siteList() const {
    if (!state_.clientinfos) return nullptr;
    const auto& list = state_.nyybsHT != 0 ? state_.clientinfos->localxyjysites : state_.clientinfos->localjysites;
    return list.get();
}

void NSReconnObject::later(std::chrono::milliseconds delay, void (NSReconnObject::*step)()) {
    platform::LivenessToken::Watch token = alive_.watch();
    loop_.postDelayed(delay, [this, token, step] {
        if (token.alive()) (this->*step)();
    });
}

bool NSReconnObject::AsyncReconnect() {
    if (m_breconning) return true;
    if (!trade_.IsNetWorkOk()) {
        // Nothing can be tried without a network, but the session is lost all the same, and
        // nothing else would bring the link back once the network returns: the heartbeat is
        // dropped while a relogin is due, and the reachability change reaches only the quotes.
        tellSessionState(lostState());
        if (!networkLookDue_) {
            networkLookDue_ = true;
            later(kRetryPause, &NSReconnObject::lookAtTheNetworkAgain);
        }
        return false;
    }
    m_nfirstindex = -1;
    m_ncurindex = -1;
    m_bfirstflag = true;
    triedJymm_.clear();
    ++reconnections_;
    retrying_ = retryStarting_;
    retryStarting_ = false;
    startReconn();
    later(kFirstAttemptDelay, &NSReconnObject::doasyncReconn);
    tellSessionState(lostState());
    return true;
}

NSReconnObject::SessionState NSReconnObject::lostState() const {
    return comm_.awaitingProxyCredentials() ? SessionState::AwaitingProxyCredentials : SessionState::Reconnecting;
}

void NSReconnObject::setInformPresenter(TradeRequests::InformPresenter presenter) {
    informs_ = static_cast<bool>(presenter);
    informPresenter_ = presenter;
    trade_.setInformPresenter(std::move(presenter));
}

void NSReconnObject::tellSessionState(SessionState state) {
    if (sessionState_ == state) return;
    sessionState_ = state;
    // The notice of the loss, open or still waiting to open, would say what no longer holds.
    if ((state == SessionState::Current || state == SessionState::Ended) && noticeCloser_) noticeCloser_();
    if (sessionObserver_) sessionObserver_(state);
}

// Connects to the site of the current attempt, the one the user was asked about.
bool NSReconnObject::connectCurrent() {
    TradeSiteInfo* list = siteList();
    if (!list || m_ncurindex < 0 || static_cast<std::size_t>(m_ncurindex) >= list->tradesites.size()) return false;
    const TradeSite site = list->tradesites[static_cast<std::size_t>(m_ncurindex)];
    return comm_.connect(0, 1, state_.nyybsHT, site) == 1;
}

void NSReconnObject::doasyncReconn() {
    // Not after the walk ended meanwhile (the trader left trading, say).
    if (!m_breconning) return;
    TradeSiteInfo* list = siteList();
    if (!trade_.IsNetWorkOk() || !list || list->tradesites.empty()) {
        giveUp(true);
        return;
    }
    const auto n = static_cast<std::int32_t>(list->tradesites.size());
    if (m_nfirstindex == -1 && m_ncurindex == -1) {
        m_ncurindex = list->nlastindex >= 0 && list->nlastindex < n ? list->nlastindex : 0;
        m_nfirstindex = m_ncurindex;
    } else {
        m_ncurindex = m_ncurindex + 1 >= n ? 0 : m_ncurindex + 1;
    }
    if (connectCurrent()) {
        m_t2ee->StartSSLShake();
    } else {
        m_bfirstflag = false;
        doAfterReconnFailed();
    }
}

void NSReconnObject::StartLogin(bool ok) {
    // A handshake the trader's leaving ended: giving up now would mark a login as needed
    // and tell a loss, both of a session that is over.
    if (!m_breconning) return;
    if (ok) {
        comm_.relogin2();
        return;
    }
    m_bfirstflag = false;
    doAfterReconnFailed();
}

// The one silent retry after a relogin time-out: the same site, the session key of the
// attempt, no new handshake.
void NSReconnObject::relogin2() {
    if (connectCurrent())
        comm_.relogin2();
    else
        doAfterReconnFailed();
}

void NSReconnObject::doAfterReconnFailed() {
    // A retry of its own does not ask about every further site again and again, unless
    // trading is locked: it walks on then, as below. Nor does one whose proxy refused the
    // credentials: it refuses them for every site.
    if ((retrying_ && !locked()) || comm_.proxyCredentialsRefused()) {
        giveUp(true);
        return;
    }
    TradeSiteInfo* list = siteList();
    if (!trade_.IsNetWorkOk() || !list || list->tradesites.size() <= 1) {
        giveUp(true);
        return;
    }
    const auto n = static_cast<std::int32_t>(list->tradesites.size());
    const std::int32_t next = m_ncurindex + 1 >= n ? 0 : m_ncurindex + 1;
    if (next == m_nfirstindex) {
        giveUp(true);
        return;
    }
    // The question is modal; it is asked from a turn of its own, never from inside the
    // connection's callbacks that reported the failure.
    later(std::chrono::milliseconds(0), &NSReconnObject::askNextSite);
}

void NSReconnObject::askNextSite() {
    TradeSiteInfo* list = siteList();
    if (!m_breconning || !list || list->tradesites.empty()) return;
    const auto n = static_cast<std::int32_t>(list->tradesites.size());
    const std::int32_t next = m_ncurindex + 1 >= n ? 0 : m_ncurindex + 1;
    // The lock is for an absent trader: nobody would answer, and the question names the
    // sites over the locked pane. The walk goes on to the next site as "是" would have it.
    if (locked()) {
        handleResult(1, 0);
        return;
    }
    const TradeSite& site = list->tradesites[static_cast<std::size_t>(next)];
    const std::string text = "连接交易服务器失败,是否连接下一个交易服务器:" + site.sname + "(" + site.ip + ":" +
        std::to_string(site.nport) + ")?";
    if (!questionPresenter_) {
        handleResult(0, 0);
        return;
    }
    // The answer may come long after: it counts only for the walk that asked, still under way.
    questionPresenter_("连接确认", text, {"是", "否", "退出交易"},
                       [this, token = alive_.watch(), asked = reconnections_](int result) {
                           if (!token.alive()) return;
                           if (m_breconning && asked == reconnections_) {
                               handleResult(result, 0);
                               return;
                           }
                           platform::Log::info("trade reconnection: the answer ", result, " came after its walk (",
                                               asked, ") ended; now ", reconnections_, m_breconning ? ", running" : "");
                       });
}

void NSReconnObject::handleResult(int result, int) {
    switch (result) {
    case 1: later(std::chrono::milliseconds(0), &NSReconnObject::doasyncReconn); break;
    case 0: giveUp(false); break;
    case -1:
        stopReconn();
        if (logoutTrade) logoutTrade();
        break;
    default: break;
    }
}

bool NSReconnObject::OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) {
    if (!parser) return true;
    if (!parser->IsTimeOut()) trade_.SetSessionID(parser->sessionID);
    // The relogin of a walk that ended (the trader left trading) ends with it.
    if (reqIndex != TradeRequests::kLoginIndex || !m_breconning) return true;
    TradeSiteInfo* list = siteList();
    if (parser->bsucflag && list && m_ncurindex >= 0 && m_ncurindex != list->nlastindex) {
        list->nlastindex = m_ncurindex;
        if (state_.clientinfos && state_.clientinfos->caches) {
            if (state_.nyybsHT != 0)
                state_.clientinfos->caches->SaveLocalXYJySite(list);
            else
                state_.clientinfos->caches->SaveLocalJySite(list);
        }
    }
    if (parser->IsTimeOut2()) {
        if (m_bfirstflag && trade_.IsNetWorkOk()) {
            m_bfirstflag = false;
            later(std::chrono::milliseconds(0), &NSReconnObject::relogin2);
        } else {
            m_bfirstflag = false;
            later(std::chrono::milliseconds(0), &NSReconnObject::doAfterReconnFailed);
        }
        return true;
    }
    m_bfirstflag = false;
    if (parser->psErrorSign == "F" && tryAnotherPassword(*parser)) return true;
    if (parser->psErrorSign == "F") {
        // The server no longer knows the session: a new login is the way back. The
        // reconnection ends here, so that the connection does not refuse every later
        // request as one still under way.
        comm_.bneedreloginflag = false;
        comm_.breloginflag = false;
        stopReconn();
        tellSessionState(SessionState::Ended);
        later(std::chrono::milliseconds(0), &NSReconnObject::endLink);
        later(std::chrono::milliseconds(0), &NSReconnObject::autochangeuser);
        return true;
    }
    const bool back = trade_.getReloginInfo(parser.get());
    if (back) {
        settlePasswordInDoubt();
        toldLost_ = false;
        noticeDue_ = false;
        toldText_.clear();
    }
    comm_.breloginflag = false;
    stopReconn();
    if (back) tellSessionState(SessionState::Current);
    return true;
}

bool NSReconnObject::tryAnotherPassword(const ParseRecv& refusal) {
    // Only a refusal of the password says anything of it; each password the broker may hold
    // once a reconnection, newest first, so that the broker counts no wrong password twice.
    if (state_.m_jymmDoubtHash == 0) return false;
    if (refusal.psErrorData.find("密码") == std::string::npos) return false;
    triedJymm_.push_back(state_.m_jymmhash);
    if (!trade_.TryNextDoubtedJymm(triedJymm_)) return false;
    platform::Log::info("trade reconnection: the relogin's password was refused while a change of it is in doubt; "
                        "trying another");
    // On the link that carried the refusal, under the session key agreed on it.
    later(std::chrono::milliseconds(0), &NSReconnObject::reloginAgain);
    return true;
}

void NSReconnObject::reloginAgain() {
    // Not after the walk ended meanwhile (the trader left trading, say).
    if (m_breconning) comm_.relogin2();
}

void NSReconnObject::settlePasswordInDoubt() {
    if (state_.m_jymmDoubtHash == 0) return;
    const TradeRequests::JymmSettled settled = trade_.SettleJymmAsStored();
    std::string text;
    if (settled.took == 0)
        text = settled.changes > 1
            ? "交易密码的" + std::to_string(settled.changes) + "次修改均未生效(重新登录时确认),原交易密码仍然有效。"
            : "交易密码修改未生效(重新登录时确认),原交易密码仍然有效。";
    else if (settled.changes <= 1)
        text = "交易密码修改已生效(重新登录时确认),请记住新交易密码!";
    else if (settled.took == settled.changes)
        text = "交易密码最后一次修改已生效(重新登录时确认),请记住最后设置的交易密码!";
    else
        text = "交易密码第" + std::to_string(settled.took) + "次修改已生效,其后的修改未生效(重新登录时确认),请记住第" +
            std::to_string(settled.took) + "次修改设置的交易密码!";
    if (informPresenter_)
        informPresenter_("提示", text);
    else
        platform::Log::warning("提示: ", text);
}

// Without a site left to ask about, nothing on the screen would say the session is gone:
// a lost link would show only when a request is refused. One notice per loss; the silent
// retries that follow (the heartbeat's) add none.
void NSReconnObject::giveUp(bool tell) {
    const bool asked = comm_.btipreloginflag;
    comm_.relogin3();
    // Whether anything is still tried by itself follows what stopped this attempt.
    if (sessionState_ != SessionState::Ended && sessionState_ != SessionState::Current) tellSessionState(lostState());
    if (!tell) return;
    const TradeSiteInfo* list = siteList();
    if (list && !list->tradesites.empty()) later(kRetryPause, &NSReconnObject::retryByItself);
    // A cause that changed (the proxy down, then refusing the password) is told anew: the
    // notice says what now stands between the user and the session.
    if (toldLost_ && !asked && noticeText() == toldText_) return;
    toldLost_ = true;
    comm_.btipreloginflag = false;
    noticeDue_ = true;
    later(std::chrono::milliseconds(0), &NSReconnObject::tellGivenUp);
}

void NSReconnObject::lossTold() {
    toldLost_ = true;
    toldText_ = kLostText;
    noticeDue_ = false;
    // A give-up still to come does not tell it again for this request.
    comm_.btipreloginflag = false;
    if (noticeCloser_) noticeCloser_();
}

void NSReconnObject::lookAtTheNetworkAgain() {
    networkLookDue_ = false;
    retryByItself();
}

void NSReconnObject::retryByItself() {
    // Not after leaving trading, nor when something else started a reconnection meanwhile
    // or brought the session back.
    if (m_breconning || comm_.tradeLoginFlag != 1 || comm_.m_blogout || !comm_.bneedreloginflag) return;
    comm_.btipreloginflag = false;
    retryStarting_ = true;
    comm_.reconnect();
    retryStarting_ = false;
}

// The retries through a failing proxy open no alert of their own: the notice names it. Refused
// credentials are not offered again, so that notice says where to change them.
std::string NSReconnObject::noticeText() const {
    if (comm_.proxyCredentialsRefused()) return std::string(proxytext::kCredentialsRefused) + kCredentialsRefusedText;
    return comm_.proxyFailing() ? std::string(comm_.proxyFailureText()) + kLostText : kLostText;
}

void NSReconnObject::tellGivenUp() {
    if (!noticeDue_) return;
    noticeDue_ = false;
    toldText_ = noticeText();
    if (noticePresenter_) noticePresenter_("提示", toldText_);
}

// Nothing more goes out under a session the server refused: no heartbeat, and no relogin
// that it would refuse again (every one a failed login at the broker), however long the
// trader takes to answer the box. The next login connects anew.
void NSReconnObject::endLink() { comm_.logout(); }

void NSReconnObject::autochangeuser() {
    // The login window would otherwise come up without a word of why; it comes once the
    // box is answered, unless this object (and the pane that owns it) went meanwhile.
    // The loop goes on behind the box; one box tells the end, however it came.
    if (endedBoxOpen_) return;
    endedBoxOpen_ = true;
    auto showLogin = [this, token = alive_.watch()] {
        if (!token.alive()) return;
        endedBoxOpen_ = false;
        if (systemDelegate) systemDelegate->showSystemFunc(1);
    };
    if (alertPresenter_)
        alertPresenter_("提示", kSessionEndedText, std::move(showLogin));
    else
        showLogin();
}

}  // namespace etrade
