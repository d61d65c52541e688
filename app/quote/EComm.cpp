#include "quote/EComm.h"

#include "quote/CodeTables.h"
#include "quote/ProxyFailureText.h"
#include "quoteframing/RequestFrame.h"

#include "foundation/Log.h"
#include "net/HttpProxyConnect.h"
#include "records/HttpProxyInfo.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <span>
#include <utility>

namespace etrade {

using platform::Log;

namespace {

constexpr char kAlertTitle[] = "提示";
constexpr char kAlertButton[] = "确定";

}  // namespace

EComm::EComm(platform::MainLoop& mainLoop, std::shared_ptr<platform::SystemClock> clock)
    : loop(mainLoop), wallClock(clock ? std::move(clock) : platform::RealSystemClock::instance()),
      link(mainLoop, *this) {
    // A peer that closes while we write must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    m_sendtime = nowSeconds();
    alertPresenter = [](const std::string& title, const std::string& text, const std::string&) {
        Log::warning(title, ": ", text);
        return 1;
    };
    platform::LivenessToken::Watch token = alive.watch();
    timeoutTimer = loop.postRepeating(std::chrono::seconds(1), [this, token] {
        if (token.alive()) processtimeout();
    });
}

EComm::~EComm() {
    timeoutTimer.cancel();
    connTipsTimer.cancel();
    refreshTimer.cancel();
    retryTimer.cancel();
    link.closeAfterWriting();
}

Bytes EComm::framePacket(const Bytes& data, std::uint16_t length, std::int16_t objIndex, std::int16_t reqIndex) {
    return quoteframing::frameRequest(data, length, objIndex, reqIndex, reqInfo);
}

int EComm::serverMinute(int hour, int minute, int second, int hourDiff, int minuteDiff, int secondDiff) {
    int m = (hour + hourDiff) * 60 + (minute + minuteDiff);
    if (second + secondDiff > 59) m += 1;
    return m;
}

int EComm::currentServerMinute() const {
    std::time_t t = std::chrono::system_clock::to_time_t(wallClock->now());
    std::tm local{};
    localtime_r(&t, &local);
    int hd = 0, md = 0, sd = 0;
    if (mygetDataDelegate) {
        hd = mygetDataDelegate->getHourDiff();
        md = mygetDataDelegate->getMinuteDiff();
        sd = mygetDataDelegate->getSecondDiff();
    }
    return serverMinute(local.tm_hour, local.tm_min, local.tm_sec, hd, md, sd);
}

bool EComm::proxyRoute() const { return mygetDataDelegate && mygetDataDelegate->IsHttpProxyWork(); }

EComm::Route EComm::currentRoute() const {
    Route route;
    if (!proxyRoute()) return route;
    route.proxy = true;
    route.address = mygetDataDelegate->getHttpProxyAddress();
    route.port = mygetDataDelegate->getHttpProxyPort();
    route.user = mygetDataDelegate->getHttpProxyUsername();
    route.password = mygetDataDelegate->getHttpProxyPassword();
    return route;
}

bool EComm::networkOk() const { return !mygetDataDelegate || mygetDataDelegate->IsNetWorkOk(); }

std::int64_t EComm::nowSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(loop.clock()->now().time_since_epoch()).count();
}

int EComm::alert(const std::string& text) {
    return alertPresenter ? alertPresenter(kAlertTitle, text, kAlertButton) : 1;
}

// The old socket says nothing more, so it cannot disturb the link that replaces it; what
// its disconnect would have reset for this link is reset here. A request written to it is
// no longer in flight: it is written again on the next connection unless it is failed first.
void EComm::dropSocket() {
    link.closeAfterWriting();
    linkRoute.reset();
    readAsked = false;
    isHttpProxyConn = false;
    btunnelpending = false;
    assembler.reset();
    if (!sendqueue.empty()) sendqueue.front().bsended = false;
    brecvingflag = false;
}

