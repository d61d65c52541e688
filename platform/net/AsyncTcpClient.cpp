#include "net/AsyncTcpClient.h"

#include "net/AddressLookup.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>

namespace platform {

void AsyncTcpClientDelegate::socket(AsyncTcpClient&, const std::string&, std::uint16_t) {}
void AsyncTcpClientDelegate::socket(AsyncTcpClient&, const std::vector<std::uint8_t>&, long) {}
void AsyncTcpClientDelegate::socket(AsyncTcpClient&, long) {}
void AsyncTcpClientDelegate::socketDidDisconnect(AsyncTcpClient&, const SocketError&) {}

namespace {

std::string sslErrorText() {
    unsigned long e = ERR_get_error();
    if (!e) return "TLS failure";
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    ERR_clear_error();
    return buf;
}

}  // namespace

std::shared_ptr<AsyncTcpClient> AsyncTcpClient::create(MainLoop& loop, AsyncTcpClientDelegate* delegate) {
    return std::shared_ptr<AsyncTcpClient>(new AsyncTcpClient(loop, delegate));
}

AsyncTcpClient::AsyncTcpClient(MainLoop& loop, AsyncTcpClientDelegate* delegate) : loop_(loop), delegate_(delegate) {}

AsyncTcpClient::~AsyncTcpClient() {
    watch_.remove();
    if (ssl_) SSL_free(ssl_);
    if (sslCtx_) SSL_CTX_free(sslCtx_);
    if (fd_ >= 0) ::close(fd_);
}

std::string AsyncTcpClient::getProperIPWithAddress(const std::string& host, std::uint16_t port) {
    return platform::getProperIPWithAddress(host, port);
}

void AsyncTcpClient::startTLS(TlsSettings settings) {
    tls_ = std::move(settings);
    tls_.enabled = true;
    // OpenSSL writes to the socket with write(), which cannot be told MSG_NOSIGNAL.
    static std::once_flag ignorePipe;
    std::call_once(ignorePipe, [] { std::signal(SIGPIPE, SIG_IGN); });
}

bool AsyncTcpClient::connectToAddress(const Bytes& addressBytes, Duration timeout, std::string* error) {
    if (addressBytes.size() < sizeof(sa_family_t) || addressBytes.size() > sizeof(sockaddr_storage)) {
        if (error) *error = "bad socket address";
        return false;
    }
    sockaddr_storage ss{};
    std::memcpy(&ss, addressBytes.data(), addressBytes.size());
    return connectToAddress(reinterpret_cast<const sockaddr*>(&ss), static_cast<socklen_t>(addressBytes.size()),
                            timeout, error);
}

bool AsyncTcpClient::connectToAddress(const sockaddr* address, socklen_t length, Duration timeout, std::string* error) {
    auto refuse = [&](const std::string& why) {
        if (error) *error = why;
        if (fd_ >= 0) {
            watch_.remove();
            ::close(fd_);
            fd_ = -1;
        }
        return false;
    };
    if (state_ != State::Idle) return refuse("already connected or connecting");
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        auto* sin = reinterpret_cast<const sockaddr_in*>(address);
        inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text);
        port_ = ntohs(sin->sin_port);
    } else if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        auto* sin6 = reinterpret_cast<const sockaddr_in6*>(address);
        inet_ntop(AF_INET6, &sin6->sin6_addr, text, sizeof text);
        port_ = ntohs(sin6->sin6_port);
    } else {
        return refuse("unsupported socket address");
    }
    host_ = text;

    fd_ = ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return refuse(std::generic_category().message(errno));
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd_, address, length) != 0 && errno != EINPROGRESS)
        return refuse(std::generic_category().message(errno));

    std::weak_ptr<AsyncTcpClient> weak = weak_from_this();
    watch_ = loop_.watch(fd_, IoWritable, [weak](unsigned events) {
        if (auto self = weak.lock()) self->onIo(events);
    });
    if (!watch_.active()) return refuse("cannot watch the socket");
    interest_ = IoWritable;
    state_ = State::Connecting;
    if (timeout > Duration::zero()) {
        connectTimer_ = loop_.postDelayed(timeout, [weak] {
            if (auto self = weak.lock()) self->fail(SocketError::ConnectTimeout, ETIMEDOUT, "connect timed out");
        });
    }
    return true;
}

