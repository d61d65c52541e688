/*
 * Tests the proxy handshakes from single messages up to complete connections. The message tests
 * compare built requests byte for byte and feed sample replies to the readers. The Walk tests then
 * connect a CDirectIo through in-process proxy servers to an echo server, and check the error
 * number, the message text and the target each proxy recorded. The last test covers the receive
 * and send helpers over a direct connection.
 */
#include "clib/ClibCompat.h"
#include "net/CDirectIo.h"
#include "net/IocpApi.h"
#include "net/NetErrors.h"
#include "net/NetTexts.h"
#include "net/ProxyMessages.h"

#include "LoopbackSockets.h"
#include "loopbackio/LoopbackIo.h"
#include "proxyserver/ProxyServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

ProxyServer::Options Opts(ProxyServer::Kind kind, const std::string& user = "", const std::string& password = "") {
  ProxyServer::Options options;
  options.kind = kind;
  options.user = user;
  options.password = password;
  return options;
}

// Takes an explicit length because the messages contain zero bytes, which would end a C string
// early.
std::string Bytes(const BYTE* p, int n) {
  return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
}

TEST(ProxyMessages, GoldenRequestBytes) {
  BYTE buf[512];
  CLIB_IP ip = clibTextToIP("10.1.2.3");
  // Eight fixed bytes, then the user name and its terminator: 8 + 2 + 1 = 11. Port 0x1F90 goes out
  // high byte first, followed by the four address bytes.
  EXPECT_EQ(Bytes(buf, BuildSocks4Request(buf, sizeof(buf), 1, 0x1F90, ip.b, "me")),
            std::string("\x04\x01\x1F\x90\x0A\x01\x02\x03me\0", 11));
  EXPECT_EQ(Bytes(buf, BuildSocks4HostRequest(buf, sizeof(buf), 1, 80, "h.example", nullptr)),
            std::string("\x04\x01\x00\x50\x00\x00\x00\x01\0h.example\0", 19));
  const BYTE methods[] = {0, 2};
  EXPECT_EQ(Bytes(buf, BuildSocks5Greeting(buf, sizeof(buf), 2, methods)), std::string("\x05\x02\x00\x02", 4));
  // The expected literal is split after \x02 because a hex escape takes in every hex digit that
  // follows, and the a and b of the user name are such digits.
  EXPECT_EQ(Bytes(buf, BuildSocks5UserPass(buf, sizeof(buf), "ab", "xyz")),
            std::string("\x01\x02"
                        "ab\x03xyz",
                        8));
  const DWORD dwIP = clibIPToIPv4(ip);
  EXPECT_EQ(Bytes(buf, BuildSocks5Connect(buf, sizeof(buf), 1, SOCKS5_ATYP_IPV4, &dwIP, 443)),
            std::string("\x05\x01\x00\x01\x0A\x01\x02\x03\x01\xBB", 10));
  // Four header bytes, 16 address bytes and 2 port bytes make 22.
  EXPECT_EQ(BuildSocks5Connect(buf, sizeof(buf), 1, SOCKS5_ATYP_IPV6, clibTextToIP("fe80::1").b, 443), 22);
  // A name is preceded by its length instead of being terminated: 4 + 1 + 4 + 2 = 11.
  EXPECT_EQ(Bytes(buf, BuildSocks5Connect(buf, sizeof(buf), 1, SOCKS5_ATYP_NAME, "site", 80)),
            std::string("\x05\x01\x00\x03\x04site\x00\x50", 11));
  char text[2048];
  // The token expected below is the Base64 form of "user:pass". With the flag FALSE, as in the
  // next call, the header is left out even though a name and password are passed.
  ASSERT_GT(BuildHttpConnectRequest(text, sizeof(text), "srv", 8443, TRUE, "user", "pass"), 0);
  EXPECT_STREQ(text, "CONNECT srv:8443 HTTP/1.1\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n");
  ASSERT_GT(BuildHttpConnectRequest(text, sizeof(text), "::1", 80, FALSE, "user", "pass"), 0);
  EXPECT_STREQ(text, "CONNECT [::1]:80 HTTP/1.1\r\n\r\n");
  ASSERT_GT(BuildRelayRequest(text, sizeof(text), PROXY_RELAY_PROXYTO, "fe80::2", 7709), 0);
  EXPECT_STREQ(text, "PROXYTO [fe80::2]:7709 HTTP/1.1\r\nUser-Agent: ZevuD/0.1\r\n\r\n");
  // Buffers that are too small give 0.
  EXPECT_EQ(BuildSocks4Request(buf, 8, 1, 80, ip.b, ""), 0);
  // The request for "me" is exactly 11 bytes long, yet a buffer of 11 gives 0, so the builder
  // wants more than an exact fit.
  EXPECT_EQ(BuildSocks4Request(buf, 11, 1, 80, ip.b, "me"), 0);
  EXPECT_EQ(BuildSocks5UserPass(buf, 6, "ab", "xyz"), 0);
  EXPECT_EQ(BuildHttpConnectRequest(text, 10, "srv", 80, FALSE, nullptr, nullptr), 0);
}

