#pragma once
// The application's single connection to a trade server. Every request goes out as an
// HTTP/1.1 POST, one on the wire at a time, the others waiting in a send queue; each answer
// is collected up to its Content-Length, parsed into an answer table (ParseRecv) and handed
// through the receiver registry to whoever asked. Requests the connection cannot serve (no
// network, nobody logged in, a reconnection under way) are answered at once with a failed
// ParseRecv. It decides when a reconnection must come first and sends the relogin after
// one. It reaches the server directly (IPv4, IPv6, or an IPv4 site through the NAT64
// prefix) or through an HTTP proxy tunnel.
//
// Every request ends exactly once: with its answer, or with a failure record ("-100" ...
// "-104", "423"). A request is tied to the connection it went out on: when that connection
// goes or the exchange is given up, the request is failed. A failure of a request that had
// been written is marked as such (ParseRecv::bsentflag): the server may have acted on it. Its
// answer may still come on the same link after its time-out; it then reaches the asker as a
// late answer (AsyncRecvDelegate::OnLateAnswer), told from the loop, never as a second
// ending; when it can no longer come the asker hears that instead (OnLateAnswerGone). An
// answer under the key of a request given up is taken for that request: an asker that gave
// up on a request sends its next ones under a key of its own, since the server may never
// answer the one given up. The time-out and the late answer carry the same number
// (ParseRecv::requestSerial), so that the asker can tell which of its requests it answers.
// Bytes of a link that went are dropped.
// Whenever nothing is on the wire, the next queued request goes out; a lost link that no
// reconnection follows fails what waited on it at once.
//
// Everything runs on the main loop's thread; the answer time-outs are checked by a
// one-second repeating call on the loop (measured by the loop's clock). Site names are
// looked up and compressed answers inflated off the loop, so neither freezes the windows;
// their results come back to the loop.

#include "net/AsyncTcpClient.h"
#include "net/HostResolver.h"
#include "net/SiteLink.h"
#include "net/TcpKeepAlive.h"
#include "net/TcpSendState.h"
#include "quote/RequestCodes.h"
#include "quote/TradeComDelegate.h"
#include "quote/TradeConnection.h"
#include "quote/getdataDelegate.h"
#include "records/AsyncRecver.h"
#include "records/AsyncSendData.h"
#include "records/Bytes.h"
#include "records/ParseRecv.h"
#include "records/TextMeasurer.h"
#include "trade/HardwareAddress.h"
#include "trade/reconnectDelegate.h"
#include "tradewire/TradeAnswerFrame.h"
#include "tradewire/TradePacketKey.h"

#include "foundation/LivenessToken.h"
#include "foundation/MainLoop.h"
#include "foundation/OffLoopCalls.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace etrade {

class ETradeComm : public TradeConnection, public platform::SiteLinkDelegate {
public:
    // Shows a modal alert (title, text, the one button) and returns the button's result.
    using AlertPresenter =
        std::function<int(const std::string& title, const std::string& text, const std::string& button)>;

    static constexpr std::int32_t kDefaultJobTimeout = 25;  // seconds, every request but the login
    static constexpr std::int32_t kLoginTimeout = 6;  // seconds, request index 1
    static constexpr std::int64_t kStaleSeconds = 89;  // silence after which a request reconnects first
    // How long a proxy may take to open the tunnel, counted from the attempt's start, as the
    // quote connection's attempt through the proxy: one that took the connection and never
    // answers has failed, as one that closed has.
    static constexpr std::int64_t kTunnelTimeout = 8;
    // A logged-in link that has said nothing for kQuietProbe seconds is asked a heartbeat,
    // and one whose heartbeat goes unanswered for kProbeTimeout is taken for dead: its loss
    // is known within about 20 seconds, whatever the hour, where the heartbeat's own round
    // and the ordinary time-out would take minutes. A heartbeat goes out only when nothing
    // else is on the wire, and one that waits behind the late answer of a request given up
    // is no verdict by its silence (until the link is stale), so a slow answer to a real
    // request is never taken for a loss. There the kernel tells instead: the server's host
    // acknowledges what reaches it however slow its broker is, so bytes written kProbeTimeout
    // ago and still unacknowledged (a heartbeat's or a request's) mean the network went.
    static constexpr std::int64_t kQuietProbe = 10;
    static constexpr std::int64_t kProbeTimeout = 10;
    // The kernel's probes of the quiet link: a request whose bytes were acknowledged waits
    // quietly for its answer, and a network that goes then would be told only at its time-out.
    // Probes unanswered for about 20 seconds end the link (linkClosed); a slow broker's host
    // answers them.
    static constexpr platform::TcpKeepAlive kLinkProbes{std::chrono::seconds(kProbeTimeout), std::chrono::seconds(2),
                                                        5};
    // Timed-out requests of one link whose answers are still looked out for.
    static constexpr std::size_t kMaxGivenUp = 8;
    // What a request waiting on a link that could not be made is failed with ("T", "-100").
    static constexpr std::string_view kConnectFailedText = "连接交易服务器失败,请检查网络环境!";
    static constexpr std::string_view kLostText = "接收应答超时或网络已断开";
    // A request refused while the connection is being brought back.
    static constexpr std::string_view kReconnectingText = "正在重新连接交易服务器,请稍候重试!";