void AsyncTcpClient::writeData(Bytes data, Duration timeout, long tag) {
    if (state_ == State::Closed || disconnectAfterWrites_) return;
    writes_.push_back({std::move(data), 0, timeout, tag});
    if (state_ == State::Connected) {
        // With nothing queued ahead of it the write goes to the kernel now: waiting for the
        // loop to report the socket writable would cost two watch changes and a wake-up per
        // request. Whatever the kernel does not take waits for writability as before.
        if (writes_.size() == 1 && !ssl_) {
            auto self = shared_from_this();
            if (!writePending()) return;
        }
        armHeadTimers();
        updateInterest();
    }
}

void AsyncTcpClient::writeData(std::span<const std::uint8_t> data, Duration timeout, long tag) {
    if (state_ == State::Closed || disconnectAfterWrites_) return;
    std::size_t sent = 0;
    if (state_ == State::Connected && writes_.empty() && !ssl_) {
        auto self = shared_from_this();
        if (!sendPlain(data.data(), data.size(), sent)) return;
        if (sent == data.size()) {
            if (!finishWrite(tag)) return;
            armHeadTimers();
            updateInterest();
            return;
        }
    }
    writes_.push_back({Bytes(data.begin(), data.end()), sent, timeout, tag});
    if (state_ == State::Connected) {
        armHeadTimers();
        updateInterest();
    }
}

void AsyncTcpClient::readData(Duration timeout, long tag) {
    if (state_ == State::Closed) return;
    reads_.push_back({timeout, tag});
    if (state_ == State::Connected) {
        if (!input_.empty()) {
            // The delegate hears of the waiting input now and may let go of the client.
            auto self = shared_from_this();
            deliverReads();
            if (state_ != State::Connected) return;
        }
        armHeadTimers();
        updateInterest();
    }
}

void AsyncTcpClient::disconnect() {
    if (state_ == State::Closed) return;
    auto self = shared_from_this();
    closeNow({}, true);
}

void AsyncTcpClient::disconnectAfterWriting() {
    if (state_ == State::Closed) return;
    if (state_ == State::Idle || writes_.empty()) {
        disconnect();
        return;
    }
    disconnectAfterWrites_ = true;
    reads_.clear();
    readTimer_.cancel();
    // The loop's pending call owns the client until the writes are out or the limit
    // passes; a loop that goes away first takes the client with it.
    auto self = shared_from_this();
    drainTimer_ = loop_.postDelayed(std::chrono::duration_cast<Duration>(kDrainLimit),
                                    [self] { self->fail(SocketError::WriteTimeout, ETIMEDOUT, "writes not drained"); });
}

// The watch's callback holds the client for the whole call, so nothing below needs to.
void AsyncTcpClient::onIo(unsigned events) {
    switch (state_) {
    case State::Connecting: onConnectReady(); break;
    case State::Handshaking: continueHandshake(); break;
    case State::Connected:
        // A socket reported only writable has nothing to read; TLS may need reads either way.
        pump(ssl_ || (events & (IoReadable | IoError)) != 0);
        break;
    default: break;
    }
}

void AsyncTcpClient::onConnectReady() {
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err == EINPROGRESS || err == EALREADY) return;
    if (err != 0) {
        fail(SocketError::ConnectFailed, err, std::generic_category().message(err));
        return;
    }
    if (tls_.enabled)
        beginTls();
    else
        finishConnect();
}

void AsyncTcpClient::beginTls() {
    sslCtx_ = SSL_CTX_new(TLS_client_method());
    if (!sslCtx_) return fail(SocketError::TlsFailed, 0, sslErrorText());
    SSL_CTX_set_min_proto_version(sslCtx_, TLS1_2_VERSION);
    if (tls_.verifyPeer) {
        SSL_CTX_set_verify(sslCtx_, SSL_VERIFY_PEER, nullptr);
        bool trusted = tls_.caFile.empty() ? SSL_CTX_set_default_verify_paths(sslCtx_) == 1
                                           : SSL_CTX_load_verify_locations(sslCtx_, tls_.caFile.c_str(), nullptr) == 1;
        if (!trusted) return fail(SocketError::TlsFailed, 0, sslErrorText());
    }
    ssl_ = SSL_new(sslCtx_);
    if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1) return fail(SocketError::TlsFailed, 0, sslErrorText());
    if (!tls_.serverName.empty()) {
        SSL_set_tlsext_host_name(ssl_, tls_.serverName.c_str());
        if (tls_.verifyPeer) SSL_set1_host(ssl_, tls_.serverName.c_str());
    }
    state_ = State::Handshaking;
    continueHandshake();
}

