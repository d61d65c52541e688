// The trade connection: creation, connecting, the proxy tunnel, sending and the
// reconnection decisions. Receiving, time-outs and failures are in ETradeCommReceive.cpp.
#include "trade/ETradeComm.h"

#include "quote/ProxyFailureText.h"
#include "tradewire/TradeHttpHead.h"
#include "tradewire/TradeKeySettings.h"
#include "tradewire/TradeRequestFrame.h"

#include "foundation/Log.h"
#include "net/HttpProxyConnect.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <utility>

namespace etrade {

using platform::Log;

namespace {

constexpr char kAlertTitle[] = "提示";
constexpr char kAlertButton[] = "确定";

}  // namespace

ETradeComm::ETradeComm(platform::MainLoop& mainLoop, std::string macAddress)
    : loop(mainLoop), link(mainLoop, *this), inflater(mainLoop) {
    m_macsstr = std::move(macAddress);
    // A server that closes while we write must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    packetKey = std::make_shared<TradePacketKey>(TradePacketKey::makeKeyFromString(TradeKeySettings().fixedKeyText()));
    m_nlastrecvtime = nowSeconds();
    alertPresenter = [](const std::string& title, const std::string& text, const std::string&) {
        Log::warning(title, ": ", text);
        return 1;
    };
    m_areceiver.setOwed([this](std::int32_t winIndex) { return owes(winIndex); });
    sendStateProbe = [this]() -> std::optional<platform::TcpSendState> {
        const platform::AsyncTcpClient* socket = link.socket();
        return socket ? socket->sendState() : std::nullopt;
    };
    platform::LivenessToken::Watch token = alive.watch();
    timeoutTimer = loop.postRepeating(std::chrono::seconds(1), [this, token] {
        if (token.alive()) processtimeout();
    });
}

ETradeComm::~ETradeComm() {
    m_areceiver.setOwed({});
    timeoutTimer.cancel();
    alive.revoke();
    inflater.cancel();
    link.close();
    sendqueue.clear();
}

std::int64_t ETradeComm::nowSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(loop.clock()->now().time_since_epoch()).count();
}

bool ETradeComm::networkOk() const { return !mygetDataDelegate || mygetDataDelegate->IsNetWorkOk(); }

bool ETradeComm::proxyRoute() const { return mygetDataDelegate && mygetDataDelegate->IsHttpProxyWork(); }

bool ETradeComm::proxyCredentialsRefused() const {
    return proxyFailing_ && proxyFailureText_ == proxytext::kCredentialsRefused;
}

bool ETradeComm::awaitingProxyCredentials() const {
    return proxyCredentialsRefused() && proxyRoute() && mygetDataDelegate->proxyCredentialsRefused();
}

int ETradeComm::alert(const std::string& text) {
    return alertPresenter ? alertPresenter(kAlertTitle, text, kAlertButton) : 1;
}

std::int32_t ETradeComm::getHttpFlag(std::string_view text) {
    const std::size_t at = text.find("\r\n\r\n");
    return at == std::string_view::npos ? 0 : static_cast<std::int32_t>(at + 4);
}

bool ETradeComm::owes(std::int32_t winIndex) const {
    if (brecvingflag && m_nobjIndex == winIndex) return true;
    const auto queued = [&](const ::etrade::AsyncSendData& e) { return e.nobjIndex == winIndex; };
    const auto given = [&](const GivenUp& g) { return g.target.winIndex == winIndex; };
    return std::any_of(sendqueue.begin(), sendqueue.end(), queued) ||
        std::any_of(givenUp.begin(), givenUp.end(), given) ||
        std::find(endingsDue_.begin(), endingsDue_.end(), winIndex) != endingsDue_.end();
}

// --- connecting ---

// The old socket says nothing more, so it cannot disturb the link that replaces it.
void ETradeComm::dropSocket() {
    link.close();
    linkProxied = false;
    offered_.reset();
    tunnelOpened_ = false;
    m_bconokflag = false;
    heldRelogin.reset();
    forgetAnswer();
    forgetGivenUp(givenUp.size());
}

