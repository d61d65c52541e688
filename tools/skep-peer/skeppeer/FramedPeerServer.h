#pragma once
// A loopback server that speaks the toy framing of the Skep peer tests: every frame is a
// 4-byte little-endian body length, a 4-byte little-endian sequence id and the body. Each
// request is answered with a frame of the same id and body, except:
//   - a body starting with "hold" is kept until release() or releaseAll();
//   - a body "close" ends the connection without an answer.
// The ids of the requests are recorded in arrival order. sendFrame() pushes a frame of the
// server's own to every open connection (an unsolicited answer).

#include "loopbackio/LoopbackIo.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class FramedPeerServer {
public:
    static constexpr std::size_t kHeadSize = 8;
    static constexpr std::uint32_t kMaxBody = 1 << 20;

    FramedPeerServer();
    ~FramedPeerServer();
    FramedPeerServer(const FramedPeerServer&) = delete;
    FramedPeerServer& operator=(const FramedPeerServer&) = delete;

    std::uint16_t port() const { return listener_->port(); }

    // Ids of the requests received so far, in order.
    std::vector<std::uint32_t> received();
    // Waits until at least n requests have arrived; false after timeoutMs.
    bool waitReceived(std::size_t n, int timeoutMs = 3000);
    // Answers a held request; false when no request of that id is held.
    bool release(std::uint32_t seq);
    void releaseAll();
    void sendFrame(std::uint32_t seq, const std::string& body);

    static std::string frame(std::uint32_t seq, const std::string& body);

private:
    struct Held {
        int fd;
        std::string body;
    };

    void serve(int fd);
    void answer(int fd, std::uint32_t seq, const std::string& body);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint32_t> received_;
    std::map<std::uint32_t, Held> held_;
    std::vector<int> open_;
    std::mutex writeMutex_;
    std::unique_ptr<loopback::Listener> listener_;
};
