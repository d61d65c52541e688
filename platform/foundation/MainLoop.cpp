#include "foundation/MainLoop.h"

#include "foundation/Log.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

constexpr uint64_t kWakeId = 1;
constexpr uint64_t kTimerFdId = 2;
constexpr uint64_t kFirstId = 16;

std::atomic<MainLoop*> g_mainLoop{nullptr};

uint32_t toEpoll(unsigned events) {
    uint32_t e = 0;
    if (events & IoReadable) e |= EPOLLIN | EPOLLRDHUP;
    if (events & IoWritable) e |= EPOLLOUT;
    return e;
}

unsigned fromEpoll(uint32_t e, unsigned interest) {
    unsigned r = 0;
    if (e & (EPOLLIN | EPOLLRDHUP | EPOLLPRI)) r |= IoReadable;
    if (e & EPOLLOUT) r |= IoWritable;
    if (e & (EPOLLERR | EPOLLHUP)) {
        r |= IoError;
        // A reader learns of the hang-up by reading end-of-file or the error.
        if (interest & IoReadable) r |= IoReadable;
        if (interest & IoWritable) r |= IoWritable;
    }
    return r & (interest | IoError);
}

// One read empties an eventfd (not in semaphore mode) and a timerfd alike.
void drain(int fd) {
    uint64_t v;
    [[maybe_unused]] ssize_t n = ::read(fd, &v, sizeof v);
}

template <class F>
bool invoke(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::error("MainLoop: callback threw: ", e.what());
    } catch (...) {
        Log::error("MainLoop: callback threw a non-standard exception");
    }
    return true;
}

}  // namespace

namespace detail {

struct MainLoopState {
    struct Timer {
        Clock::time_point due;
        Clock::duration interval;  // zero for a one-shot call
        std::shared_ptr<MainLoop::Task> task;
    };
    struct Watch {
        int fd;
        unsigned events;
        std::shared_ptr<MainLoop::IoCallback> callback;
    };

    std::mutex mutex;
    std::shared_ptr<Clock> clock;
    // The timerfd runs on CLOCK_MONOTONIC, the steady clock's own. With that clock it alone
    // says when a delayed call falls due, so a turn needs the clock only after it went off
    // or was set anew; any other clock is read every turn.
    bool timerFdKeepsTime = false;
    // Counts the times the timerfd was set, so a turn can tell whether it was set before
    // its wait began.
    std::atomic<uint64_t> timerFdSettings{0};
    int epollFd = -1;
    int wakeFd = -1;
    int timerFd = -1;
    bool wakePending = false;
    bool timerFdArmed = false;
    Clock::time_point armedFor{};  // the due time the timerfd is set for, while armed
    std::atomic<bool> quitRequested{false};
    int turnsRunning = 0;  // turns on the loop's thread now running their calls
    uint64_t nextId = kFirstId;
    // A vector, not a deque: an empty one allocates nothing, so an idle turn stays free.
    std::vector<MainLoop::Task> posted;
    std::map<uint64_t, Timer> timers;
    std::set<std::pair<Clock::time_point, uint64_t>> timerOrder;
    std::map<uint64_t, Watch> watches;
    std::unordered_map<int, uint64_t> watchByFd;

    ~MainLoopState() {
        for (int fd : {timerFd, wakeFd, epollFd})
            if (fd >= 0) ::close(fd);
    }

    // Caller holds the mutex.
    void wake() {
        if (wakePending) return;
        uint64_t one = 1;
        if (::write(wakeFd, &one, sizeof one) == sizeof one) wakePending = true;
    }

    // Caller holds the mutex. Arms the timerfd for the earliest call so that fd() turns
    // readable when it falls due. Skips the system call when the timerfd is already set for
    // that call; `fired` says it went off since (a one-shot timerfd is then disarmed).
    void armTimerFd(bool fired) {
        bool want = !timerOrder.empty();
        if (!fired && want == timerFdArmed && (!want || armedFor == timerOrder.begin()->first)) return;
        timerFdArmed = want;
        if (want) armedFor = timerOrder.begin()->first;
        itimerspec its{};
        if (want) {
            auto diff = timerOrder.begin()->first - clock->now();
            auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(diff).count();
            if (ns < 1) ns = 1;
            its.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
            its.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
        }
        ::timerfd_settime(timerFd, 0, &its, nullptr);
        timerFdSettings.fetch_add(1, std::memory_order_release);
    }