void ETradeComm::queueRead() { link.read(); }

// The site's address, then when and in which turn of this run the connection was made: no
// other connection, of this run or another, is named alike.
std::string ETradeComm::connectionName(const TradeSite& site) {
    static std::atomic<std::uint64_t> made{0};
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return site.ip + ":" + std::to_string(site.nport) + "#" +
        std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) + "." +
        std::to_string(++made);
}

// The tunnel leads to the site that connect chose: a credit login reaches its credit site,
// and a reconnection the site it is trying, not the ordinary list's current one. The trade
// tunnel asks without "Connection: Keep-Alive", unlike the quote tunnel.
std::optional<platform::Secret<std::string>> ETradeComm::tunnelRequest() const {
    if (!proxyRoute()) return std::nullopt;
    const std::optional<TradeSite>& site = m_connSite;
    return platform::HttpProxyConnect::request(site ? site->ip : std::string(), site ? site->nport : 0,
                                               mygetDataDelegate->getHttpProxyUsername(),
                                               mygetDataDelegate->getHttpProxyPassword(), false);
}

std::int32_t ETradeComm::connect(std::int8_t alerts, std::int8_t lastFlag, std::int32_t hostType,
                                 std::optional<TradeSite> site) {
    // What waited on the old link cannot be carried by the new one: it was built for that
    // exchange (its key, its session).
    if (brecvingflag || !sendqueue.empty()) {
        platform::LivenessToken::Watch token = alive.watch();
        failAll(failure("T", "-100", kLostText, true));
        if (!token.alive()) return -1;
    }
    dropSocket();
    if (!networkOk()) {
        if (alerts) alert("连接交易主站失败,请检查网络环境!");
        return -1;
    }
    if (!site && myDelegate)
        site = hostType == 0 ? myDelegate->GetJyLoginSite(lastFlag != 0) : myDelegate->GetXYJyLoginSite(lastFlag != 0);
    m_connSite = site;
    linkName = site ? connectionName(*site) : std::string();
    if (!site) {
        if (alerts) alert("没有可用的交易中心,请检查交易中心设置!");
        return -1;
    }
    const bool proxy = proxyRoute();
    // Straight to the site, the proxy's refusal is no longer the link's state, and a later
    // one is not met by what the user did now.
    if (!proxy) proxyFailing_ = proxyAlertDue_ = false;
    std::string host = site->ip;
    std::uint16_t port = static_cast<std::uint16_t>(std::clamp(site->nport, 0, 65535));
    if (proxy) {
        Log::info("http proxy");
        host = mygetDataDelegate->getHttpProxyAddress();
        if (host.empty()) return -1;
        port = static_cast<std::uint16_t>(
            std::clamp<std::int64_t>(TradeHttpHead::intValue(mygetDataDelegate->getHttpProxyPort()), 0, 65535));
        if (mygetDataDelegate->proxyCredentialsRefused()) {
            // Offered again, they would be refused again: nothing goes until they change.
            proxyFailing_ = true;
            proxyFailureText_ = proxytext::kCredentialsRefused;
            if (std::exchange(proxyAlertDue_, false))
                alert(std::string(proxyFailureText_));
            else
                Log::info("trade connection: the proxy refused these credentials; waiting for new ones");
            return -1;
        }
    }
    if (!link.open(host, port, tunnelRequest())) {
        if (!proxy && alerts) alert(std::string(kConnectFailedText));
        return -1;
    }
    linkProxied = proxy;
    if (proxy) offered_ = mygetDataDelegate->proxyCredentials();
    linkOpenedAt_ = nowSeconds();
    if (!proxy) m_nlastrecvtime = nowSeconds();
    queueRead();
    return 1;
}

