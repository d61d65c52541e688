#pragma once
// A non-blocking TCP client driven by the MainLoop: connect with a time-out, writes and
// reads queued with tags and optional time-outs (queued even before the connection is up),
// optional TLS, and every callback on the loop's thread.
//
// Lifetime: clients are made with create() and owned through shared_ptr. A client never
// calls its delegate after setDelegate(nullptr) or after it is destroyed, so a connection
// that has been replaced cannot disturb its successor. disconnectAfterWriting() keeps the
// client alive (through a call pending on the loop) until its queued writes are out.

#include "net/TcpKeepAlive.h"
#include "net/TcpSendState.h"

#include "foundation/MainLoop.h"

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace platform {

class AsyncTcpClient;

struct SocketError {
    enum Kind {
        None,  // closed on request
        ConnectFailed,  // refused, unreachable, ...
        ConnectTimeout,
        ReadTimeout,
        WriteTimeout,
        ClosedByPeer,
        IoFailed,
        TlsFailed,
    };
    Kind kind = None;
    int sysError = 0;  // errno where one applies
    std::string message;
    explicit operator bool() const { return kind != None; }
};

// Callbacks of a client, all on the loop's thread; each has an empty default.
class AsyncTcpClientDelegate {
public:
    virtual ~AsyncTcpClientDelegate() = default;
    // Connected (after the TLS handshake when TLS is on).
    virtual void socket(AsyncTcpClient& sock, const std::string& host, std::uint16_t port);
    // Data for the queued read with this tag: whatever had arrived, at least one byte.
    virtual void socket(AsyncTcpClient& sock, const std::vector<std::uint8_t>& data, long tag);
    // The queued write with this tag has been handed to the kernel completely.
    virtual void socket(AsyncTcpClient& sock, long tag);
    // The connection ended (a failed connect included); error is None for a requested close.
    virtual void socketDidDisconnect(AsyncTcpClient& sock, const SocketError& error);
};

struct TlsSettings {
    bool enabled = false;
    std::string serverName;  // for SNI and host name checks; empty: none
    bool verifyPeer = true;
    std::string caFile;  // empty: the system's default trust store
};

class AsyncTcpClient : public std::enable_shared_from_this<AsyncTcpClient> {
public:
    using Duration = MainLoop::Duration;
    using Bytes = std::vector<std::uint8_t>;
    // A time-out of zero or less means none.
    static constexpr Duration kNoTimeout = Duration::zero();

    static std::shared_ptr<AsyncTcpClient> create(MainLoop& loop, AsyncTcpClientDelegate* delegate = nullptr);
    ~AsyncTcpClient();
    AsyncTcpClient(const AsyncTcpClient&) = delete;
    AsyncTcpClient& operator=(const AsyncTcpClient&) = delete;

    void setDelegate(AsyncTcpClientDelegate* delegate) { delegate_ = delegate; }
    AsyncTcpClientDelegate* delegate() const { return delegate_; }

    // Turns TLS on for the next connect.
    void startTLS(TlsSettings settings);

    // Starts a connect to a socket address (IPv4 or IPv6). False, with the reason in
    // `error`, when the connect cannot be started; then no callback follows. A connect that
    // starts and fails later is reported through socketDidDisconnect.
    bool connectToAddress(const sockaddr* address, socklen_t length, Duration timeout, std::string* error = nullptr);
    bool connectToAddress(const Bytes& addressBytes, Duration timeout, std::string* error = nullptr);

    void writeData(Bytes data, Duration timeout, long tag);
    // The same for bytes the caller keeps: what the kernel takes at once is never copied.
    void writeData(std::span<const std::uint8_t> data, Duration timeout, long tag);
    void readData(Duration timeout, long tag);

    // Closes at once; the delegate hears socketDidDisconnect with None.
    void disconnect();
    // Closes once every queued write is out (or failed); reads are not waited for.
    void disconnectAfterWriting();

    bool isConnected() const { return state_ == State::Connected; }
    std::size_t queuedReads() const { return reads_.size(); }
    bool isDisconnected() const { return state_ == State::Idle || state_ == State::Closed; }
    // What the kernel says of the bytes sent (see TcpSendState); nullopt unless connected.
    std::optional<TcpSendState> sendState() const;
    // Turns the kernel's probes of a quiet connection on (see TcpKeepAlive); false unless
    // connected and taken. A connection they end reports IoFailed with ETIMEDOUT.
    bool setKeepAlive(const TcpKeepAlive& probes);
    std::optional<TcpKeepAlive> keepAlive() const;
    const std::string& connectedHost() const { return host_; }
    std::uint16_t connectedPort() const { return port_; }

    // See AddressLookup.h.
    static std::string getProperIPWithAddress(const std::string& host, std::uint16_t port);

    // Longest time a client asked to disconnect after writing waits for its writes.
    static constexpr std::chrono::seconds kDrainLimit{30};
    // Unread input kept while no read is queued; beyond it the socket is not read.
    static constexpr std::size_t kMaxBufferedInput = 4 * 1024 * 1024;

private:
    enum class State { Idle, Connecting, Handshaking, Connected, Closed };
    struct Write {
        Bytes data;
        std::size_t done = 0;
        Duration timeout;
        long tag;
    };
    struct Read {
        Duration timeout;
        long tag;
    };

    AsyncTcpClient(MainLoop& loop, AsyncTcpClientDelegate* delegate);

    void onIo(unsigned events);
    void onConnectReady();
    void beginTls();
    void continueHandshake();
    void finishConnect();
    void pump(bool readable = true);
    bool readAvailable();
    bool writePending();
    bool sendPlain(const std::uint8_t* p, std::size_t left, std::size_t& sent);
    bool sendTls(const std::uint8_t* p, std::size_t left, std::size_t& sent);
    bool finishWrite(long tag);
    void deliverReads();
    void armHeadTimers();
    void updateInterest();
    void setInterest(unsigned events);
    void fail(SocketError::Kind kind, int sysError, std::string message);
    void closeNow(const SocketError& error, bool notify);

    MainLoop& loop_;
    AsyncTcpClientDelegate* delegate_;
    State state_ = State::Idle;
    int fd_ = -1;
    std::string host_;
    std::uint16_t port_ = 0;
    ScopedWatch watch_;
    ScopedTimer connectTimer_;
    ScopedTimer readTimer_;
    ScopedTimer writeTimer_;
    ScopedTimer drainTimer_;
    std::deque<Write> writes_;
    std::deque<Read> reads_;
    Bytes input_;
    Bytes spare_;  // an emptied earlier input, kept for its capacity
    static constexpr std::size_t kSpareLimit = 64 * 1024;
    unsigned interest_ = 0;  // what watch_ waits for
    bool peerClosed_ = false;
    bool disconnectAfterWrites_ = false;

    TlsSettings tls_;
    SSL_CTX* sslCtx_ = nullptr;
    SSL* ssl_ = nullptr;
    bool sslWantsWrite_ = false;
};

}  // namespace platform