    // `macAddress` is what the request builders send as the hardware address (the
    // machine's own by default).
    explicit ETradeComm(platform::MainLoop& loop, std::string macAddress = HardwareAddress::getMacAddress());
    ~ETradeComm() override;
    ETradeComm(const ETradeComm&) = delete;
    ETradeComm& operator=(const ETradeComm&) = delete;

    // --- what the data hub asks (TradeConnection) ---
    void setMygetDataDelegate(getdataDelegate* d) override { mygetDataDelegate = d; }
    void setMyDelegate(TradeComDelegate* d) override { myDelegate = d; }
    void setNjobtimeout(std::int32_t seconds) override { njobtimeout = seconds; }
    // Starts a reconnection (see the source); true when one is under way or started.
    bool reconnect() override;

    // Drops the old socket and starts connecting: alerts on failure when `alerts` is set;
    // `lastFlag` is handed to the site choice; host type 0 takes the ordinary trade site
    // list, any other the credit list. A given `site` is used instead of the list's current
    // one (a reconnection walks the list itself). 1 when an attempt started, -1 otherwise.
    std::int32_t connect(std::int8_t alerts, std::int8_t lastFlag, std::int32_t hostType,
                         std::optional<TradeSite> site = std::nullopt);
    // Sends, queues, drops or refuses a request packet (extended head and enciphered text)
    // of `length` bytes for window index `objIndex` and request index `reqIndex`. Always true.
    bool AsyncSendData(const Bytes& packet, std::int32_t length, std::int16_t objIndex, std::int16_t reqIndex) override;
    // Writes the first unsent queued request when the connection is free. Always true.
    bool sendnextreq();
    // Writes the relogin request at once, past the queue.
    bool relogin();
    // relogin while a trade login exists, else relogin3.
    void relogin2();
    // Gives up reconnecting: a new login is needed.
    void relogin3();
    // Leaves the trading system; the socket stays open but is no longer read.
    void logout() override;
    // Fails and drops every queued request.
    void clearAllRequest() override;
    // Told while the link is not yet taken for lost (a request of the trader's went
    // unanswered on it), it holds for the loss that follows with no answer between.
    void lossTold() override;
    static bool IsLoginIndex(std::int32_t reqIndex) {
        return reqIndex == jyreq::kLogin || reqIndex == jyreq::kKeyTouch || reqIndex == jyreq::kKeyShake;
    }
    // The index just behind the first blank line, 0 without one.
    static std::int32_t getHttpFlag(std::string_view text);
    // One pass of the answer time-out check; runs every second on the loop.
    void processtimeout();
    // Fails a timed-out request; `text` is "<window index>:<request index>", `serial` the
    // number its late answer will carry (ParseRecv::requestSerial).
    void onRecvTimeOut(const std::string& text, std::uint64_t serial = 0);

    // --- what the link reports ---
    void linkConnected(const std::string& host, std::uint16_t port) override;
    void linkTunnelOpen() override;
    void linkTunnelRefused(int statusCode, const std::string& statusLine) override;
    void linkData(const std::vector<std::uint8_t>& data) override;
    void linkClosed(const platform::SocketError& error) override;

    // --- collaborators ---
    // The key answers are deciphered with; the data hub owns it and changes it in place
    // at a key handshake. Until one is set the key of the fixed key text is used.
    void setPacketKey(std::shared_ptr<const TradePacketKey> key) override { packetKey = std::move(key); }
    void setTextMeasurer(std::shared_ptr<const TextMeasurer> measurer) { textMeasurer = std::move(measurer); }
    void setAlertPresenter(AlertPresenter presenter) { alertPresenter = std::move(presenter); }
    void setMyreconDelegate(reconnectDelegate* d) { myreconDelegate = d; }
    void setLoginwindindex(std::int32_t index) { loginwindindex = index; }
    // How site names are looked up (on a thread of their own); the system's resolver unless
    // a test sets another.
    void setAddressLookup(platform::HostResolver::Lookup lookup) { link.setAddressLookup(std::move(lookup)); }
    // What the kernel says of the bytes written on the link (the socket's own state unless a
    // test sets another answer); nullopt when nothing can be told.
    using SendStateProbe = std::function<std::optional<platform::TcpSendState>()>;
    void setSendStateProbe(SendStateProbe probe) { sendStateProbe = std::move(probe); }

