/*
 * Sends one GET and one POST to a local test server and checks the returned text, the returned
 * length and the requests as the server received them.
 */
#include "appcore/HttpOneShot.h"

#include "httpserver/HttpServer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HttpOneShotTest, GetAndPostGiveTheBodyOrTheFailureText) {
  HttpServer server;
  HttpServer::Response answer;
  answer.body = "{\"city\":\"x\"}";
  server.route("*", answer);
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  std::string text;
  EXPECT_EQ(HttpGetText(base, "/where?ip=1", nullptr, text), static_cast<int>(answer.body.size()));
  EXPECT_EQ(text, answer.body);
  EXPECT_EQ(HttpPostText(base, "/where", nullptr, "a=1", text), static_cast<int>(answer.body.size()));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // A search backward from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(requests[0].head.rfind("GET /where?ip=1 HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(requests[1].head.rfind("POST /where HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(requests[1].body, "a=1");

  // Nobody listens: the client's failure text, not an empty answer.
  const int n = HttpGetText("http://127.0.0.1:1", "/where", nullptr, text);
  // A failed request also gives a positive length, so callers cannot tell failure from the sign.
  EXPECT_GT(n, 0);
  EXPECT_EQ(n, static_cast<int>(text.size()));
}

}  // namespace