    void eraseTimer(uint64_t id) {
        auto it = timers.find(id);
        if (it == timers.end()) return;
        timerOrder.erase({it->second.due, id});
        timers.erase(it);
    }

    void eraseWatch(uint64_t id) {
        auto it = watches.find(id);
        if (it == watches.end()) return;
        ::epoll_ctl(epollFd, EPOLL_CTL_DEL, it->second.fd, nullptr);
        watchByFd.erase(it->second.fd);
        watches.erase(it);
    }

    // A wait as epoll takes it: -1 for ever; rounded up so that a wait for a timer does not
    // end just before it is due.
    static int epollMs(Clock::duration wait) {
        if (wait == Clock::duration::max()) return -1;
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
        return static_cast<int>(std::min<long long>(ms, INT_MAX));
    }

    // How long a turn may wait for work: no wait with posted calls or a quit pending, at
    // most until the next delayed call. Both leave a descriptor readable (the eventfd, the
    // timerfd when it keeps time), so only a clock the timerfd does not follow is asked.
    int waitMsFor(Clock::duration timeout) {
        if (timerFdKeepsTime) return epollMs(timeout);
        std::lock_guard lock(mutex);
        Clock::duration wait = timeout;
        if (!posted.empty() || quitRequested)
            wait = Clock::duration::zero();
        else if (!timerOrder.empty())
            wait = std::min(wait, std::max(Clock::duration::zero(), timerOrder.begin()->first - clock->now()));
        return epollMs(wait);
    }

    // Caller holds the mutex. Appends the delayed calls due now, in order of due time.
    // `settingsBefore` is timerFdSettings as it stood before the turn's wait: when the
    // timerfd kept time, was set before the wait and did not go off, nothing was due when
    // the wait ended, and a call falling due since runs on the next turn.
    void collectDue(bool timerFdFired, uint64_t settingsBefore, std::vector<uint64_t>& due) {
        if (timerFdFired) drain(timerFd);
        if (timerOrder.empty()) return;
        if (timerFdKeepsTime && !timerFdFired && timerFdSettings.load(std::memory_order_acquire) == settingsBefore)
            return;
        auto now = clock->now();
        for (auto& [when, id] : timerOrder) {
            if (when > now) break;
            due.push_back(id);
        }
    }

    // Whether a turn must look for posted and due calls. A post leaves the eventfd readable
    // until the turn that runs it; when the timerfd keeps time, a call falls due only once
    // the timerfd goes off or is set anew. A turn whose complete list of ready descriptors
    // shows neither, from a wait that began after the last setting, has nothing to run but
    // its descriptors' callbacks (anything posted after the wait ended runs next turn).
    bool mayHavePostedOrDue(bool woken, bool timerFdFired, uint64_t settingsBefore, bool complete) const {
        return !timerFdKeepsTime || woken || timerFdFired || !complete ||
            timerFdSettings.load(std::memory_order_acquire) != settingsBefore;
    }

    // Runs the posted calls and collects the due delayed calls after them (they may add
    // some); a turn with no posted calls collects them under the same lock. A turn woken by
    // a descriptor alone usually has none, and then costs no allocation.
    bool runPosted(bool timerFdFired, uint64_t settingsBefore, std::vector<uint64_t>& due) {
        std::vector<MainLoop::Task> tasks;
        {
            std::lock_guard lock(mutex);
            // The eventfd holds a count exactly while a wake is pending (both change under
            // the mutex), so a turn without one skips the read.
            if (wakePending) {
                drain(wakeFd);
                wakePending = false;
            }
            tasks.swap(posted);
            if (tasks.empty()) {
                collectDue(timerFdFired, settingsBefore, due);
                return false;
            }
        }
        for (auto& task : tasks) invoke(task);
        std::lock_guard lock(mutex);
        collectDue(timerFdFired, settingsBefore, due);
        return true;
    }

    // The task of a due call, rescheduled when it repeats and forgotten when it does not;
    // null when an earlier callback cancelled it.
    std::shared_ptr<MainLoop::Task> takeDue(uint64_t id) {
        std::lock_guard lock(mutex);
        auto it = timers.find(id);
        if (it == timers.end()) return nullptr;
        auto task = it->second.task;
        if (it->second.interval == Clock::duration::zero()) {
            eraseTimer(id);
            return task;
        }
        auto now = clock->now();
        auto next = it->second.due + it->second.interval;
        if (next <= now) next = now + it->second.interval;
        timerOrder.erase({it->second.due, id});
        it->second.due = next;
        timerOrder.emplace(next, id);
        return task;
    }

