#include "net/CSockCntxsMapper.h"
#include "net/IocpApi.h"
#include "net/NetErrors.h"

#include "LoopbackSockets.h"
#include "loopbackio/LoopbackIo.h"
#include "testsupport/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <linux/sockios.h>
#include <csignal>
#include <memory>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using nettest::Listener;

struct InstDeleter {
  void operator()(CIocpInst* p) const { DestroyIocpInst(p); }
};

struct Completion {
  BOOL bOk = FALSE;
  DWORD dwBytes = 0;
  void* pKey = nullptr;
  IOCP_OVERLAPPED* pOv = nullptr;
  int nError = 0;
};

class IocpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int nError = -1;
    m_inst.reset(CreateIocpInst(this, 0, 0, 1, &nError));
    ASSERT_NE(m_inst, nullptr);
    EXPECT_EQ(nError, 0);
  }

  Completion wait(DWORD dwMs = 5000) {
    Completion c;
    c.bOk = IocpGetQueuedStatus(m_inst.get(), &c.dwBytes, &c.pKey, &c.pOv, dwMs, &c.nError);
    return c;
  }

  // A framework socket connected to `listener`; the server side comes back in *pServer.
  int connectTo(const Listener& listener, int* pServer, void* pKey) {
    int nError = 0;
    const int hSocket = IocpSocketV4(TRUE, &nError);
    EXPECT_GE(hSocket, 0);
    EXPECT_TRUE(IocpAssociate(hSocket, m_inst.get(), pKey, &nError));
    sockaddr_in addr = nettest::loopbackAddr(listener.port());
    IOCP_OVERLAPPED ov{};
    EXPECT_TRUE(IocpConnectEx(hSocket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr), &ov, &nError));
    *pServer = listener.acceptOne();
    const Completion c = wait();
    EXPECT_TRUE(c.bOk);
    EXPECT_EQ(c.pOv, &ov);
    EXPECT_EQ(c.pKey, pKey);
    return hSocket;
  }

  std::unique_ptr<CIocpInst, InstDeleter> m_inst;
};

TEST_F(IocpTest, RefusedConnectCarriesTheSystemError) {
  int nError = 0;
  const int hSocket = IocpSocketV4(TRUE, &nError);
  ASSERT_GE(hSocket, 0);
  ASSERT_TRUE(IocpAssociate(hSocket, m_inst.get(), &nError, &nError));
  const nettest::ClosedPort closed;
  sockaddr_in addr = nettest::loopbackAddr(closed.port());
  IOCP_OVERLAPPED ov{};
  ASSERT_TRUE(IocpConnectEx(hSocket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr), &ov, &nError));
  const Completion c = wait();
  EXPECT_FALSE(c.bOk);
  EXPECT_EQ(c.pOv, &ov);
  EXPECT_EQ(c.nError, ECONNREFUSED);
  EXPECT_EQ(ov.nOperation, IOCP_OP_CONNECT);
  EXPECT_EQ(c.dwBytes, 0u);
  IocpCloseSocket(hSocket);
}

