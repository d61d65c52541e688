#include "quote/EComm.h"

#include "quoteframing/RequestFrame.h"

#include "foundation/Log.h"
#include "net/AddressLookup.h"
#include "net/Nat64.h"
#include "records/HttpProxyInfo.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <span>
#include <utility>

namespace etrade {

using platform::AsyncTcpClient;
using platform::Log;

namespace {

constexpr char kAlertTitle[] = "提示";
constexpr char kAlertButton[] = "确定";

}  // namespace

EComm::EComm(platform::MainLoop& mainLoop, std::shared_ptr<platform::SystemClock> clock)
    : loop(mainLoop), wallClock(clock ? std::move(clock) : platform::RealSystemClock::instance()), resolver(mainLoop) {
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
    resolver.cancel();
    if (m_asyncSocket) {
        m_asyncSocket->setDelegate(nullptr);
        m_asyncSocket->disconnectAfterWriting();
    }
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

bool EComm::networkOk() const { return !mygetDataDelegate || mygetDataDelegate->IsNetWorkOk(); }

std::int64_t EComm::nowSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(loop.clock()->now().time_since_epoch()).count();
}

int EComm::alert(const std::string& text) {
    return alertPresenter ? alertPresenter(kAlertTitle, text, kAlertButton) : 1;
}

void EComm::newSocket() {
    m_asyncSocket = AsyncTcpClient::create(loop, this);
    m_strayAnswers = 0;
}

// The old socket says nothing more, so it cannot disturb the link that replaces it; what
// its disconnect would have reset for this link is reset here. A request written to it is
// no longer in flight: it is written again on the next socket unless it is failed first.
void EComm::dropSocket() {
    if (m_asyncSocket) {
        auto old = std::move(m_asyncSocket);
        old->setDelegate(nullptr);
        old->disconnectAfterWriting();
    }
    ++m_attempt;
    isHttpProxyConn = false;
    btunnelpending = false;
    proxyReply.reset();
    assembler.reset();
    if (!sendqueue.empty()) sendqueue.front().bsended = false;
    brecvingflag = false;
}

void EComm::queueRead() {
    if (m_asyncSocket) m_asyncSocket->readData(AsyncTcpClient::kNoTimeout, 0);
}

bool EComm::connectIPv4(const std::string& host, const std::string& resolvedIPv4, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &sa.sin_addr) != 1) {
        // A site given by name: its first IPv4 address.
        if (resolvedIPv4.empty() || inet_pton(AF_INET, resolvedIPv4.c_str(), &sa.sin_addr) != 1) return false;
    }
    return m_asyncSocket->connectToAddress(reinterpret_cast<sockaddr*>(&sa), sizeof sa,
                                           std::chrono::duration_cast<AsyncTcpClient::Duration>(kConnectTimeout));
}

bool EComm::connectIPv6(const std::string& text, std::uint16_t port) {
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    sa.sin6_port = htons(port);
    if (inet_pton(AF_INET6, text.c_str(), &sa.sin6_addr) != 1) return false;
    return m_asyncSocket->connectToAddress(reinterpret_cast<sockaddr*>(&sa), sizeof sa,
                                           std::chrono::duration_cast<AsyncTcpClient::Duration>(kConnectTimeout));
}

bool EComm::startConnect(const std::string& host, std::uint16_t port, bool proxy,
                         const platform::ResolvedHost& resolved) {
    const std::string& ipv6 = resolved.properIP;
    bool dotted = platform::isDottedIPv4(host);
    if (ipv6.empty() && dotted) {
        // No answer from the lookup: perhaps an IPv6-only network; try the NAT64 route first.
        std::string nat64 = platform::nat64Text(host);
        if (!nat64.empty() && connectIPv6(nat64, port)) return true;
        newSocket();
        return connectIPv4(host, resolved.firstIPv4, port);
    }
    if (!proxy) Log::info("fast result is ", host, "  ,", ipv6, " ");
    if (ipv6 == host) return connectIPv4(host, resolved.firstIPv4, port);
    return connectIPv6(ipv6, port);
}

namespace {

bool isAddressLiteral(const std::string& host) {
    in6_addr a6{};
    in_addr a4{};
    return inet_pton(AF_INET, host.c_str(), &a4) == 1 || inet_pton(AF_INET6, host.c_str(), &a6) == 1;
}

}  // namespace