TEST(ProxyMessages, ReplyReaders) {
  struct Case {
    const char* name;
    std::string reply;
    ProxyReply (*read)(const BYTE*, int, int*);
    ProxyReply want;
    int consumed;
  };
  // Drops the fourth parameter of the relay reader so that it fits the function pointer in Case.
  auto relay = [](const BYTE* p, int n, int* c) { return ReadRelayReply(p, n, c, nullptr); };
  // The consumed count tells the caller where tunnelled data begins. In "http ok" the header takes
  // 39 bytes and leaves "XY"; in "relay with info" the 39 are followed by an address block of 13 +
  // 9 + 2, which makes 63 and leaves "Z". A plain "200 OK" is refused, because the HTTP reader
  // wants the connection established phrase as well as the status. NeedMore and Overflow consume
  // nothing, while an IPv6 bound address is consumed in full, 4 + 16 + 2 = 22, although it is
  // reported as Unsupported.
  const Case cases[] = {
      {"http ok", "HTTP/1.1 200 Connection Established\r\n\r\nXY", ReadHttpConnectReply, ProxyReply::Accepted, 39},
      {"http plain ok", "HTTP/1.1 200 OK\r\n\r\n", ReadHttpConnectReply, ProxyReply::Refused, 19},
      {"http partial", "HTTP/1.1 200 Connection established\r\n", ReadHttpConnectReply, ProxyReply::NeedMore, 0},
      {"http endless", std::string(4095, 'a'), ReadHttpConnectReply, ProxyReply::Overflow, 0},
      {"relay with info", "HTTP/1.0 200 Connection Established\r\n\r\nIP: 1.2.3.4\r\nPort: 5\r\n\r\nZ", relay,
       ProxyReply::Accepted, 63},
      {"relay no http", "XTTP 200 connection established\r\n\r\nabcdefg", relay, ProxyReply::Accepted, 40},
      {"socks4 granted", std::string("\0\x5A\0\0\0\0\0\0", 8), ReadSocks4Reply, ProxyReply::Accepted, 8},
      {"socks4 refused", std::string("\0\x5B\0\0\0\0\0\0", 8), ReadSocks4Reply, ProxyReply::Refused, 8},
      {"socks4 short", std::string("\0\x5A", 2), ReadSocks4Reply, ProxyReply::NeedMore, 0},
      {"socks5 v4", std::string("\5\0\0\1\x7f\0\0\1\0\1rest", 14), ReadSocks5ConnectReply, ProxyReply::Accepted, 10},
      {"socks5 v6", std::string("\5\0\0\4", 4) + std::string(18, '\0'), ReadSocks5ConnectReply, ProxyReply::Unsupported,
       22},
      {"socks5 v6 short", std::string("\5\0\0\4", 4) + std::string(8, '\0'), ReadSocks5ConnectReply,
       ProxyReply::NeedMore, 0},
      {"socks5 name", std::string("\5\0\0\3\4host\0\1rest", 15), ReadSocks5ConnectReply, ProxyReply::Accepted, 11},
      {"socks5 refused", std::string("\5\5\0\1\0\0\0\0\0\0", 10), ReadSocks5ConnectReply, ProxyReply::Refused, 10},
  };
  for (const Case& c : cases) {
    // Starts at -1 because 0 is a valid answer, so a reader that never sets it is noticed.
    int consumed = -1;
    const auto* p = reinterpret_cast<const BYTE*>(c.reply.data());
    EXPECT_EQ(c.read(p, static_cast<int>(c.reply.size()), &consumed), c.want) << c.name;
    EXPECT_EQ(consumed, c.consumed) << c.name;
  }
  RELAY_INFO info;
  int consumed = 0;
  const std::string reply = "HTTP/1.0 200 Connection Established\r\n\r\nip : 1.2.3.4 \r\nPORT: 5\r\n\r\n";
  ReadRelayReply(reinterpret_cast<const BYTE*>(reply.data()), static_cast<int>(reply.size()), &consumed, &info);
  EXPECT_STREQ(info.szIP, "1.2.3.4");
  EXPECT_EQ(info.nPort, 5);
}