// Sends on the socket itself until nothing more fits and everything sent is acknowledged: then
// the receiver's window is shut and only its reader makes room. Answers the bytes sent.
std::size_t FillUntilShut(int hSocket) {
  std::size_t nSent = 0;
  const std::vector<char> chunk(64 << 10, 'y');
  EXPECT_TRUE(platform::test::waitFor([&] {
    // Acknowledged first, then full: an acknowledgement after the last send could free room.
    int nQueued = 0, nUnsent = 0;
    ioctl(hSocket, SIOCOUTQ, &nQueued);
    ioctl(hSocket, SIOCOUTQNSD, &nUnsent);
    bool bWrote = false;
    ssize_t n = 0;
    while ((n = send(hSocket, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL)) > 0) {
      nSent += static_cast<std::size_t>(n);
      bWrote = true;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return true;
    return nQueued == nUnsent && !bWrote;
  }));
  return nSent;
}

TEST_F(IocpTest, SendsCompleteInOrderAndAWouldBlockWaitsForWritability) {
  Listener listener;
  const int nReceive = 4096;
  ASSERT_EQ(setsockopt(listener.fd(), SOL_SOCKET, SO_RCVBUF, &nReceive, sizeof(nReceive)), 0);
  int hServer = -1;
  const int hSocket = connectTo(listener, &hServer, this);
  const int nSend = 256 << 10;
  ASSERT_EQ(setsockopt(hSocket, SOL_SOCKET, SO_SNDBUF, &nSend, sizeof(nSend)), 0);
  // A send completes with what the kernel took.
  std::vector<char> big(8 << 20, 'x');
  IOCP_BUF buf{static_cast<ULONG>(big.size()), big.data()};
  IOCP_OVERLAPPED ov1{}, ov2{}, ov3{};
  int nError = 0;
  ASSERT_TRUE(IocpSendEx(hSocket, &buf, &ov1, &nError));
  Completion c = wait();
  ASSERT_TRUE(c.bOk);
  ASSERT_EQ(c.pOv, &ov1);
  EXPECT_GT(c.dwBytes, 0u);
  EXPECT_LT(c.dwBytes, big.size());
  // Once the window is shut, sends wait for writability and then complete in order.
  FillUntilShut(hSocket);
  ASSERT_TRUE(IocpSendEx(hSocket, &buf, &ov2, &nError));
  ASSERT_TRUE(IocpSendEx(hSocket, &buf, &ov3, &nError));
  c = wait(50);
  EXPECT_FALSE(c.bOk);
  EXPECT_EQ(c.pOv, nullptr);
  EXPECT_EQ(c.nError, NETERR_WAIT_TIMEOUT);
  std::thread reader([&] {
    char drain[64 << 10];
    while (read(hServer, drain, sizeof(drain)) > 0) {}
  });
  for (IOCP_OVERLAPPED* pWant : {&ov2, &ov3}) {
    c = wait();
    EXPECT_TRUE(c.bOk);
    EXPECT_EQ(c.pOv, pWant);
    EXPECT_GT(c.dwBytes, 0u);
  }
  IocpCloseSocket(hSocket);
  reader.join();
  close(hServer);
}

TEST_F(IocpTest, DataBeforeThePeersCloseIsDeliveredThenTheCloseAsZeroBytes) {
  Listener listener;
  int hServer = -1;
  const int hSocket = connectTo(listener, &hServer, this);
  ASSERT_TRUE(loopback::writeAll(hServer, "hello"));
  close(hServer);
  char buf[16];
  IOCP_BUF desc{sizeof(buf), buf};
  IOCP_OVERLAPPED ov{};
  int nError = 0;
  ASSERT_TRUE(IocpRecvEx(hSocket, &desc, &ov, &nError));
  Completion c = wait();
  ASSERT_TRUE(c.bOk);
  ASSERT_EQ(c.dwBytes, 5u);
  EXPECT_EQ(std::string(buf, 5), "hello");
  ASSERT_TRUE(IocpRecvEx(hSocket, &desc, &ov, &nError));
  c = wait();
  EXPECT_TRUE(c.bOk);
  EXPECT_EQ(c.dwBytes, 0u);
  EXPECT_EQ(IocpRecv(hSocket, buf, sizeof(buf), &nError), 0);
  EXPECT_EQ(nError, NETERR_PEER_CLOSED);
  IocpCloseSocket(hSocket);
}

TEST_F(IocpTest, ReceivesRunWhileTheSocketStaysReadable) {
  Listener listener;
  int hServer = -1;
  const int hSocket = connectTo(listener, &hServer, this);
  ASSERT_TRUE(loopback::writeAll(hServer, "abcdef"));
  // Three small receives queued at once: the first readiness serves all of them, in order.
  char bufs[3][2];
  IOCP_BUF descs[3];
  IOCP_OVERLAPPED ovs[3] = {};
  int nError = 0;
  for (int i = 0; i < 3; ++i) {
    descs[i] = IOCP_BUF{2, bufs[i]};
    ASSERT_TRUE(IocpRecvEx(hSocket, &descs[i], &ovs[i], &nError));
  }
  std::string got;
  for (int i = 0; i < 3; ++i) {
    const Completion c = wait();
    ASSERT_TRUE(c.bOk);
    ASSERT_EQ(c.pOv, &ovs[i]);
    got.append(bufs[i], c.dwBytes);
  }
  EXPECT_EQ(got, "abcdef");
  IocpCloseSocket(hSocket);
  close(hServer);
}

// A read shorter than its buffer leaves the socket waiting for the event: the next receive,
// queued with nothing to read, completes with the bytes that come later, or with the end.
TEST_F(IocpTest, AReceiveAfterAShortReadCompletesWithWhatComesNext) {
  struct Round {
    std::string sent;  // empty: the peer closes instead
    bool bFillsBuffer;
  };
  const std::vector<Round> rounds = {{"ping", false}, {"12345678", true}, {"a", false}, {"pong!", false}, {"", false}};
  Listener listener;
  int hServer = -1;
  const int hSocket = connectTo(listener, &hServer, this);
  char buf[8];
  IOCP_BUF desc{sizeof(buf), buf};
  int nError = 0;
  for (const Round& round : rounds) {
    IOCP_OVERLAPPED ov{};
    ASSERT_TRUE(IocpRecvEx(hSocket, &desc, &ov, &nError));
    // Nothing was sent for it yet, so nothing can complete.
    EXPECT_EQ(wait(0).nError, NETERR_WAIT_TIMEOUT) << round.sent;
    if (round.sent.empty()) {
      shutdown(hServer, SHUT_WR);
    } else {
      ASSERT_EQ(round.sent.size() == sizeof(buf), round.bFillsBuffer);
      ASSERT_TRUE(loopback::writeAll(hServer, round.sent));
    }
    const Completion c = wait();
    ASSERT_TRUE(c.bOk) << round.sent;
    ASSERT_EQ(c.pOv, &ov);
    EXPECT_EQ(std::string(buf, c.dwBytes), round.sent);
  }
  IocpCloseSocket(hSocket);
  close(hServer);
}

TEST_F(IocpTest, ClosingASocketFailsItsPendingOperations) {
  Listener listener;
  int hServer = -1;
  const int hSocket = connectTo(listener, &hServer, this);
  char buf[16];
  IOCP_BUF desc{sizeof(buf), buf};
  IOCP_OVERLAPPED ov{};
  int nError = 0;
  ASSERT_TRUE(IocpRecvEx(hSocket, &desc, &ov, &nError));
  EXPECT_EQ(wait(20).nError, NETERR_WAIT_TIMEOUT);
  IocpCloseSocket(hSocket);
  const Completion c = wait();
  EXPECT_FALSE(c.bOk);
  EXPECT_EQ(c.pOv, &ov);
  EXPECT_EQ(c.nError, NETERR_ABORTED);
  EXPECT_EQ(c.pKey, this);
  // The socket is gone: further operations are refused.
  EXPECT_FALSE(IocpRecvEx(hSocket, &desc, &ov, &nError));
  EXPECT_EQ(nError, NETERR_INVALID_HANDLE);
  close(hServer);
}

// Workers in timed waits when a socket closes: its failed records wake them, and each goes
// back to wait again at once (its next wait's record takes the stack place of the last) while
// the closing thread may still be waking the others. Every record reaches a worker.
TEST_F(IocpTest, ClosingASocketWakesWaitingWorkersForItsFailedRecords) {
  Listener listener;
  int hServer = -1;
  const int hSocket = connectTo(listener, &hServer, this);
  constexpr int kWorkers = 3;
  std::vector<std::array<char, 16>> buffers(kWorkers);
  std::vector<IOCP_BUF> descs(kWorkers);
  std::vector<IOCP_OVERLAPPED> ovs(kWorkers);
  int nError = 0;
  for (size_t i = 0; i < kWorkers; ++i) {
    descs[i] = {static_cast<ULONG>(buffers[i].size()), buffers[i].data()};
    ASSERT_TRUE(IocpRecvEx(hSocket, &descs[i], &ovs[i], &nError));
  }
  std::mutex mutex;
  std::vector<Completion> failed;
  auto Failed = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return failed;
  };
  std::vector<std::thread> workers;
  workers.reserve(kWorkers);
  for (int i = 0; i < kWorkers; ++i) {
    workers.emplace_back([&] {
      // A posted packet ends the worker.
      for (Completion c = wait(30000); c.pOv != nullptr || c.nError != 0; c = wait(30000)) {
        std::lock_guard<std::mutex> lock(mutex);
        failed.push_back(c);
      }
    });
  }
  // Lets the workers reach their waits; one that comes late finds the records waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  IocpCloseSocket(hSocket);
  EXPECT_TRUE(platform::test::waitFor([&] { return Failed().size() >= kWorkers; }));
  for (int i = 0; i < kWorkers; ++i) ASSERT_TRUE(IocpPostQueuedStatus(m_inst.get(), 1, nullptr, nullptr, &nError));
  for (std::thread& worker : workers) worker.join();
  std::vector<IOCP_OVERLAPPED*> got;
  for (const Completion& c : Failed()) {
    EXPECT_FALSE(c.bOk);
    EXPECT_EQ(c.nError, NETERR_ABORTED);
    got.push_back(c.pOv);
  }
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<IOCP_OVERLAPPED*>{&ovs[0], &ovs[1], &ovs[2]}));
  close(hServer);
}

