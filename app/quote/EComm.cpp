#include "quote/EComm.h"

#include "foundation/Log.h"
#include "net/AddressLookup.h"
#include "net/Nat64.h"
#include "records/HttpProxyInfo.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

namespace etrade {

using platform::AsyncTcpClient;
using platform::Log;

namespace {

constexpr char kAlertTitle[] = "提示";
constexpr char kAlertButton[] = "确定";

}  // namespace

EComm::EComm(platform::MainLoop& mainLoop, std::shared_ptr<platform::SystemClock> clock)
    : loop(mainLoop), wallClock(clock ? std::move(clock) : platform::RealSystemClock::instance()) {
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
    if (m_asyncSocket) dropSocket();
}

Bytes EComm::framePacket(const Bytes& data, std::uint16_t length, std::int16_t objIndex, std::int16_t reqIndex) {
    Bytes p;
    p.reserve(kRequestHeadSize + data.size());
    platform::ByteWriter w(p);
    w.u8(reqInfo);
    w.u16le(static_cast<std::uint16_t>(objIndex));
    w.u16le(static_cast<std::uint16_t>(reqIndex));
    w.u8(1);
    w.u16le(length);
    w.u16le(length);
    w.bytes(data);
    return p;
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

bool EComm::proxyRoute() const {
    return mygetDataDelegate && mygetDataDelegate->IsHttpProxyWork();
}

bool EComm::networkOk() const {
    return !mygetDataDelegate || mygetDataDelegate->IsNetWorkOk();
}

std::int64_t EComm::nowSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(loop.clock()->now().time_since_epoch()).count();
}

int EComm::alert(const std::string& text) {
    return alertPresenter ? alertPresenter(kAlertTitle, text, kAlertButton) : 1;
}

void EComm::newSocket() {
    m_asyncSocket = AsyncTcpClient::create(loop, this);
}

// The old socket says nothing more, so it cannot disturb the link that replaces it; what
// its disconnect would have reset for this link is reset here.
void EComm::dropSocket() {
    auto old = std::move(m_asyncSocket);
    old->setDelegate(nullptr);
    old->disconnectAfterWriting();
    isHttpProxyConn = false;
    btunnelpending = false;
    proxyReply.reset();
    assembler.reset();
}

void EComm::queueRead() {
    if (m_asyncSocket) m_asyncSocket->readData(AsyncTcpClient::kNoTimeout, 0);
}

bool EComm::connectIPv4(const std::string& host, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &sa.sin_addr) != 1) {
        // A site given by name: use its first IPv4 address.
        std::string resolved = platform::firstIPv4Address(host);
        if (resolved.empty() || inet_pton(AF_INET, resolved.c_str(), &sa.sin_addr) != 1) return false;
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

bool EComm::startConnect(const std::string& host, std::uint16_t port, bool proxy) {
    std::string ipv6 = AsyncTcpClient::getProperIPWithAddress(host, port);
    bool dotted = platform::isDottedIPv4(host);
    if (ipv6.empty() && dotted) {
        // No answer from the lookup: perhaps an IPv6-only network; try the NAT64 route first.
        std::string nat64 = platform::nat64Text(host);
        if (!nat64.empty() && connectIPv6(nat64, port)) return true;
        newSocket();
        return connectIPv4(host, port);
    }
    if (!proxy) Log::info("fast result is ", host, "  ,", ipv6, " ");
    if (ipv6 == host) return connectIPv4(host, port);
    return connectIPv6(ipv6, port);
}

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

    if (!startConnect(host, port, proxy)) {
        m_asyncSocket.reset();
        connFlag = false;
        return -1;
    }
    queueRead();
    return proxy ? -3 : 1;
}

