/*
 * Range tasks go into a queue that one worker thread empties: AddRangeTask appends and
 * EnsureStarted brings up the socket model and the thread, then Dojob takes a task and RunTask
 * sends it through SendAndReceive and hands the outcome to the sink. m_lock guards the queue, the
 * connection table and the last result, while m_stopLock guards just the stop flag the worker
 * sleeps on. Network work runs without m_lock, so callers can queue or cancel during a transfer.
 * Joining the worker must also happen without m_lock, because the worker takes it to finish.
 */
#include "appcore/CHttpDownFile.h"

#include "appcore/HttpRangeHead.h"
#include "appcore/TextHelpers.h"
#include "appcore/XLog.h"
#include "clib/ClibSafeFormat.h"
#include "net/CPlexSock.h"
#include "net/CPlexSockModel.h"

#include <cstdlib>
#include <new>
#include <string_view>

namespace {

// Also the pace of the queue: the worker waits this long before each task, and adding a task does
// not wake it early.
constexpr auto kPoll = std::chrono::milliseconds(50);
// Added to the range length when the buffer is sized, so a 1000-byte range gets 2024 bytes for
// head and body together.
constexpr int kHeadRoom = 1024;
constexpr int kHeadReads = 3;
constexpr int kPauseQSID = 55;

// "通信失败-->reason", or "通信失败-->reason(detail)".
std::string FailText(const char* lpszReason, const char* lpszDetail = nullptr) {
  std::string text = std::string("通信失败-->") + lpszReason;
  if (lpszDetail) text += std::string("(") + lpszDetail + ")";
  return text;
}

}  // namespace

CHttpDownFile::CHttpDownFile(CDownNotify* pSink, int nQSID, Pause pause)
    : m_pSink(pSink), m_nQSID(nQSID), m_pause(std::move(pause)) {
  // Calling an empty std::function throws, so a missing pause is replaced here once and RunTask
  // can call it unchecked.
  if (!m_pause) m_pause = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
}

CHttpDownFile::~CHttpDownFile() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // RunTask tests this pointer under the same lock, so after this block no further report can
    // start.
    m_pSink = nullptr;
    MLOG_INFO(0, "%s", "析构HTTP下载类,开始退出");
    m_bStopped = true;
    for (auto& [host, sock] : m_connections) {
      MLOG_INFO(0, "%s", "析构HTTP下载类,关闭socket链接");
      sock->Shutdown();
    }
    // Drops the table's references only; a socket in use lives on until the worker lets go of its
    // own.
    m_connections.clear();
  }
  if (m_pModel) MLOG_INFO(0, "%s", "析构HTTP下载类,等待线程退出");
  // Outside the lock, since a worker waiting for m_lock could never be joined. The model goes
  // after the join because the worker's sockets were built on it.
  StopWorker();
  if (m_pModel) {
    MLOG_INFO(0, "%s", "析构HTTP下载类,线程等待完成");
    m_pModel->Shutdown();
    m_pModel.reset();
  }
}

int CHttpDownFile::AddRangeTask(LPCSTR lpszHost, LPCSTR lpszPath, UINT nFirst, UINT nLength) {
  int nTaskID;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Numbered and queued under one lock, so ids rise in queue order even with several callers.
    nTaskID = m_nNextTaskID++;
    // Null texts become empty. The cuts at 255 and 259 bytes keep the request within the 1024-byte
    // buffer of RunTask.
    m_tasks.push_back(Task{nTaskID, std::string(lpszHost ? lpszHost : "").substr(0, 255),
                           std::string(lpszPath ? lpszPath : "").substr(0, 259), nFirst, nLength, 0});
  }
  // The id is returned even if starting fails; the task then stays queued and the failure shows in
  // GetLastCode.
  EnsureStarted();
  return nTaskID;
}

void CHttpDownFile::EnsureStarted() {
  const bool bOnWorker = m_worker.joinable() && m_worker.get_id() == std::this_thread::get_id();
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_pModel && m_bModelRunning && !m_bStopped && m_worker.joinable()) return;
    m_bStopped = false;
  }
  // A worker that left its loop after a cancel is joined before another starts.
  if (!bOnWorker) StopWorker();
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_pModel) m_pModel = std::make_unique<CPlexSockModel>(1);
  if (!m_bModelRunning) {
    // A failed start leaves m_bModelRunning false and the queue intact, so the next AddRangeTask
    // tries again.
    if (!m_pModel->Startup()) {
      m_nLastCode = -1;
      m_strLastError = "Startup 失败";
      return;
    }
    m_bModelRunning = true;
  }
  // When the sink cancels and then adds a task on the worker itself, clearing m_bStopped above is
  // enough: the loop is still running and takes the task on its next pass.
  if (bOnWorker || m_worker.joinable()) return;
  {
    std::lock_guard<std::mutex> stop(m_stopLock);
    // The flag stays set after a stop; left so, the new thread would end at its first wait.
    m_bStopSignal = false;
  }
  m_worker = std::thread([this] { Dojob(); });
}

