/*
 * Runs CWebSocket against real HTTP servers on the loopback interface and checks result codes,
 * answer texts and the exact request bytes the servers recorded. Each test sets routes on a
 * server, makes blocking calls through the fixture's client, then compares the answer and the
 * request log. The log grows over a whole test, so expected counts include earlier calls. Cookie
 * parsing and domain matching are also tested directly on CWebSession, without a network.
 */
#include "net/CWebSocket.h"
#include "net/NetErrors.h"

#include "LoopbackSockets.h"
#include "httpserver/HttpServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using Framing = HttpServer::Framing;

// Builds one canned reply. With Framing::Raw the body is given as wire bytes, which lets a test
// send broken chunking along with its own Transfer-Encoding header.
HttpServer::Response Answer(int status, const std::string& body, Framing framing = Framing::Length,
                            std::vector<std::string> headers = {}) {
  HttpServer::Response r;
  r.status = status;
  r.reason = status == 200 ? "OK" : "Other";
  r.body = body;
  r.framing = framing;
  r.headers = std::move(headers);
  return r;
}

// GoogleTest makes a new fixture for every test, so routes, recorded requests and proxy settings
// do not carry over.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_model.Startup()); }
  std::string server() const { return "127.0.0.1:" + std::to_string(m_server.port()); }

  // The client holds a pointer to the model, so the model is declared first: members are destroyed
  // in reverse order and the client goes before it.
  CPlexSockModel m_model{2};
  HttpServer m_server;
  CWebSocket m_web{&m_model, 5, 5, 5};
};

TEST_F(HttpClientTest, BodiesByLengthChunksAndClose) {
  HttpServer::Response chunked = Answer(200, "abcdefgh", Framing::Chunked);
  chunked.chunkSizes = {5, 3};
  // The chunk announces 5 bytes, but "XX" stands where the line break after "hello" belongs.
  HttpServer::Response badChunk = Answer(200, "5\r\nhelloXX0\r\n\r\n", Framing::Raw, {"Transfer-Encoding: chunked"});
  // One complete chunk and then nothing: the closing chunk of size 0 is missing.
  HttpServer::Response cutChunks = Answer(200, "5\r\nhello\r\n", Framing::Raw, {"Transfer-Encoding: chunked"});
  m_server.route("/len", Answer(200, "hello"));
  m_server.route("/chunked", chunked);
  m_server.route("/close", Answer(200, "until the end", Framing::Close));
  m_server.route("/404", Answer(404, "missing page"));
  m_server.route("/bad", badChunk);
  m_server.route("/cut", cutChunks);
  struct Case {
    const char* path;
    int want;
    std::string answer;
  };
  // A status other than 200 comes back as -(11000 + status), so 404 gives -11404, and the page's
  // body is still delivered. The two chunk faults share one code and differ only in the mark at
  // the end of the text.
  const Case cases[] = {
      {"/len", 0, "hello"},
      {"/chunked", 0, "abcdefgh"},
      {"/close", 0, "until the end"},
      {"/404", -11404, "missing page"},
      {"/bad", WEB_ERR_CHUNKS, "\xb7\xd6\xbf\xe9\xca\xfd\xbe\xdd\xb8\xf1\xca\xbd\xb4\xed\xce\xf3![A]"},
      {"/cut", WEB_ERR_CHUNKS, "\xb7\xd6\xbf\xe9\xca\xfd\xbe\xdd\xb8\xf1\xca\xbd\xb4\xed\xce\xf3![B]"},
  };
  for (const Case& c : cases) {
    std::string answer;
    EXPECT_EQ(m_web.GetPlain(nullptr, server(), c.path, nullptr, answer), c.want) << c.path;
    EXPECT_EQ(answer, c.answer) << c.path;
  }
}

TEST_F(HttpClientTest, RequestBytesAndRefusedTexts) {
  m_server.route("*", Answer(200, "ok"));
  std::string answer;
  ASSERT_EQ(m_web.GetPlain(nullptr, server(), "/p?q=1", nullptr, answer), 0);
  ASSERT_EQ(m_web.Post(nullptr, "http://" + server(), "/form", "/from", "a=1&b=2", answer), 0);
  auto requests = m_server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The whole head is compared, so any header added to a plain GET, or a change in their order,
  // fails here.
  EXPECT_EQ(requests[0].head,
            "GET /p?q=1 HTTP/1.1\r\nHost: " + server() + "\r\nKeep-Alive: 115\r\nConnection: keep-alive\r\n\r\n");
  EXPECT_EQ(requests[1].head.substr(0, 23), "POST /form HTTP/1.1\r\nHo");
  EXPECT_NE(requests[1].head.find("\r\nUser-Agent: Mozilla/5.0 (Windows NT 5.1; rv:5.0)"), std::string::npos);
  // The length 7 is that of "a=1&b=2".
  EXPECT_NE(requests[1].head.find("\r\nContent-Length: 7\r\nConnection: keep-alive\r\nRefer: /from\r\n\r\n"),
            std::string::npos);
  EXPECT_EQ(requests[1].body, "a=1&b=2");

  struct Refused {
    std::string server, path;
    const char* referer;
  };
  // Other schemes than http, and line breaks in the server, path or referer, must be refused
  // before anything is sent. A line break let through would start a header line of its own.
  const Refused refused[] = {{"https://" + server(), "/", nullptr},
                             {"ftp://" + server(), "/", nullptr},
                             {server(), "/x\r\nX-Evil: 1", nullptr},
                             {server() + "\n", "/", nullptr},
                             {server(), "/", "/r\r\n"}};
  for (const Refused& r : refused) {
    // The old text shows that a refused call empties the answer instead of leaving it alone.
    answer = "old";
    EXPECT_EQ(m_web.GetPlain(nullptr, r.server, r.path, r.referer, answer), WEB_ERR_REFUSED) << r.path;
    EXPECT_EQ(answer, "");
  }
  // Still the two requests from above, so none of the refused calls reached the server.
  EXPECT_EQ(m_server.requests().size(), 2u);
}

