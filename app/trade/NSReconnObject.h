#pragma once
// Brings a logged-in trade session back after the connection lost its server: connects
// again, runs the key handshake and sends the relogin; when an attempt fails it walks on
// through the site list, asking the user before each further site. The walk starts at the
// remembered site, tries each site at most once, and each attempt reaches the site the
// question named. It walks the list the login used (the credit list for a credit login).
//
// It is the connection's reconnection delegate and login receiver for its whole life;
// every step runs on the main loop from a timer (0.5 seconds for the first attempt, 0
// after), never inside the call that decided it. While trading is locked it asks nothing and
// walks on through the list by itself. Main thread only.
//
// When it gives up without the user having ended the walk, the user is told that the
// session is lost: once per loss, again when a request of theirs started the attempt, and
// again when the cause changed (a proxy that was down now refuses the password).
// Such a give-up is not the end: while the login is in force it starts again by itself
// after a pause, so that a server that comes back is reached without anyone asking. The
// notice that says so is not modal: a modal one would hold the main loop, and with it
// every retry, until someone came back to the desk and answered it.
// Whoever shows the account is told when its data stops being current (a reconnection
// starts), when the session is back, and when the server refused it and only a new login
// brings it back.

#include "trade/ETradeComm.h"
#include "trade/QorT2EEEx.h"
#include "trade/SSLDelegate.h"
#include "trade/reconnectDelegate.h"

#include "quote/HubState.h"
#include "quote/TradeRequests.h"
#include "quote/SystemMenuDelegate.h"
#include "records/AsyncRecvDelegate.h"
#include "records/TradeSiteInfo.h"

#include "foundation/LivenessToken.h"
#include "foundation/MainLoop.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace etrade {

// What the account on screen is: current, lost while it is being reconnected, lost while the
// proxy's refused credentials stand (nothing is tried until they change), or lost for good
// (the server refused the relogin; only a new login brings it back).
enum class TradeSessionState { Current, Reconnecting, Ended, AwaitingProxyCredentials };

class NSReconnObject : public reconnectDelegate, public SSLDelegate, public AsyncRecvDelegate {
public:
    // Shows a question (title, text, buttons: default, alternate, other) and calls `answered`
    // with 1 for the default button, 0 for the alternate and -1 for the other. As with the
    // alert, the box waits outside this object's step, and the walk waits for the answer.
    using QuestionPresenter =
        std::function<void(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                           std::function<void(int answer)> answered)>;
    // Shows an alert (title, text) and calls `answered` once the user has answered it. The
    // box waits for the user outside this object's step, so that the loop goes on meanwhile;
    // what follows the answer waits for `answered`.
    using AlertPresenter =
        std::function<void(const std::string& title, const std::string& text, std::function<void()> answered)>;
    // Shows a notice that stays on screen while the program goes on (title, text). The lost
    // session's notice is one: the retries it announces run while it is open.
    using NoticePresenter = std::function<void(const std::string& title, const std::string& text)>;
    using SessionState = TradeSessionState;

    static constexpr std::chrono::milliseconds kFirstAttemptDelay{500};
    // The pause before a reconnection that gave up starts again by itself.
    static constexpr std::chrono::milliseconds kRetryPause{5000};
    // What the user is told when no site could be reached, and when the server no longer
    // knows the session the reconnection brought back.
    static constexpr const char* kLostText =
        "与交易服务器的连接已中断,系统正在自动重新连接。连接恢复前,账户数据不会更新!";
    static constexpr const char* kSessionEndedText = "交易服务器已不再接受本次登录,请重新登录交易系统!";
    // What follows the proxy's refusal of the credentials: nothing is sent with them again.
    static constexpr const char* kCredentialsRefusedText =
        "与交易服务器的连接已中断。请在菜单“鸿屿证券 → 通讯设置…”中改正代理服务器的用户名或密码,"
        "改正后系统将自动重新连接。连接恢复前,账户数据不会更新!";

    // initWithGetData: registers with the connection's receiver registry and becomes its
    // reconnection delegate and login receiver.
    NSReconnObject(HubState& state, TradeRequests& trade, ETradeComm& comm, platform::MainLoop& loop);
    ~NSReconnObject() override;
    NSReconnObject(const NSReconnObject&) = delete;
    NSReconnObject& operator=(const NSReconnObject&) = delete;

    // --- the connection's side ---
    bool AsyncReconnect() override;
    void stopreconnect() override { stopReconn(); }
    // A view told the user that the link is down: the notice of this loss is not shown, or
    // is closed when open; one box says it.
    void lossTold() override;

