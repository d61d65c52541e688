#pragma once
// Blocking socket helpers for the loopback fake servers, and a listener on 127.0.0.1 that
// runs one thread per connection. A connection whose handler has returned is closed and its
// thread joined at the next accept, so a server that serves hundreds of connections holds
// only the ones still open. Everything is torn down by the destructor: the listener and every
// open connection are shut down and their threads joined.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace loopback {

// Reads exactly n bytes; false when the peer closed first.
bool readExact(int fd, std::size_t n, std::string* out);
// Reads until `mark` is in *buffer (bytes after it stay there); false at the peer's close
// or when `limit` bytes came without it.
bool readUntil(int fd, const std::string& mark, std::string* buffer, std::size_t limit = 65536);
// Reads up to a NUL byte (not kept).
bool readUntilNul(int fd, std::string* out, std::size_t limit = 1024);
bool writeAll(int fd, const std::string& data);
// A connected socket to host:port (numeric or a name), or -1.
int connectTo(const std::string& host, std::uint16_t port);
// Copies both ways until either side closes.
void relay(int a, int b);
// "host:port" or "[v6]:port" split; false when malformed.
bool splitHostPort(const std::string& text, std::string* host, std::uint16_t* port);

// A listening TCP socket on an IPv4 address, closed when it goes. The loopback servers
// that poll their own clients accept from it; Listener below serves each connection on a
// thread of its own.
class ListeningSocket {
public:
    // Port 0 picks a free one. Throws std::runtime_error, naming `owner`, when the address
    // is not IPv4 or the socket cannot listen.
    ListeningSocket(const std::string& owner, const std::string& address, std::uint16_t port, bool nonBlocking);
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    int fd() const { return fd_; }
    std::uint16_t port() const { return port_; }
    // The next connection waiting (close-on-exec, and non-blocking when asked), or -1.
    int accept(bool nonBlocking) const;
    // Wakes a thread blocked in accept(), which then fails.
    void shutdown() const;
    void close();

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

class Listener {
public:
    using Handler = std::function<void(int fd)>;
    // Port 0 picks a free one (tests); a fixed port serves the local demo.
    explicit Listener(Handler handler, std::uint16_t port = 0);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    std::uint16_t port() const { return socket_.port(); }
    // Connections whose descriptor and thread the listener holds (ended ones not yet reaped
    // included): what the server itself adds to the process's figures.
    std::size_t heldConnections();
    // Stops accepting and ends every connection; the destructor calls it.
    void stop();

private:
    struct Connection {
        int fd;
        std::shared_ptr<std::atomic<bool>> done;
        std::thread thread;
    };

    void run();
    // Closes the connections whose handler has returned and joins their threads.
    void reapFinished();

    Handler handler_;
    ListeningSocket socket_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::list<Connection> connections_;
    std::thread acceptThread_;
};

}  // namespace loopback