void AsyncTcpClient::continueHandshake() {
    ERR_clear_error();
    int rc = SSL_connect(ssl_);
    if (rc == 1) {
        finishConnect();
        return;
    }
    int e = SSL_get_error(ssl_, rc);
    if (e == SSL_ERROR_WANT_READ) {
        setInterest(IoReadable);
    } else if (e == SSL_ERROR_WANT_WRITE) {
        setInterest(IoWritable);
    } else {
        fail(SocketError::TlsFailed, 0, sslErrorText());
    }
}

void AsyncTcpClient::finishConnect() {
    connectTimer_.cancel();
    state_ = State::Connected;
    if (delegate_) {
        auto self = shared_from_this();
        delegate_->socket(*this, host_, port_);
        if (state_ != State::Connected) return;
    }
    armHeadTimers();
    pump();
}

// One round of I/O: write what can be written, read what has arrived, hand it to queued
// reads, then decide what to wait for. Runs only inside onIo().
void AsyncTcpClient::pump(bool readable) {
    if (!writePending()) return;
    if (state_ != State::Connected) return;
    if (readable && !readAvailable()) return;
    deliverReads();
    if (state_ != State::Connected) return;
    if (peerClosed_) {
        fail(SocketError::ClosedByPeer, 0, "closed by peer");
        return;
    }
    if (disconnectAfterWrites_ && writes_.empty()) {
        closeNow({}, true);
        return;
    }
    armHeadTimers();
    updateInterest();
}

std::optional<std::size_t> AsyncTcpClient::unacknowledgedBytes() const {
    if (state_ != State::Connected || fd_ < 0) return std::nullopt;
    int inKernel = 0;
    // SIOCOUTQ: what the send queue holds, sent and not acknowledged or not sent yet.
    if (::ioctl(fd_, SIOCOUTQ, &inKernel) != 0 || inKernel < 0) return std::nullopt;
    std::size_t queued = 0;
    for (const Write& w : writes_) queued += w.data.size() - w.done;
    return queued + static_cast<std::size_t>(inKernel);
}

// False when the connection failed.
bool AsyncTcpClient::writePending() {
    sslWantsWrite_ = false;
    while (!writes_.empty()) {
        Write& w = writes_.front();
        const std::uint8_t* p = w.data.data() + w.done;
        std::size_t left = w.data.size() - w.done;
        if (left > 0) {
            std::size_t sent = 0;
            if (!(ssl_ ? sendTls(p, left, sent) : sendPlain(p, left, sent))) return false;
            w.done += sent;
            if (sent < left) return true;  // the rest waits for the socket to take it
        }
        long tag = w.tag;
        writes_.pop_front();
        if (!finishWrite(tag)) return false;
        armHeadTimers();
    }
    return true;
}

// One TLS write of what is left. False when the connection failed.
bool AsyncTcpClient::sendTls(const std::uint8_t* p, std::size_t left, std::size_t& sent) {
    sent = 0;
    ERR_clear_error();
    int rc = SSL_write(ssl_, p, static_cast<int>(std::min<std::size_t>(left, 1 << 30)));
    if (rc > 0) {
        sent = static_cast<std::size_t>(rc);
        return true;
    }
    int e = SSL_get_error(ssl_, rc);
    if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) {
        sslWantsWrite_ = e == SSL_ERROR_WANT_WRITE;
        return true;
    }
    fail(SocketError::TlsFailed, 0, sslErrorText());
    return false;
}