    bool runDue(const std::vector<uint64_t>& due) {
        bool ran = false;
        for (uint64_t id : due) {
            if (auto task = takeDue(id)) ran = invoke(*task);
        }
        return ran;
    }

    // The callback of a ready watch with the readiness it asked for; null when an earlier
    // callback removed the watch or nothing it waits for is ready.
    std::shared_ptr<MainLoop::IoCallback> readyWatch(const epoll_event& event, unsigned& ready) {
        std::lock_guard lock(mutex);
        auto it = watches.find(event.data.u64);
        if (it == watches.end()) return nullptr;
        ready = fromEpoll(event.events, it->second.events);
        if (ready == IoNone) return nullptr;
        return it->second.callback;
    }

    bool runReady(const epoll_event* events, int n) {
        bool ran = false;
        for (int i = 0; i < n; ++i) {
            if (events[i].data.u64 < kFirstId) continue;
            unsigned ready = IoNone;
            if (auto callback = readyWatch(events[i], ready)) ran = invoke([&] { (*callback)(ready); });
        }
        return ran;
    }
};

}  // namespace detail

void TimerHandle::cancel() {
    if (id_ == 0) return;
    if (auto s = state_.lock()) {
        std::lock_guard lock(s->mutex);
        s->eraseTimer(id_);
    }
}

bool TimerHandle::active() const {
    auto s = state_.lock();
    if (!s) return false;
    std::lock_guard lock(s->mutex);
    return s->timers.count(id_) != 0;
}

void WatchHandle::remove() {
    if (auto s = state_.lock()) {
        std::lock_guard lock(s->mutex);
        s->eraseWatch(id_);
    }
}

bool WatchHandle::update(unsigned events) {
    auto s = state_.lock();
    if (!s) return false;
    std::lock_guard lock(s->mutex);
    auto it = s->watches.find(id_);
    if (it == s->watches.end()) return false;
    // Watches are level-triggered, so re-registering the same interest changes nothing;
    // clients call this after every round of I/O.
    if (it->second.events == events) return true;
    epoll_event ev{};
    ev.events = toEpoll(events);
    ev.data.u64 = id_;
    if (::epoll_ctl(s->epollFd, EPOLL_CTL_MOD, it->second.fd, &ev) != 0) return false;
    it->second.events = events;
    return true;
}

bool WatchHandle::active() const {
    auto s = state_.lock();
    if (!s) return false;
    std::lock_guard lock(s->mutex);
    return s->watches.count(id_) != 0;
}

MainLoop::MainLoop(std::shared_ptr<Clock> clock) : state_(std::make_shared<detail::MainLoopState>()) {
    auto& s = *state_;
    s.clock = clock ? std::move(clock) : SteadyClock::instance();
    s.timerFdKeepsTime = dynamic_cast<const SteadyClock*>(s.clock.get()) != nullptr;
    s.epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    s.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    s.timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (s.epollFd < 0 || s.wakeFd < 0 || s.timerFd < 0)
        throw std::system_error(errno, std::generic_category(), "MainLoop");
    for (auto [fd, id] : {std::pair{s.wakeFd, kWakeId}, std::pair{s.timerFd, kTimerFdId}}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = id;
        if (::epoll_ctl(s.epollFd, EPOLL_CTL_ADD, fd, &ev) != 0)
            throw std::system_error(errno, std::generic_category(), "MainLoop");
    }
}

MainLoop::~MainLoop() {
    MainLoop* self = this;
    g_mainLoop.compare_exchange_strong(self, nullptr);
}

const std::shared_ptr<Clock>& MainLoop::clock() const { return state_->clock; }

int MainLoop::fd() const { return state_->epollFd; }

MainLoop* MainLoop::main() { return g_mainLoop.load(); }

void MainLoop::setMain(MainLoop* loop) { g_mainLoop.store(loop); }

void MainLoop::post(Task task) {
    std::lock_guard lock(state_->mutex);
    state_->posted.push_back(std::move(task));
    state_->wake();
}