// An echo server as the final target of every walk.
class Walk : public ::testing::Test {
 protected:
  // The handler sends back whatever arrives until the peer closes or a write fails, so an echoed
  // "ping" proves that the tunnel carries data both ways.
  Walk()
      : m_echo([](int fd) {
          char buf[256];
          for (;;) {
            const ssize_t n = recv(fd, buf, sizeof(buf), 0);
            if (n <= 0 || !loopback::writeAll(fd, std::string(buf, static_cast<std::size_t>(n)))) return;
          }
        }) {}

  // Walks a fresh socket to the echo server; true when the walk succeeded and the echo came back.
  bool walk(CDirectIo& io, int* pnError, std::string* pMessage, const char* host = "127.0.0.1") {
    // Kept apart from *pnError so that opening the socket or exchanging the echo cannot overwrite
    // the error number reported for the walk.
    int nError = 0;
    int hSocket = IocpSocketV4(TRUE, &nError);
    // Starts non-empty so that an empty message after a success shows the call cleared it.
    char szMessage[260] = "x";
    const BOOL bOk = io.ConnectViaProxy(&hSocket, host, m_echo.port(), pnError, szMessage, sizeof(szMessage));
    *pMessage = szMessage;
    bool bEcho = false;
    if (bOk) {
      BYTE buf[16];
      bEcho = CDirectIo::SendAll(hSocket, "ping", 4, 0, &nError) == 4 &&
          CDirectIo::RecvAtLeast(hSocket, buf, sizeof(buf), 0, 4, 2, 0, &nError) == 4 && Bytes(buf, 4) == "ping";
    }
    IocpCloseSocket(hSocket);
    return bOk && bEcho;
  }

  // Lets the tests name a message by its id and compare whatever wording is loaded for it.
  static std::string Text(WORD wId) {
    char sz[260];
    LoadNetText(wId, sz, sizeof(sz));
    return sz;
  }

  loopback::Listener m_echo;
};

TEST_F(Walk, ThroughEachProxyKind) {
  struct Case {
    const char* name;
    ProxyServer::Options options;
    int type;
    BYTE auth;
    std::string wantTarget;
  };
  const std::string target = "127.0.0.1:" + std::to_string(m_echo.port());
  ProxyServer::Options http = Opts(ProxyServer::Kind::HttpConnect, "user", "pass");
  ProxyServer::Options socks4 = Opts(ProxyServer::Kind::Socks4);
  ProxyServer::Options socks5 = Opts(ProxyServer::Kind::Socks5);
  ProxyServer::Options socks5auth = Opts(ProxyServer::Kind::Socks5, "user", "pass");
  ProxyServer::Options relay = Opts(ProxyServer::Kind::Relay);
  // Both SOCKS4 forms run against the same kind of server. Rows with auth 0 are still handed a
  // user and password, and their servers have none configured.
  const Case cases[] = {
      {"http basic", http, PROXY_HTTP, 1, target},
      {"socks4", socks4, PROXY_SOCKS4, 0, target},
      {"socks4a", socks4, PROXY_SOCKS4A, 0, target},
      {"socks5", socks5, PROXY_SOCKS5, 0, target},
      {"socks5 user", socks5auth, PROXY_SOCKS5, 1, target},
      {"relay connect", relay, PROXY_RELAY_CONNECT, 0, target},
      {"relay proxyto", relay, PROXY_RELAY_PROXYTO, 0, target},
  };
  for (const Case& c : cases) {
    // A new server for each row starts with no recorded targets, so exactly one is expected after
    // the walk.
    ProxyServer proxy(c.options);
    CDirectIo io;
    io.SetProxy(c.type, "127.0.0.1", proxy.port(), c.auth, "user", "pass");
    int nError = -1;
    std::string message;
    EXPECT_TRUE(walk(io, &nError, &message)) << c.name << " error " << nError << " " << message;
    EXPECT_EQ(nError, 0) << c.name;
    EXPECT_EQ(message, "") << c.name;
    ASSERT_EQ(proxy.targets().size(), 1u) << c.name;
    EXPECT_EQ(proxy.targets()[0], c.wantTarget) << c.name;
  }
}