void EComm::writeRequest(::etrade::AsyncSendData& record) {
    m_sendtime = nowSeconds();
    brecvingflag = true;
    m_nobjIndex = record.nobjIndex;
    m_nreqIndex = record.nreqIndex;
    record.bsended = true;
    if (m_asyncSocket) {
        m_asyncSocket->writeData(record.senddata, AsyncTcpClient::kNoTimeout, 0);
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
        if (!connFlag) {
            if (connectToServer() == -2) alert("请设置代理服务器地址!");
        }
        m_nobjIndex = objIndex;
        m_nreqIndex = reqIndex;
        bool tunnelUp = isHttpProxyConn;
        sendqueue.push_back(std::move(record));
        if (tunnelUp) {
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
        connectToServer();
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
    sendqueue.clear();
    connFlag = false;
}

void EComm::closeServer() {
    if (m_asyncSocket) dropSocket();
    connFlag = false;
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
    // Refused: a proxy that will not tunnel keeps nothing waiting on it.
    Log::warning("proxy refused the tunnel: ", proxyReply->statusLine());
    platform::LivenessToken::Watch token = alive.watch();
    dropSocket();
    connFlag = false;
    bconnflag = false;
    brecvingflag = false;
    alert("连接代理服务器失败!");
    if (!token.alive()) return;
    failQueuedRequests();
}

void EComm::failQueuedRequests() {
    std::deque<::etrade::AsyncSendData> failed;
    failed.swap(sendqueue);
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
    QuoteAnswerAssembler::Result r = assembler.feed(data.data(), data.size());
    if (r.status == QuoteAnswerAssembler::Status::Incomplete || r.status == QuoteAnswerAssembler::Status::Dropped) {
        if (r.status == QuoteAnswerAssembler::Status::Dropped)
            Log::warning("quote answer with body length ", r.bodyLength, " dropped");
        queueRead();
        return;
    }
    deliver(r);
}

void EComm::deliver(const QuoteAnswerAssembler::Result& answer) {
    ansInfo = answer.ansInfo;
    if (ntimeoutnum > 0) ntimeoutnum = 0;
    brecvingflag = false;
    HqResultData result;
    if (answer.status == QuoteAnswerAssembler::Status::Complete) {
        m_readData = answer.readData;
        result.resultStat = 1;
        result.receiveLen = static_cast<std::int32_t>(m_readData.size());
        result.resultData = m_readData;
    } else {
        // A body that does not unpack is reported as a failure, never as data.
        Log::warning("quote answer ", answer.funcCode, " failed to unpack");
        m_readData.clear();
        result.resultStat = -1;
        result.receiveLen = 0;
    }
    if (!sendqueue.empty() && sendqueue.front().bsended) sendqueue.pop_front();
    platform::LivenessToken::Watch token = alive.watch();
    m_areceiver.OnReceive(answer.winIndex, answer.funcCode, answer.reqIndex, result);
    if (!token.alive()) return;
    sendnextreq();
}

void EComm::socketDidDisconnect(platform::AsyncTcpClient& sock, const platform::SocketError& error) {
    if (&sock != m_asyncSocket.get()) return;
    Log::info("onSocketDidDisconnect");
    if (error) Log::info("quote connection: ", error.message);
    connFlag = false;
    // The socket is inside its own callback and keeps itself alive until it returns.
    m_asyncSocket.reset();
    if (proxyRoute()) isHttpProxyConn = false;
    btunnelpending = false;
    proxyReply.reset();
    // Bytes of a half-received answer belong to the dead stream.
    assembler.reset();
    if (brecvingflag) {
        while (sendqueue.size() > 1) sendqueue.pop_back();
    } else {
        sendqueue.clear();
    }
    if (menuDelegate) {
        platform::LivenessToken::Watch token = alive.watch();
        connTipsTimer = loop.postDelayed(
            std::chrono::duration_cast<platform::MainLoop::Duration>(kConnTipsDelay), [this, token] {
                if (token.alive() && menuDelegate) menuDelegate->showConnTips();
            });
    }
}

void EComm::processtimeout() {
    if (!(brecvingflag || bconnflag || btunnelpending)) return;
    bool expired = nowSeconds() - m_sendtime > njobtimeout;
    if (!expired && networkOk()) return;

    if (!bconnflag && !sendqueue.empty()) sendqueue.pop_front();
    std::string text = std::to_string(m_nobjIndex) + ":" + std::to_string(m_nreqIndex);
    brecvingflag = false;
    assembler.reset();
    bconnflag = false;
    btunnelpending = false;
    m_sendtime = nowSeconds();

    platform::LivenessToken::Watch token = alive.watch();
    loop.post([this, token, text] {
        if (token.alive()) onRecvTimeOut(text);
    });
}

void EComm::onRecvTimeOut(const std::string& text) {
    platform::LivenessToken::Watch token = alive.watch();
    if (!text.empty() && text.find(':') != std::string::npos) {
        deliverFailure(m_nobjIndex, m_nreqIndex);
        if (!token.alive()) return;
        if (!balertflag) {
            clearAllRequest();
            ++ntimeoutnum;
            int minute = currentServerMinute();
            bool inInitWindow = minute >= kInitWindowFirstMinute && minute <= kInitWindowLastMinute;
            if (ntimeoutnum == 1) {
                if (menuDelegate) menuDelegate->afterReconnRefresh();
            } else if (!networkOk()) {
                balertflag = true;
                int result = alert("未检测到可用网络,请检查网络设置");
                if (!token.alive()) return;
                handleResult(result);
            } else if (!inInitWindow) {
                if (mygetDataDelegate && mygetDataDelegate->getNextHqLoginSite() && !proxyRoute()) {
                    mygetDataDelegate->dealChangeNextHqSite();
                    if (!token.alive()) return;
                    if (menuDelegate) menuDelegate->afterReconnRefresh();
                }
            } else if (!initFlag) {
                initFlag = true;
                if (menuDelegate) menuDelegate->showInitConnTips();
            }
            if (!token.alive()) return;
        }
    }
    if (!brecvingflag) sendnextreq();
}

void EComm::handleResult(int result) {
    if (result != 1) return;
    balertflag = false;
    if (menuDelegate) menuDelegate->afterReconnRefresh();
}

}  // namespace etrade
