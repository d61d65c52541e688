#pragma once
// The application's connection to a quote server. Views hand it request bodies with their
// window index and a request index; it frames each with a 10-byte head, keeps one request
// in flight and the rest in a send queue, reassembles and unpacks the answers, hands them
// to the receiver registry, times out a silent server and moves to the next quote site.
// It connects directly (IPv4, IPv6, or an IPv4 site through the NAT64 prefix) or through
// an HTTP proxy tunnel.
//
// Every request given ends exactly once: with its answer, or with a failure (`resultStat`
// 0) when it timed out, its link dropped, it was emptied from the queue with the link, or
// the proxy would not tunnel. A failure never reaches a view twice and no answer follows
// one: a request written to a socket belongs to that socket, and a given-up exchange takes
// its socket (and the bytes still on their way) with it.
//
// Everything runs on the main loop's thread, the time-out check included (a one-second
// repeating call), so the state needs no locks. Site names are looked up off the loop.

#include "quoteframing/RequestFrame.h"
#include "net/AsyncTcpClient.h"
#include "net/HostResolver.h"
#include "net/SiteLink.h"
#include "quote/DataSaveDelegate.h"
#include "quote/QuoteAnswerAssembler.h"
#include "quote/SystemMenuDelegate.h"
#include "quote/getdataDelegate.h"
#include "records/AsyncRecver.h"
#include "records/AsyncSendData.h"
#include "records/Bytes.h"
#include "records/HqResultData.h"

#include "foundation/Clock.h"
#include "foundation/LivenessToken.h"
#include "foundation/MainLoop.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace etrade {

class EComm : public platform::SiteLinkDelegate {
public:
    // Shows an alert (title, text, the one button) and returns the button's result, 1 for
    // that button, or 0 when the box is still to be answered: the answer then comes through
    // handleResult(1). The shell installs one that shows a real alert.
    using AlertPresenter =
        std::function<int(const std::string& title, const std::string& text, const std::string& button)>;

    static constexpr std::int32_t kJobTimeout = 8;  // seconds
    static constexpr std::chrono::seconds kConnTipsDelay{3};
    // A dropped link fails its request at once; the refresh that follows waits this long,
    // so that dead sites are tried once a second and not in a tight loop.
    static constexpr std::chrono::seconds kLinkFailurePause{1};
    // Once the link has no way back of its own (one quote site, or a proxy to wait for), it
    // asks the shown page again this often, quietly, until an answer comes: a network or a
    // proxy that returns is met without anyone asking.
    static constexpr std::chrono::seconds kRetryPause{5};
    // A link that has carried nothing for this long asks the server for its host data, so that a
    // network gone while nothing is asked (outside trading hours nothing is) is met by the
    // question's time-out, not at the next request, which may be hours away.
    static constexpr std::chrono::seconds kIdleProbe{20};
    // The window index of that question: no receiver is ever registered under it.
    static constexpr std::int16_t kProbeWindow = 0;
    // Stray answers logged per connection; a flood is not copied into the log.
    static constexpr int kStrayLogLimit = 10;
    static constexpr int kInitWindowFirstMinute = 511;  // 08:31 server time
    static constexpr int kInitWindowLastMinute = 539;  // 08:59
    static constexpr std::size_t kRequestHeadSize = quoteframing::kRequestHeadSize;

    // Whether the failures handed out last came from a server that did not answer in time,
    // rather than from a link that was refused, dropped or never made.
    bool lastFailureTimedOut() const { return lastFailureTimedOut_; }
    // Flag byte in front of every request: version 0, not compressed, not enciphered, not
    // mobile. It never changes.
    static constexpr std::uint8_t reqInfo = 0;

    // `wallClock` gives the local time of day for the initialisation window (the real
    // clock when null); time-outs are counted by the loop's clock.
    explicit EComm(platform::MainLoop& loop, std::shared_ptr<platform::SystemClock> wallClock = nullptr);
    ~EComm() override;
    EComm(const EComm&) = delete;
    EComm& operator=(const EComm&) = delete;