void CHttpDownFile::StopWorker() {
  if (!m_worker.joinable()) return;
  {
    std::lock_guard<std::mutex> stop(m_stopLock);
    // Set under the lock the worker waits with, so the signal cannot fall between its test of the
    // flag and its sleep.
    m_bStopSignal = true;
  }
  m_stopSignal.notify_all();
  // A thread that joins itself gets an exception from std::thread.
  if (m_worker.get_id() == std::this_thread::get_id()) {
    m_worker.detach();  // asked from the sink: the worker ends after the call returns
    return;
  }
  m_worker.join();
}

void CHttpDownFile::CancelAll() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Stopped first: a transfer the shutdown breaks must not report.
    m_bStopped = true;
    for (auto& [host, sock] : m_connections) sock->Shutdown();
    m_connections.clear();
  }
  // On the worker, m_bStopped alone ends the loop at its next pass; the model stays up because the
  // thread is still inside a task.
  const bool bOnWorker = m_worker.joinable() && m_worker.get_id() == std::this_thread::get_id();
  if (!bOnWorker) StopWorker();
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_pModel && m_bModelRunning && !bOnWorker) {
    m_pModel->Shutdown();
    m_bModelRunning = false;
  }
}

void CHttpDownFile::RemoveHost(LPCSTR lpszHost) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // The key is the task's host text including any port, so "host" and "host:8080" are separate
  // connections.
  const auto it = m_connections.find(lpszHost ? lpszHost : "");
  if (it == m_connections.end()) return;
  it->second->Shutdown();
  m_connections.erase(it);
}

bool CHttpDownFile::IsStopped() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_bStopped;
}

int CHttpDownFile::GetLastCode() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_nLastCode;
}

std::string CHttpDownFile::GetLastErrorText() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_strLastError;
}

bool CHttpDownFile::WaitForStop(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> stop(m_stopLock);
  // Returns true once a stop is asked for, at once if the flag was already set, and false when the
  // time runs out; the predicate filters spurious wake-ups.
  return m_stopSignal.wait_for(stop, wait, [this] { return m_bStopSignal; });
}

void CHttpDownFile::Dojob() {
  while (!WaitForStop(kPoll)) {
    Task task;
    std::shared_ptr<CPlexSock> sock;
    {
      std::lock_guard<std::recursive_mutex> lock(m_lock);
      // Tested before a task is taken, so a cancel leaves the waiting ones in the queue.
      if (m_bStopped) break;
      if (m_tasks.empty()) continue;
      task = m_tasks.front();
      m_tasks.pop_front();
      // The reference points into the table: a new host gets an empty slot that the next line
      // fills, a known one reuses its socket.
      std::shared_ptr<CPlexSock>& kept = m_connections[task.host];
      if (!kept) kept = std::make_shared<CPlexSock>(m_pModel.get());
      sock = kept;
    }
    RunTask(task, sock);
  }
  MLOG_INFO(0, "%s", "线程接到信号开始退出");
  MLOG_INFO(0, "%s", "Dojob退出设置信号量");
  MLOG_INFO(0, "%s", "Dojob线程退出完成");
}

void CHttpDownFile::Fail(int nCode, const std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_nLastCode = nCode;
  m_strLastError = text;
}

void CHttpDownFile::RunTask(const Task& task, const std::shared_ptr<CPlexSock>& sock) {
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_nLastCode = 0;
    m_strLastError.clear();
  }
  char szRequest[1024];
  // The end of a Range is inclusive: nFirst 0 and nLength 1000 give "bytes=0-999".
  clibSafeFormat(szRequest, sizeof(szRequest),
                 "GET %s HTTP/1.1\r\nHost: %s\r\nAccept: "
                 "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,*/*;q=0.8\r\n"
                 "User-Agent: GeneralDownloadApplication\r\nConnection: keep-alive\r\nRange: bytes=%d-%d\r\n\r\n",
                 task.path.c_str(), task.host.c_str(), static_cast<int>(task.nFirst),
                 static_cast<int>(task.nFirst + task.nLength - 1));
  std::vector<BYTE> buffer;
  int nResult;
  try {
    buffer.resize(static_cast<size_t>(task.nLength) + kHeadRoom);
    nResult = SendAndReceive(*sock, task, szRequest, buffer);
  } catch (const std::bad_alloc&) {
    Fail(-2, FailText("接受缓冲区溢出!!!"));
    nResult = -2;
  }
  if (nResult >= 0 && m_nQSID == kPauseQSID) m_pause(std::chrono::milliseconds(150));  // outside the lock
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (nResult < 0) {
    if (m_bStopped || !m_pSink) return;
    const std::string text = StrUtf8ToGbk(m_strLastError);
    // A failure uses the same callback with a negative code, an empty etag, size 0 and the GBK
    // error text in place of the data.
    m_pSink->RangeNotify(task.nTaskID, task.path.c_str(), m_nLastCode, "", 0,
                         reinterpret_cast<const BYTE*>(text.data()), static_cast<int>(text.size()));
    return;
  }
  HttpRangeHead head;
  // Parsed again because SendAndReceive keeps its head to itself; the buffer now holds exactly
  // head and body.
  ParseHttpRangeHead(std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()), head);
  // The HTTP status is passed on unjudged: a 404 with a short body reaches the sink by this same
  // path as a 206, so the sink must look at the code.
  m_nLastCode = head.nStatus;
  if (head.bClose) sock->Close();  // kept in the table; the next task connects again
  if (m_bStopped || !m_pSink) return;
  m_pSink->RangeNotify(task.nTaskID, task.path.c_str(), m_nLastCode, head.etag.c_str(), head.nTotalSize,
                       buffer.data() + head.nHeadSize, static_cast<int>(buffer.size()) - head.nHeadSize);
}