void EComm::queueRead() {
    if (readAsked) return;
    readAsked = true;
    link.read();
}

std::int32_t EComm::connectToServer() {
    if (bconnflag) return -1;
    if (link.isOpen()) dropSocket();
    readAsked = false;
    bconnflag = true;
    // The attempt counts as in flight from now, not from an older write.
    m_sendtime = nowSeconds();
    m_strayAnswers = 0;

    bool proxy = proxyRoute();
    // Straight to the site, the proxy's failure is no longer the connection's state.
    if (!proxy) proxyFailing_ = false;
    std::string host;
    std::uint16_t port = 0;
    if (proxy) {
        Log::info("http proxy");
        host = mygetDataDelegate->getHttpProxyAddress();
        std::optional<std::uint16_t> proxyPort = HttpProxyInfo::parsePort(mygetDataDelegate->getHttpProxyPort());
        if (host.empty() || !proxyPort) {
            bconnflag = false;
            return -2;
        }
        port = *proxyPort;
        if (mygetDataDelegate->proxyCredentialsRefused()) {
            // Offered again, they would be refused again: nothing goes until they change.
            bconnflag = false;
            proxyFailing_ = true;
            proxyFailureText_ = proxytext::kCredentialsRefused;
            return kProxyRefusesCredentials;
        }
    } else {
        std::optional<TradeSite> site = mygetDataDelegate ? mygetDataDelegate->GetHqLoginSite(1) : std::nullopt;
        if (!site) return -1;
        host = site->ip;
        port = static_cast<std::uint16_t>(site->nport);
    }

    std::optional<platform::Secret<std::string>> tunnel;
    if (proxy) {
        // The tunnel leads to the current quote site.
        std::optional<TradeSite> site = mygetDataDelegate->GetHqLoginSite(1);
        tunnel = platform::HttpProxyConnect::request(site ? site->ip : std::string(), site ? site->nport : 0,
                                                     mygetDataDelegate->getHttpProxyUsername(),
                                                     mygetDataDelegate->getHttpProxyPassword());
    }
    if (!link.open(host, port, std::move(tunnel))) {
        connFlag = false;
        return -1;
    }
    linkRoute = currentRoute();
    queueRead();
    return proxy ? -3 : 1;
}

void EComm::linkAddressChosen(const std::string& host, const std::string& properIP) {
    if (!proxyRoute()) Log::info("fast result is ", host, "  ,", properIP, " ");
}

void EComm::writeRequest(::etrade::AsyncSendData& record) {
    m_sendtime = nowSeconds();
    brecvingflag = true;
    m_nobjIndex = record.nobjIndex;
    m_nreqIndex = record.nreqIndex;
    record.bsended = true;
    // The record keeps its bytes for a resend on a new socket, so the socket copies only
    // what it cannot send at once.
    link.write(record.senddata);
    queueRead();
}

bool EComm::AsyncSendData(const Bytes& data, std::uint16_t length, std::int16_t objIndex, std::int16_t reqIndex) {
    followRoute();
    bool busy = brecvingflag || !sendqueue.empty();
    Bytes packet = std::exchange(spareRequest, {});
    quoteframing::frameRequestInto(packet, data, length, objIndex, reqIndex, reqInfo);
    ::etrade::AsyncSendData record(objIndex, reqIndex, std::move(packet));

    if (proxyRoute()) {
        if (busy) {
            sendqueue.push_back(std::move(record));
            return !errorFlag;
        }
        errorFlag = false;
        const std::int32_t started = connFlag ? 0 : connectToServer();
        if (started == -2) alert("请设置代理服务器地址!");
        m_nobjIndex = objIndex;
        m_nreqIndex = reqIndex;
        bool tunnelUp = isHttpProxyConn;
        sendqueue.push_back(std::move(record));
        if (started == -2) {
            // Nothing can carry it until an address is set: it fails rather than waits.
            proxyWithoutAddress();
        } else if (started == kProxyRefusesCredentials) {
            credentialsStillRefused();
        } else if (tunnelUp) {
            writeRequest(sendqueue.back());
        } else {
            queueRead();
        }
        return !errorFlag;
    }

    if (busy) {
        sendqueue.push_back(std::move(record));
        return !errorFlag;
    }
    errorFlag = false;
    // An attempt already under way (a retry's) carries the request once it connects.
    if (!connFlag && !bconnflag && connectToServer() == -1) errorFlag = true;
    sendqueue.push_back(std::move(record));
    // The socket holds the write until it connects.
    writeRequest(sendqueue.back());
    return !errorFlag;
}