TEST_F(Walk, SocksFiveSendsNamesToTheProxyWhenAskedTo) {
  ProxyServer proxy(Opts(ProxyServer::Kind::Socks5));
  CDirectIo io;
  io.SetProxy(PROXY_SOCKS5, "127.0.0.1", proxy.port(), 0, nullptr, nullptr);
  // With proxy DNS on, the proxy is sent the name itself. With it off, the name is resolved on
  // this side first, so the second recorded target no longer begins with "localhost".
  io.SetProxyDNS(1);
  int nError = 0;
  std::string message;
  EXPECT_TRUE(walk(io, &nError, &message, "localhost"));
  io.SetProxyDNS(0);
  EXPECT_TRUE(walk(io, &nError, &message, "localhost"));
  const auto targets = proxy.targets();
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0], "localhost:" + std::to_string(m_echo.port()));
  EXPECT_NE(targets[1].rfind("localhost", 0), 0u);
  // Version 5, one method offered, and that method is 0, no authentication, since no credentials
  // were set.
  EXPECT_EQ(proxy.handshakes()[0].substr(0, 3), std::string("\5\1\0", 3));
}

TEST_F(Walk, TwoHopsThroughASocksProxyAndARelay) {
  ProxyServer relay(Opts(ProxyServer::Kind::Relay));
  ProxyServer socks(Opts(ProxyServer::Kind::Socks5));
  CDirectIo io;
  io.SetProxy(PROXY_SOCKS5, "127.0.0.1", socks.port(), 0, nullptr, nullptr);
  // The relay becomes the second hop: the SOCKS proxy is asked for the relay's address, and the
  // relay in turn for the echo server's.
  io.SetRelayProxy(PROXY_RELAY_CONNECT, "127.0.0.1", relay.port());
  int nError = -1;
  std::string message;
  EXPECT_TRUE(walk(io, &nError, &message)) << nError << " " << message;
  ASSERT_EQ(socks.targets().size(), 1u);
  EXPECT_EQ(socks.targets()[0], "127.0.0.1:" + std::to_string(relay.port()));
  ASSERT_EQ(relay.targets().size(), 1u);
  EXPECT_EQ(relay.targets()[0], "127.0.0.1:" + std::to_string(m_echo.port()));
}

