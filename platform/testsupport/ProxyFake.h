#pragma once
// A loopback HTTP proxy for the connection tests. It reads one CONNECT head per
// connection and then, by its mode, opens the tunnel to the named target and relays, refuses
// with 407 (and stays open), says nothing, or closes the connection.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ProxyFake {
public:
    enum class Mode { Tunnel, Refuse, Silent, CloseAfterConnect };

    explicit ProxyFake(Mode mode);
    ~ProxyFake();

    std::uint16_t port() const { return port_; }
    void setMode(Mode mode) { mode_ = mode; }
    std::vector<std::string> heads() const;
    bool waitHeads(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    void run();
    void serve(int client);
    void relay(int a, int b);

    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<Mode> mode_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> heads_;
    std::thread thread_;
};