bool EComm::sendnextreq() {
    if (sendqueue.empty()) {
        queueRead();
        return true;
    }
    followRoute();
    if (!connFlag) {
        const std::int32_t started = connectToServer();
        if (started == -2) proxyWithoutAddress();
        if (started == kProxyRefusesCredentials) credentialsStillRefused();
        return false;
    }
    // Through a proxy nothing but the CONNECT request may go out before the tunnel is up.
    if (proxyRoute() && !isHttpProxyConn) {
        queueRead();
        return true;
    }
    ::etrade::AsyncSendData& first = sendqueue.front();
    if (first.bsended) return true;
    writeRequest(first);
    return true;
}

void EComm::clearAllRequest() {
    std::deque<::etrade::AsyncSendData> dropped;
    dropped.swap(sendqueue);
    // A request in flight is among them: its answer must not follow its failure.
    dropSocket();
    connFlag = false;
    bconnflag = false;
    platform::LivenessToken::Watch token = alive.watch();
    for (const auto& record : dropped) {
        deliverFailure(record.nobjIndex, record.nreqIndex);
        if (!token.alive()) return;
    }
}

void EComm::closeServer() {
    dropSocket();
    connFlag = false;
    // An attempt on the dropped socket is over; the next request may start one.
    bconnflag = false;
    // What waited on the dropped socket goes out on a new one; a caller that resends at
    // once (the move to the next site) leaves nothing for this to do.
    platform::LivenessToken::Watch token = alive.watch();
    loop.post([this, token] {
        if (token.alive() && !sendqueue.empty() && !brecvingflag) sendnextreq();
    });
}

// A link made straight stays straight and a tunnel stays a tunnel: flagged for the other
// route while keeping its socket, the connection would wait for ever on a tunnel that is
// never asked for, or carry on past a proxy switched off.
bool EComm::followRoute() {
    if (!linkRoute || *linkRoute == currentRoute()) return false;
    Log::info("quote connection: the proxy setting changed; connecting anew");
    proxyFailing_ = false;
    closeServer();
    return true;
}

// A link that is down would take the new setting only at its next retry, and an idle one
// that moved only at the next refresh: the page is asked again now, on the new route.
void EComm::settingsConfirmed() {
    userActed();
    const bool moved = followRoute();
    if (moved || retrying()) {
        keepRetrying();
        retryOnce();
    }
}

void EComm::linkConnected(const std::string& host, std::uint16_t port) {
    Log::info("didConnectToHost");
    Log::info("Host is ", host, " and port is ", port);
    connFlag = true;
    bconnflag = false;
    assembler.reset();
    if (link.tunnelPending()) {
        // The CONNECT request is out; its reply counts as the request in flight.
        btunnelpending = true;
        m_sendtime = nowSeconds();
        return;
    }
    if (menuDelegate) menuDelegate->showConnTips();
    if (!linkReady()) return;
    if (!brecvingflag) sendnextreq();
}

void EComm::linkTunnelOpen() {
    // The link read the proxy's reply with a read it may have been asked for here.
    readAsked = false;
    btunnelpending = false;
    isHttpProxyConn = true;
    proxyFailing_ = false;
    // What the user did got through; a later failure meets the link's own retries.
    proxyAlertDue_ = false;
    if (!linkReady()) return;
    sendnextreq();
}

