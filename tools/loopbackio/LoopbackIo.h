#pragma once
// Blocking socket helpers for the loopback fake servers, and a listener on 127.0.0.1 that
// runs one thread per connection. Everything is torn down by the destructor: the listener
// and every open connection are shut down and their threads joined.

#include <atomic>
#include <cstdint>
#include <functional>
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
    // Stops accepting and ends every connection; the destructor calls it.
    void stop();

private:
    void run();

    Handler handler_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<int> clients_;
    std::vector<std::thread> threads_;
    std::thread acceptThread_;
};

}  // namespace loopback
