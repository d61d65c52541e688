// The trade connection: creation, connecting, the proxy tunnel, sending and the
// reconnection decisions. Receiving, time-outs and failures are in ETradeCommReceive.cpp.
#include "trade/ETradeComm.h"

#include "tradewire/TradeHttpHead.h"
#include "tradewire/TradeKeySettings.h"
#include "tradewire/TradeRequestFrame.h"

#include "foundation/Log.h"
#include "net/AddressLookup.h"
#include "net/Nat64.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <csignal>

namespace etrade {

using platform::AsyncTcpClient;
using platform::Log;

namespace {

constexpr char kAlertTitle[] = "提示";
constexpr char kAlertButton[] = "确定";

}  // namespace

ETradeComm::ETradeComm(platform::MainLoop& mainLoop, std::string macAddress) : loop(mainLoop) {
    m_macsstr = std::move(macAddress);
    // A server that closes while we write must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    packetKey = std::make_shared<TradePacketKey>(TradePacketKey::makeKeyFromString(TradeKeySettings().fixedKeyText()));
    m_nlastrecvtime = nowSeconds();
    alertPresenter = [](const std::string& title, const std::string& text, const std::string&) {
        Log::warning(title, ": ", text);
        return 1;
    };
    platform::LivenessToken::Watch token = alive.watch();
    timeoutTimer = loop.postRepeating(std::chrono::seconds(1), [this, token] {
        if (token.alive()) processtimeout();
    });
}

ETradeComm::~ETradeComm() {
    timeoutTimer.cancel();
    alive.revoke();
    if (m_asyncSocket) dropSocket();
    sendqueue.clear();
}

std::int64_t ETradeComm::nowSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(loop.clock()->now().time_since_epoch()).count();
}

bool ETradeComm::networkOk() const { return !mygetDataDelegate || mygetDataDelegate->IsNetWorkOk(); }

bool ETradeComm::proxyRoute() const { return mygetDataDelegate && mygetDataDelegate->IsHttpProxyWork(); }

int ETradeComm::alert(const std::string& text) {
    return alertPresenter ? alertPresenter(kAlertTitle, text, kAlertButton) : 1;
}

std::int32_t ETradeComm::getHttpFlag(std::string_view text) {
    const std::size_t at = text.find("\r\n\r\n");
    return at == std::string_view::npos ? 0 : static_cast<std::int32_t>(at + 4);
}

// --- connecting ---

void ETradeComm::newSocket() { m_asyncSocket = AsyncTcpClient::create(loop, this); }

// The old socket says nothing more, so it cannot disturb the link that replaces it.
void ETradeComm::dropSocket() {
    auto old = std::move(m_asyncSocket);
    old->setDelegate(nullptr);
    old->disconnect();
    m_bconokflag = false;
    isHttpProxyConn = false;
    proxyReply.reset();
    assembler.reset();
}

void ETradeComm::queueRead() {
    if (m_asyncSocket) m_asyncSocket->readData(AsyncTcpClient::kNoTimeout, 0);
}

void ETradeComm::writeBytes(const Bytes& bytes) {
    if (m_asyncSocket) m_asyncSocket->writeData(bytes, AsyncTcpClient::kNoTimeout, 0);
}

bool ETradeComm::connectIPv4(const std::string& host, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &sa.sin_addr) != 1) {
        // A site given by name: its first IPv4 address.
        const std::string resolved = platform::firstIPv4Address(host);
        if (resolved.empty() || inet_pton(AF_INET, resolved.c_str(), &sa.sin_addr) != 1) return false;
    }
    return m_asyncSocket->connectToAddress(reinterpret_cast<sockaddr*>(&sa), sizeof sa,
                                           std::chrono::duration_cast<AsyncTcpClient::Duration>(kConnectTimeout));
}

bool ETradeComm::connectIPv6(const std::string& text, std::uint16_t port) {
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    sa.sin6_port = htons(port);
    if (inet_pton(AF_INET6, text.c_str(), &sa.sin6_addr) != 1) return false;
    return m_asyncSocket->connectToAddress(reinterpret_cast<sockaddr*>(&sa), sizeof sa,
                                           std::chrono::duration_cast<AsyncTcpClient::Duration>(kConnectTimeout));
}