void ETradeComm::linkConnected(const std::string& host, std::uint16_t port) {
    Log::info("Host is ", host, " and port is ", port);
    m_bconokflag = true;
    if (platform::AsyncTcpClient* socket = link.socket(); socket && !socket->setKeepAlive(kLinkProbes))
        Log::warning("trade connection: the kernel refused to probe the link");
    // Through a proxy the link has asked for the tunnel; nothing goes out before it opens.
    if (!link.tunnelPending() && !brecvingflag) sendnextreq();
}

// --- the proxy tunnel ---

void ETradeComm::linkTunnelOpen() {
    // What the user did got through; a later refusal meets the terminal's own retries.
    proxyFailing_ = proxyAlertDue_ = false;
    tunnelOpened_ = true;
    if (heldRelogin) {
        const Bytes bytes = std::move(*heldRelogin);
        heldRelogin.reset();
        link.write(bytes);
        queueRead();
        return;
    }
    sendnextreq();
}

// Judged by the status line: a refusal whose head happens to contain "200" elsewhere is
// still a refusal. The requests waiting for the tunnel fail as a lost network, without a
// tip of their own: the alert, or the lost session's notice, tells the cause.
void ETradeComm::linkTunnelRefused(int statusCode, const std::string&) {
    platform::LivenessToken::Watch token = alive.watch();
    if (statusCode == proxytext::kAuthenticationRequired && offered_ && mygetDataDelegate)
        mygetDataDelegate->proxyRefused(std::move(*offered_));
    dropSocket();
    proxyFailing_ = true;
    proxyFailureText_ = proxytext::forRefusal(statusCode);
    // Spent before it shows: the alert's own event loop may meet the next refusal.
    if (std::exchange(proxyAlertDue_, false))
        alert(std::string(proxyFailureText_));
    else
        Log::info("trade connection: the proxy refused again; told with the lost session");
    if (!token.alive()) return;
    failAll(failure("R", "-102", "网络已断开,请检查网络环境!", false));
}

// --- sending ---

void ETradeComm::refuse(std::int16_t objIndex, std::int16_t reqIndex, std::string_view sign, std::string_view number,
                        std::string_view text, bool tip) {
    if (reqIndex == jyreq::kHeartbeat) return;  // heartbeats are dropped silently
    deliver(objIndex, reqIndex, failure(sign, number, text, tip));
}

std::string ETradeComm::stateText(std::int32_t reqIndex) const {
    return std::to_string(m_bconokflag ? 1 : 0) + "(" + std::to_string(m_nerrorcode) + "," + m_strerrdomain + ")_" +
        std::to_string(breloginflag ? 1 : 0) + std::to_string(brecvingflag ? 1 : 0) + std::to_string(tradeLoginFlag) +
        std::to_string(bneedreloginflag ? 1 : 0) + "_" + std::to_string(reqIndex) + "_" + std::to_string(ntimeoutnum) +
        std::to_string(nowSeconds() - m_nlastrecvtime);
}

void ETradeComm::refuseAndReconnect(std::int16_t objIndex, std::int16_t reqIndex, bool stale, bool reconnectFirst) {
    if (stale) {
        ntimeoutnum = 0;
        m_nlastrecvtime = nowSeconds();
    }
    const bool alreadyReconnecting = breloginflag;
    // The connection's state is for whoever reads the log; the trader gets words.
    Log::info("trade request ", reqIndex, " refused while reconnecting, state ", stateText(reqIndex));
    if (reconnectFirst) {
        btipreloginflag = reqIndex != jyreq::kHeartbeat;
        // The user's request starts this reconnection: a proxy that refuses it is theirs to hear.
        if (btipreloginflag) userActed();
        scheduleReconnect();
    }
    std::string text;
    if (brecvingflag) {
        const bool loginOnWire = breloginflag && IsLoginIndex(m_nreqIndex) && m_nobjIndex == loginwindindex;
        const std::int64_t limit = loginOnWire ? kLoginTimeout : njobtimeout;
        const std::int64_t left = std::max<std::int64_t>(m_sendtime + limit - nowSeconds(), 1);
        text = "正在等待交易服务器的登录应答,请" + std::to_string(left) + "秒后重试!";
    } else {
        text = std::string(kReconnectingText);
    }
    refuse(objIndex, reqIndex, "R", "-101", text, alreadyReconnecting && !reconnectFirst);
}

