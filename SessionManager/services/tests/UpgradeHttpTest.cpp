/*
 * Runs the upgrade service against a real HTTP server on the loopback address and checks what ends
 * up on disk, in the cache record and in the notices. Each test registers routes, makes a service
 * and starts it with RunQuery, whose answer hands the service its package rows; the download then
 * goes on by itself while the test polls. Server and session keep counting over several runs in
 * one test, so checks on requests or notices start from an index taken earlier.
 */
#include "services/CUpgradeService.h"

#include "services/tests/UpgradeFixture.h"

#include "httpserver/HttpServer.h"
#include "testsupport/WaitFor.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace upgradetest;

class UpgradeHttpTest : public UpgradeTest {
 protected:
  // The port is asked from the running server for each address, so no test depends on a fixed one.
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server_.port()) + path; }

  static HttpServer::Response File(const std::string& body, const std::string& etag) {
    HttpServer::Response response;
    response.headers = {"ETag: " + etag};
    response.body = body;
    response.ranges = true;
    return response;
  }

  // A list row of an HTTP package that is only recorded.
  std::vector<std::string> Row(const std::string& name, const std::string& path) const {
    return {"1", name, Url(path), "server-md5", "", "0", "1", "0", "2", "0", ""};
  }

  // Execute queues the query job and AnswerLast answers it, so the order matters. A failed ASSERT
  // in here leaves only this helper, not the calling test.
  void RunQuery(const std::vector<std::vector<std::string>>& rows) {
    Svc().SetOpt("ExpandParam", 1, 0);
    ASSERT_EQ(Svc().Execute(0, nullptr, 0), 0);
    AnswerLast(QueryAnswer(rows));
  }

  bool WaitForEnd() {
    return platform::test::waitFor([this] { return !Svc().IsRunning(); }, std::chrono::seconds(20));
  }

  // One "path range" text per request, in order of arrival. The 7 is the length of "Range: ", and
  // the value ends at the carriage return; a request without the header gives the path and a
  // space.
  std::vector<std::string> Ranges() const {
    std::vector<std::string> out;
    for (const HttpServer::Request& request : server_.requests()) {
      const std::size_t at = request.head.find("Range: ");
      out.push_back(request.path + " " +
                    (at == std::string::npos ? "" : request.head.substr(at + 7, request.head.find('\r', at) - at - 7)));
    }
    return out;
  }

  HttpServer server_;
};

TEST_F(UpgradeHttpTest, RangesFetchTheWholeFileAndTheValidatorStandsForTheDigest) {
  std::string whole(150000, '\0');
  // The pattern repeats every 251 bytes, which does not divide the 61440 bytes of a range, so a
  // range written at another range's place would change the file.
  for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<char>(i % 251);
  server_.route("/pkg/dir/web.bin", File(whole, "\"v42\""));
  struct Case {
    std::string extra;
    std::string recorded;
  };
  // By default the ETag is recorded as CurMD5; with the option set, the digest from the query row
  // is recorded instead.
  const std::vector<Case> cases = {{"", "\"v42\""}, {R"("HttpDownNoUserETag": 1)", "server-md5"}};
  std::size_t before = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    // The second case must start without the first one's file and record, or it would not have to
    // fetch everything again.
    std::filesystem::remove(Tmp() + "web.bin");
    WriteCache("{}");
    MakeService(true, c.extra);
    const std::size_t notices = session_->queued.size();
    RunQuery({Row("web", "/pkg/dir/web.bin")});
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(FileText(Tmp() + "web.bin"), whole);
    const std::vector<std::string> ranges = Ranges();
    // 150000 bytes in steps of 61440 take three requests: two full ones and one for the last 27120
    // bytes, whose range still asks for a full step. The second case therefore ends at six
    // requests.
    ASSERT_EQ(ranges.size(), before + 3);
    EXPECT_EQ(std::vector<std::string>(ranges.begin() + static_cast<long>(before), ranges.end()),
              (std::vector<std::string>{"/pkg/dir/web.bin bytes=0-61439", "/pkg/dir/web.bin bytes=61440-122879",
                                        "/pkg/dir/web.bin bytes=122880-184319"}));
    before = ranges.size();
    EXPECT_EQ(Record("web", "CurMD5"), c.recorded);
    EXPECT_EQ(Record("web", "AlreadyDownLen"), "150000");
    const std::vector<Notice> seen = Notices(notices);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().name, "UPDS_Done");
    EXPECT_NE(seen.back().content.find("\"AllDone\":1"), std::string::npos);
  }
}

TEST_F(UpgradeHttpTest, FailedRangeSkipsToTheNextPackage) {
  HttpServer::Response broken;
  broken.status = 500;
  broken.reason = "Internal Server Error";
  broken.body = "down";
  server_.route("/a.bin", broken);
  server_.route("/b.bin", File("bbbb", "\"b1\""));
  MakeService();
  RunQuery({Row("a", "/a.bin"), Row("b", "/b.bin")});
  ASSERT_TRUE(WaitForEnd());
  EXPECT_FALSE(std::filesystem::exists(Tmp() + "a.bin"));
  // The failed package leaves neither file nor digest, and the run still goes on to the second
  // row.
  EXPECT_EQ(Record("a", "CurMD5"), "");
  EXPECT_EQ(FileText(Tmp() + "b.bin"), "bbbb");
  EXPECT_EQ(Record("b", "CurMD5"), "\"b1\"");
}

TEST_F(UpgradeHttpTest, ServiceGoingMidDownloadStopsTheTransfer) {
  HttpServer::Response slow = File(std::string(1000, 's'), "\"s\"");
  slow.delayMs = 60000;  // answered only when the server stops
  server_.route("/slow.bin", slow);
  MakeService();
  RunQuery({Row("slow", "/slow.bin")});
  // Waits until the request has reached the server, so that the service is destroyed during a
  // transfer and not before it.
  ASSERT_TRUE(platform::test::waitFor([this] { return server_.requests().size() == 1; }));
  EXPECT_TRUE(Svc().IsRunning());
  const std::size_t notices = session_->queued.size();
  svc_.reset();
  // The destructor must end the transfer silently: no notice may reach the session and no file may
  // appear.
  EXPECT_EQ(session_->queued.size(), notices);
  EXPECT_FALSE(std::filesystem::exists(Tmp() + "slow.bin"));
}

}  // namespace