// A link made after the server closed the one before may lead to it restarted, with another
// clock: the delegate hears of it before the request waiting for the link goes out, so that
// what it asks in turn is answered after that request.
bool EComm::linkReady() {
    if (!std::exchange(peerClosed_, false) || !menuDelegate) return true;
    platform::LivenessToken::Watch token = alive.watch();
    menuDelegate->quoteLinkRemade();
    return token.alive();
}

void EComm::linkTunnelRefused(int statusCode, const std::string& statusLine) {
    Log::warning("proxy refused the tunnel: ", statusLine);
    if (statusCode == proxytext::kAuthenticationRequired && linkRoute && mygetDataDelegate)
        mygetDataDelegate->proxyRefused(
            {linkRoute->address, linkRoute->port, linkRoute->user, linkRoute->password.copy()});
    proxyFailed(proxytext::forRefusal(statusCode));
}

// A proxy that will not tunnel (refused, closed, unreachable) keeps nothing waiting on it:
// the queued requests fail, and the link tries again by itself until the proxy lets it
// through.
void EComm::proxyFailed(std::string_view text) {
    platform::LivenessToken::Watch token = alive.watch();
    dropSocket();
    connFlag = false;
    bconnflag = false;
    proxyFailing_ = true;
    proxyFailureText_ = text;
    keepRetrying();
    if (menuDelegate) menuDelegate->showConnTips();
    if (!token.alive()) return;
    // Spent before it shows: the alert's own loop may meet the next failure.
    if (std::exchange(proxyAlertDue_, false))
        alert(std::string(text));
    else
        Log::info("quote connection: the proxy failed again; told in the status bar");
    if (!token.alive()) return;
    failQueuedRequests();
}

void EComm::proxyWithoutAddress() {
    // Failed on the next turn: the view hears it after its send has returned.
    platform::LivenessToken::Watch token = alive.watch();
    loop.post([this, token] {
        if (token.alive() && proxyRoute() && mygetDataDelegate->getHttpProxyAddress().empty()) failQueuedRequests();
    });
}

// The settings still name the credentials the proxy refused: what waits fails on the next
// turn, as for a proxy without an address, and the retries go on, sending nothing, until
// the settings change.
void EComm::credentialsStillRefused() {
    keepRetrying();
    platform::LivenessToken::Watch token = alive.watch();
    loop.post([this, token] {
        if (!token.alive()) return;
        if (std::exchange(proxyAlertDue_, false)) {
            alert(std::string(proxytext::kCredentialsRefused));
            if (!token.alive()) return;
        }
        if (menuDelegate) {
            menuDelegate->showConnTips();
            if (!token.alive()) return;
        }
        if (!connFlag && !bconnflag && proxyRoute() && mygetDataDelegate->proxyCredentialsRefused())
            failQueuedRequests();
    });
}

void EComm::failQueuedRequests() {
    lastFailureTimedOut_ = false;
    std::deque<::etrade::AsyncSendData> failed;
    failed.swap(sendqueue);
    brecvingflag = false;
    platform::LivenessToken::Watch token = alive.watch();
    for (const auto& record : failed) {
        deliverFailure(record.nobjIndex, record.nreqIndex);
        if (!token.alive()) return;
    }
}

void EComm::deliverFailure(std::int16_t objIndex, std::int16_t reqIndex) {
    HqResultData result;
    result.receiveLen = 0;
    result.resultStat = 0;
    m_areceiver.OnReceive(objIndex, reqIndex, 0, result);
}