bool ETradeComm::AsyncSendData(const Bytes& packet, std::int32_t length, std::int16_t objIndex, std::int16_t reqIndex) {
    if (!networkOk() || m_blogout) {
        refuse(objIndex, reqIndex, "R", "-102", m_blogout ? "已经退出了交易系统" : "网络已断开,请检查网络环境!",
               !breloginflag && !m_blogout);
        return true;
    }
    if (tradeLoginFlag == 0 && !IsLoginIndex(reqIndex)) {
        refuse(objIndex, reqIndex, "R", "-103", "您还没有登录交易系统,请登录后再操作!", true);
        return true;
    }
    const bool handshake = reqIndex == TradeRequestFrame::kTouchIndex || reqIndex == TradeRequestFrame::kShakeIndex;
    if (!handshake) {
        if (breloginflag) {
            refuseAndReconnect(objIndex, reqIndex, false, false);
            return true;
        }
        // Time-outs whose answers are still due tell a heartbeat nothing: it would wait behind
        // them, and is no verdict there (heartbeatBehindDue).
        const bool timedOut = ntimeoutnum > 1 && !(reqIndex == jyreq::kHeartbeat && heartbeatBehindDue());
        const bool stale =
            tradeLoginFlag == 1 && !bneedreloginflag && (timedOut || nowSeconds() - m_nlastrecvtime > kStaleSeconds);
        const bool unconnected = !m_bconokflag && tradeLoginFlag != 0;
        const bool needLogin = tradeLoginFlag == 1 && bneedreloginflag && !IsLoginIndex(reqIndex);
        if (stale || unconnected || needLogin) {
            refuseAndReconnect(objIndex, reqIndex, stale, true);
            return true;
        }
    }
    if (!link.isOpen()) {
        // No link, and none on its way: written nowhere, the request would only time out.
        refuse(objIndex, reqIndex, "T", "-100", kLostText, true);
        return true;
    }
    const bool busy = brecvingflag || !sendqueue.empty();
    // A busy connection has no place for a heartbeat; the next one will come. A handshake
    // step waits its turn: dropped, it would leave its login without an end.
    if (busy && reqIndex == jyreq::kHeartbeat) return true;

    ::etrade::AsyncSendData entry(objIndex, reqIndex, TradeRequestFrame::frame(reqIndex, packet, length));
    if (busy) {
        // The newest waiting request goes next.
        sendqueue.insert(sendqueue.empty() ? sendqueue.end() : sendqueue.begin() + 1, std::move(entry));
        return true;
    }
    sendqueue.push_back(std::move(entry));
    if (!tunnelMissing()) writeEntry(sendqueue.back());
    queueRead();
    return true;
}

void ETradeComm::writeEntry(::etrade::AsyncSendData& entry) {
    m_sendtime = nowSeconds();
    brecvingflag = true;
    m_nobjIndex = entry.nobjIndex;
    m_nreqIndex = entry.nreqIndex;
    wireSerial_ = ++lastSerial_;
    entry.bsended = true;
    link.write(entry.senddata);
}

