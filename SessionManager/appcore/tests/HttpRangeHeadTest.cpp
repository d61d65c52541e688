/*
 * Feeds response heads to the parser as a table of texts and expected fields, then checks the
 * length limit of a single header value. The table covers names in mixed case, missing and
 * malformed values, and a head whose closing blank line has not arrived.
 */
#include "appcore/HttpRangeHead.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HttpRangeHeadTest, ReadsTheFieldsTheDownloaderNeeds) {
  // The etag column also takes Last-Modified when ETag is missing or empty. "12abc" counts as no
  // length at all, and a total too large for 32 bits is held at 0xFFFFFFFF.
  const struct {
    std::string text;
    bool complete;
    int status;
    bool hasLength;
    INT64 length;
    std::string etag;
    UINT total;
    bool close;
  } cases[] = {
      {"HTTP/1.1 206 Partial\r\nContent-Length: 500\r\nETag: \"e\"\r\nContent-Range: bytes 0-499/20000\r\n\r\nbody",
       true, 206, true, 500, "\"e\"", 20000, false},
      {"HTTP/1.1 200 OK\r\ncontent-length:7\r\nlast-modified: Mon\r\nCONNECTION: close \r\n\r\n", true, 200, true, 7,
       "Mon", 0, true},
      // Names match whole names at the start of a line, not inside other lines.
      {"HTTP/1.1 200 OK\r\nX-Content-Length: 9\r\nX: ETag: no\r\n\r\n", true, 200, false, 0, "", 0, false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\nETag:\r\nLast-Modified: t\r\n\r\n", true, 200, false, 0, "t", 0,
       false},
      {"HTTP/1.1 206 X\r\nContent-Range: bytes */99999999999\r\n\r\n", true, 206, false, 0, "", 0xFFFFFFFFu, false},
      {"garbage\r\n\r\n", true, 0, false, 0, "", 0, false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", false, 0, false, 0, "", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    HttpRangeHead head;
    ASSERT_EQ(ParseHttpRangeHead(c.text, head), c.complete);
    // An incomplete head promises nothing about the fields, so they are not compared.
    if (!c.complete) continue;
    // The size includes the four bytes of the blank line, so it is also the offset of the body.
    EXPECT_EQ(head.nHeadSize, static_cast<int>(c.text.find("\r\n\r\n") + 4));
    EXPECT_EQ(head.nStatus, c.status);
    EXPECT_EQ(head.bHasLength, c.hasLength);
    EXPECT_EQ(head.nContentLength, c.length);
    EXPECT_EQ(head.etag, c.etag);
    EXPECT_EQ(head.nTotalSize, c.total);
    EXPECT_EQ(head.bClose, c.close);
  }
  EXPECT_EQ(GetHttpHeaderValue("HTTP/1.1 200\r\nA: " + std::string(600, 'v') + "\r\n", "A").size(),
            510u);  // 511 with the blank
}

}  // namespace