void EComm::linkData(const std::vector<std::uint8_t>& data) {
    readAsked = false;
    m_heardtime = nowSeconds();
    const std::uint8_t* bytes = data.data();
    std::size_t size = data.size();
    Bytes rest;
    for (;;) {
        QuoteAnswerAssembler::Result r = assembler.feed(bytes, size);
        if (r.status == QuoteAnswerAssembler::Status::Incomplete || r.status == QuoteAnswerAssembler::Status::Dropped) {
            if (r.status == QuoteAnswerAssembler::Status::Dropped)
                Log::warning("quote answer with body length ", r.bodyLength, " dropped");
            queueRead();
            return;
        }
        if (answersRequestInFlight(r)) {
            deliver(r);
            return;
        }
        // Not ours: what came with it may be, so it is read again.
        strayAnswer(r);
        rest = std::move(r.surplus);
        if (rest.empty()) {
            queueRead();
            return;
        }
        bytes = rest.data();
        size = rest.size();
    }
}

bool EComm::answersRequestInFlight(const QuoteAnswerAssembler::Result& answer) const {
    if (!brecvingflag || sendqueue.empty() || !sendqueue.front().bsended) return false;
    const ::etrade::AsyncSendData& inFlight = sendqueue.front();
    return answer.winIndex == inFlight.nobjIndex && answer.reqIndex == inFlight.nreqIndex;
}

void EComm::strayAnswer(const QuoteAnswerAssembler::Result& answer) {
    ++m_strayAnswers;
    if (m_strayAnswers <= kStrayLogLimit)
        Log::warning("quote answer ", answer.funcCode, " for ", answer.winIndex, ":", answer.reqIndex,
                     " answers no request in flight; dropped");
    if (m_strayAnswers == kStrayLogLimit) Log::warning("further stray answers on this connection are not logged");
}

// Hands the answer's own bytes on (the assembler is done with them); the copy kept as the
// last answer reuses its buffer.
void EComm::deliver(QuoteAnswerAssembler::Result& answer) {
    ansInfo = answer.ansInfo;
    // The first answer after failures: the status bar may name the site again.
    const bool recovered = ntimeoutnum > 0 || retrying();
    if (ntimeoutnum > 0) ntimeoutnum = 0;
    retryTimer.cancel();
    brecvingflag = false;
    HqResultData result;
    if (answer.status == QuoteAnswerAssembler::Status::Complete) {
        m_readData.assign(answer.readData.begin(), answer.readData.end());
        result.resultStat = 1;
        result.receiveLen = static_cast<std::int32_t>(m_readData.size());
        result.resultData = std::move(answer.readData);
    } else {
        // A body that does not unpack is reported as a failure, never as data.
        Log::warning("quote answer ", answer.funcCode, " failed to unpack");
        m_readData.clear();
        result.resultStat = -1;
        result.receiveLen = 0;
    }
    // The socket copied whatever of the request it did not send at once, so its bytes are
    // free for the next one.
    if (sendqueue.front().senddata.capacity() <= kSpareRequestLimit)
        spareRequest = std::move(sendqueue.front().senddata);
    sendqueue.pop_front();
    platform::LivenessToken::Watch token = alive.watch();
    m_areceiver.OnReceive(answer.winIndex, answer.funcCode, answer.reqIndex, result);
    if (!token.alive()) return;
    if (recovered && menuDelegate) {
        menuDelegate->showConnTips();
        if (!token.alive()) return;
    }
    // The receiver had the answer for the call only; its buffer takes the next one.
    assembler.recycle(std::move(result.resultData));
    sendnextreq();
}

void EComm::linkClosed(const platform::SocketError& error) {
    readAsked = false;
    Log::info("onSocketDidDisconnect");
    if (error) Log::info("quote connection: ", error.message);
    if (connFlag && !btunnelpending) peerClosed_ = true;
    linkLost();
    if (menuDelegate) {
        platform::LivenessToken::Watch token = alive.watch();
        connTipsTimer =
            loop.postDelayed(std::chrono::duration_cast<platform::MainLoop::Duration>(kConnTipsDelay), [this, token] {
                if (token.alive() && menuDelegate) menuDelegate->showConnTips();
            });
    }
}