// Returns 0 with the buffer cut to head plus body, or a negative code after Fail has stored the
// reason.
int CHttpDownFile::SendAndReceive(CPlexSock& sock, const Task& task, const std::string& request,
                                  std::vector<BYTE>& buffer) {
  if (!sock.IsOpen()) {
    std::string host = task.host;
    WORD nPort = 80;
    // "host:8080" connects to "host" on port 8080; the Host header still carries the full text.
    const size_t nColon = host.find(':');
    if (nColon != std::string::npos) {
      nPort = static_cast<WORD>(std::atoi(host.c_str() + nColon + 1));
      host.resize(nColon);
    }
    if (sock.Connect(host.c_str(), nPort) < 0) {
      Fail(-2, "连接无效!!");
      return -2;
    }
  }
  const int nSent = sock.Send(request.data(), static_cast<int>(request.size()));
  if (nSent <= 0) {
    Fail(nSent < 0 ? nSent : -1, FailText("发送失败!!!"));
    return nSent < 0 ? nSent : -1;
  }
  // The head: up to three reads into the room the range left.
  int nReceived = 0;
  HttpRangeHead head;
  bool bHead = false;
  const int nRoom = static_cast<int>(buffer.size()) - 1;
  for (int i = 0; i < kHeadReads && !bHead; ++i) {
    if (nReceived >= nRoom) {
      Fail(-2, FailText("接受缓冲区溢出!!!"));
      return -2;
    }
    // The std::min keeps the second argument from exceeding the third when fewer than ten bytes of
    // room are left.
    const int nRead = sock.Recv(buffer.data() + nReceived, std::min(10, nRoom - nReceived), nRoom - nReceived);
    if (nRead <= 0) {
      Fail(-1, FailText("接受失败!!!"));
      return -1;
    }
    nReceived += nRead;
    // The whole received part is parsed each time, so a head split over two reads is still
    // recognised.
    bHead = ParseHttpRangeHead(std::string_view(reinterpret_cast<const char*>(buffer.data()), nReceived), head);
  }
  if (!bHead) {
    Fail(-2, FailText("数据包过大!!!"));
    return -2;
  }
  // The end of the body is known only from Content-Length, so an answer without it, such as a
  // chunked one, is refused.
  if (!head.bHasLength) {
    Fail(-2, FailText("数据包格式错误!!!", "包内没有Content-Length字段"));
    return -2;
  }
  // A body longer than the range asked for is refused rather than allocated.
  if (head.nContentLength > static_cast<INT64>(task.nLength)) {
    Fail(-2, FailText("数据包格式错误!!!", "Content-Length超出请求范围"));
    return -2;
  }
  // With a 300-byte head and 1000 bytes announced the total is 1300; if 800 have arrived, the
  // second read asks for the missing 500.
  const int nTotal = head.nHeadSize + static_cast<int>(head.nContentLength);
  if (nTotal > nReceived) {
    buffer.resize(static_cast<size_t>(nTotal) + 1);
    const int nMissing = nTotal - nReceived;
    const int nRead = sock.Recv(buffer.data() + nReceived, nMissing, nMissing);
    // A short body fails the whole task; no partial data goes to the sink.
    if (nRead < nMissing) {
      char sz[256];
      clibSafeFormat(sz, sizeof(sz), "通信失败-->%s(HeaderSize=%d,DataLength=%d,ReceiveBufLen=%d)", "接受失败",
                     head.nHeadSize, static_cast<int>(head.nContentLength), nReceived + std::max(nRead, 0));
      Fail(-1, sz);
      return -1;
    }
    nReceived = nTotal;
  } else if (nTotal < nReceived) {
    sock.Close();  // bytes past the announced body would start the next answer
  }
  // RunTask derives the body length from the buffer size, so spare room must go.
  buffer.resize(static_cast<size_t>(nTotal));
  return 0;
}