TimerHandle MainLoop::postDelayed(Duration delay, Task task) {
    return addTimer(delay, Duration::zero(), std::move(task));
}

TimerHandle MainLoop::postRepeating(Duration interval, Task task) {
    // A zero interval would spin the loop; one tick is the shortest period.
    if (interval <= Duration::zero()) interval = Duration(1);
    return addTimer(interval, interval, std::move(task));
}

TimerHandle MainLoop::addTimer(Duration delay, Duration interval, Task task) {
    auto& s = *state_;
    std::lock_guard lock(s.mutex);
    uint64_t id = s.nextId++;
    auto due = s.clock->now() + std::max(delay, Duration::zero());
    bool earliest = s.timerOrder.empty() || due < s.timerOrder.begin()->first;
    s.timers.emplace(id, detail::MainLoopState::Timer{due, interval, std::make_shared<Task>(std::move(task))});
    s.timerOrder.emplace(due, id);
    if (earliest) {
        s.armTimerFd(false);
        s.wake();  // a loop waiting on an older, later deadline must recompute its wait
    }
    return TimerHandle(state_, id);
}

WatchHandle MainLoop::watch(int fd, unsigned events, IoCallback callback) {
    auto& s = *state_;
    std::lock_guard lock(s.mutex);
    if (fd < 0 || s.watchByFd.count(fd)) return {};
    uint64_t id = s.nextId++;
    epoll_event ev{};
    ev.events = toEpoll(events);
    ev.data.u64 = id;
    if (::epoll_ctl(s.epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) return {};
    s.watches.emplace(id, detail::MainLoopState::Watch{fd, events, std::make_shared<IoCallback>(std::move(callback))});
    s.watchByFd.emplace(fd, id);
    return WatchHandle(state_, id);
}

bool MainLoop::runOnce(Duration timeout) {
    // Keep the state alive even if a callback destroys this loop's owner objects.
    auto keep = state_;
    auto& s = *keep;

    // Read before the wait: a setting of the timerfd after this point makes the turn read
    // the clock.
    const uint64_t settingsBefore = s.timerFdSettings.load(std::memory_order_acquire);
    const int waitMs = s.waitMsFor(timeout);
    constexpr int kMaxEvents = 64;
    epoll_event events[kMaxEvents];
    int n = ::epoll_wait(s.epollFd, events, kMaxEvents, waitMs);
    if (n < 0) n = 0;  // EINTR: treat as a turn with no descriptors ready
    bool woken = false;
    bool timerFdFired = false;
    for (int i = 0; i < n; ++i) {
        woken |= events[i].data.u64 == kWakeId;
        timerFdFired |= events[i].data.u64 == kTimerFdId;
    }

    std::vector<uint64_t> due;
    bool ran = false;
    ++s.turnsRunning;
    const struct TurnEnds {
        int& running;
        ~TurnEnds() { --running; }
    } turnEnds{s.turnsRunning};
    if (s.mayHavePostedOrDue(woken, timerFdFired, settingsBefore, n < kMaxEvents))
        ran = s.runPosted(timerFdFired, settingsBefore, due);
    ran |= s.runDue(due);
    ran |= s.runReady(events, n);

    // Only a call that ran or a timerfd that went off can leave the timerfd set for the
    // wrong time: a new earliest call sets it when it is added, and a cancelled one at
    // worst wakes the loop once for nothing.
    if (timerFdFired || !due.empty()) {
        std::lock_guard lock(s.mutex);
        s.armTimerFd(timerFdFired);
    }
    return ran;
}

bool MainLoop::inTurn() const { return state_->turnsRunning > 0; }

void MainLoop::run() {
    while (!state_->quitRequested.load()) runOnce(Duration::max());
    state_->quitRequested = false;
}

void MainLoop::quit() {
    state_->quitRequested = true;
    std::lock_guard lock(state_->mutex);
    state_->wake();
}

bool MainLoop::runUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    if (predicate()) return true;
    // The first turn may take the whole time-out, so a wait that one turn ends reads the
    // clock once.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto left = std::chrono::duration_cast<Duration>(timeout);
    for (;;) {
        if (left <= Duration::zero()) return predicate();
        runOnce(left);
        if (predicate()) return true;
        left = std::chrono::duration_cast<Duration>(deadline - std::chrono::steady_clock::now());
    }
}

}  // namespace platform
