#pragma once
// Downloads byte ranges of files over plain HTTP/1.1 on a worker thread of its own ("DownFile"):
// callers queue range tasks from any thread; the worker sends one GET with a Range header per
// task, in queue order, over one kept-alive connection per host, and reports each outcome to
// the sink on its own thread. Nothing downloaded here is trusted: the upgrade that uses it
// checks signature and digest before use.
//
// A Content-Length beyond the range asked for is refused, so a server cannot make the
// downloader allocate what it likes. CancelAll (and the destructor) shut the connections
// down and stop the worker; a transfer in progress then reports nothing, and tasks still
// queued run when a later AddRangeTask starts the worker again. The worker stops by a flag
// and a condition variable, and it holds each connection by a shared reference, so a
// cancel never frees a socket under it. The sink is called with the downloader's lock held
// (so a cancel that has returned silences it): a sink's own lock comes after it, and a sink
// calls the downloader from another thread only with its own lock free.

#include "appcore/CDownNotify.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CPlexSock;
class CPlexSockModel;

class CHttpDownFile {
 public:
  // How a pause is taken (qsid 55 waits 150 ms after each answer); tests count instead.
  using Pause = std::function<void(std::chrono::milliseconds)>;

  CHttpDownFile(CDownNotify* pSink, int nQSID, Pause pause = {});
  virtual ~CHttpDownFile();
  CHttpDownFile(const CHttpDownFile&) = delete;
  CHttpDownFile& operator=(const CHttpDownFile&) = delete;

  // The task's id (1, 2, 3 ...). The host may carry ":port" (80 otherwise).
  int AddRangeTask(LPCSTR lpszHost, LPCSTR lpszPath, UINT nFirst, UINT nLength);
  void CancelAll();
  void RemoveHost(LPCSTR lpszHost);

  bool IsStopped() const;
  int GetLastCode() const;
  std::string GetLastErrorText() const;

 private:
  struct Task {
    int nTaskID;
    std::string host;
    std::string path;
    UINT nFirst;
    UINT nLength;
    int nKind;
  };

  void EnsureStarted();
  void Dojob();
  bool WaitForStop(std::chrono::milliseconds wait);
  void RunTask(const Task& task, const std::shared_ptr<CPlexSock>& sock);
  int SendAndReceive(CPlexSock& sock, const Task& task, const std::string& request, std::vector<BYTE>& buffer);
  void Fail(int nCode, const std::string& text);
  void StopWorker();

  CDownNotify* m_pSink;
  int m_nQSID;
  Pause m_pause;
  int m_nNextTaskID = 1;
  mutable std::recursive_mutex m_lock;
  std::deque<Task> m_tasks;
  std::map<std::string, std::shared_ptr<CPlexSock>> m_connections;
  std::unique_ptr<CPlexSockModel> m_pModel;
  bool m_bModelRunning = false;
  std::string m_strLastError;
  int m_nLastCode = 0;
  bool m_bStopped = false;
  std::thread m_worker;
  std::mutex m_stopLock;
  std::condition_variable m_stopSignal;
  bool m_bStopSignal = false;
};
