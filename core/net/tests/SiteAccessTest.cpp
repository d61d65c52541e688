/*
 * Sends requests through CWebSiteAccess to servers on the local machine and feeds fixed strings to
 * CHTTPHeaders. One access object serves a whole test: Initialize or SetSite picks the site,
 * fields changed between requests apply to the next one, and HttpRequest connects when no socket
 * is open. IsOpen and the server's connection count then show whether a socket was kept, reused or
 * closed.
 */
#include "net/CHTTPHeaders.h"
#include "net/CWebSiteAccess.h"
#include "net/NetTexts.h"

#include "LoopbackSockets.h"
#include "httpserver/HttpServer.h"
#include "loopbackio/LoopbackIo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

HttpServer::Response Page(const std::string& body, std::vector<std::string> headers = {}) {
  HttpServer::Response r;
  r.body = body;
  r.headers = std::move(headers);
  return r;
}

// Six requests use four connections: one each for the first two, a third shared by the two
// keep-alive requests and the POST, and a fourth after the server has ended the third.
TEST(SiteAccess, ConnectionsWithAndWithoutKeepAlive) {
  HttpServer server;
  server.route("/a", Page("first"));
  server.route("/close", Page("last", {"Connection: close"}));
  CWebSiteAccess access;
  access.Initialize(nullptr, "127.0.0.1", server.port(), 0, "/a", nullptr, nullptr);
  std::string header, body, message;
  ASSERT_TRUE(access.HttpRequest(nullptr, nullptr, 100, header, &body, message)) << message;
  EXPECT_EQ(body, "first");
  EXPECT_EQ(header.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_FALSE(access.IsOpen());
  ASSERT_TRUE(access.HttpRequest(nullptr, nullptr, 100, header, &body, message));
  EXPECT_EQ(server.connections(), 2);

  access.m_bKeepAlive = 1;
  access.m_strHost = "site.example";
  ASSERT_TRUE(access.HttpRequest(nullptr, nullptr, 100, header, &body, message));
  ASSERT_TRUE(access.HttpRequest("X-One: 1\r\n", nullptr, 100, header, &body, message));
  EXPECT_TRUE(access.IsOpen());
  EXPECT_EQ(server.connections(), 3);
  access.m_strPath = "/close";
  const std::string post = "k=v";
  ASSERT_TRUE(access.HttpRequest(nullptr, &post, 100, header, &body, message));
  EXPECT_EQ(body, "last");
  // m_bKeepAlive is still 1 here, but the "Connection: close" in the reply overrides it.
  EXPECT_FALSE(access.IsOpen());
  access.m_strPath = "/a";
  ASSERT_TRUE(access.HttpRequest(nullptr, nullptr, 100, header, &body, message));
  EXPECT_EQ(server.connections(), 4);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 6u);
  // With no headers passed in, the default set from User-Agent to Cache-Control is sent. There is
  // no Host line yet, as m_strHost was not set for this request.
  EXPECT_EQ(requests[0].head,
            "GET /a HTTP/1.1\r\nUser-Agent: Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like "
            "Gecko) Chrome/68.0.3440.106 Safari/537.36\r\nAccept: */*\r\nAccept-Language: zh-CN,zh;q=0.9\r\n"
            "Cache-Control: no-cache\r\n\r\n");
  // Headers given by the caller replace the default set instead of adding to it: X-One is there,
  // User-Agent and Accept are not.
  EXPECT_EQ(requests[3].head, "GET /a HTTP/1.1\r\nHost: site.example\r\nConnection: keep-alive\r\nX-One: 1\r\n\r\n");
  EXPECT_NE(requests[4].head.find("\r\nContent-Length: 3\r\n\r\n"), std::string::npos);
  EXPECT_EQ(requests[4].body, "k=v");
}

TEST(SiteAccess, FailuresCloseTheSocketAndSayWhy) {
  // 5000 bytes of 'x' contain no blank line, so the reply's header never ends and the request
  // fails while receiving.
  loopback::Listener endless([](int fd) { loopback::writeAll(fd, std::string(5000, 'x')); });
  CWebSiteAccess access;
  access.Initialize(nullptr, "127.0.0.1", endless.port(), 0, nullptr, nullptr, nullptr);
  std::string header, message;
  EXPECT_FALSE(access.HttpRequest(nullptr, nullptr, 0, header, nullptr, message));
  EXPECT_EQ(message, "Socket Recv Error: 21019");
  EXPECT_FALSE(access.IsOpen());

  const nettest::ClosedPort closed;
  access.SetSite("127.0.0.1", closed.port(), 0);
  EXPECT_FALSE(access.HttpRequest(nullptr, nullptr, 0, header, nullptr, message));
  char szText[260];
  // Loading the expected text by its id keeps the test independent of the wording.
  LoadNetText(NETTEXT_CONNECT_TARGET, szText, sizeof(szText));
  EXPECT_EQ(message, szText);
  EXPECT_FALSE(access.IsOpen());

  access.SetSite("127.0.0.1", endless.port(), 3);
  std::string answer;
  EXPECT_EQ(access.Exchange("GET / HTTP/1.1\r\n\r\n", 100, answer, message), -1);
  EXPECT_EQ(message, "ssl not support");
  // Unlike the failed HttpRequest calls above, a failed Exchange leaves the socket open, so
  // closing it is up to the caller.
  EXPECT_TRUE(access.IsOpen());
}

TEST(HTTPHeaders, FirstLines) {
  struct Case {
    const char* text;
    BOOL request;
    const char* method;
    const char* path;
    int status;
    const char* reason;
  };
  const Case cases[] = {
      {"HTTP/1.1 404 Not Found\r\nA: b\r\n\r\n", FALSE, "", "", 404, "Not Found"},
      {"HTTP/1.0 200 OK", FALSE, "", "", 200, "OK"},
      {"POST /x/y HTTP/1.1\r\nHost: h\r\n\r\n", TRUE, "POST", "/x/y", 0, ""},
      {"garbage", FALSE, "", "", 0, ""},
      {"", TRUE, "", "", 0, ""},
  };
  for (const Case& c : cases) {
    CHTTPHeaders headers;
    // Parse returns true even for "garbage" and an empty string. A caller has to look at the
    // fields, where an unusable first line leaves status 0 and empty texts.
    EXPECT_TRUE(headers.Parse(c.text, c.request));
    EXPECT_EQ(headers.m_strMethod, c.method) << c.text;
    EXPECT_EQ(headers.m_strPath, c.path) << c.text;
    EXPECT_EQ(headers.m_nStatus, c.status) << c.text;
    EXPECT_EQ(headers.m_strReason, c.reason) << c.text;
  }
}

}  // namespace