TEST_F(HttpClientTest, ConnectFailuresAndEmptyBodies) {
  std::string answer;
  const nettest::ClosedPort closedPort;
  const nettest::ClosedPort closedProxy;
  const std::string closed = "127.0.0.1:" + std::to_string(closedPort.port());
  EXPECT_EQ(m_web.GetPlain(nullptr, closed, "/", nullptr, answer), -ECONNREFUSED);
  EXPECT_EQ(answer, "\xc1\xac\xbd\xd3\xba\xf3\xcc\xa8\xca\xa7\xb0\xdc!");
  m_web.SetProxy(TRUE, "127.0.0.1", closedProxy.port());
  // Both the proxy and the target refuse connections and the code is the same as before; only the
  // different text tells that the proxy was the hop that failed.
  EXPECT_EQ(m_web.GetPlain(nullptr, closed, "/", nullptr, answer), -ECONNREFUSED);
  EXPECT_EQ(answer, "\xc1\xac\xbd\xd3\xb4\xfa\xc0\xed\xca\xa7\xb0\xdc!");
  // Through a forwarding proxy the request line carries the absolute form.
  m_server.route("*", Answer(200, ""));
  m_web.SetProxy(TRUE, "127.0.0.1", m_server.port());
  std::string text;
  // The origin's name need not resolve, because the client connects to the proxy, here m_server. A
  // 200 without a body is reported as WEB_ERR_EMPTY by this call.
  EXPECT_EQ(m_web.GetTextPlain(nullptr, "origin.example:81", "/page", nullptr, text), WEB_ERR_EMPTY);
  EXPECT_EQ(text, "\xbd\xd3\xca\xd5\xca\xfd\xbe\xdd\xce\xaa\xbf\xd5!");
  ASSERT_EQ(m_server.requests().size(), 1u);
  EXPECT_EQ(m_server.requests()[0].head.substr(0, 44), "GET HTTP://origin.example:81/page HTTP/1.1\r\n");
}

TEST_F(HttpClientTest, RedirectsRelativeAbsoluteAndCapped) {
  HttpServer other;
  other.route("/final", Answer(200, "arrived"));
  const std::string otherServer = "127.0.0.1:" + std::to_string(other.port());
  // The chain goes from /start by a relative address to /next, then by an absolute one to the
  // other server. The second header has a lower-case name and extra spaces, which the client must
  // accept.
  m_server.route("/start", Answer(302, "", Framing::Length, {"Location: /next"}));
  m_server.route("/next", Answer(301, "", Framing::Length, {"location:  http://" + otherServer + "/final "}));
  m_server.route("/loop", Answer(302, "again", Framing::Length, {"Location: /loop"}));
  m_server.route("/nowhere", Answer(302, ""));
  std::string answer;
  EXPECT_EQ(m_web.GetPlain(nullptr, server(), "/start", nullptr, answer), 0);
  EXPECT_EQ(answer, "arrived");
  ASSERT_EQ(other.requests().size(), 1u);
  // The referer is the path of the hop before, /next, not that of the first request.
  EXPECT_NE(other.requests()[0].head.find("\r\nRefer: /next\r\n"), std::string::npos);
  EXPECT_NE(other.requests()[0].head.find("\r\nHost: " + otherServer + "\r\n"), std::string::npos);
  // A loop ends at the cap, and the last 302 is then returned like any other status, with its
  // body.
  EXPECT_EQ(m_web.GetPlain(nullptr, server(), "/loop", nullptr, answer), -11302);
  EXPECT_EQ(answer, "again");
  // Two requests for /start and /next, one for the first /loop, and one for each redirect
  // followed.
  EXPECT_EQ(m_server.requests().size(), 2u + 1u + CWebSocket::kMaxRedirects);
  EXPECT_EQ(m_web.GetPlain(nullptr, server(), "/nowhere", nullptr, answer), WEB_ERR_NO_LOCATION);
  // Called this way, the client returns the 302 of /start itself instead of following it.
  EXPECT_EQ(m_web.Request(nullptr, server(), "/start", FALSE, nullptr, nullptr, answer, FALSE), -11302);
}

