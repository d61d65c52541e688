// HTTP framing of requests and answers.
#include "tradewire/TradeAnswerFrame.h"
#include "tradewire/TradeExtendHead.h"
#include "tradewire/TradeHttpHead.h"
#include "tradewire/TradeRequestFrame.h"

#include <gtest/gtest.h>

#include <string>

namespace etrade {
namespace {

using platform::Bytes;

std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes frameBytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(TradeRequestFrame, LinesAreByteExact) {
    const Bytes packet = frameBytesOf("PACKET");
    // All requests share these lines; only the request line depends on the index. The comparison
    // is byte for byte, so the spelling Accpet and the uneven blanks after the colons count.
    const std::string tail = "Host:test\r\nReferer:500\r\nAccpet: */*\r\nAccpet-Language: zh-cn\r\n"
                             "Accpet-Encoding: zip\r\nUser-Agent: NT 5.1\r\nConnection:Keep-Alive\r\n"
                             "Content-Length:6\r\n\r\nPACKET";
    EXPECT_EQ(textOf(TradeRequestFrame::frame(1, packet, 6)), "POST /trade.dll HTTP/1.1\r\n" + tail);
    EXPECT_EQ(textOf(TradeRequestFrame::frame(98, packet, 6)), "POST /Session.dll?CMD=ssltouch HTTP/1.1\r\n" + tail);
    EXPECT_EQ(textOf(TradeRequestFrame::frame(99, packet, 6)), "POST /Session.dll?CMD=sslshake HTTP/1.1\r\n" + tail);
    // Index 0 takes the ordinary path, like index 1. The first 26 characters are exactly the
    // request line with its CR LF.
    EXPECT_EQ(textOf(TradeRequestFrame::frame(0, packet, 6)).substr(0, 26), "POST /trade.dll HTTP/1.1\r\n");
}

TEST(TradeRequestReader, CutsRequestsFedInPieces) {
    Bytes packet;
    // Both requests carry this one packet. The path comes from the index given to frame(), while
    // reqIndex() and winIndex() come from the head inside the packet.
    TradeExtendHead::appendRequestHead(packet, 9, TradeExtendHead::makedword(98, 4));
    Bytes stream = TradeRequestFrame::frame(98, packet, static_cast<std::int32_t>(packet.size()));
    Bytes second = TradeRequestFrame::frame(1, packet, static_cast<std::int32_t>(packet.size()));
    stream.insert(stream.end(), second.begin(), second.end());

    TradeRequestReader reader;
    std::vector<TradeRequest> got;
    // Steps of seven bytes split the heads and packets at arbitrary places. The inner loop empties
    // the reader after each piece, because one piece can end a request and begin the next.
    for (std::size_t at = 0; at < stream.size(); at += 7) {
        reader.feed(stream.data() + at, std::min<std::size_t>(7, stream.size() - at));
        while (auto r = reader.next()) got.push_back(std::move(*r));
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].path(), "/Session.dll?CMD=ssltouch");
    EXPECT_EQ(got[0].reqIndex(), 98);
    EXPECT_EQ(got[0].winIndex(), 4);
    EXPECT_EQ(got[0].fields.sessionID, 9u);
    EXPECT_EQ(got[0].packet, packet);
    EXPECT_EQ(got[1].path(), "/trade.dll");
    EXPECT_EQ(reader.buffered(), 0u);
}

TEST(TradeRequestReader, BadLengthsEndTheStream) {
    for (std::string head :
         {"POST / HTTP/1.1\r\nContent-Length:-1\r\n\r\n", "POST / HTTP/1.1\r\nContent-Length:99999999999\r\n\r\n"}) {
        TradeRequestReader reader;
        reader.feed(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
        // next() also gives nothing while a request is merely incomplete; failed() is what tells a
        // stream that cannot continue.
        EXPECT_FALSE(reader.next());
        EXPECT_TRUE(reader.failed());
    }
}

TEST(TradeHttpHead, IntegerValues) {
    // Leading blanks are skipped and reading stops at the first character that is no digit.
    // Without any digit the value is 0.
    EXPECT_EQ(TradeHttpHead::intValue(" 42abc"), 42);
    EXPECT_EQ(TradeHttpHead::intValue("-7"), -7);
    EXPECT_EQ(TradeHttpHead::intValue("x1"), 0);
    // Values too large for the type stick at its maximum instead of wrapping round. 99999999999
    // still fits 64 bits, so value32 has to limit it a second time.
    EXPECT_EQ(TradeHttpHead::intValue("99999999999999999999999"), INT64_MAX);
    EXPECT_EQ(TradeHttpHead::value32("Raw-Length:99999999999\r\n", "Raw-Length:"), INT32_MAX);
    EXPECT_EQ(TradeHttpHead::value("Raw-Length:12", "Raw-Length:"), std::nullopt);  // no CR LF behind it
}

// Holds the finished answers and the status of the final next() call, which tells a stream waiting
// for more bytes from a refused one.
struct Collected {
    std::vector<TradeAnswerAssembler::Answer> answers;
    TradeAnswerAssembler::Status last = TradeAnswerAssembler::Status::Incomplete;
};

Collected feedPieces(TradeAnswerAssembler& a, const Bytes& stream, const std::vector<std::size_t>& sizes) {
    Collected c;
    std::size_t at = 0;
    // Feeds n bytes and takes out every answer they complete. The loop ends on the first other
    // status, so after a feed `last` is either Incomplete or Refused.
    auto one = [&](std::size_t n) {
        a.feed(stream.data() + at, n);
        at += n;
        TradeAnswerAssembler::Answer out;
        while ((c.last = a.next(out)) == TradeAnswerAssembler::Status::Complete) c.answers.push_back(out);
    };
    for (std::size_t n : sizes) one(n);
    // Whatever the sizes leave over goes in as one last piece; an empty list therefore feeds the
    // whole stream at once.
    if (at < stream.size()) one(stream.size() - at);
    return c;
}

TEST(TradeAnswerAssembler, AnswerInThreePiecesCompletesOnce) {
    const Bytes packet = frameBytesOf(std::string(20, 'h') + "0|0|ok|");
    TradeAnswerFrame::Options o;
    // Seven is the length of the text behind the 20 leading bytes. The value only travels along:
    // the packet is cut by its content length.
    o.rawLength = 7;
    o.compressLength = 0;
    const Bytes stream = TradeAnswerFrame::frame(packet, o);
    TradeAnswerAssembler a;
    Collected c = feedPieces(a, stream, {10, 60});
    ASSERT_EQ(c.answers.size(), 1u);
    EXPECT_EQ(c.answers[0].packet, packet);
    EXPECT_EQ(c.answers[0].rawLength, 7);
    EXPECT_EQ(c.answers[0].compressLength, 0);
    EXPECT_EQ(a.buffered(), 0u);
}

TEST(TradeAnswerAssembler, SplitHeadIsExaminedAgainOnEveryRead) {
    // The head arrives in a long first piece and a short second one: the answer completes
    // with the second piece, however short it is.
    const Bytes packet = frameBytesOf("0123456789");
    const Bytes stream = TradeAnswerFrame::frame(packet, {});
    // The packet comes last in the stream, so the rest is the head.
    const std::size_t headLength = stream.size() - packet.size();
    TradeAnswerAssembler a;
    // The first piece stops two bytes before the end of the head and the second brings just those
    // two. feedPieces then adds the ten packet bytes, and the answer must come out exactly once.
    Collected c = feedPieces(a, stream, {headLength - 2, 2});
    EXPECT_EQ(c.answers.size(), 1u);
}

TEST(TradeAnswerAssembler, SurplusIsKeptForTheNextAnswerAndJunkBeforeTheHeadSkipped) {
    Bytes stream = frameBytesOf("junk");
    Bytes first = TradeAnswerFrame::frame(frameBytesOf("AAAA"), {});
    Bytes second = TradeAnswerFrame::frame(frameBytesOf("BBBBBB"), {});
    stream.insert(stream.end(), first.begin(), first.end());
    // Only ten bytes of the second answer are sent. They must be all that stays buffered, with the
    // junk and the first answer gone.
    stream.insert(stream.end(), second.begin(), second.begin() + 10);
    TradeAnswerAssembler a;
    Collected c = feedPieces(a, stream, {});
    ASSERT_EQ(c.answers.size(), 1u);
    EXPECT_EQ(textOf(c.answers[0].packet), "AAAA");
    EXPECT_EQ(a.buffered(), 10u);
    // The remaining bytes join the ten kept ones; had any of those been lost, the second head
    // could not be found.
    a.feed(second.data() + 10, second.size() - 10);
    TradeAnswerAssembler::Answer out;
    ASSERT_EQ(a.next(out), TradeAnswerAssembler::Status::Complete);
    EXPECT_EQ(textOf(out.packet), "BBBBBB");
}

TEST(TradeAnswerAssembler, NoContentLengthIsAnEmptyPacket) {
    TradeAnswerFrame::Options o;
    // Without the length line the answer ends with its head, so it completes at once instead of
    // waiting for a packet.
    o.withContentLength = false;
    TradeAnswerAssembler a;
    Collected c = feedPieces(a, TradeAnswerFrame::frame({}, o), {});
    ASSERT_EQ(c.answers.size(), 1u);
    EXPECT_TRUE(c.answers[0].packet.empty());
}

TEST(TradeAnswerAssembler, BadLengthsAndEndlessHeadsAreRefused) {
    // One length below zero, one just past the limit, and the largest 64-bit value, to which not
    // even the head's length could be added without overflow.
    for (std::int64_t length : {std::int64_t{-1}, TradeAnswerAssembler::kMaxContentLength + 1, INT64_MAX}) {
        TradeAnswerFrame::Options o;
        // Replaces the true length of one byte in the head, so the refusal rests on the announced
        // number and not on the data received.
        o.contentLength = length;
        TradeAnswerAssembler a;
        EXPECT_EQ(feedPieces(a, TradeAnswerFrame::frame(frameBytesOf("x"), o), {}).last,
                  TradeAnswerAssembler::Status::Refused)
            << length;
    }
    TradeAnswerAssembler a;
    // One byte more than a head may have, with no head in it. Short junk is skipped, but input
    // like this must end in a refusal, or the buffer would grow for as long as bytes arrive.
    Bytes garbage(TradeAnswerAssembler::kMaxHead + 1, 'g');
    EXPECT_EQ(feedPieces(a, garbage, {}).last, TradeAnswerAssembler::Status::Refused);
}

}  // namespace
}  // namespace etrade