TEST_F(IocpTest, PostedPacketsComeBeforeFinishedRecords) {
  IOCP_OVERLAPPED posted{};
  int nError = 0;
  ASSERT_TRUE(IocpPostQueuedStatus(m_inst.get(), 7, &posted, &posted, &nError));
  ASSERT_TRUE(IocpPostQueuedStatus(m_inst.get(), 3, &nError, nullptr, &nError));
  Completion c = wait();
  EXPECT_TRUE(c.bOk);
  EXPECT_EQ(c.pOv, nullptr);
  EXPECT_EQ(c.dwBytes, 3u);
  EXPECT_EQ(c.pKey, &nError);
  c = wait();
  EXPECT_TRUE(c.bOk);
  EXPECT_EQ(c.pOv, &posted);
  EXPECT_EQ(posted.nOperation, IOCP_OP_POSTED);
  EXPECT_EQ(c.dwBytes, 7u);
}

TEST_F(IocpTest, ZeroAndEndlessWaits) {
  Completion c = wait(0);
  EXPECT_FALSE(c.bOk);
  EXPECT_EQ(c.pOv, nullptr);
  EXPECT_EQ(c.nError, NETERR_WAIT_TIMEOUT);
  std::thread waiter([&] { c = wait(CIocpInst::kInfinite); });
  int nError = 0;
  IocpPostQueuedStatus(m_inst.get(), 1, nullptr, nullptr, &nError);
  waiter.join();
  EXPECT_TRUE(c.bOk);
  EXPECT_EQ(c.dwBytes, 1u);
  EXPECT_FALSE(IocpGetQueuedStatus(nullptr, &c.dwBytes, &c.pKey, &c.pOv, 0, &c.nError));
  EXPECT_EQ(c.nError, NETERR_INVALID_HANDLE);
}