TEST_F(HttpClientTest, CookiesGoBackOnlyToTheirHost) {
  m_server.route("/login",
                 Answer(200, "in", Framing::Length,
                        {"Set-Cookie: sid=abc; Path=/; HttpOnly", "Set-Cookie: evil=1; Domain=example.com",
                         "Set-Cookie: pref=x; path=/app"}));
  m_server.route("*", Answer(200, "page"));
  CWebSession session;
  std::string answer;
  ASSERT_EQ(m_web.GetPlain(&session, server(), "/login", nullptr, answer), 0);
  // The cookie for example.com is dropped because the server does not belong to that domain, which
  // leaves sid and pref.
  ASSERT_EQ(session.GetCookies().size(), 2u);
  // The cookie was set as "sid", so names are looked up in any case.
  EXPECT_EQ(session.GetCookie("127.0.0.1", "SID"), "abc");
  ASSERT_EQ(m_web.GetPlain(&session, server(), "/app/x", nullptr, answer), 0);
  ASSERT_EQ(m_web.GetPlain(&session, server(), "/other", nullptr, answer), 0);
  HttpServer other;
  other.route("*", Answer(200, "page"));
  ASSERT_EQ(m_web.GetPlain(&session, "localhost:" + std::to_string(other.port()), "/app/x", nullptr, answer), 0);
  const auto requests = m_server.requests();
  ASSERT_EQ(requests.size(), 3u);
  // The path /app/x gets both cookies, while /other below gets only sid, since pref is limited to
  // /app.
  EXPECT_NE(requests[1].head.find("\r\nCookie: sid=abc; pref=x;\r\n"), std::string::npos) << requests[1].head;
  EXPECT_NE(requests[2].head.find("\r\nCookie: sid=abc;\r\n"), std::string::npos) << requests[2].head;
  EXPECT_EQ(other.requests()[0].head.find("Cookie:"), std::string::npos);
}

TEST(WebSession, DomainsMatchOnLabelBoundaries) {
  struct Case {
    const char* server;
    const char* header;
    const char* askDomain;
    bool stored;
  };
  const Case cases[] = {
      {"http://www.a.com", "Set-Cookie: k=v; Domain=a.com\r\n", "shop.a.com", true},
      {"http://www.a.com", "Set-Cookie: k=v; Domain=.A.COM\r\n", "a.com", true},
      {"http://www.xa.com", "Set-Cookie: k=v; Domain=a.com\r\n", "a.com", false},
      {"http://a.com", "Set-Cookie: k=v; Domain=www.a.com\r\n", "www.a.com", false},
      {"http://www.a.com:8080", "Set-Cookie: k=v\r\n", "www.a.com", true},
  };
  for (const Case& c : cases) {
    CWebSession session;
    session.ParseSetCookies(c.server, c.header);
    EXPECT_EQ(session.GetCookies().size(), c.stored ? 1u : 0u) << c.server << " " << c.header;
  }
  EXPECT_TRUE(CWebSession::DomainMatches("b.a.com", "a.com"));
  EXPECT_FALSE(CWebSession::DomainMatches("ba.com", "a.com"));
  EXPECT_FALSE(CWebSession::DomainMatches("anything", ""));
  CWebSession session;
  session.ParseSetCookies("http://h", "ASPSessionID: one=1; two = 2\r\n");
  EXPECT_EQ(session.GetSessionItem("ONE"), "1");
  // Spaces around an item's name are dropped, but the value keeps its leading space.
  EXPECT_EQ(session.GetSessionItem("two"), " 2");
  std::vector<std::string> pieces;
  CWebSession::Split(" a ; b ;c ", ";", pieces);
  // Pieces lose the spaces around them, except that the last one keeps its trailing space.
  EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b", "c "}));
}

TEST_F(HttpClientTest, AnswersStopAtSixteenMebibytesWithTheBufferDoubling) {
  m_server.route("/huge", Answer(200, std::string(CWebSocket::kMaxAnswer + 1024, 'h')));
  m_server.route("/big", Answer(200, std::string(200000, 'b')));
  std::string answer;
  // Sixteen mebibytes take a while in a sanitizer build on a busy machine: the answer's size,
  // not the receive time-out, must end this request.
  CWebSocket web{&m_model, 5, 5, 120};
  EXPECT_EQ(web.GetPlain(nullptr, server(), "/big", nullptr, answer), 0);
  EXPECT_EQ(answer.size(), 200000u);
  // The buffer size belongs to the latest request, so it is read before the next call. Two
  // doublings of the initial buffer are enough for 200000 bytes.
  EXPECT_EQ(web.GetLastBufferSize(), 4 * CWebSocket::kInitialBuffer);
  // The body is 1024 bytes over the limit: the error text replaces what was received, and the
  // buffer has stopped growing at kMaxAnswer.
  EXPECT_EQ(web.GetPlain(nullptr, server(), "/huge", nullptr, answer), WEB_ERR_TOO_LARGE);
  EXPECT_EQ(answer, "\xd3\xa6\xb4\xf0\xca\xfd\xbe\xdd\xb9\xfd\xb6\xe0!");
  EXPECT_EQ(web.GetLastBufferSize(), CWebSocket::kMaxAnswer);
}

}  // namespace