// The link is gone (closed, refused, unreachable, no usable address). It is known now, so
// the request it carried ends now, counted as a time-out would be.
void EComm::linkLost() {
    connFlag = false;
    if (linkRoute && linkRoute->proxy && !isHttpProxyConn && !brecvingflag) {
        proxyFailed(proxytext::kFailed);
        return;
    }
    if (!(brecvingflag || bconnflag || btunnelpending)) {
        // Nothing was under way: whatever still waits cannot be carried by this link, and
        // nothing else would make another before the next refresh.
        dropSocket();
        keepRetrying();
        failQueuedRequests();
        return;
    }
    std::string text = giveUpExchange();
    platform::LivenessToken::Watch token = alive.watch();
    loop.post([this, token, text] {
        if (token.alive()) handleFailure(text, true);
    });
}

// Ends the exchange under way: the request in flight (or the one an attempt was made for)
// leaves the queue, and the socket goes with the bytes still due on it. Returns
// "window:request" of that request, empty when there was none.
std::string EComm::giveUpExchange() {
    std::string text;
    bool attempt = bconnflag || btunnelpending;
    if (!sendqueue.empty() && (sendqueue.front().bsended || attempt)) {
        const ::etrade::AsyncSendData& ended = sendqueue.front();
        text = std::to_string(ended.nobjIndex) + ":" + std::to_string(ended.nreqIndex);
        sendqueue.pop_front();
    }
    dropSocket();
    connFlag = false;
    bconnflag = false;
    m_sendtime = nowSeconds();
    return text;
}

void EComm::processtimeout() {
    if (!(brecvingflag || bconnflag || btunnelpending)) {
        probeIfIdle();
        return;
    }
    bool expired = nowSeconds() - m_sendtime > njobtimeout;
    if (!expired && networkOk()) return;
    // The proxy took the connection, or not even that, and never tunnelled: the time-out is
    // the proxy's, told in the words a proxy that refused or closed is told in.
    const bool proxySilent = expired && networkOk() && linkRoute && linkRoute->proxy && !isHttpProxyConn;
    if (proxySilent) {
        proxyFailing_ = true;
        proxyFailureText_ = proxytext::kFailed;
    }

    std::string text = giveUpExchange();
    platform::LivenessToken::Watch token = alive.watch();
    loop.post([this, token, text, proxySilent] {
        if (!token.alive()) return;
        // Spent before it shows, as for a proxy that refused.
        if (proxySilent && std::exchange(proxyAlertDue_, false)) {
            alert(std::string(proxytext::kFailed));
            if (!token.alive()) return;
        }
        onRecvTimeOut(text);
    });
}

void EComm::onRecvTimeOut(const std::string& text) { handleFailure(text, false); }

void EComm::handleFailure(const std::string& text, bool linkDropped) {
    platform::LivenessToken::Watch token = alive.watch();
    lastFailureTimedOut_ = !linkDropped;
    int objIndex = 0, reqIndex = 0;
    if (std::sscanf(text.c_str(), "%d:%d", &objIndex, &reqIndex) == 2) {
        deliverFailure(static_cast<std::int16_t>(objIndex), static_cast<std::int16_t>(reqIndex));
        if (!token.alive()) return;
        countFailure(linkDropped);
        if (!token.alive()) return;
        // Nothing the page asks may come to make the link again: it is tried until it answers.
        if (objIndex == kProbeWindow) keepRetrying();
        // The status bar says so now, not when the next connection is made or given up.
        if (menuDelegate) menuDelegate->showConnTips();
        if (!token.alive()) return;
    }
    if (!brecvingflag) sendnextreq();
}

