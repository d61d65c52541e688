#pragma once
// The application core's interval timers: main-thread timers, fired by RunMainThreadTimers
// (the host calls it once a second), and worker timers, fired by the core's thread "Timer"
// when it runs. A timer is due when more whole seconds than its interval have passed since
// it last fired (or was set): interval 0 fires on every one-second pump, N every N + 1.
//
// Ids come from one counter shared by both tables, start at 1 and are never reused; any
// thread may set a timer. Each table has its own recursive lock, held while its callbacks
// run, so a callback may set and kill timers (its own included): a timer added during a
// walk waits for the next one, and a timer killed during a walk does not fire after it.
// The worker stops by a flag and a condition variable; a worker still inside a callback
// when the stop's wait runs out is logged and detached, never cancelled. The tables and
// the worker's state are shared with the thread, so a detached worker never touches freed
// memory of its own (the timers it calls are their owners' business).

#include "appcore/IEventHook.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class CCoreTimers {
 public:
  // Seconds since 1970.
  using Clock = std::function<INT64()>;

  explicit CCoreTimers(Clock clock = {}, std::chrono::milliseconds workerPeriod = std::chrono::milliseconds(1000));
  ~CCoreTimers();
  CCoreTimers(const CCoreTimers&) = delete;
  CCoreTimers& operator=(const CCoreTimers&) = delete;

  int SetTimer(int nSeconds, qor::mobile::IMBTimer* pITimer, bool bMainThread);
  // Ignores an id that neither table holds.
  void KillTimer(int nTimerID);
  void RunMainThreadTimers();
  // One pass over the worker table, as the thread "Timer" makes it every period.
  void RunWorkerTimers();

  // Starts the thread "Timer"; false when it already runs or cannot start.
  bool StartWorker();
  // Stops it, waiting up to the given time; false when the worker had to be detached.
  bool StopWorker(std::chrono::milliseconds wait = std::chrono::seconds(5));
  bool IsWorkerRunning() const { return m_worker.joinable(); }

 private:
  struct Entry {
    INT64 nLastFire;
    UINT nInterval;
    qor::mobile::IMBTimer* pITimer;
    bool bMainThread;
  };
  struct Table {
    std::recursive_mutex lock;
    std::map<UINT, Entry> entries;
  };
  struct Shared {
    Clock clock;
    std::chrono::milliseconds period;
    Table mainTable;
    Table workerTable;
    std::mutex stateLock;
    std::condition_variable wake;
    bool bStopping = false;
    bool bEnded = false;
  };

  static void Walk(Shared& shared, Table& table, bool bMainThread);
  static void WorkerLoop(const std::shared_ptr<Shared>& shared);

  std::atomic<UINT> m_nNextID{1};
  std::shared_ptr<Shared> m_shared;
  std::thread m_worker;
};