bool ETradeComm::startConnect(const std::string& host, std::uint16_t port) {
    const std::string proper = AsyncTcpClient::getProperIPWithAddress(host, port);
    if (proper.empty() && platform::isDottedIPv4(host)) {
        // The lookup failed: perhaps an IPv6-only network; the NAT64 route first.
        const std::string nat64 = platform::nat64Text(host);
        if (!nat64.empty() && connectIPv6(nat64, port)) return true;
        newSocket();
        return connectIPv4(host, port);
    }
    if (proper == host) return connectIPv4(host, port);
    return connectIPv6(proper, port);
}

std::int32_t ETradeComm::connect(std::int8_t alerts, std::int8_t lastFlag, std::int32_t hostType,
                                 std::optional<TradeSite> site) {
    // A request on the wire belongs to the socket that is about to go.
    if (brecvingflag) expireRequestOnWire();
    if (m_asyncSocket) dropSocket();
    if (!networkOk()) {
        if (alerts) alert("连接交易主站失败,请检查网络环境!");
        return -1;
    }
    if (!site && myDelegate)
        site = hostType == 0 ? myDelegate->GetJyLoginSite(lastFlag != 0) : myDelegate->GetXYJyLoginSite(lastFlag != 0);
    m_connSite = site;
    if (!site) {
        if (alerts) alert("没有可用的交易中心,请检查交易中心设置!");
        return -1;
    }
    newSocket();
    const bool proxy = proxyRoute();
    std::string host = site->ip;
    std::uint16_t port = static_cast<std::uint16_t>(std::clamp(site->nport, 0, 65535));
    if (proxy) {
        Log::info("http proxy");
        host = mygetDataDelegate->getHttpProxyAddress();
        if (host.empty()) {
            dropSocket();
            return -1;
        }
        port = static_cast<std::uint16_t>(
            std::clamp<std::int64_t>(TradeHttpHead::intValue(mygetDataDelegate->getHttpProxyPort()), 0, 65535));
    }
    if (!startConnect(host, port)) {
        dropSocket();
        if (!proxy && alerts) alert("连接交易服务器失败,请检查网络环境!");
        return -1;
    }
    if (!proxy) m_nlastrecvtime = nowSeconds();
    queueRead();
    return 1;
}

void ETradeComm::socket(AsyncTcpClient& sock, const std::string& host, std::uint16_t port) {
    if (&sock != m_asyncSocket.get()) return;
    Log::info("Host is ", host, " and port is ", port);
    m_bconokflag = true;
    if (proxyRoute() && !isHttpProxyConn) sendConnectRequest();
}

// --- the proxy tunnel ---

// The tunnel leads to the site that connect chose: a credit login reaches its credit site,
// and a reconnection the site it is trying, not the ordinary list's current one.
void ETradeComm::sendConnectRequest() {
    const std::optional<TradeSite>& site = m_connSite;
    // The trade tunnel asks without "Connection: Keep-Alive", unlike the quote tunnel.
    platform::Secret<std::string> request("CONNECT " + (site ? site->ip : std::string()) + ":" +
                                          std::to_string(site ? site->nport : 0) + " HTTP/1.1\r\n");
    request += "User-Agent: Mozilla/4.0\r\n";
    const std::string user = mygetDataDelegate->getHttpProxyUsername();
    if (!user.empty()) {
        platform::Secret<std::string> credentials(user);
        credentials += ":";
        credentials += mygetDataDelegate->getHttpProxyPassword().view();
        std::string encoded = platform::base64Encode(credentials.view());
        request += "Proxy-Authorization:Basic ";
        request += encoded;
        request += "\r\n";
        platform::secureWipe(encoded.data(), encoded.size());
    }
    request += "\r\n";
    proxyReply.emplace();
    writeBytes(Bytes(request.view().begin(), request.view().end()));
    queueRead();
}

void ETradeComm::onProxyReply(const std::vector<std::uint8_t>& data) {
    if (!proxyReply) proxyReply.emplace();
    const auto state = proxyReply->feed(data.data(), data.size());
    if (state == platform::HttpProxyConnect::State::Waiting) {
        queueRead();
        return;
    }
    Log::info(proxyReply->statusLine());
    if (state == platform::HttpProxyConnect::State::Accepted) {
        std::vector<std::uint8_t> rest = proxyReply->takeRemainder();
        proxyReply.reset();
        isHttpProxyConn = true;
        assembler.feed(rest.data(), rest.size());
        sendnextreq();
        return;
    }
    // Judged by the status line: a refusal whose head happens to contain "200" elsewhere
    // is still a refusal. The requests waiting for the tunnel fail as a lost network.
    platform::LivenessToken::Watch token = alive.watch();
    dropSocket();
    alert("连接代理服务器失败!");
    if (!token.alive()) return;
    failAll(failure("R", "-102", "网络已断开,请检查网络环境!", false));
}