    // 1 direct connect started; -3 connect to the proxy started; -1 an attempt is already
    // under way, no quote site, or the connect cannot start; -2 proxy without an address;
    // kProxyRefusesCredentials: the proxy refused the credentials the settings still name.
    static constexpr std::int32_t kProxyRefusesCredentials = -4;
    std::int32_t connectToServer();
    // Frames and queues a request; sends it at once when nothing is in flight. The head
    // carries `length` (normally the body's size). False when the connect failed to start.
    bool AsyncSendData(const Bytes& data, std::uint16_t length, std::int16_t objIndex, std::int16_t reqIndex);
    bool sendnextreq();
    // Ends every queued request with a failure and closes the link, so the next request
    // connects anew.
    void clearAllRequest();
    // Drops the socket; a request written to it is written again on the next connection.
    void closeServer();
    // When the proxy setting no longer names the route the link was made on, drops the link
    // as closeServer does: what waited or was in flight goes out on the new route at once.
    // Also checked before each send, so a changed setting never strands a request.
    // True when it dropped the link.
    bool followRoute();
    // The user confirmed the connection settings: the link takes them at once, and one that
    // is down tries again now rather than at its next retry.
    void settingsConfirmed();
    // Handles one time-out: "window:request" of the request that ended, or empty when an
    // attempt ended without one.
    void onRecvTimeOut(const std::string& text);
    // The answer to the alert the link waits for (1: the user saw it).
    void handleResult(int result);
    // One pass of the time-out check; runs every second on the loop.
    void processtimeout();

    // What the link reports.
    void linkAddressChosen(const std::string& host, const std::string& properIP) override;
    void linkConnected(const std::string& host, std::uint16_t port) override;
    void linkTunnelOpen() override;
    void linkTunnelRefused(int statusCode, const std::string& statusLine) override;
    void linkData(const std::vector<std::uint8_t>& data) override;
    void linkClosed(const platform::SocketError& error) override;

    AsyncRecver& areceiver() { return m_areceiver; }
    platform::AsyncTcpClient* asyncSocket() const { return link.socket(); }
    const Bytes& readData() const { return m_readData; }
    const Bytes& getAnsData() const { return m_readData; }
    std::size_t queuedRequests() const { return sendqueue.size(); }
    bool brecving() const { return brecvingflag; }
    bool httpProxyConnected() const { return isHttpProxyConn; }
    // The proxy failed last (refused, closed, unreachable or silent) and no tunnel has opened
    // since, nor has the route changed: the status bar says so.
    bool proxyFailing() const { return proxyFailing_; }
    // What the proxy's last failure is told as: unreachable, or the credentials refused.
    std::string_view proxyFailureText() const { return proxyFailureText_; }
    // The user did something that may meet the proxy (confirmed the settings, started a
    // login, asked to reconnect): the next proxy failure is told by one alert. Failures
    // met by the terminal's own retries (refresh, reconnection) are told in the status bar
    // only; an alert each time would come back after every dismissal and keep the user
    // from the settings that mend it.
    void userActed() { proxyAlertDue_ = true; }
    // The link lost its way and retries by itself every kRetryPause until an answer comes.
    bool retrying() const { return retryTimer.active(); }

    bool connFlag = false;
    bool bconnflag = false;
    bool initFlag = false;
    bool errorFlag = true;
    std::int32_t ntimeoutnum = 0;

    DataSaveDelegate* myDelegate = nullptr;
    getdataDelegate* mygetDataDelegate = nullptr;
    SystemMenuDelegate* menuDelegate = nullptr;

    void setMyDelegate(DataSaveDelegate* d) { myDelegate = d; }
    void setMygetDataDelegate(getdataDelegate* d) { mygetDataDelegate = d; }
    void setMenuDelegate(SystemMenuDelegate* d) { menuDelegate = d; }
    void setAlertPresenter(AlertPresenter presenter) { alertPresenter = std::move(presenter); }
    // How site names are looked up (on a thread of their own); the system's resolver unless
    // a test sets another. Address literals are taken as they are.
    void setAddressLookup(platform::HostResolver::Lookup lookup) { link.setAddressLookup(std::move(lookup)); }