void EComm::countFailure(bool linkDropped) {
    if (balertflag) return;
    platform::LivenessToken::Watch token = alive.watch();
    clearAllRequest();
    if (!token.alive()) return;
    ++ntimeoutnum;
    int minute = currentServerMinute();
    bool inInitWindow = minute >= kInitWindowFirstMinute && minute <= kInitWindowLastMinute;
    if (ntimeoutnum == 1) {
        refreshAfterFailure(linkDropped);
    } else if (!networkOk()) {
        balertflag = true;
        int result = alert("未检测到可用网络,请检查网络设置");
        if (!token.alive()) return;
        handleResult(result);
    } else if (!inInitWindow) {
        if (mygetDataDelegate && mygetDataDelegate->getNextHqLoginSite() && !proxyRoute()) {
            mygetDataDelegate->dealChangeNextHqSite();
            if (!token.alive()) return;
            refreshAfterFailure(linkDropped);
        } else {
            // One site, or the proxy's route: no other way to try, so the same one again
            // after a pause, for as long as it takes.
            keepRetrying();
        }
    } else if (!initFlag) {
        initFlag = true;
        if (menuDelegate) menuDelegate->showInitConnTips();
    }
}

void EComm::refreshAfterFailure(bool paced) {
    if (!menuDelegate) return;
    if (!paced) {
        menuDelegate->afterReconnRefresh();
        return;
    }
    platform::LivenessToken::Watch token = alive.watch();
    refreshTimer =
        loop.postDelayed(std::chrono::duration_cast<platform::MainLoop::Duration>(kLinkFailurePause), [this, token] {
            if (token.alive() && menuDelegate) menuDelegate->afterReconnRefresh();
        });
}

void EComm::keepRetrying() {
    if (retryTimer.active()) return;
    platform::LivenessToken::Watch token = alive.watch();
    retryTimer =
        loop.postRepeating(std::chrono::duration_cast<platform::MainLoop::Duration>(kRetryPause), [this, token] {
            if (token.alive()) retryOnce();
        });
}

// Asks the shown page again, which makes a new link. Not while an attempt is under way or
// requests wait (their own end decides), nor while the network is reported down: the
// failure would raise the no-network alert again with each pause. (One met while that alert
// is open is not told again, so the retries go on behind it.)
void EComm::retryOnce() {
    if (!menuDelegate) {
        retryTimer.cancel();
        return;
    }
    if (brecvingflag || bconnflag || btunnelpending || !sendqueue.empty() || !networkOk()) return;
    if (connFlag && (!proxyRoute() || isHttpProxyConn)) {
        // The link is back and nothing was asked of it: nothing to try again.
        retryTimer.cancel();
        return;
    }
    Log::info("quote connection: trying again by itself");
    platform::LivenessToken::Watch token = alive.watch();
    menuDelegate->afterReconnRefresh();
    if (!token.alive()) return;
    // A page that asks nothing now (one whose data waits for its own period) still gets its
    // link made, so that the way back is known.
    if (!bconnflag && !connFlag && sendqueue.empty()) connectToServer();
}

// The question goes through the queue like any request, so its answer, or its time-out as
// for any request, is what tells whether the link still leads anywhere.
void EComm::probeIfIdle() {
    if (!connFlag || !sendqueue.empty() || (proxyRoute() && !isHttpProxyConn)) return;
    if (nowSeconds() - std::max(m_sendtime, m_heardtime) < kIdleProbe.count()) return;
    const Bytes body = CodeTables::getHostBaseDataReqEx();
    sendqueue.emplace_back(kProbeWindow, 0,
                           framePacket(body, static_cast<std::uint16_t>(body.size()), kProbeWindow, 0));
    writeRequest(sendqueue.back());
}

void EComm::handleResult(int result) {
    // An answer to a box the link no longer waits for (any other of its alerts) changes nothing.
    if (result != 1 || !balertflag) return;
    balertflag = false;
    if (menuDelegate) menuDelegate->afterReconnRefresh();
}

}  // namespace etrade
