/*
 * Reads length-prefixed frames from loopback connections, records their ids and, depending on the
 * body, echoes them, keeps them back or hangs up. serve() runs one connection and files held
 * requests; release() and releaseAll() take them out and answer later. mutex_ guards the records,
 * the held requests and the open descriptors, writeMutex_ the writes, and neither is taken while
 * the other is held. A request must have been read before release() can find it, which
 * waitReceived() lets a caller wait for.
 */
#include "skeppeer/FramedPeerServer.h"

#include <algorithm>
#include <chrono>
#include <sys/socket.h>

namespace {

std::uint32_t readLe32(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    // The unsigned cast keeps bytes from 0x80 up from sign-extending into the higher ones; 01 02
    // 00 00 gives 0x0201, 513.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    return value;
}

void appendLe32(std::string* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

FramedPeerServer::FramedPeerServer() : listener_(std::make_unique<loopback::Listener>([this](int fd) { serve(fd); })) {}

FramedPeerServer::~FramedPeerServer() { listener_->stop(); }

std::string FramedPeerServer::frame(std::uint32_t seq, const std::string& body) {
    std::string out;
    appendLe32(&out, static_cast<std::uint32_t>(body.size()));
    appendLe32(&out, seq);
    return out + body;
}

void FramedPeerServer::answer(int fd, std::uint32_t seq, const std::string& body) {
    std::lock_guard<std::mutex> lock(writeMutex_);
    loopback::writeAll(fd, frame(seq, body));
}

void FramedPeerServer::serve(int fd) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_.push_back(fd);
    }
    for (;;) {
        std::string head;
        if (!loopback::readExact(fd, kHeadSize, &head)) break;
        const std::uint32_t length = readLe32(head, 0);
        const std::uint32_t seq = readLe32(head, 4);
        if (length > kMaxBody) break;
        std::string body;
        if (!loopback::readExact(fd, length, &body)) break;
        bool hold = body.rfind("hold", 0) == 0;
        {
            // Recorded and filed under one lock, so a caller woken in waitReceived() finds the
            // held request in place. A second held request of the same id replaces the first.
            std::lock_guard<std::mutex> lock(mutex_);
            received_.push_back(seq);
            if (hold) held_[seq] = Held{fd, body};
        }
        changed_.notify_all();
        if (body == "close") break;
        if (!hold) answer(fd, seq, body);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
    // Held requests go with their connection, so a later release() returns false instead of
    // writing to this descriptor.
    for (auto it = held_.begin(); it != held_.end();) it = it->second.fd == fd ? held_.erase(it) : std::next(it);
    ::shutdown(fd, SHUT_RDWR);
}

std::vector<std::uint32_t> FramedPeerServer::received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

bool FramedPeerServer::waitReceived(std::size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return received_.size() >= n; });
}

bool FramedPeerServer::release(std::uint32_t seq) {
    Held held;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = held_.find(seq);
        if (it == held_.end()) return false;
        held = it->second;
        // Taken out before the write, so a second release of the id returns false and mutex_ is
        // free while the socket blocks.
        held_.erase(it);
    }
    answer(held.fd, seq, held.body);
    return true;
}

void FramedPeerServer::releaseAll() {
    std::map<std::uint32_t, Held> held;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held.swap(held_);
    }
    // The map yields ascending ids, not the order of arrival.
    for (const auto& entry : held) answer(entry.second.fd, entry.first, entry.second.body);
}

void FramedPeerServer::sendFrame(std::uint32_t seq, const std::string& body) {
    std::vector<int> open;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open = open_;
    }
    for (int fd : open) answer(fd, seq, body);
}
