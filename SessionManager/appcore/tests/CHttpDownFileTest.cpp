/*
 * Runs CHttpDownFile against a local HTTP server and records what it reports to its sink. Tasks
 * are numbered from 1, fetched over one kept-alive connection per host where the server allows it,
 * and each finished task ends in one RangeNotify with either the body or an error text. The
 * notices arrive on another thread, so a test adds its tasks, waits for the expected number and
 * only then looks at them. CancelAll stops the work without a notice, and the next AddRangeTask
 * starts it again.
 */
#include "appcore/CHttpDownFile.h"

#include "appcore/TextHelpers.h"
#include "httpserver/HttpServer.h"
#include "testsupport/WaitFor.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// Holds copies of the arguments of one RangeNotify call, so they stay valid after the callback has
// returned.
struct Notice {
  int task;
  std::string path;
  int code;
  std::string etag;
  UINT total;
  std::string data;
};

class RecordingSink : public CDownNotify {
 public:
  void RangeNotify(int nTaskID, LPCSTR lpszPath, int nCode, LPCSTR lpszEtag, UINT nTotalSize, const BYTE* pData,
                   int nDataLength) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The body is copied by its length, so zero bytes inside it survive. The path and the ETag
    // must not be null, since they are turned into strings directly.
    notices_.push_back(Notice{nTaskID, lpszPath, nCode, lpszEtag, nTotalSize,
                              std::string(reinterpret_cast<const char*>(pData), static_cast<size_t>(nDataLength))});
  }
  // Returns a copy made under the lock, so a test can go through it while further notices come in.
  std::vector<Notice> Notices() {
    std::lock_guard<std::mutex> lock(mutex_);
    return notices_;
  }
  // Polls for at most 5 seconds and returns false after that; a lost notice fails the test instead
  // of hanging it.
  bool WaitFor(size_t count) {
    return platform::test::waitFor([&] { return Notices().size() >= count; }, std::chrono::seconds(5));
  }

 private:
  std::mutex mutex_;
  std::vector<Notice> notices_;
};

class CHttpDownFileTest : public ::testing::Test {
 protected:
  std::string Host() const { return "127.0.0.1:" + std::to_string(server_.port()); }

  // The default framing suits well-formed answers. The failure cases pass Raw and supply their own
  // Content-Length, or none, to break the rules on purpose.
  static HttpServer::Response Answer(int status, std::vector<std::string> headers, std::string body,
                                     HttpServer::Framing framing = HttpServer::Framing::Length) {
    HttpServer::Response response;
    response.status = status;
    response.reason = status == 206 ? "Partial Content" : "OK";
    response.headers = std::move(headers);
    response.body = std::move(body);
    response.framing = framing;
    return response;
  }

  // The server and the sink are fixture members and the downloader is a local of each test, so the
  // downloader is gone before either of them.
  HttpServer server_;
  RecordingSink sink_;
  std::vector<long long> pauses;
};

TEST_F(CHttpDownFileTest, RangeRequestAndPartialAnswer) {
  const std::string body(500, 'r');
  server_.route("/f.bin", Answer(206, {"Content-Range: bytes 1000-1499/20000", "ETag: \"v7\""}, body));
  server_.route("/g.bin", Answer(200, {"Last-Modified: Sat, 12 Dec 2026 10:00:00 GMT"}, "whole"));
  CHttpDownFile down(&sink_, 0);
  EXPECT_EQ(down.AddRangeTask(Host().c_str(), "/f.bin", 1000, 500), 1);
  EXPECT_EQ(down.AddRangeTask(Host().c_str(), "/g.bin", 0, 100), 2);
  EXPECT_EQ(down.AddRangeTask(Host().c_str(), "/g.bin", 0, 100), 3);
  ASSERT_TRUE(sink_.WaitFor(3));
  const std::vector<Notice> notices = sink_.Notices();
  EXPECT_EQ(notices[0].task, 1);
  EXPECT_EQ(notices[0].path, "/f.bin");
  EXPECT_EQ(notices[0].code, 206);
  EXPECT_EQ(notices[0].etag, "\"v7\"");
  // The total is the number after the slash in Content-Range. The 200 answer has no such header
  // and reports 0.
  EXPECT_EQ(notices[0].total, 20000u);
  EXPECT_EQ(notices[0].data, body);
  EXPECT_EQ(notices[1].code, 200);
  EXPECT_EQ(notices[1].etag, "Sat, 12 Dec 2026 10:00:00 GMT");  // no ETag: Last-Modified
  EXPECT_EQ(notices[1].total, 0u);
  EXPECT_EQ(notices[1].data, "whole");
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[0].head.find("GET /f.bin HTTP/1.1\r\n"), std::string::npos);
  EXPECT_NE(requests[0].head.find("\r\nHost: " + Host() + "\r\n"), std::string::npos);
  // Offset 1000 and length 500 become 1000-1499, because the end of an HTTP range is inclusive:
  // 1000 + 500 - 1.
  EXPECT_NE(requests[0].head.find("\r\nRange: bytes=1000-1499\r\n"), std::string::npos);
  EXPECT_NE(requests[0].head.find("\r\nConnection: keep-alive\r\n"), std::string::npos);
  EXPECT_EQ(server_.connections(), 1);  // one kept-alive connection for the host
  EXPECT_EQ(down.GetLastCode(), 200);
}

