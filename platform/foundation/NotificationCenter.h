#pragma once
// Named notifications delivered synchronously to observers.
//
// post() calls every matching observer on the calling thread before it returns; the program
// posts on the main thread (a worker hands the post to MainLoop::main() first). An observer
// may add or remove observers, itself included, while a post is running: one removed during
// a post is not called afterwards, one added during a post is first called by the next post.
//
// addObserver() returns an ObserverToken; destroying the token (or calling reset()) removes
// the observer, so an object holding its tokens as members cannot be called after it dies.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace platform {

struct Notification {
    std::string name;
    const void* sender = nullptr;  // identity only, never dereferenced here
    std::any info;  // optional payload; observers use std::any_cast
};

namespace detail {
struct NotificationCenterState;
}

class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(ObserverToken&& o) noexcept : state_(std::move(o.state_)), id_(std::exchange(o.id_, 0)) {}
    ObserverToken& operator=(ObserverToken&& o) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    ~ObserverToken() { reset(); }
    void reset();
    bool active() const;

private:
    friend class NotificationCenter;
    ObserverToken(std::weak_ptr<detail::NotificationCenterState> s, uint64_t id) : state_(std::move(s)), id_(id) {}
    std::weak_ptr<detail::NotificationCenterState> state_;
    uint64_t id_ = 0;
};

class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Observes notifications called `name` (every name when empty), from `sender` only when
    // it is not null. Registration is thread-safe.
    [[nodiscard]] ObserverToken addObserver(std::string name, Observer observer, const void* sender = nullptr);

    void post(const Notification& notification);
    void post(std::string name, const void* sender = nullptr, std::any info = {});

    // The program-wide centre (the one process-wide instance the design names).
    static NotificationCenter& defaultCenter();

private:
    std::shared_ptr<detail::NotificationCenterState> state_;
};

}  // namespace platform
