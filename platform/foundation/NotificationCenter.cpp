/*
 * Keeps registrations in a mutex-guarded map inside a shared state object and delivers each post
 * to the matching entries. Tokens refer to that state weakly, so one that outlives its centre
 * finds nothing to erase. A post gathers ids first and looks each one up again just before its
 * call, so the map may change between calls.
 */
#include "foundation/NotificationCenter.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace detail {

struct NotificationCenterState {
    struct Entry {
        std::string name;
        const void* sender;
        // Shared so that post() can hold the function while it runs, even if the call erases its
        // own entry.
        std::shared_ptr<NotificationCenter::Observer> observer;
    };
    std::mutex mutex;
    // Starts at 1, so the 0 of an empty token matches no entry.
    uint64_t nextId = 1;
    std::map<uint64_t, Entry> entries;  // ordered by id: observers are called in order of adding
};

}  // namespace detail

ObserverToken& ObserverToken::operator=(ObserverToken&& o) noexcept {
    if (this != &o) {
        // Overwriting the fields alone would leave the old registration in the map with no token
        // to remove it.
        reset();
        state_ = std::move(o.state_);
        id_ = std::exchange(o.id_, 0);
    }
    return *this;
}

void ObserverToken::reset() {
    if (auto s = state_.lock()) {
        std::lock_guard lock(s->mutex);
        s->entries.erase(id_);
    }
    state_.reset();
    id_ = 0;
}

bool ObserverToken::active() const {
    auto s = state_.lock();
    if (!s) return false;
    std::lock_guard lock(s->mutex);
    return s->entries.count(id_) != 0;
}

NotificationCenter::NotificationCenter() : state_(std::make_shared<detail::NotificationCenterState>()) {}

NotificationCenter::~NotificationCenter() = default;

ObserverToken NotificationCenter::addObserver(std::string name, Observer observer, const void* sender) {
    std::lock_guard lock(state_->mutex);
    uint64_t id = state_->nextId++;
    state_->entries.emplace(id,
                            detail::NotificationCenterState::Entry{std::move(name), sender,
                                                                   std::make_shared<Observer>(std::move(observer))});
    return ObserverToken(state_, id);
}

void NotificationCenter::post(const Notification& n) {
    // Holds the state for the whole post, since an observer may destroy the centre.
    auto keep = state_;
    std::vector<uint64_t> ids;
    {
        std::lock_guard lock(keep->mutex);
        for (auto& [id, e] : keep->entries)
            if ((e.name.empty() || e.name == n.name) && (!e.sender || e.sender == n.sender)) ids.push_back(id);
    }
    for (uint64_t id : ids) {
        std::shared_ptr<Observer> observer;
        {
            // Held for the lookup only: the mutex is not recursive, and an observer that adds or
            // removes observers locks it again.
            std::lock_guard lock(keep->mutex);
            auto it = keep->entries.find(id);
            if (it == keep->entries.end()) continue;  // removed by an earlier observer
            observer = it->second.observer;
        }
        (*observer)(n);
    }
}

void NotificationCenter::post(std::string name, const void* sender, std::any info) {
    post(Notification{std::move(name), sender, std::move(info)});
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

}  // namespace platform