// Each post wakes one waiting worker, and a worker whose wait ran out is no longer among
// the waiters: the posts that follow reach the workers still waiting.
TEST_F(IocpTest, EveryPostReachesAWaitingWorker) {
  EXPECT_EQ(wait(1).nError, NETERR_WAIT_TIMEOUT);
  constexpr int kWorkers = 4;
  std::vector<Completion> got(kWorkers);
  std::vector<std::thread> workers;
  workers.reserve(kWorkers);
  for (int i = 0; i < kWorkers; ++i) workers.emplace_back([&, i] { got[static_cast<size_t>(i)] = wait(30000); });
  int nError = 0;
  for (int i = 1; i <= kWorkers; ++i)
    ASSERT_TRUE(IocpPostQueuedStatus(m_inst.get(), static_cast<DWORD>(i), nullptr, nullptr, &nError));
  for (std::thread& worker : workers) worker.join();
  std::vector<DWORD> bytes;
  for (const Completion& c : got) {
    EXPECT_TRUE(c.bOk);
    EXPECT_EQ(c.pOv, nullptr);
    bytes.push_back(c.dwBytes);
  }
  std::sort(bytes.begin(), bytes.end());
  EXPECT_EQ(bytes, (std::vector<DWORD>{1, 2, 3, 4}));
  EXPECT_EQ(wait(0).nError, NETERR_WAIT_TIMEOUT);
}