    void startReconn() { m_breconning = true; }
    void stopReconn() { m_breconning = false; }
    bool IsReconning() const { return m_breconning; }

    // --- the steps ---
    void doasyncReconn();
    void StartLogin(bool ok) override;
    void relogin2();
    void doAfterReconnFailed();
    void handleResult(int result, int tag);
    bool OnReceiveData(std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& parser) override;
    using AsyncRecvDelegate::OnReceiveData;
    void autochangeuser();

    void setQuestionPresenter(QuestionPresenter presenter) { questionPresenter_ = std::move(presenter); }
    void setAlertPresenter(AlertPresenter presenter) { alertPresenter_ = std::move(presenter); }
    void setNoticePresenter(NoticePresenter presenter) { noticePresenter_ = std::move(presenter); }
    // Closes the notice the presenter left open, if it still is.
    void setNoticeCloser(std::function<void()> closer) { noticeCloser_ = std::move(closer); }
    // How the hub tells that the session is back, while this object lives. The hub tells it
    // from inside the relogin's answer: a box that waited for its "确定" there would hold
    // the loop, and with it every answer, and would come before the lost notice goes.
    void setInformPresenter(TradeRequests::InformPresenter presenter);
    // Told each change of the session's state.
    void setSessionObserver(std::function<void(SessionState state)> observer) {
        sessionObserver_ = std::move(observer);
    }
    bool sessionCurrent() const { return sessionState_ == SessionState::Current; }
    SessionState sessionState() const { return sessionState_; }
    QorT2EEEx& t2ee() { return *m_t2ee; }

    bool m_breconning = false;
    std::int32_t windindex = -1;
    bool m_bfirstflag = false;  // no failed step or relogin answer yet: a time-out is retried once
    std::int32_t m_nfirstindex = -1;  // site where this reconnection started
    std::int32_t m_ncurindex = -1;  // site of the current attempt
    SystemMenuDelegate* systemDelegate = nullptr;  // not owned
    // The application delegate's logoutTrade (it closes the trading pane); the shell, which
    // owns that delegate, installs the call.
    std::function<void()> logoutTrade;

private:
    void initT2ee();
    // The site list of the login: credit or ordinary.
    TradeSiteInfo* siteList() const;
    // Trading is locked: nobody is at the desk to answer a question.
    bool locked() const;
    void later(std::chrono::milliseconds delay, void (NSReconnObject::*step)());
    bool connectCurrent();
    void askNextSite();
    // Gives up reconnecting; `tell`: the user did not end the walk.
    void giveUp(bool tell);
    void tellGivenUp();
    // What the notice of the loss says now.
    std::string noticeText() const;
    void endLink();
    // The reconnection that gave up starts again, while the login is in force.
    void retryByItself();
    // The same, after a reconnection refused for want of a network: one look pending at a time.
    void lookAtTheNetworkAgain();
    void tellSessionState(SessionState state);
    // A relogin refused for its password while changes of the trade password are in doubt
    // tries the next password the broker may hold, each once; false when none is left.
    bool tryAnotherPassword(const ParseRecv& refusal);
    void reloginAgain();
    // A relogin taken while a change was in doubt: the password it carried is the broker's.
    void settlePasswordInDoubt();
    // Reconnecting, unless the proxy refused the credentials the settings still hold.
    SessionState lostState() const;

    HubState& state_;
    TradeRequests& trade_;
    ETradeComm& comm_;
    platform::MainLoop& loop_;
    std::unique_ptr<QorT2EEEx> m_t2ee;
    QuestionPresenter questionPresenter_;
    AlertPresenter alertPresenter_;
    bool endedBoxOpen_ = false;  // the session's end is told and not yet answered
    NoticePresenter noticePresenter_;
    std::function<void()> noticeCloser_;
    bool toldLost_ = false;  // the user knows the session is lost
    std::string toldText_;  // what the user was told of the loss
    bool noticeDue_ = false;  // the notice of the loss is about to be shown
    bool retryStarting_ = false;  // the reconnection about to start is one started by itself
    bool retrying_ = false;  // this reconnection started by itself: it asks nothing
    bool networkLookDue_ = false;  // a reconnection refused without a network is tried again
    std::uint64_t reconnections_ = 0;  // reconnections started, to tell a late answer's own
    SessionState sessionState_ = SessionState::Current;
    bool informs_ = false;  // the hub tells through this object's presenter
    TradeRequests::InformPresenter informPresenter_;
    std::vector<std::uint64_t> triedJymm_;  // hashes of the passwords this reconnection's relogins carried
    std::function<void(SessionState state)> sessionObserver_;
    platform::LivenessToken alive_;
};

}  // namespace etrade