TEST_F(Walk, RefusalsAndMalformedRepliesGiveTheirNumbers) {
  struct Case {
    const char* name;
    ProxyServer::Options options;
    int type;
    BYTE auth;
    const char* password;
    const char* host;
    int wantError;
    WORD wantText;
  };
  ProxyServer::Options plainOk = Opts(ProxyServer::Kind::HttpConnect);
  plainOk.statusLine = "HTTP/1.1 200 OK";
  ProxyServer::Options creds = Opts(ProxyServer::Kind::HttpConnect, "user", "pass");
  ProxyServer::Options s4refuse = Opts(ProxyServer::Kind::Socks4);
  // 91 is 0x5B, the SOCKS4 code for a rejected request.
  s4refuse.replyCode = 91;
  ProxyServer::Options noMethod = Opts(ProxyServer::Kind::Socks5);
  // 0xFF is the SOCKS5 answer for no acceptable method.
  noMethod.socks5Method = 0xFF;
  ProxyServer::Options wantsAuth = Opts(ProxyServer::Kind::Socks5, "user", "pass");
  ProxyServer::Options v6bound = Opts(ProxyServer::Kind::Socks5);
  v6bound.boundAddressType = 4;
  ProxyServer::Options s5refuse = Opts(ProxyServer::Kind::Socks5);
  s5refuse.replyCode = 5;
  ProxyServer::Options relayNo = Opts(ProxyServer::Kind::Relay);
  relayNo.statusLine = "HTTP/1.1 403 Forbidden";
  // Several rows share an error number, so the text is checked too. "socks4 no address" uses a
  // server that would refuse, yet expects NETERR_PROXY_NO_IPV4, because the name fails to resolve
  // before any refusal can arrive. The server that wants a login gives NEED_AUTH when no
  // credentials are enabled and AUTH_FAILED when the password is wrong. An IPv6 bound address and
  // the unknown hop type 9 both end in NETERR_PROXY_TYPE and differ only in their text.
  const Case cases[] = {
      {"http plain 200", plainOk, PROXY_HTTP, 0, "", "127.0.0.1", NETERR_PROXY_REFUSED, NETTEXT_HTTP_CONNECT},
      {"http bad password", creds, PROXY_HTTP, 1, "nope", "127.0.0.1", NETERR_PROXY_REFUSED, NETTEXT_HTTP_CONNECT},
      {"socks4 refused", s4refuse, PROXY_SOCKS4, 0, "", "127.0.0.1", NETERR_PROXY_REFUSED, NETTEXT_SOCKS4},
      {"socks4 no address", s4refuse, PROXY_SOCKS4, 0, "", "no-such-host.invalid", NETERR_PROXY_NO_IPV4,
       NETTEXT_SOCKS4},
      {"socks5 0xFF", noMethod, PROXY_SOCKS5, 0, "", "127.0.0.1", NETERR_PROXY_METHOD, NETTEXT_SOCKS5},
      {"socks5 needs auth", wantsAuth, PROXY_SOCKS5, 0, "", "127.0.0.1", NETERR_PROXY_NEED_AUTH, NETTEXT_SOCKS5},
      {"socks5 bad password", wantsAuth, PROXY_SOCKS5, 1, "nope", "127.0.0.1", NETERR_PROXY_AUTH_FAILED,
       NETTEXT_SOCKS5},
      {"socks5 ipv6 bound", v6bound, PROXY_SOCKS5, 0, "", "127.0.0.1", NETERR_PROXY_TYPE, NETTEXT_SOCKS5},
      {"socks5 refused", s5refuse, PROXY_SOCKS5, 0, "", "127.0.0.1", NETERR_PROXY_REFUSED, NETTEXT_SOCKS5},
      {"relay refused", relayNo, PROXY_RELAY_CONNECT, 0, "", "127.0.0.1", NETERR_PROXY_REFUSED, NETTEXT_RELAY},
      {"bad hop type", plainOk, 9, 0, "", "127.0.0.1", NETERR_PROXY_TYPE, NETTEXT_BAD_HOP_TYPE},
  };
  for (const Case& c : cases) {
    ProxyServer proxy(c.options);
    CDirectIo io;
    // Limits how long a walk can wait for a reply that never comes.
    io.m_nRecvTimeout = 2;
    io.SetProxy(c.type, "127.0.0.1", proxy.port(), c.auth, "user", c.password);
    int nError = 0;
    std::string message;
    EXPECT_FALSE(walk(io, &nError, &message, c.host)) << c.name;
    EXPECT_EQ(nError, c.wantError) << c.name;
    EXPECT_EQ(message, Text(c.wantText)) << c.name;
  }
}