    AsyncRecver& areceiver() { return m_areceiver; }
    // Something sent under the window index is queued, on the wire, or given up with its
    // late answer still looked out for (AsyncRecver::ReleaseWinObjs waits for it).
    bool owes(std::int32_t winIndex) const;
    platform::AsyncTcpClient* asyncSocket() const { return link.socket(); }
    bool brecving() const { return brecvingflag; }
    std::size_t queuedRequests() const { return sendqueue.size(); }
    std::int32_t timeoutCount() const { return ntimeoutnum; }
    bool httpProxyConnected() const { return link.tunnelOpen(); }
    // The proxy refused the last tunnel, or could not be reached, and no link has been made
    // since: the lost session's notice names it.
    bool proxyFailing() const { return proxyFailing_; }
    // What that failure is told as: the proxy unreachable, or the credentials refused.
    std::string_view proxyFailureText() const { return proxyFailureText_; }
    // The proxy refused the credentials, and no link has been made since: every site is
    // behind the same refusal, and nothing goes to the proxy until the settings change.
    bool proxyCredentialsRefused() const;
    // The proxy refused the credentials and the settings still name them: no connection is
    // tried until they change.
    bool awaitingProxyCredentials() const;
    // The user did something that meets the proxy (started a login, or a request of theirs
    // starts a reconnection): the next refusal is told by one alert. Refusals met by the
    // reconnection's own retries are logged and told with the lost session only; an alert
    // for each would come back every few seconds and hold the loop until answered.
    void userActed() { proxyAlertDue_ = true; }
    // The site the last connect chose (the proxy tunnel and the key handshake's pinned key
    // follow it); none before the first.
    const std::optional<TradeSite>& currentSite() const { return m_connSite; }

    // --- properties (the session state shared with the data hub is TradeConnection's) ---
    std::int32_t njobtimeout = kDefaultJobTimeout;
    std::string m_strerrdomain;  // error kind of the last disconnection
    Bytes readData;  // never filled; the hub's older decoders read it

    getdataDelegate* mygetDataDelegate = nullptr;  // network and proxy questions; not owned
    TradeComDelegate* myDelegate = nullptr;  // trade sites, relogin packet; not owned
    reconnectDelegate* myreconDelegate = nullptr;  // not owned

private:
    struct Target {
        std::int32_t winIndex;
        std::int32_t reqIndex;
    };
    struct GivenUp {
        Target target;
        std::uint64_t serial;
    };

    std::int64_t nowSeconds() const;
    bool networkOk() const;
    bool proxyRoute() const;
    // Judged by the link's own route, not the setting: a session keeps the link it has when
    // the proxy is switched, and takes the new route when it next connects.
    bool tunnelMissing() const { return linkProxied && !link.tunnelOpen(); }
    int alert(const std::string& text);

    void dropSocket();
    std::optional<platform::Secret<std::string>> tunnelRequest() const;
    void queueRead();
    // A name for a connection to `site` made now (TradeConnection::linkName).
    static std::string connectionName(const TradeSite& site);
    void writeEntry(::etrade::AsyncSendData& entry);
    void scheduleReconnect();

    void refuse(std::int16_t objIndex, std::int16_t reqIndex, std::string_view sign, std::string_view number,
                std::string_view text, bool tip);
    void refuseAndReconnect(std::int16_t objIndex, std::int16_t reqIndex, bool stale, bool reconnectFirst);
    std::string stateText(std::int32_t reqIndex) const;

