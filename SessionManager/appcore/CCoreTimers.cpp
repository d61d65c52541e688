/*
 * Keeps interval timers in two tables keyed by id and fires the due ones by walking a table
 * against the clock. SetTimer and KillTimer edit the tables, while Walk does the firing for the
 * host's calls and for the worker thread alike. StartWorker, WorkerLoop and StopWorker share two
 * flags under stateLock: bStopping asks the thread to leave, and bEnded reports that it has left.
 */
#include "appcore/CCoreTimers.h"

#include "appcore/XLog.h"

#include <ctime>
#include <exception>
#include <vector>

CCoreTimers::CCoreTimers(Clock clock, std::chrono::milliseconds workerPeriod) : m_shared(std::make_shared<Shared>()) {
  m_shared->clock = clock ? std::move(clock) : Clock([] { return static_cast<INT64>(std::time(nullptr)); });
  m_shared->period = workerPeriod;
}

CCoreTimers::~CCoreTimers() { StopWorker(); }

int CCoreTimers::SetTimer(int nSeconds, qor::mobile::IMBTimer* pITimer, bool bMainThread) {
  const UINT nID = m_nNextID.fetch_add(1);
  Table& table = bMainThread ? m_shared->mainTable : m_shared->workerTable;
  std::lock_guard<std::recursive_mutex> lock(table.lock);
  table.entries[nID] = Entry{m_shared->clock(), static_cast<UINT>(nSeconds), pITimer, bMainThread};
  return static_cast<int>(nID);
}

void CCoreTimers::KillTimer(int nTimerID) {
  // The id does not tell which table holds it, so both are searched, one lock at a time.
  for (Table* table : {&m_shared->mainTable, &m_shared->workerTable}) {
    std::lock_guard<std::recursive_mutex> lock(table->lock);
    table->entries.erase(static_cast<UINT>(nTimerID));
  }
}

void CCoreTimers::RunMainThreadTimers() { Walk(*m_shared, m_shared->mainTable, true); }

void CCoreTimers::RunWorkerTimers() { Walk(*m_shared, m_shared->workerTable, false); }

void CCoreTimers::Walk(Shared& shared, Table& table, bool bMainThread) {
  std::lock_guard<std::recursive_mutex> lock(table.lock);
  // The ids present when the walk starts: callbacks may add or remove entries meanwhile.
  std::vector<UINT> ids;
  ids.reserve(table.entries.size());
  for (const auto& [nID, entry] : table.entries) ids.push_back(nID);
  for (UINT nID : ids) {
    auto it = table.entries.find(nID);
    if (it == table.entries.end() || it->second.bMainThread != bMainThread) continue;
    const INT64 nNow = shared.clock();
    // With interval 5 set at second 100, a walk at 105 skips the timer (5 <= 5) and one at 106
    // fires it. A clock set back gives a negative difference, which becomes a huge unsigned one
    // and fires at once.
    if (static_cast<UINT>(nNow - it->second.nLastFire) <= it->second.nInterval) continue;
    if (it->second.pITimer) it->second.pITimer->OnTimer(static_cast<int>(nID));
    it = table.entries.find(nID);  // the callback may have killed it
    if (it != table.entries.end()) it->second.nLastFire = shared.clock();
  }
}

bool CCoreTimers::StartWorker() {
  if (m_worker.joinable()) return false;
  {
    // Cleared before the thread exists: a bEnded left from an earlier run would end StopWorker's
    // timed wait at once.
    std::lock_guard<std::mutex> lock(m_shared->stateLock);
    m_shared->bStopping = false;
    m_shared->bEnded = false;
  }
  try {
    m_worker = std::thread(WorkerLoop, m_shared);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void CCoreTimers::WorkerLoop(const std::shared_ptr<Shared>& shared) {
  MLOG_NOTICE(0, "%s", "启动定时器线程!");
  try {
    std::unique_lock<std::mutex> lock(shared->stateLock);
    while (!shared->bStopping) {
      if (shared->wake.wait_for(lock, shared->period, [&] { return shared->bStopping; })) break;
      // Callbacks run without stateLock, so StopWorker can set its flag and time its wait
      // meanwhile.
      lock.unlock();
      Walk(*shared, shared->workerTable, false);
      lock.lock();
    }
  } catch (...) {
    MLOG_ERR(-1, "%s", "定时器线程执行异常!");
  }
  // An exception has already released the loop's lock by unwinding, so it can be taken again here,
  // and bEnded is set on that path too.
  std::lock_guard<std::mutex> lock(shared->stateLock);
  shared->bStopping = false;
  shared->bEnded = true;
  shared->wake.notify_all();
}

bool CCoreTimers::StopWorker(std::chrono::milliseconds wait) {
  if (!m_worker.joinable()) return true;
  std::unique_lock<std::mutex> lock(m_shared->stateLock);
  m_shared->bStopping = true;
  m_shared->wake.notify_all();
  const bool bEnded = m_shared->wake.wait_for(lock, wait, [&] { return m_shared->bEnded; });
  lock.unlock();
  if (bEnded) {
    m_worker.join();
    return true;
  }
  MLOG_ERR(-1, "%s", "定时器线程未能在限定时间内退出, 已分离");
  m_worker.detach();
  return false;
}