// Sends what the kernel takes now. False when the connection failed.
bool AsyncTcpClient::sendPlain(const std::uint8_t* p, std::size_t left, std::size_t& sent) {
    sent = 0;
    while (sent < left) {
        ssize_t n = ::send(fd_, p + sent, left - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            if (errno == EINTR) continue;
            fail(SocketError::IoFailed, errno, std::generic_category().message(errno));
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// A write is out: its time-out goes and the delegate hears of it. False when the delegate
// closed the connection.
bool AsyncTcpClient::finishWrite(long tag) {
    writeTimer_.cancel();
    if (delegate_) {
        delegate_->socket(*this, tag);
        if (state_ != State::Connected) return false;
    }
    return true;
}

// False when the connection failed. Sets peerClosed_ at end of stream.
bool AsyncTcpClient::readAvailable() {
    std::uint8_t buf[16384];
    while (input_.size() < kMaxBufferedInput && !peerClosed_) {
        ssize_t n;
        if (ssl_) {
            ERR_clear_error();
            int rc = SSL_read(ssl_, buf, sizeof buf);
            if (rc <= 0) {
                int e = SSL_get_error(ssl_, rc);
                if (e == SSL_ERROR_WANT_READ) return true;
                if (e == SSL_ERROR_WANT_WRITE) {
                    sslWantsWrite_ = true;
                    return true;
                }
                if (e == SSL_ERROR_ZERO_RETURN) {
                    peerClosed_ = true;
                    return true;
                }
                if (e == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
                    peerClosed_ = true;  // end of stream without close_notify
                    return true;
                }
                fail(SocketError::TlsFailed, 0, sslErrorText());
                return false;
            }
            n = rc;
        } else {
            n = ::recv(fd_, buf, sizeof buf, 0);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
                fail(SocketError::IoFailed, errno, std::generic_category().message(errno));
                return false;
            }
            if (n == 0) {
                peerClosed_ = true;
                return true;
            }
        }
        input_.insert(input_.end(), buf, buf + n);
        // A short read emptied the socket; the level-triggered watch reports anything
        // (data or the end) that comes after, so asking again would only cost a call.
        if (!ssl_ && static_cast<std::size_t>(n) < sizeof buf) break;
    }
    return true;
}

void AsyncTcpClient::deliverReads() {
    while (!input_.empty() && !reads_.empty() && state_ == State::Connected) {
        long tag = reads_.front().tag;
        reads_.pop_front();
        readTimer_.cancel();
        // The delegate gets the input as it stands; the next input goes into the spare
        // buffer, which keeps the capacity of an earlier delivery so that a steady stream of
        // answers reads without allocating.
        Bytes data = std::exchange(input_, std::move(spare_));
        input_.clear();
        if (delegate_) delegate_->socket(*this, data, tag);
        if (data.capacity() <= kSpareLimit && data.capacity() > spare_.capacity()) {
            data.clear();
            spare_ = std::move(data);
        }
    }
}

// Runs after every round of I/O: the cheap checks come first, so reads and writes without
// a time-out never touch the loop's timer table.
void AsyncTcpClient::armHeadTimers() {
    if (state_ != State::Connected) return;
    if (!reads_.empty() && reads_.front().timeout > Duration::zero() && !readTimer_.active()) {
        readTimer_ = loop_.postDelayed(reads_.front().timeout, [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->fail(SocketError::ReadTimeout, ETIMEDOUT, "read timed out");
        });
    }
    if (!writes_.empty() && writes_.front().timeout > Duration::zero() && !writeTimer_.active()) {
        writeTimer_ = loop_.postDelayed(writes_.front().timeout, [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->fail(SocketError::WriteTimeout, ETIMEDOUT, "write timed out");
        });
    }
}

void AsyncTcpClient::updateInterest() {
    if (state_ != State::Connected) return;
    unsigned events = 0;
    if (input_.size() < kMaxBufferedInput) events |= IoReadable;
    if (!writes_.empty() || sslWantsWrite_) events |= IoWritable;
    setInterest(events);
}

// Only this client changes its watch, so the interest it last set is the watch's own and
// an unchanged one needs no call into the loop.
void AsyncTcpClient::setInterest(unsigned events) {
    if (events == interest_) return;
    if (watch_.update(events)) interest_ = events;
}

void AsyncTcpClient::fail(SocketError::Kind kind, int sysError, std::string message) {
    if (state_ == State::Closed || state_ == State::Idle) return;
    auto self = shared_from_this();
    SocketError e;
    e.kind = kind;
    e.sysError = sysError;
    e.message = std::move(message);
    closeNow(e, true);
}

void AsyncTcpClient::closeNow(const SocketError& error, bool notify) {
    state_ = State::Closed;
    watch_.remove();
    connectTimer_.cancel();
    readTimer_.cancel();
    writeTimer_.cancel();
    drainTimer_.cancel();
    if (ssl_) {
        if (!error) SSL_shutdown(ssl_);
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    if (sslCtx_) {
        SSL_CTX_free(sslCtx_);
        sslCtx_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    writes_.clear();
    reads_.clear();
    input_.clear();
    if (notify && delegate_) delegate_->socketDidDisconnect(*this, error);
}

}  // namespace platform