bool ETradeComm::sendnextreq() {
    if (!networkOk()) return true;
    // During a reconnection only the key handshake may go out (the relogin passes the queue).
    const bool handshakeNext = !sendqueue.empty() && !sendqueue.front().bsended &&
        (sendqueue.front().nreqIndex == TradeRequestFrame::kTouchIndex ||
         sendqueue.front().nreqIndex == TradeRequestFrame::kShakeIndex);
    if (breloginflag && !handshakeNext) return true;
    if (tunnelMissing()) return true;
    // A reconnection under way is what a needed login waits for: its handshake goes out (as
    // it does at once on a straight link, without passing here); asking for another
    // reconnection would be a no-op, and the handshake would wait for ever behind the tunnel.
    if (tradeLoginFlag == 1 && !sendqueue.empty() && bneedreloginflag && !breloginflag) {
        btipreloginflag = false;
        scheduleReconnect();
        return true;
    }
    if (!sendqueue.empty()) {
        if (sendqueue.front().bsended) return true;
        writeEntry(sendqueue.front());
    }
    queueRead();
    return true;
}

// --- reconnection ---

void ETradeComm::scheduleReconnect() {
    platform::LivenessToken::Watch token = alive.watch();
    loop.postDelayed(platform::MainLoop::Duration::zero(), [this, token] {
        if (token.alive()) reconnect();
    });
}

bool ETradeComm::reconnect() {
    if (breloginflag) return true;
    breloginflag = true;
    // Every request of the old session ends here: those queued were built under its key
    // and session id, so none of them may go out after the relogin.
    if (brecvingflag) m_sendtime = nowSeconds();
    platform::LivenessToken::Watch token = alive.watch();
    failAll(failure("T", "-100", kLostText, false));
    if (!token.alive()) return true;
    forgetAnswer();
    // Locked or not: the lock is for an absent trader, and the link comes back by itself.
    if (!myreconDelegate || !myreconDelegate->AsyncReconnect()) {
        relogin3();
        return false;
    }
    // The trader already heard of this loss from a view: its notice would say it again.
    if (std::exchange(lossToldAhead_, false)) myreconDelegate->lossTold();
    return true;
}

bool ETradeComm::relogin() {
    Bytes packet;
    if (myDelegate) myDelegate->genReloginData(packet);
    const Bytes bytes = TradeRequestFrame::frame(1, packet, static_cast<std::int32_t>(packet.size()));
    m_sendtime = nowSeconds();
    brecvingflag = true;
    m_nobjIndex = lowIndex16(loginwindindex);
    m_nreqIndex = 1;
    wireSerial_ = ++lastSerial_;
    // Through a proxy it waits for the tunnel: written before, the proxy would take it for
    // its own.
    if (tunnelMissing())
        heldRelogin = bytes;
    else
        link.write(bytes);
    queueRead();
    return true;
}

void ETradeComm::relogin2() {
    if (tradeLoginFlag)
        relogin();
    else
        relogin3();
}

void ETradeComm::relogin3() {
    if (myreconDelegate) myreconDelegate->stopreconnect();
    bneedreloginflag = true;
    breloginflag = false;
}

void ETradeComm::logout() {
    // A reconnection under way ends with the session: the failures below end its handshake or
    // relogin, and a walk that gave up then would mark a login as needed, which drops the next
    // login's own request unsent.
    if (myreconDelegate) myreconDelegate->stopreconnect();
    m_blogout = true;
    lossToldAhead_ = false;
    tradeLoginFlag = 0;
    sessionID = 0;
    breloginflag = false;
    bneedreloginflag = false;
    btipreloginflag = false;
    // The askers still hear of their requests, silently: the user has left.
    platform::LivenessToken::Watch token = alive.watch();
    failAll(failure("R", "-102", "已经退出了交易系统", false));
    if (!token.alive()) return;
    // The protocol has no log-out request: closing the connection is what ends the session
    // at the server, and the next login connects anew.
    dropSocket();
    ntimeoutnum = 0;
    m_nlastrecvtime = nowSeconds();
}

void ETradeComm::lossTold() {
    if (!sessionLost()) {
        lossToldAhead_ = true;
        return;
    }
    if (myreconDelegate) myreconDelegate->lossTold();
}

void ETradeComm::clearAllRequest() { failAll(failure("T", "-100", kLostText, false)); }

}  // namespace etrade
