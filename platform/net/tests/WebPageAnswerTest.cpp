// Framing of page answers: lengths, chunks, the end of the connection, and what is refused.
#include "net/WebPageAnswer.h"

#include <gtest/gtest.h>

#include <string>

using platform::WebPageAnswer;
using Status = WebPageAnswer::Status;

namespace {

// Feeds `bytes` in pieces of `step` (all at once for 0), then ends the connection when asked.
Status run(WebPageAnswer& a, const std::string& bytes, std::size_t step, bool close) {
    // Feeding stops at the first status other than Incomplete, so with small steps the bytes
    // behind a finished answer are never handed over.
    Status s = Status::Incomplete;
    // One more than the size makes a single pass take everything, and keeps the step above zero
    // for empty input.
    if (step == 0) step = bytes.size() + 1;
    for (std::size_t at = 0; at < bytes.size() && s == Status::Incomplete; at += step)
        s = a.feed(std::string_view(bytes).substr(at, step));
    // When closing, the verdict of finish() replaces that of the last feed(), even if the answer
    // had already ended.
    return close ? a.finish() : s;
}

// Each row ends in Complete with exactly the given body. In the "chunked" row the extension after
// "3;" is ignored and the size A is hexadecimal, so 3 + 10 = 13 bytes arrive. Chunking wins over a
// Content-Length of 99, trailer lines stay out of the body, and a 204 is complete without any
// length.
TEST(WebPageAnswer, FramingsGiveTheBodyWhateverTheCuts) {
    const struct {
        const char* name;
        std::string bytes;
        bool close;
        const char* body;
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more", false, "hello"},
        {"length, name in any case", "HTTP/1.0 200 OK\r\ncontent-LENGTH:  3 \r\n\r\nabc", false, "abc"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=1\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n",
         false, "abc0123456789"},
        {"chunked with trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\nhi\r\n0\r\nX: y\r\n\r\n", false, "hi"},
        {"chunked over a length",
         "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nz\r\n0\r\n\r\n", false, "z"},
        {"to the close", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\nall of it", true, "all of it"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, ""},
        {"no reason", "HTTP/1.1 200\r\nContent-Length: 1\r\n\r\n!", false, "!"},
    };
    for (const auto& c : cases) {
        // Whole, byte by byte, and in sevens: the cuts then fall inside the status line, inside
        // chunk sizes and between CR and LF.
        for (std::size_t step : {0u, 1u, 7u}) {
            WebPageAnswer a;
            EXPECT_EQ(run(a, c.bytes, step, c.close), Status::Complete) << c.name << " step " << step;
            EXPECT_EQ(a.body(), c.body) << c.name << " step " << step;
        }
    }
}

TEST(WebPageAnswer, WhatCannotBeFramedOrIsNoPageIsRefused) {
    // The smallest length over the limit; it must be refused from the head alone, as no body byte
    // follows it.
    const std::string big = std::to_string(WebPageAnswer::kMaxBody + 1);
    // The rows that close are incomplete, not wrong, until finish() is called. The size line of
    // 2000 zeros is refused for its length, since its value would be harmless. The overlong head
    // never reaches its blank line, so the limit has to act while the head is still open.
    const struct {
        const char* name;
        std::string bytes;
        bool close;
    } cases[] = {
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false},
        {"redirect", "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n", false},
        {"not HTTP", "SSH-2.0-x\r\n\r\n", false},
        {"bad code", "HTTP/1.1 2x0 OK\r\n\r\n", false},
        {"code too long", "HTTP/1.1 2000 OK\r\n\r\n", false},
        {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false},
        {"lengths disagree", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", false},
        {"length too large", "HTTP/1.1 200 OK\r\nContent-Length: " + big + "\r\n\r\n", false},
        {"unknown coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", false},
        {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false},
        {"chunk without its line end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhelloXX", false},
        {"chunk too large", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFF\r\n", false},
        {"chunk size line too long", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(2000, '0'),
         false},
        {"head too long", "HTTP/1.1 200 OK\r\nX: " + std::string(WebPageAnswer::kMaxHead, 'x'), false},
        {"length cut by the close", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true},
        {"chunks cut by the close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", true},
        {"head cut by the close", "HTTP/1.1 200 OK\r\nContent-", true},
        {"nothing at all", "", true},
    };
    for (const auto& c : cases) {
        WebPageAnswer a;
        EXPECT_EQ(run(a, c.bytes, 0, c.close), Status::Refused) << c.name;
        // This holds even where part of a body had arrived, as with "abc" of ten promised bytes.
        EXPECT_TRUE(a.body().empty()) << c.name;
        // Once refused it stays refused.
        EXPECT_EQ(a.feed("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), Status::Refused) << c.name;
    }
}

// Without a length or chunks only the close ends the body, so no announced size can be checked
// beforehand and the limit has to act on what has arrived.
TEST(WebPageAnswer, ABodyEndedByTheCloseIsBounded) {
    WebPageAnswer a;
    ASSERT_EQ(a.feed("HTTP/1.1 200 OK\r\n\r\n"), Status::Incomplete);
    const std::string block(1024 * 1024, 'b');
    Status s = Status::Incomplete;
    // The `<=` lets one more block start when exactly kMaxBody bytes have been sent, so the total
    // fed always passes the limit. A parser without a bound would leave the loop with Incomplete
    // and fail the check below.
    for (std::size_t sent = 0; s == Status::Incomplete && sent <= WebPageAnswer::kMaxBody; sent += block.size())
        s = a.feed(block);
    EXPECT_EQ(s, Status::Refused);
}

}  // namespace