    enum class Handled {
        Delivered,  // the awaited answer reached its asker
        Dropped,  // nobody awaits it; the awaited answer is still to come
        Decoding,  // its text is being inflated off the loop; the rest waits for it
        Stop,  // the session is invalid: read no further for now
    };
    void processCollected();
    Handled handleAnswer(TradeAnswerAssembler::Answer& answer);
    void decodeOffLoop(std::shared_ptr<ParseRecv> record, Bytes packet, std::int16_t winIndex, std::int16_t reqIndex,
                       bool late);
    Handled finishAnswer(const std::shared_ptr<ParseRecv>& record, const std::optional<std::string>& text,
                         std::int16_t winIndex, std::int16_t reqIndex, bool late);
    void deliverLate(const std::shared_ptr<ParseRecv>& record, std::int16_t winIndex, std::int16_t reqIndex);
    bool awaits(std::int16_t winIndex, std::int16_t reqIndex) const;
    // The serial of the oldest timed-out request of this link under the key, which is
    // forgotten with any given up before it; nullopt when none. The server answers in
    // order: an answer under the key of a request given up is that request's, even when a
    // later one of the same key waits on the wire, and those given up before it will not
    // be answered any more.
    std::optional<std::uint64_t> takeGivenUp(std::int16_t winIndex, std::int16_t reqIndex);
    // Stops looking out for the answers of the oldest `count` requests given up and tells
    // their askers so (AsyncRecvDelegate::OnLateAnswerGone).
    void forgetGivenUp(std::size_t count);
    // Drops what was collected of an answer, and its inflation if one runs.
    void forgetAnswer();
    void onUnframeable();
    // The link went (or could not be made): a reconnection when logged in, else what
    // waited on it fails now.
    void linkLost();
    // Gives up the request on the wire as a time-out would.
    void expireRequestOnWire();
    // Asks a quiet logged-in link for a heartbeat (kQuietProbe).
    void probeIfQuiet();
    // While answers are due after their time-outs: what is on the wire was written
    // kProbeTimeout ago and the server's host has not acknowledged it (see kQuietProbe).
    bool networkGoneBehindDue() const;
    // The session's link is dead: it is closed and the reconnection told.
    void takeLinkForLost();
    // The heartbeat on the wire waits behind an answer still due (see the source).
    bool heartbeatBehindDue() const;
    // Takes the unanswered heartbeat off the wire without counting it as a time-out.
    void dropHeartbeatOnWire();
    // Fails the request on the wire and every queued one with the same record and empties
    // the queue; heartbeats get nothing.
    void failAll(const std::shared_ptr<ParseRecv>& record);
    // Fails the queued requests not yet written; the one on the wire stays.
    void failWaiting(const std::shared_ptr<ParseRecv>& record);
    void deliverAll(const std::vector<Target>& targets, const std::shared_ptr<ParseRecv>& record);
    // One ending of a batch under way is being handed over now.
    void dueDelivered(std::int32_t winIndex);
    Target answerTarget(std::int32_t winIndex, std::int32_t reqIndex) const;
    void deliver(std::int32_t winIndex, std::int32_t reqIndex, const std::shared_ptr<ParseRecv>& record);
    static std::shared_ptr<ParseRecv> failure(std::string_view sign, std::string_view number, std::string_view text,
                                              bool tip);

    platform::MainLoop& loop;
    platform::SiteLink link;
    AsyncRecver m_areceiver;
    std::deque<::etrade::AsyncSendData> sendqueue;
    std::deque<GivenUp> givenUp;  // timed out on this link, oldest first
    std::vector<std::int32_t> endingsDue_;  // window indexes of a batch of endings not yet handed over
    bool brecvingflag = false;
    std::int64_t m_sendtime = 0;
    std::int16_t m_nobjIndex = 0;
    std::int16_t m_nreqIndex = 0;
    std::uint64_t wireSerial_ = 0;  // of the request on the wire
    std::uint64_t lastSerial_ = 0;  // the last request written
    std::int32_t ntimeoutnum = 0;
    std::int64_t m_nlastrecvtime = 0;
    std::optional<TradeSite> m_connSite;
    bool linkProxied = false;  // the link was opened through the proxy
    std::optional<ProxyCredentials> offered_;  // what the link offered the proxy
    bool proxyAlertDue_ = true;  // the session's first link is the user's login
    bool proxyFailing_ = false;
    std::string_view proxyFailureText_;
    bool tunnelOpened_ = false;  // the proxy tunnelled the current link
    bool lossToldAhead_ = false;  // a view told the link's failure before it was taken for lost
    std::int64_t linkOpenedAt_ = 0;  // when the current link's attempt started
    std::int32_t m_nerrorcode = 0;
    TradeAnswerAssembler assembler;
    // The relogin request, held until the proxy tunnel it must go through is open.
    std::optional<Bytes> heldRelogin;
    platform::OffLoopCalls inflater;
    bool decoding = false;  // an answer of the request on the wire is being inflated
    std::shared_ptr<const TradePacketKey> packetKey;
    std::shared_ptr<const TextMeasurer> textMeasurer;
    AlertPresenter alertPresenter;
    SendStateProbe sendStateProbe;
    platform::ScopedTimer timeoutTimer;
    // Calls posted to the loop hold this weakly, so none runs after the connection is gone;
    // a handler that destroys the connection is noticed through it too.
    platform::LivenessToken alive;
};

}  // namespace etrade