    // The 10-byte request head followed by the body.
    static Bytes framePacket(const Bytes& data, std::uint16_t length, std::int16_t objIndex, std::int16_t reqIndex);
    // Server minute of the day from a local "HH-mm-ss" time and the clock offsets.
    static int serverMinute(int hour, int minute, int second, int hourDiff, int minuteDiff, int secondDiff);

private:
    // The way to the quote site: straight, or through this proxy with these credentials.
    struct Route {
        bool proxy = false;
        std::string address;
        std::string port;
        std::string user;
        platform::Secret<std::string> password;
        bool operator==(const Route&) const = default;
    };
    Route currentRoute() const;
    bool proxyRoute() const;
    bool networkOk() const;
    std::int64_t nowSeconds() const;
    void dropSocket();
    void writeRequest(::etrade::AsyncSendData& record);
    // Asks the link for a read unless one it was asked for is still outstanding: each
    // request would otherwise leave one more behind.
    void queueRead();
    void proxyFailed(std::string_view text);
    void proxyWithoutAddress();
    void credentialsStillRefused();
    void linkLost();
    std::string giveUpExchange();
    void handleFailure(const std::string& text, bool linkDropped);
    void countFailure(bool linkDropped);
    void refreshAfterFailure(bool paced);
    void keepRetrying();
    void retryOnce();
    // The link is ready for requests: tells the menu delegate when the server closed the
    // link before. False when the connection went meanwhile.
    bool linkReady();
    void probeIfIdle();
    void failQueuedRequests();
    bool answersRequestInFlight(const QuoteAnswerAssembler::Result& answer) const;
    void strayAnswer(const QuoteAnswerAssembler::Result& answer);
    void deliver(QuoteAnswerAssembler::Result& answer);
    void deliverFailure(std::int16_t objIndex, std::int16_t reqIndex);
    bool lastFailureTimedOut_ = false;
    int alert(const std::string& text);
    int currentServerMinute() const;

    platform::MainLoop& loop;
    std::shared_ptr<platform::SystemClock> wallClock;
    platform::SiteLink link;
    AsyncRecver m_areceiver;
    std::deque<::etrade::AsyncSendData> sendqueue;
    bool brecvingflag = false;
    bool readAsked = false;  // a read asked of the current socket has not delivered yet
    bool balertflag = false;
    bool isHttpProxyConn = false;
    bool proxyAlertDue_ = true;  // the session's first attempt is the user's login
    bool proxyFailing_ = false;
    std::string_view proxyFailureText_;
    // The server closed a link that was up: the next one made may lead to it restarted.
    bool peerClosed_ = false;
    // The route of the link open or being made; none without one.
    std::optional<Route> linkRoute;
    // The CONNECT request is out and its reply awaited; counts as in flight for time-outs.
    bool btunnelpending = false;
    std::int64_t m_sendtime = 0;
    std::int64_t m_heardtime = 0;  // when the link last brought bytes
    std::int16_t m_nobjIndex = 0;
    std::int16_t m_nreqIndex = 0;
    std::int32_t njobtimeout = kJobTimeout;
    QuoteAnswerAssembler assembler;
    // The bytes of the request answered last, kept for their capacity: the next request is
    // framed into them.
    Bytes spareRequest;
    static constexpr std::size_t kSpareRequestLimit = 4096;
    Bytes m_readData;
    std::uint8_t ansInfo = 0;
    AlertPresenter alertPresenter;
    int m_strayAnswers = 0;  // on the current socket
    platform::ScopedTimer timeoutTimer;
    platform::ScopedTimer connTipsTimer;
    platform::ScopedTimer refreshTimer;
    platform::ScopedTimer retryTimer;
    // Calls posted to the loop watch this, so none runs after the connection is gone.
    platform::LivenessToken alive;
};

}  // namespace etrade
