/*
 * Runs CPlexSock against a real loopback peer: long sends, receives with a minimum, shutdown,
 * timeouts, refused connections and a stopped service. Each test connects a socket through the
 * fixture and gets the server's descriptor back, which it must close itself. Failures are expected
 * as negative numbers, either a NETERR value or a system errno. Where a call blocks, a second
 * thread plays the peer or the waiter and is joined before its results are read.
 */
#include "net/CPlexSock.h"
#include "net/NetErrors.h"

#include "LoopbackSockets.h"
#include "loopbackio/LoopbackIo.h"
#include "testsupport/WaitFor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class PlexSockTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_model.Startup()); }

  // Connects `sock` to the listener and returns the server side.
  int connect(CPlexSock& sock) {
    // Connecting before accepting works on one thread because the kernel completes the handshake
    // from the listen backlog.
    EXPECT_EQ(sock.Connect("127.0.0.1", m_listener.port()), 0);
    return m_listener.acceptOne();
  }

  // The tests keep their sockets as locals, so these are destroyed before the model they point to.
  CPlexSockModel m_model{2};
  nettest::Listener m_listener;
};

TEST_F(PlexSockTest, LargeSendsAreCompletedPieceByPiece) {
  for (const std::size_t size : {std::size_t{100000}, std::size_t{4000000}}) {
    CPlexSock sock(&m_model);
    const int hServer = connect(sock);
    std::string received;
    // The peer has to read while Send runs; otherwise a large send could fill the kernel buffers
    // and stall.
    std::thread reader([&] { loopback::readExact(hServer, size, &received); });
    std::string data(size, 'q');
    // A different last byte makes a lost or misplaced tail show up in the comparison.
    data[size - 1] = 'E';
    sock.SetSendTimeout(10);
    EXPECT_EQ(sock.Send(data.data(), static_cast<int>(size)), static_cast<int>(size));
    reader.join();
    EXPECT_EQ(received, data);
    close(hServer);
  }
}

TEST_F(PlexSockTest, ReceiveWaitsForTheMinimumOrThePeersClose) {
  struct Case {
    std::vector<std::string> writes;
    bool closeAfter;
    int want;
  };
  // With a minimum of 10, writes of 4 and 6 bytes are gathered into 10, and 4 bytes followed by
  // the peer's close give 4. A single write of 12 is returned whole, since the minimum is no upper
  // limit.
  const Case cases[] = {{{"abcd", "efghij"}, false, 10}, {{"abcd"}, true, 4}, {{"abcdefghijkl"}, false, 12}};
  for (const Case& c : cases) {
    CPlexSock sock(&m_model);
    const int hServer = connect(sock);
    std::thread writer([&] {
      for (const auto& w : c.writes) loopback::writeAll(hServer, w);
      if (c.closeAfter) shutdown(hServer, SHUT_WR);
    });
    char buf[4096];
    EXPECT_EQ(sock.Recv(buf, 10, sizeof(buf)), c.want);
    writer.join();
    close(hServer);
  }
}

TEST_F(PlexSockTest, ShutdownTimeOutAndRefusal) {
  {
    CPlexSock sock(&m_model);
    const int hServer = connect(sock);
    sock.SetRecvTimeout(-1);
    int nResult = 0;
    std::thread waiter([&] {
      char buf[16];
      nResult = sock.Recv(buf, 1, sizeof(buf));
    });
    // Shutdown must meet a receive that is already queued, so the test waits until the model
    // counts one.
    ASSERT_TRUE(platform::test::waitFor([&] { return m_model.GetPending() > 0; }, std::chrono::seconds(5)));
    sock.Shutdown();
    waiter.join();
    EXPECT_EQ(nResult, -NETERR_SHUTDOWN);
    close(hServer);
  }
  {
    CPlexSock sock(&m_model);
    const int hServer = connect(sock);
    sock.SetRecvTimeout(1);
    char buf[16];
    EXPECT_EQ(sock.Recv(buf, 1, sizeof(buf)), -NETERR_TIMEOUT);
    // The timed-out receive is still queued: another one is refused until it ends.
    EXPECT_EQ(sock.Recv(buf, 1, sizeof(buf)), -NETERR_PENDING);
    // buf is declared after sock and goes out of scope before sock's destructor runs, so the
    // socket is closed here while buf still exists.
    sock.Close();
    EXPECT_FALSE(sock.IsOpen());
    close(hServer);
  }
  CPlexSock refused(&m_model);
  const nettest::ClosedPort closed;
  EXPECT_EQ(refused.Connect("127.0.0.1", closed.port()), -ECONNREFUSED);
  EXPECT_EQ(refused.Connect("no-such-host.invalid", 80), -NETERR_UNRESOLVED);
}

TEST_F(PlexSockTest, AStoppedServiceRefusesEveryCall) {
  CPlexSock sock(&m_model);
  const int hServer = connect(sock);
  // The connection itself is still up, so the refusals below come from the stopped model and not
  // from the peer.
  m_model.Shutdown();
  EXPECT_FALSE(m_model.IsRunning());
  char buf[4];
  EXPECT_EQ(sock.Send("x", 1), -NETERR_NOT_RUNNING);
  EXPECT_EQ(sock.Recv(buf, 1, 4), -NETERR_NOT_RUNNING);
  EXPECT_EQ(sock.Connect("127.0.0.1", m_listener.port()), -NETERR_NOT_RUNNING);
  close(hServer);
}

}  // namespace