std::int32_t EComm::connectToServer() {
    if (bconnflag) return -1;
    if (m_asyncSocket) dropSocket();
    bconnflag = true;
    // The attempt counts as in flight from now, not from an older write.
    m_sendtime = nowSeconds();
    newSocket();

    bool proxy = proxyRoute();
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
    } else {
        std::optional<TradeSite> site = mygetDataDelegate ? mygetDataDelegate->GetHqLoginSite(1) : std::nullopt;
        if (!site) return -1;
        host = site->ip;
        port = static_cast<std::uint16_t>(site->nport);
    }

    if (!isAddressLiteral(host)) {
        // A name may take the resolver seconds: look it up off the loop. The socket holds
        // reads and writes until it connects.
        std::uint64_t attempt = ++m_attempt;
        platform::LivenessToken::Watch token = alive.watch();
        resolver.resolve(host, port, [this, token, attempt, host, port, proxy](platform::ResolvedHost r) {
            if (token.alive()) onResolved(attempt, host, port, proxy, r);
        });
        queueRead();
        return proxy ? -3 : 1;
    }
    platform::ResolvedHost literal;
    literal.properIP = AsyncTcpClient::getProperIPWithAddress(host, port);
    literal.firstIPv4 = platform::isDottedIPv4(host) ? host : std::string();
    if (!startConnect(host, port, proxy, literal)) {
        m_asyncSocket.reset();
        connFlag = false;
        return -1;
    }
    queueRead();
    return proxy ? -3 : 1;
}

void EComm::onResolved(std::uint64_t attempt, const std::string& host, std::uint16_t port, bool proxy,
                       const platform::ResolvedHost& resolved) {
    // The attempt was given up (time-out, host change) while the lookup ran.
    if (attempt != m_attempt || !bconnflag || !m_asyncSocket) return;
    if (startConnect(host, port, proxy, resolved)) {
        queueRead();
        return;
    }
    Log::warning("quote connection: no usable address for ", host);
    linkLost();
}

void EComm::writeRequest(::etrade::AsyncSendData& record) {
    m_sendtime = nowSeconds();
    brecvingflag = true;
    m_nobjIndex = record.nobjIndex;
    m_nreqIndex = record.nreqIndex;
    record.bsended = true;
    if (m_asyncSocket) {
        // The record keeps its bytes for a resend on a new socket, so the socket copies only
        // what it cannot send at once.
        m_asyncSocket->writeData(std::span<const std::uint8_t>(record.senddata), AsyncTcpClient::kNoTimeout, 0);
        m_asyncSocket->readData(AsyncTcpClient::kNoTimeout, 0);
    }
}