TEST_F(IocpTest, OverlappedAcceptAndTheAcceptThreadStopsOnClose) {
  int nError = 0;
  const int hListen = IocpSocketV4(TRUE, &nError);
  sockaddr_in addr = nettest::loopbackAddr(0);
  ASSERT_TRUE(IocpBind(hListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr), &nError));
  ASSERT_TRUE(IocpListen(hListen, &nError));
  ASSERT_TRUE(IocpAssociate(hListen, m_inst.get(), nullptr, &nError));
  socklen_t len = sizeof(addr);
  getsockname(hListen, reinterpret_cast<sockaddr*>(&addr), &len);
  int acceptKey = 0;
  IOCP_ACCEPTER* pAccepter = IocpNewAccepter(m_inst.get(), &acceptKey, 9, &nError);
  IOCP_OVERLAPPED ov{};
  ASSERT_TRUE(IocpAcceptEx(hListen, pAccepter, &ov, &nError));
  const int hClient = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(hClient, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ASSERT_TRUE(loopback::writeAll(hClient, "ping"));
  Completion c = wait();
  ASSERT_TRUE(c.bOk);
  EXPECT_EQ(c.pKey, &acceptKey);
  const int hAccepted = IocpTakeAccepted(pAccepter, &nError);
  ASSERT_GE(hAccepted, 0);
  char buf[8];
  IOCP_BUF desc{sizeof(buf), buf};
  ASSERT_TRUE(IocpRecvEx(hAccepted, &desc, &ov, &nError));
  c = wait();
  ASSERT_TRUE(c.bOk);
  EXPECT_EQ(std::string(buf, c.dwBytes), "ping");
  EXPECT_EQ(c.pKey, &acceptKey);
  IocpFreeAccepter(pAccepter, FALSE);
  // Returns only once the blocking accept thread has ended.
  IocpCloseSocket(hListen);
  IocpCloseSocket(hAccepted);
  EXPECT_EQ(CSockCntxsMapper::Instance().FindContext(hListen), nullptr);
  close(hClient);
}

TEST_F(IocpTest, AResetPeerFailsTheSendWithoutASignal) {
  Listener listener;
  int hServer = -1;
  const int hSocket = connectTo(listener, &hServer, this);
  linger lg{1, 0};
  setsockopt(hServer, SOL_SOCKET, SO_LINGER, &lg, sizeof(lg));
  close(hServer);
  std::string data(1024, 'z');
  IOCP_BUF desc{static_cast<ULONG>(data.size()), data.data()};
  IOCP_OVERLAPPED ov{};
  int nError = 0;
  Completion c;
  for (int i = 0; i < 20 && (c.bOk || i == 0); ++i) {
    ASSERT_TRUE(IocpSendEx(hSocket, &desc, &ov, &nError));
    c = wait();
  }
  EXPECT_FALSE(c.bOk);
  EXPECT_TRUE(c.nError == EPIPE || c.nError == ECONNRESET) << c.nError;
  EXPECT_EQ(IocpSend(hSocket, data.data(), 10, &nError), -1);
  EXPECT_TRUE(nError == EPIPE || nError == ECONNRESET) << nError;
  IocpCloseSocket(hSocket);
}