TEST_F(CHttpDownFileTest, FailuresAreReportedWithTheirCodesAndTexts) {
  const struct {
    const char* name;
    HttpServer::Response answer;
    int code;
    std::string text;
  } cases[] = {
      {"no length", Answer(206, {"ETag: x"}, "body", HttpServer::Framing::Raw), -2,
       "通信失败-->数据包格式错误!!!(包内没有Content-Length字段)"},
      {"a length beyond the range", Answer(206, {"Content-Length: 999999999"}, "body", HttpServer::Framing::Raw), -2,
       "通信失败-->数据包格式错误!!!(Content-Length超出请求范围)"},
      {"a body shorter than announced", Answer(206, {"Content-Length: 50"}, "short", HttpServer::Framing::Raw), -1,
       "通信失败-->接受失败(HeaderSize=45,DataLength=50,ReceiveBufLen=50)"},
  };
  // Every case asks for 100 bytes. No length, or 999999999, is refused with -2 from the header
  // alone. A length of 50 is acceptable, but only 5 bytes follow, so receiving fails with -1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpServer server;
    server.route("*", c.answer);
    RecordingSink sink;
    CHttpDownFile down(&sink, 0);
    down.AddRangeTask(("127.0.0.1:" + std::to_string(server.port())).c_str(), "/x", 0, 100);
    ASSERT_TRUE(sink.WaitFor(1));
    const Notice notice = sink.Notices()[0];
    EXPECT_EQ(notice.code, c.code);
    EXPECT_EQ(notice.etag, "");
    EXPECT_EQ(notice.total, 0u);
    // The rest of this text contains the header size, which depends on what the server sends, so
    // only the beginning is compared. Error texts reach the sink in GBK and the literals here are
    // UTF-8, hence the conversion.
    if (c.code == -1) {
      EXPECT_EQ(notice.data.rfind(StrUtf8ToGbk("通信失败-->接受失败(HeaderSize="), 0), 0u) << notice.data;
    } else {
      EXPECT_EQ(notice.data, StrUtf8ToGbk(c.text));
    }
  }
  RecordingSink sink;
  CHttpDownFile down(&sink, 0);
  // Nothing is expected to listen on port 1, so the connection itself fails. This too is reported
  // with -2, but with its own text.
  down.AddRangeTask("127.0.0.1:1", "/x", 0, 10);
  ASSERT_TRUE(sink.WaitFor(1));
  EXPECT_EQ(sink.Notices()[0].code, -2);
  EXPECT_EQ(sink.Notices()[0].data, StrUtf8ToGbk("连接无效!!"));
}

TEST_F(CHttpDownFileTest, ConnectionCloseMakesTheNextTaskConnectAgain) {
  HttpServer::Response closing = Answer(206, {"Connection: Close"}, "abc");
  closing.closeAfter = true;
  server_.route("/c", closing);
  CHttpDownFile down(&sink_, 0);
  down.AddRangeTask(Host().c_str(), "/c", 0, 3);
  down.AddRangeTask(Host().c_str(), "/c", 0, 3);
  ASSERT_TRUE(sink_.WaitFor(2));
  EXPECT_EQ(sink_.Notices()[1].data, "abc");
  // After "Connection: Close" the old connection must not be used again, so two tasks need two
  // connections, where the range test manages three tasks with one.
  EXPECT_EQ(server_.connections(), 2);
}

TEST_F(CHttpDownFileTest, CancelAllSilencesTheTransferAndALaterTaskRestarts) {
  HttpServer::Response slow = Answer(206, {}, "late");
  // The delay leaves time for the cancel to arrive while the answer is still outstanding.
  slow.delayMs = 300;
  server_.route("/slow", slow);
  server_.route("/fast", Answer(206, {}, "fast"));
  CHttpDownFile down(&sink_, 0);
  down.AddRangeTask(Host().c_str(), "/slow", 0, 4);
  // Waits until the server has the request; otherwise the cancel might hit a task that had not
  // started yet.
  ASSERT_TRUE(platform::test::waitFor([&] { return server_.requests().size() == 1; }));
  down.CancelAll();
  EXPECT_TRUE(down.IsStopped());
  down.AddRangeTask(Host().c_str(), "/fast", 0, 4);
  EXPECT_FALSE(down.IsStopped());
  ASSERT_TRUE(sink_.WaitFor(1));
  const std::vector<Notice> notices = sink_.Notices();
  ASSERT_EQ(notices.size(), 1u);
  // A single notice with number 2 shows two things: the cancelled task 1 reported nothing, and the
  // numbering goes on after a cancel.
  EXPECT_EQ(notices[0].task, 2);
  EXPECT_EQ(notices[0].data, "fast");
}

TEST_F(CHttpDownFileTest, QueuedTasksWaitForTheRestartAfterACancel) {
  server_.route("*", Answer(206, {}, "ok"));
  // The function passed in replaces the real pause: it notes the length in milliseconds and
  // returns at once, so the test does not have to wait.
  CHttpDownFile down(&sink_, 55, [&](std::chrono::milliseconds wait) { pauses.push_back(wait.count()); });
  down.CancelAll();  // nothing runs yet: only the flag
  // Adding a task clears the stop flag set by the cancel, so both tasks are carried out.
  down.AddRangeTask(Host().c_str(), "/a", 0, 2);
  down.AddRangeTask(Host().c_str(), "/b", 0, 2);
  ASSERT_TRUE(sink_.WaitFor(2));
  EXPECT_EQ(pauses, (std::vector<long long>{150, 150}));  // broker 55 pauses after each answer
}

}  // namespace