// --- sending ---

void ETradeComm::refuse(std::int16_t objIndex, std::int16_t reqIndex, std::string_view sign, std::string_view number,
                        std::string_view text, bool tip) {
    if (reqIndex == 0) return;  // heartbeats are dropped silently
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
    const std::string state = stateText(reqIndex);
    if (reconnectFirst) {
        btipreloginflag = reqIndex != 0;
        scheduleReconnect();
    }
    std::string text;
    if (brecvingflag) {
        const bool loginOnWire = breloginflag && IsLoginIndex(m_nreqIndex) && m_nobjIndex == loginwindindex;
        const std::int64_t limit = loginOnWire ? kLoginTimeout : njobtimeout;
        text = "正在等待交易服务器登录应答,请稍候重试!\r\r状态码: " + state + "\r" +
            std::to_string(m_sendtime + limit - nowSeconds()) + "秒后登录超时";
    } else {
        text = "正在断线重连,请稍候重试!状态码: " + state;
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
        const bool stale = tradeLoginFlag == 1 && !bneedreloginflag &&
            (ntimeoutnum > 1 || nowSeconds() - m_nlastrecvtime > kStaleSeconds);
        const bool unconnected = !m_bconokflag && tradeLoginFlag != 0;
        const bool needLogin = tradeLoginFlag == 1 && bneedreloginflag && !IsLoginIndex(reqIndex);
        if (stale || unconnected || needLogin) {
            refuseAndReconnect(objIndex, reqIndex, stale, true);
            return true;
        }
    }
    const bool busy = brecvingflag || !sendqueue.empty();
    // A busy connection has no place for a heartbeat or a handshake step.
    if (busy && (reqIndex == 0 || handshake)) return true;

    ::etrade::AsyncSendData entry(objIndex, reqIndex, TradeRequestFrame::frame(reqIndex, packet, length));
    if (busy) {
        // The newest waiting request goes next.
        sendqueue.insert(sendqueue.empty() ? sendqueue.end() : sendqueue.begin() + 1, std::move(entry));
        return true;
    }
    sendqueue.push_back(std::move(entry));
    if (!proxyRoute() || isHttpProxyConn) writeEntry(sendqueue.back());
    queueRead();
    return true;
}

void ETradeComm::writeEntry(::etrade::AsyncSendData& entry) {
    m_sendtime = nowSeconds();
    brecvingflag = true;
    m_nobjIndex = entry.nobjIndex;
    m_nreqIndex = entry.nreqIndex;
    entry.bsended = true;
    writeBytes(entry.senddata);
}

bool ETradeComm::sendnextreq() {
    if (!networkOk()) return true;
    // During a reconnection only the key handshake may go out (the relogin passes the queue).
    const bool handshakeNext = !sendqueue.empty() && !sendqueue.front().bsended &&
        (sendqueue.front().nreqIndex == TradeRequestFrame::kTouchIndex ||
         sendqueue.front().nreqIndex == TradeRequestFrame::kShakeIndex);
    if (breloginflag && !handshakeNext) return true;
    if (proxyRoute() && !isHttpProxyConn) return true;
    if (tradeLoginFlag == 1 && !sendqueue.empty() && bneedreloginflag) {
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
    failAll(failure("T", "-100", "接收应答超时或网络已断开", false));
    if (!token.alive()) return true;
    assembler.reset();
    if (myDelegate && myDelegate->IsJyLocking()) {
        relogin3();
        return false;
    }
    if (!myreconDelegate || !myreconDelegate->AsyncReconnect()) {
        relogin3();
        return false;
    }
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
    writeBytes(bytes);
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
    m_blogout = true;
    tradeLoginFlag = 0;
    sessionID = 0;
    breloginflag = false;
    bneedreloginflag = false;
    btipreloginflag = false;
    // The askers still hear of their requests, silently: the user has left.
    failAll(failure("R", "-102", "已经退出了交易系统", false));
    assembler.reset();
    ntimeoutnum = 0;
    m_nlastrecvtime = nowSeconds();
}

void ETradeComm::clearAllRequest() { failAll(failure("T", "-100", "接收应答超时或网络已断开", false)); }

}  // namespace etrade