// A framework socket bound to pInst and connected to listener, the connect collected; the
// server side comes back in *pServer.
int ConnectOn(CIocpInst* pInst, const Listener& listener, int* pServer) {
  int nError = 0;
  const int hSocket = IocpSocketV4(TRUE, &nError);
  EXPECT_TRUE(IocpAssociate(hSocket, pInst, nullptr, &nError));
  sockaddr_in addr = nettest::loopbackAddr(listener.port());
  IOCP_OVERLAPPED connect{};
  EXPECT_TRUE(IocpConnectEx(hSocket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr), &connect, &nError));
  *pServer = listener.acceptOne();
  DWORD dwBytes = 0;
  void* pKey = nullptr;
  IOCP_OVERLAPPED* pOv = nullptr;
  EXPECT_TRUE(IocpGetQueuedStatus(pInst, &dwBytes, &pKey, &pOv, 5000, &nError));
  EXPECT_EQ(pOv, &connect);
  return hSocket;
}

// A socket with a receive outstanding, closed while its instance goes away, in either
// order: the instance settles what it holds, so the last reference to the context is the
// test's own and the context goes with it.
TEST(IocpShutdown, ClosingASocketWhileItsInstanceGoesLeavesNoContextBehind) {
  for (const bool bInstanceFirst : {true, false}) {
    SCOPED_TRACE(bInstanceFirst ? "instance first" : "socket first");
    int nError = 0;
    CIocpInst* pInst = CreateIocpInst(nullptr, 0, 0, 1, &nError);
    ASSERT_NE(pInst, nullptr);
    Listener listener;
    int hServer = -1;
    const int hSocket = ConnectOn(pInst, listener, &hServer);
    char buf[8];
    IOCP_BUF desc{sizeof(buf), buf};
    IOCP_OVERLAPPED recv{};
    ASSERT_TRUE(IocpRecvEx(hSocket, &desc, &recv, &nError));
    SOCK_CNTX* pCntx = CSockCntxsMapper::Instance().FindContext(hSocket);
    ASSERT_NE(pCntx, nullptr);
    if (bInstanceFirst) {
      DestroyIocpInst(pInst);
      IocpCloseSocket(hSocket);
    } else {
      IocpCloseSocket(hSocket);  // the failed receive is never collected
      DestroyIocpInst(pInst);
    }
    EXPECT_EQ(pCntx->nRefCount.load(), 1);
    CSockCntxsMapper::ReleaseContext(pCntx);
    close(hServer);
  }
}

