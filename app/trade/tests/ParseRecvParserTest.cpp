// The answer table parser: table and message texts, malformed headings, hidden columns,
// paging fields, and whole packets in every encoding.
#include "trade/ParseRecvParser.h"

#include "tradewire/TradeBodyCodec.h"
#include "tradewire/TradeExtendHead.h"
#include "tradewire/TradePacketKey.h"

#include "foundation/TextCodec.h"
#include "tradeserver/TradeAnswers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator interface (gcc ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace etrade {
namespace {

using platform::Bytes;

class ParseRecvParserTest : public ::testing::Test {
protected:
    // Runs the text stage alone, so no head, cipher or compression takes part. Each call starts
    // from a fresh ParseRecv, so nothing carries over when a test parses several texts in a row.
    ParseRecv parse(std::string_view text, int* result = nullptr) {
        ParseRecv r;
        const int rc = parser.parseText(r, text);
        if (result) *result = rc;
        return r;
    }

    // Declared ahead of parser, because members are initialised in declaration order and parser is
    // built from this key and the address of measurer.
    TradePacketKey key = TradePacketKey::makeKeyFromString("session-key");
    // Narrow characters advance half the text size and wide ones the full size, which lets the
    // width checks be worked out by hand.
    FixedAdvanceTextMeasurer measurer{0.5, 1.0};
    ParseRecvParser parser{key, &measurer};
};

TEST_F(ParseRecvParserTest, TableWithShownAndHiddenColumns) {
    int rc = -1;
    // The first line gives success and a total of 3, which is independent of the two rows that
    // follow. Headings come in groups of id, name and flag; the letter before the id is dropped,
    // so A120 becomes field 120, and flag 1 hides the column.
    ParseRecv r = parse("0|3|\r\nA120|代码|0|B121|名称|1|\r\n600000|浦发银行|\r\n000001|平安银行|\r\n", &rc);
    EXPECT_EQ(rc, ParseRecvParser::kParsed);
    EXPECT_TRUE(r.bsucflag);
    EXPECT_EQ(r.ntotalnum, 3);
    ASSERT_EQ(r.sFieldColstr.size(), 2u);
    EXPECT_EQ(r.ncolnum, 2);
    EXPECT_EQ(r.sFieldColstr[0].m_dwFieldId, 120);
    EXPECT_EQ(r.sFieldColstr[1].m_dwFieldId, 121);
    EXPECT_EQ(r.sFieldColstr[1].index, 1);
    EXPECT_FALSE(r.sFieldColstr[1].m_bvisible);
    EXPECT_EQ(r.getQorIdIndex2(120), 0);
    // getQorIdIndex2 knows only shown columns, so the hidden 121 has no position there although
    // its cells can still be read through getFieldData.
    EXPECT_EQ(r.getQorIdIndex2(121), -1);
    EXPECT_EQ(r.nrownum, 2);
    EXPECT_EQ(r.getFieldData(1, 121), "平安银行");
    // A negative row, a row past the end and an unknown field id give an empty text.
    EXPECT_EQ(r.getFieldData(-1, 120), "");
    EXPECT_EQ(r.getFieldData(2, 120), "");
    EXPECT_EQ(r.getFieldData(0, 999), "");
    // Headings measured at size 20: two wide characters; cells widen the column.
    EXPECT_EQ(r.sFieldColstr[0].maxwidth, 60);  // "600000": 6 x 0.5 x 20
    // The dictionary entry must carry the same widened value as the list. The heading alone
    // measures 2 x 1.0 x 20 = 40, and the six-digit cell raises it to 60.
    EXPECT_EQ(r.coldict.at("120").maxwidth, 60);
}

// result is the code parseText returns: 0 where sign, number and text could be split off, 3 where
// there were too few bars to do so.
struct MessageCase {
    const char* name;
    const char* text;
    bool success;
    const char* sign;
    const char* number;
    const char* data;
    int result;
};

TEST_F(ParseRecvParserTest, Messages) {
    const MessageCase cases[] = {
        {"success without a line break", "0|0|委托成功|", true, "0", "0", "委托成功", 0},
        {"failure whose text runs to the end", "1|-5|密码错误", false, "1", "-5", "密码错误", 0},
        {"failure with one bar", "1|oops", false, "S", "-104", "应答包错误信息处理失败", 3},
        {"a bare success", "0", true, "S", "-104", "应答包错误信息处理失败", 3},
        {"more parts than three", "2|7|text|tail|", false, "2", "7", "text", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int rc = -1;
        ParseRecv r = parse(c.text, &rc);
        EXPECT_EQ(rc, c.result);
        // Success follows the leading sign even when the rest cannot be split: a bare "0" stays
        // successful with result 3, while its sign, number and text are replaced by the S / -104
        // set.
        EXPECT_EQ(r.bsucflag, c.success);
        EXPECT_EQ(r.psErrorSign, c.sign);
        EXPECT_EQ(r.psErrorNum, c.number);
        EXPECT_EQ(r.psErrorData, c.data);
        EXPECT_EQ(r.sFieldColstr.size(), 0u);
    }
}

TEST_F(ParseRecvParserTest, UnreadableTextsAreTheDecodeFailure) {
    // The second text has a heading name with no bar behind it, and that fails the whole text. A
    // name that is closed by a bar but has no flag, as in "A120|a|", only loses its column.
    for (std::string_view text : {std::string_view(""), std::string_view("0|1|\r\nA120|name\r\nrow|")}) {
        int rc = -1;
        ParseRecv r = parse(text, &rc);
        EXPECT_EQ(rc, ParseRecvParser::kFailed);
        EXPECT_FALSE(r.bsucflag);
        EXPECT_EQ(r.psErrorSign, "S");
        EXPECT_EQ(r.psErrorNum, "-104");
        EXPECT_EQ(r.psErrorData, "应答包处理失败");
    }
}

// descriptors and ncolnum are kept apart because the column count can exceed the headings really
// stored. For "A120|a|0|junk" one column is counted, yet no descriptor remains.
struct HeadingCase {
    const char* name;
    const char* headingLine;
    std::size_t descriptors;
    int ncolnum;
};

TEST_F(ParseRecvParserTest, MalformedHeadingLines) {
    const HeadingCase cases[] = {
        {"last flag without its bar", "A120|a|0|B121|b|0", 1, 2},
        {"heading followed by text without a bar", "A120|a|0|junk", 0, 1},
        {"name and nothing after it", "A120|a|", 0, 1},
        {"no bar at all", "nothing", 0, 0},
        {"empty id part", "|a|0|", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A damaged heading line does not spoil the answer: the flag stays successful and the row
        // behind it, which has no closing line break, is still counted.
        ParseRecv r = parse(std::string("0|1|\r\n") + c.headingLine + "\r\nx|y|");
        EXPECT_TRUE(r.bsucflag);
        EXPECT_EQ(r.sFieldColstr.size(), c.descriptors);
        EXPECT_EQ(r.coldict.size(), c.descriptors);
        EXPECT_EQ(r.ncolnum, c.ncolnum);
        EXPECT_EQ(r.nrownum, 1);
    }
}

TEST_F(ParseRecvParserTest, RowsAtTheEndAndTheOneLineBreakCase) {
    // The last line counts as a row even without a line break after it.
    ParseRecv r = parse("0|1|\r\nA120|a|0|\r\nlast|");
    EXPECT_EQ(r.nrownum, 1);
    EXPECT_EQ(r.getFieldData(0, 120), "last");

    // With a single line break nothing marks the second line as headings, so it is read as data
    // and its three parts become the cells of row 0.
    r = parse("0|1|\r\nA120|a|0|");
    EXPECT_EQ(r.sFieldColstr.size(), 0u);
    ASSERT_EQ(r.nrownum, 1);
    EXPECT_EQ(r.sData[0], (std::vector<std::string>{"A120", "a", "0"}));

    // Lines without a bar are no rows; cells beyond the headings are kept.
    r = parse("0|1|\r\nA120|a|0|\r\nno bar here\r\nc1|c2|c3|\r\n");
    ASSERT_EQ(r.nrownum, 1);
    EXPECT_EQ(r.sData[0].size(), 3u);
}

TEST_F(ParseRecvParserTest, AlwaysHiddenColumnsAndTheNarrowShownOne) {
    // Here the flags and the outcome disagree on purpose: 100 and the column named "参数" carry flag
    // 0 but end up hidden, while 173 carries flag 1 but ends up shown.
    ParseRecv r = parse("0|1|\r\nA100|x|0|B121|参数|0|C173|n|1|D122|y|0|\r\n1|2|3|4|\r\n");
    ASSERT_EQ(r.sFieldColstr.size(), 4u);
    EXPECT_FALSE(r.sFieldColstr[0].m_bvisible);  // field 100
    EXPECT_EQ(r.getQorIdIndex2(100), -1);
    // getQorIdIndex gives the position among all columns, so a hidden one is still found.
    EXPECT_EQ(r.getQorIdIndex(100), 0);
    EXPECT_FALSE(r.sFieldColstr[1].m_bvisible);  // named "参数"
    EXPECT_TRUE(r.sFieldColstr[2].m_bvisible);  // 173 hidden by its flag is shown, narrow
    // The width stays 0 although the heading "n" and the cell "3" would each measure 1 x 0.5 x 20
    // = 10.
    EXPECT_EQ(r.sFieldColstr[2].maxwidth, 0);
    // Positions among shown columns skip the two hidden ones: 173 and 122 stand at 2 and 3 in the
    // full list but at 0 and 1 here.
    EXPECT_EQ(r.getQorIdIndex2(173), 0);
    EXPECT_EQ(r.getQorIdIndex2(122), 1);
}

TEST_F(ParseRecvParserTest, DuplicateIdsAndPagingFields) {
    // Column 1289 feeds the total and column 1286 the paging position. The total starts as 9 from
    // the first line, stays 9 through the first row's 0, and becomes 25 in the second row.
    ParseRecv r = parse("0|9|\r\nA120|a|0|B120|b|0|C1289|t|0|D1286|p|0|\r\n"
                        "first|second|0||\r\nx|y|25|pos-1|\r\nx|y|0|pos-2|\r\n");
    EXPECT_EQ(r.sFieldColstr.size(), 4u);
    EXPECT_EQ(r.getFieldData(0, 120), "second");  // the later column wins
    EXPECT_EQ(r.getQorIdIndex(120), 1);
    EXPECT_EQ(r.ntotalnum, 25);  // a later 0 does not reset it
    EXPECT_EQ(r.strpos, "pos-2");
}

TEST_F(ParseRecvParserTest, ConnectionFailureKinds) {
    struct Case {
        const char* sign;
        const char* number;
        bool timeOut;
        bool timeOut2;
    };
    // Sign and number have to match as a pair: -100 counts with T but not with R, and 423 counts
    // with F but not with 1. IsTimeOut2 is the narrower question and accepts only T with -100
    // among these.
    const Case cases[] = {{"T", "-100", true, true},   {"R", "-101", true, false}, {"R", "-102", true, false},
                          {"R", "-103", true, false},  {"F", "423", true, false},  {"S", "-104", false, false},
                          {"R", "-100", false, false}, {"1", "423", false, false}};
    for (const auto& c : cases) {
        ParseRecv r;
        r.setFailure(c.sign, c.number, "x");
        EXPECT_EQ(r.IsTimeOut(), c.timeOut) << c.sign << c.number;
        EXPECT_EQ(r.IsTimeOut2(), c.timeOut2) << c.sign << c.number;
        // The failure codes stay in place and only the flag changes, which shows that a successful
        // answer is not a time-out whatever codes it still holds.
        r.bsucflag = true;
        EXPECT_FALSE(r.IsTimeOut());
    }
}

// The two flags go into the head only. A test must also set bcompressed, bencrypted and rawlen on
// the ParseRecv it hands to parseit. The fixed session number is what PacketsInEveryEncoding looks
// for afterwards.
Bytes packetOf(const TradeBodyCodec::Encoded& e, std::uint8_t compressed, std::uint8_t encrypted) {
    Bytes p;
    TradeExtendHead::appendAnswerHead(p, 0xABCDEF, 0x00030005, compressed, encrypted);
    p.insert(p.end(), e.body.begin(), e.body.end());
    return p;
}

// Answers travel as GB18030 while the expected texts here are UTF-8, so test bodies are converted
// first and parsing has to convert them back.
Bytes gb(std::string_view s) {
    auto r = platform::TextCodec::fromUtf8(s, platform::Charset::Gb18030);
    return Bytes(r.text.begin(), r.text.end());
}

TEST_F(ParseRecvParserTest, PacketsInEveryEncoding) {
    const std::string text = "0|0|完成|";
    struct Case {
        TradeBodyCodec::Compression compression;
        bool encrypt;
    };
    for (auto c : {Case{TradeBodyCodec::Compression::None, false}, Case{TradeBodyCodec::Compression::None, true},
                   Case{TradeBodyCodec::Compression::Zlib, false}, Case{TradeBodyCodec::Compression::Gzip, true}}) {
        auto e = TradeBodyCodec::encodeAnswerText(gb(text), c.compression, c.encrypt, key);
        ParseRecv r;
        // Zlib and Gzip both become 1, so this flag does not say which of the two formats the body
        // has.
        r.bcompressed = c.compression != TradeBodyCodec::Compression::None;
        r.bencrypted = c.encrypt;
        r.rawlen = e.rawLength;
        EXPECT_EQ(parser.parseit(r, packetOf(e, r.bcompressed, r.bencrypted)), 0);
        EXPECT_TRUE(r.bsucflag);
        EXPECT_EQ(r.psErrorData, "完成");
        EXPECT_EQ(r.sessionID, 0xABCDEFu);
    }
}

TEST_F(ParseRecvParserTest, RawLengthCutAndRefusal) {
    auto e = TradeBodyCodec::encodeAnswerText(gb("1|-1|abcdef|"), TradeBodyCodec::Compression::None, true, key);
    ParseRecv cut;
    cut.bencrypted = 1;
    // The whole text has 12 bytes. Keeping the first 8 leaves a message without its closing bar,
    // which is still a valid one.
    cut.rawlen = 8;  // "1|-1|abc"
    parser.parseit(cut, packetOf(e, 0, 1));
    EXPECT_EQ(cut.psErrorData, "abc");

    ParseRecv notCut;
    notCut.bencrypted = 1;
    // With the value 2 the same encrypted body is neither inflated nor shortened to rawlen, so all
    // of "abcdef" comes through.
    notCut.bcompressed = 2;
    notCut.rawlen = 8;
    parser.parseit(notCut, packetOf(e, 2, 1));
    EXPECT_EQ(notCut.psErrorData, "abcdef");

    // One below and one above the accepted range; both must end in the ordinary decode failure.
    for (std::int32_t bad : {-1, TradeBodyCodec::kMaxRawLength + 1}) {
        ParseRecv refused;
        refused.bencrypted = 1;
        refused.rawlen = bad;
        EXPECT_EQ(parser.parseit(refused, packetOf(e, 0, 1)), ParseRecvParser::kFailed);
        EXPECT_EQ(refused.psErrorNum, "-104");
        EXPECT_EQ(refused.psErrorData, "应答包处理失败");
    }
}

TEST_F(ParseRecvParserTest, PlainTextCutInsideACharacterIsCleaned) {
    Bytes body = gb("1|-2|余额不足");
    // The four characters take 8 bytes in GB18030, two each. Removing one leaves half of the last
    // character, which has to vanish instead of showing up as garbage.
    body.pop_back();  // a lead byte without its trail
    Bytes p;
    TradeExtendHead::appendAnswerHead(p, 0, 0, 0, 0);
    p.insert(p.end(), body.begin(), body.end());
    ParseRecv r;
    parser.parseit(r, p);
    EXPECT_EQ(r.psErrorData, "余额不");
}

TEST_F(ParseRecvParserTest, UndecodableCompressedBodyIsAFailure) {
    Bytes p;
    TradeExtendHead::appendAnswerHead(p, 0, 0, 1, 0);
    // These bytes begin neither a zlib nor a gzip stream, so inflating has to fail at the start.
    p.insert(p.end(), {1, 2, 3, 4, 5});
    ParseRecv r;
    r.bcompressed = 1;
    EXPECT_EQ(parser.parseit(r, p), ParseRecvParser::kFailed);
    EXPECT_EQ(r.psErrorNum, "-104");
    EXPECT_FALSE(r.bsucflag);
}

// The most the heap held beyond its size before while `work` ran; nothing where the build
// cannot tell (only the sanitizer's allocator reports every allocation).
#if defined(__SANITIZE_ADDRESS__)
std::atomic<bool> tracking{false};
std::atomic<std::size_t> peakBytes{0};

// Runs inside every allocation, on whichever thread makes it, so it must not allocate and uses
// atomics only. A failed exchange reloads seen, and the loop ends as soon as another thread has
// stored a peak at least as high.
void onMalloc(const volatile void*, std::size_t) {
    if (!tracking.load()) return;
    const std::size_t now = __sanitizer_get_current_allocated_bytes();
    std::size_t seen = peakBytes.load();
    while (now > seen && !peakBytes.compare_exchange_weak(seen, now)) {}
}

// A release can only lower the heap, so the peak needs no update here.
void onFree(const volatile void*) {}

// The hooks are installed once for the process, and tracking limits them to the time work runs.
// Without hooks, work is not run at all.
std::optional<std::size_t> peakGrowth(const std::function<void()>& work) {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    if (!installed) return std::nullopt;
    const std::size_t before = __sanitizer_get_current_allocated_bytes();
    // Starting the peak at the current size keeps the subtraction below from going under zero when
    // nothing is allocated.
    peakBytes = before;
    tracking = true;
    work();
    tracking = false;
    return peakBytes.load() - before;
}
#else
// The work still runs, so callers can check its result even though there is no measurement.
std::optional<std::size_t> peakGrowth(const std::function<void()>& work) {
    work();
    return std::nullopt;
}
#endif

Bytes compressedPacket(const Bytes& body) {
    Bytes p;
    TradeExtendHead::appendAnswerHead(p, 0, 0, 1, 0);
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

TEST(CompressedAnswerMemory, TheBufferFollowsWhatTheStreamYieldsNotWhatTheAnswerAnnounces) {
    constexpr std::size_t kFewMiB = 4 * 1024 * 1024;
    const TradePacketKey key = TradePacketKey::makeKeyFromString("k");
    // A real text of 1 MiB that compresses little, announced as 64 MiB.
    std::mt19937 rng(5);
    // The fixed seed makes the text the same in every run, and random letters keep the compressed
    // body large.
    std::string text = "1|-1|";
    while (text.size() < 1024 * 1024) text += static_cast<char>('a' + rng() % 26);
    text += "|";
    const auto encoded =
        TradeBodyCodec::encodeAnswerText(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                                         TradeBodyCodec::Compression::Zlib, false, key);
    const Bytes lying = compressedPacket(encoded.body);
    std::optional<std::string> decoded;
    const auto grew = peakGrowth(
        [&] { decoded = TradeBodyCodec::decodeAnswerText(lying, 1, 0, TradeBodyCodec::kMaxRawLength, key); });
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, text);
    if (grew) {
        // The limit is about 3 + 4 = 7 MiB, far below the 64 MiB that a buffer sized by the
        // announcement would take.
        EXPECT_LT(*grew, 3 * text.size() + kFewMiB);
    }

    // A stream that inflates past twice the announced length is refused without being held.
    const Bytes bomb = compressedPacket(tradeserver::TradeAnswers::zlibZeros(2 * TradeBodyCodec::kMaxRawLength + 2048));
    const auto bombGrew =
        peakGrowth([&] { decoded = TradeBodyCodec::decodeAnswerText(bomb, 1, 0, TradeBodyCodec::kMaxRawLength, key); });
    EXPECT_FALSE(decoded);
    if (bombGrew) {
        // Not even the announced 64 MiB may be held on the way to the refusal.
        EXPECT_LT(*bombGrew, kFewMiB);
    }
    // The skip comes last so that the decoding results above are checked in every build.
    if (!grew || !bombGrew) GTEST_SKIP() << "this build cannot see the heap's peak";
}

}  // namespace
}  // namespace etrade