TEST_F(Walk, ConnectFailuresNameTheStage) {
  const nettest::ClosedPort closedPort;
  const WORD closed = closedPort.port();
  struct Case {
    int type;
    WORD wantText;
  };
  // Target and first hop use the same closed port, so each row fails with ECONNREFUSED and only
  // the text tells which stage was reached.
  const Case cases[] = {{PROXY_NONE, NETTEXT_CONNECT_TARGET},
                        {PROXY_SOCKS5, NETTEXT_CONNECT_PROXY},
                        {PROXY_RELAY_PROXYTO, NETTEXT_CONNECT_RELAY}};
  for (const Case& c : cases) {
    CDirectIo io;
    io.SetProxy(c.type, "127.0.0.1", closed, 0, nullptr, nullptr);
    int nError = 0;
    int hSocket = IocpSocketV4(TRUE, &nError);
    char szMessage[260];
    EXPECT_FALSE(io.ConnectViaProxy(&hSocket, "127.0.0.1", closed, &nError, szMessage, sizeof(szMessage)));
    EXPECT_EQ(nError, ECONNREFUSED);
    EXPECT_EQ(std::string(szMessage), Text(c.wantText));
    IocpCloseSocket(hSocket);
  }
  CDirectIo io;
  // Without a socket the walk fails but sets the error number to 0, overwriting the 5, so callers
  // must go by the return value and the text.
  int hNone = -1, nError = 5;
  char szMessage[260];
  EXPECT_FALSE(io.ConnectViaProxy(&hNone, "127.0.0.1", 80, &nError, szMessage, sizeof(szMessage)));
  EXPECT_EQ(nError, 0);
  EXPECT_EQ(std::string(szMessage), Text(NETTEXT_NO_SOCKET));
}

}  // namespace

namespace {

// The steps depend on their order: both timeouts need a peer that has sent nothing yet, and the
// closed-connection check needs the three bytes to have been read first.
TEST(DirectIo, ReceiveLimitsAndDropFront) {
  nettest::Listener listener;
  int nError = 0;
  int hSocket = IocpSocketV4(TRUE, &nError);
  CDirectIo io;
  char szMessage[64];
  // No proxy has been set on io, so this connects straight to the listener.
  ASSERT_TRUE(io.ConnectViaProxy(&hSocket, "127.0.0.1", listener.port(), &nError, szMessage, sizeof(szMessage)));
  const int hServer = listener.acceptOne();
  BYTE buf[16] = {'a', 'b', 'c'};
  // A minimum already held returns at once; a past deadline and a silent peer time out.
  EXPECT_EQ(CDirectIo::RecvAtLeast(hSocket, buf, sizeof(buf), 3, 2, 5, 0, &nError), 3);
  // The deadline is an absolute time in milliseconds. The other calls pass 0, which must mean no
  // deadline, as they would otherwise time out at once.
  EXPECT_EQ(CDirectIo::RecvAtLeast(hSocket, buf, sizeof(buf), 0, 1, 5, clibGetCurrentTimeMs() - 1, &nError), -1);
  EXPECT_EQ(nError, NETERR_TIMEOUT);
  EXPECT_EQ(CDirectIo::RecvAtLeast(hSocket, buf, sizeof(buf), 0, 1, 5, clibGetCurrentTimeMs() + 50, &nError), -1);
  EXPECT_EQ(nError, NETERR_TIMEOUT);
  ASSERT_TRUE(loopback::writeAll(hServer, "xyz"));
  shutdown(hServer, SHUT_WR);
  EXPECT_EQ(CDirectIo::RecvAtLeast(hSocket, buf, sizeof(buf), 0, 3, 5, 0, &nError), 3);
  // Three bytes are held and four are wanted, but the peer has finished sending, so the result is
  // -1 and not the shorter count.
  EXPECT_EQ(CDirectIo::RecvAtLeast(hSocket, buf, sizeof(buf), 3, 4, 5, 0, &nError), -1);
  EXPECT_EQ(nError, NETERR_REMOTE_CLOSED);
  // Removing one of "xyz" moves "yz" to the front and returns the 2 bytes left. Dropping more than
  // is held, 5 of 2 below, gives 0 rather than a negative count.
  EXPECT_EQ(CDirectIo::DropFront(buf, 3, 1), 2);
  EXPECT_EQ(Bytes(buf, 2), "yz");
  EXPECT_EQ(CDirectIo::DropFront(buf, 2, 5), 0);
  EXPECT_EQ(CDirectIo::SendAll(hSocket, "", 0, 0, &nError), 0);
  IocpCloseSocket(hSocket);
  close(hServer);
}

}  // namespace