// A socket closed while a worker is running its records (here blocked in a send that the
// peer does not read): the close wakes the worker and waits for it, rather than deadlocking
// or racing it, then fails the receive that was waiting beside the send, so no record is
// left holding the context.
TEST(IocpShutdown, ClosingASocketWhileAWorkerRunsItsRecordsFailsWhatIsLeft) {
  int nError = 0;
  std::unique_ptr<CIocpInst, InstDeleter> inst(CreateIocpInst(nullptr, 0, 0, 1, &nError));
  ASSERT_NE(inst, nullptr);
  Listener listener;
  int hServer = -1;
  const int hSocket = ConnectOn(inst.get(), listener, &hServer);
  // Blocking from here, so the worker's send waits for a reader that never comes.
  ASSERT_TRUE(IocpSetNonBlocking(hSocket, FALSE, &nError));
  char buf[8];
  IOCP_BUF recvDesc{sizeof(buf), buf};
  IOCP_OVERLAPPED recv{};
  ASSERT_TRUE(IocpRecvEx(hSocket, &recvDesc, &recv, &nError));
  std::string data(32 << 20, 'x');
  IOCP_BUF sendDesc{static_cast<ULONG>(data.size()), data.data()};
  IOCP_OVERLAPPED send{};
  ASSERT_TRUE(IocpSendEx(hSocket, &sendDesc, &send, &nError));
  SOCK_CNTX* pCntx = CSockCntxsMapper::Instance().FindContext(hSocket);
  ASSERT_NE(pCntx, nullptr);
  IOCP_OVERLAPPED* pWorkerOv = nullptr;
  std::thread worker([&] {
    DWORD dwWorkerBytes = 0;
    void* pWorkerKey = nullptr;
    int nWorkerError = 0;
    IocpGetQueuedStatus(inst.get(), &dwWorkerBytes, &pWorkerKey, &pWorkerOv, 5000, &nWorkerError);
  });
  // Bytes reaching the server: the worker is inside the send, holding both records.
  ASSERT_TRUE(platform::test::waitFor([&] {
    int nQueued = 0;
    return ioctl(hServer, FIONREAD, &nQueued) == 0 && nQueued > 0;
  }));
  IocpCloseSocket(hSocket);
  worker.join();
  EXPECT_EQ(pWorkerOv, &send);
  DWORD dwBytes = 0;
  void* pKey = nullptr;
  IOCP_OVERLAPPED* pOv = nullptr;
  ASSERT_FALSE(IocpGetQueuedStatus(inst.get(), &dwBytes, &pKey, &pOv, 5000, &nError));
  EXPECT_EQ(pOv, &recv);
  EXPECT_EQ(nError, NETERR_ABORTED);
  EXPECT_EQ(pCntx->nRefCount.load(), 1);
  CSockCntxsMapper::ReleaseContext(pCntx);
  close(hServer);
}

TEST(IocpSocketCalls, RegistrationOptionsAndErrors) {
  int nError = 0;
  const int hSocket = IocpSocketV4(TRUE, &nError);
  ASSERT_GE(hSocket, 0);
  EXPECT_FALSE(CSockCntxsMapper::Instance().AddSocket(hSocket, &nError));
  EXPECT_EQ(nError, NETERR_INVALID_HANDLE);
  int before = 0;
  socklen_t len = sizeof(before);
  getsockopt(hSocket, SOL_SOCKET, SO_RCVBUF, &before, &len);
  const int value = 4096;
  EXPECT_TRUE(IocpSetSockOpt(hSocket, SOL_SOCKET, SO_RCVBUF, &value, sizeof(value), &nError));
  int after = 0;
  getsockopt(hSocket, SOL_SOCKET, SO_RCVBUF, &after, &len);
  EXPECT_EQ(before, after);
  EXPECT_FALSE(IocpAssociate(-1, nullptr, nullptr, &nError));
  EXPECT_EQ(nError, NETERR_INVALID_HANDLE);
  EXPECT_FALSE(IocpAssociate(hSocket, nullptr, nullptr, &nError));
  EXPECT_EQ(nError, NETERR_INVALID_HANDLE);
  EXPECT_TRUE(IocpSetNonBlocking(hSocket, TRUE, &nError));
  char buf[4];
  EXPECT_EQ(IocpRecv(hSocket, buf, 4, &nError), -1);
  EXPECT_NE(nError, 0);
  EXPECT_EQ(IocpNotSupported(&nError), 0);
  EXPECT_EQ(nError, NETERR_NOT_SUPPORTED);
  IocpCloseSocket(hSocket);
  const int hV6 = IocpSocket(IOCP_RUNTIME_AF_INET6, TRUE, &nError);
  ASSERT_GE(hV6, 0);
  sockaddr_storage ss{};
  len = sizeof(ss);
  getsockname(hV6, reinterpret_cast<sockaddr*>(&ss), &len);
  EXPECT_EQ(ss.ss_family, AF_INET6);
  IocpCloseSocket(hV6);
}

}  // namespace
