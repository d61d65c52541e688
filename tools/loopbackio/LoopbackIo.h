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

class Listener {
public:
    using Handler = std::function<void(int fd)>;
    explicit Listener(Handler handler);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    std::uint16_t port() const { return port_; }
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
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::list<Connection> connections_;
    std::thread acceptThread_;
};

}  // namespace loopback