bool EComm::AsyncSendData(const Bytes& data, std::uint16_t length, std::int16_t objIndex, std::int16_t reqIndex) {
    bool busy = brecvingflag || !sendqueue.empty();
    ::etrade::AsyncSendData record(objIndex, reqIndex, framePacket(data, length, objIndex, reqIndex));

    if (proxyRoute()) {
        if (busy) {
            sendqueue.push_back(std::move(record));
            return !errorFlag;
        }
        errorFlag = false;
        bool noAddress = false;
        if (!connFlag && connectToServer() == -2) {
            alert("请设置代理服务器地址!");
            noAddress = true;
        }
        m_nobjIndex = objIndex;
        m_nreqIndex = reqIndex;
        bool tunnelUp = isHttpProxyConn;
        sendqueue.push_back(std::move(record));
        if (noAddress) {
            // Nothing can carry it until an address is set: it fails rather than waits.
            proxyWithoutAddress();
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
    if (!connFlag && connectToServer() == -1) errorFlag = true;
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
    if (!connFlag) {
        if (connectToServer() == -2) proxyWithoutAddress();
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

void EComm::sendConnectRequest() {
    std::optional<TradeSite> site = mygetDataDelegate ? mygetDataDelegate->GetHqLoginSite(1) : std::nullopt;
    platform::Secret<std::string> request = platform::HttpProxyConnect::request(
        site ? site->ip : std::string(), site ? site->nport : 0, mygetDataDelegate->getHttpProxyUsername(),
        mygetDataDelegate->getHttpProxyPassword());
    proxyReply.emplace();
    btunnelpending = true;
    m_sendtime = nowSeconds();
    m_asyncSocket->writeData(Bytes(request.view().begin(), request.view().end()), AsyncTcpClient::kNoTimeout, 0);
    queueRead();
}

void EComm::socket(platform::AsyncTcpClient& sock, const std::string& host, std::uint16_t port) {
    if (&sock != m_asyncSocket.get()) return;
    Log::info("didConnectToHost");
    Log::info("Host is ", host, " and port is ", port);
    connFlag = true;
    bconnflag = false;
    assembler.reset();
    if (!proxyRoute()) {
        if (menuDelegate) menuDelegate->showConnTips();
        if (!brecvingflag) sendnextreq();
    } else if (!isHttpProxyConn) {
        sendConnectRequest();
    }
}

void EComm::onProxyReply(const std::vector<std::uint8_t>& data) {
    if (!proxyReply) proxyReply.emplace();
    auto state = proxyReply->feed(data.data(), data.size());
    if (state == platform::HttpProxyConnect::State::Waiting) {
        queueRead();
        return;
    }
    if (state == platform::HttpProxyConnect::State::Accepted) {
        proxyReply.reset();
        btunnelpending = false;
        isHttpProxyConn = true;
        sendnextreq();
        return;
    }
    Log::warning("proxy refused the tunnel: ", proxyReply->statusLine());
    proxyFailed();
}

// A proxy that will not tunnel (refused, closed, unreachable) keeps nothing waiting on it:
// the queued requests fail and the next request tries again.
void EComm::proxyFailed() {
    platform::LivenessToken::Watch token = alive.watch();
    dropSocket();
    connFlag = false;
    bconnflag = false;
    alert("连接代理服务器失败!");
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

void EComm::failQueuedRequests() {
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

void EComm::socket(platform::AsyncTcpClient& sock, const std::vector<std::uint8_t>& data, long) {
    if (&sock != m_asyncSocket.get()) return;
    if (proxyRoute() && !isHttpProxyConn) {
        onProxyReply(data);
        return;
    }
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
    if (ntimeoutnum > 0) ntimeoutnum = 0;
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
    sendqueue.pop_front();
    platform::LivenessToken::Watch token = alive.watch();
    m_areceiver.OnReceive(answer.winIndex, answer.funcCode, answer.reqIndex, result);
    if (!token.alive()) return;
    sendnextreq();
}

void EComm::socketDidDisconnect(platform::AsyncTcpClient& sock, const platform::SocketError& error) {
    if (&sock != m_asyncSocket.get()) return;
    Log::info("onSocketDidDisconnect");
    if (error) Log::info("quote connection: ", error.message);
    // The socket is inside its own callback and keeps itself alive until it returns.
    m_asyncSocket->setDelegate(nullptr);
    m_asyncSocket.reset();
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
    if (proxyRoute() && !isHttpProxyConn && !sendqueue.empty() && !brecvingflag) {
        proxyFailed();
        return;
    }
    if (!(brecvingflag || bconnflag || btunnelpending)) {
        // Nothing was under way: whatever still waits cannot be carried by this link.
        dropSocket();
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
    if (!(brecvingflag || bconnflag || btunnelpending)) return;
    bool expired = nowSeconds() - m_sendtime > njobtimeout;
    if (!expired && networkOk()) return;

    std::string text = giveUpExchange();
    platform::LivenessToken::Watch token = alive.watch();
    loop.post([this, token, text] {
        if (token.alive()) onRecvTimeOut(text);
    });
}

void EComm::onRecvTimeOut(const std::string& text) { handleFailure(text, false); }

void EComm::handleFailure(const std::string& text, bool linkDropped) {
    platform::LivenessToken::Watch token = alive.watch();
    int objIndex = 0, reqIndex = 0;
    if (std::sscanf(text.c_str(), "%d:%d", &objIndex, &reqIndex) == 2) {
        deliverFailure(static_cast<std::int16_t>(objIndex), static_cast<std::int16_t>(reqIndex));
        if (!token.alive()) return;
        countFailure(linkDropped);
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

void EComm::handleResult(int result) {
    if (result != 1) return;
    balertflag = false;
    if (menuDelegate) menuDelegate->afterReconnRefresh();
}

}  // namespace etrade
