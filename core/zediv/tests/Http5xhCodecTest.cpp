/*
 * Checks how gateway messages are written and read back, using buffers built in memory, so no
 * connection is involved. AnswerContent puts a 20-byte binary head in front of a text such as
 * "I|0|ok", and Span passes the result to the reader under test. The readers share a pattern: they
 * judge the length and the head bytes first, then split the text at the separator into a letter, a
 * number and a rest. The tables hold one input per row with the values expected from it, failure
 * rows with their exact error type, code and text.
 */
#include "clib/CDesContext.h"
#include "zediv/Http5xhCodec.h"
#include "zediv/tests/GatewayTexts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using qor::zediv::Http5xhCodec;

// 服务器连接正常。, 数据包不支持, 协议数据错误。
const std::string kConnected = "\xb7\xfe\xce\xf1\xc6\xf7\xc1\xac\xbd\xd3\xd5\xfd\xb3\xa3\xa1\xa3";
const std::string kCiphered = "\xca\xfd\xbe\xdd\xb0\xfc\xb2\xbb\xd6\xa7\xb3\xd6";
const std::string kProtocol = "\xd0\xad\xd2\xe9\xca\xfd\xbe\xdd\xb4\xed\xce\xf3\xa1\xa3";
const std::string kBalanceError = "SSLBalance\xb4\xed\xce\xf3";

// An answer content: the head (byte 0, byte 3, session id) and the text.
std::string AnswerContent(const std::string& text, BYTE bKind = 0, BYTE bCiphered = 0, UINT64 u64Session = 0) {
  // The head is binary and holds zero bytes, so it is built as a string of fixed size and not from
  // a C string. WriteAnswerHead fills it in place before the text is added.
  std::string head(Http5xhCodec::kHeadSize, '\0');
  Http5xhCodec::WriteAnswerHead(reinterpret_cast<BYTE*>(head.data()), bKind, bCiphered, 9, u64Session);
  return head + text;
}

// The view owns nothing, so the string must outlive it. A temporary made by AnswerContent lasts
// until the end of the full expression, which covers the reader call but nothing after it.
std::span<const uint8_t> Span(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Numbers go out low byte first: 0x04030201 becomes 1, 2, 3, 4 at offsets 5 to 8, and the session
// id becomes 5 to 12 at offsets 9 to 16. The separator sits at offset 17. The buffer is filled
// with 0xEE beforehand, so a byte that WriteHead leaves untouched shows up as a mismatch,
// including the two closing zeros.
TEST(Http5xhCodecTest, RequestHeadCarriesIdSessionAndSeparator) {
  BYTE head[20];
  std::memset(head, 0xEE, sizeof(head));
  Http5xhCodec::WriteHead(head, 0x04030201, 0x0C0B0A0908070605ULL, '#');
  const BYTE expected[20] = {0, 1, 0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, '#', 0, 0};
  EXPECT_EQ(0, std::memcmp(head, expected, sizeof(head)));
}

TEST(Http5xhCodecTest, HttpHeadBracketsIPv6HostsAndRefusesWhatDoesNotFit) {
  EXPECT_EQ(Http5xhCodec::FormatHttpHead("/p", "10.0.0.1", 80, true, 20, 4096, 20),
            "POST /p HTTP/1.1\r\nHOST:10.0.0.1:80\r\nConnection:Keep-Alive\r\nContent-Length:20\r\n\r\n");
  EXPECT_EQ(Http5xhCodec::FormatHttpHead("/p", "::1", 8080, false, 44, 4096, 44),
            "POST /p HTTP/1.1\r\nHOST:[::1]:8080\r\nConnection:Close\r\nContent-Length:44\r\n\r\n");
  // The limit is derived from the real head: its size plus 20 bytes is exactly enough room, and
  // one byte less must give an empty string instead of a shortened head.
  const std::string head = Http5xhCodec::FormatHttpHead("/p", "h", 1, true, 20, 4096, 0);
  const int nRoom = static_cast<int>(head.size()) + 20;
  EXPECT_FALSE(Http5xhCodec::FormatHttpHead("/p", "h", 1, true, 20, nRoom, 20).empty());
  EXPECT_TRUE(Http5xhCodec::FormatHttpHead("/p", "h", 1, true, 20, nRoom - 1, 20).empty());
}

TEST(Http5xhCodecTest, ContentIsBoundedByTheFrame) {
  // The header announces 30 bytes but 10 are present, so the content ends with the frame and not
  // with the announced length. The second frame has no blank line after its headers, so it has no
  // content at all.
  const std::string frame = "HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\n0123456789";
  const auto content = Http5xhCodec::ContentOf(Span(frame));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(content.data()), content.size()), "0123456789");
  EXPECT_TRUE(Http5xhCodec::ContentOf(Span("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n")).empty());
}

TEST(Http5xhCodecTest, BalanceAnswers) {
  struct Case {
    std::string content;
    BYTE bSeparator;
    bool bSuccess;
    std::string text;
    UINT nNow;
    UINT nMax;
  };
  // Success needs the letter I, the number 0, the separator the caller asked for, and both now and
  // max. A failed row keeps the defaults 0 and 100 for the load, even where the text carried 5 and
  // 200, so a half-read answer never leaks numbers. An answer of "I|" or nothing is a format
  // error, while a set cipher byte or a kind of 2 is reported before the text is looked at.
  const Case cases[] = {
      {AnswerContent("I|0|now=5&max=200"), '|', true, kConnected, 5, 200},
      {AnswerContent("I#0#now=5&max=200"), '#', true, kConnected, 5, 200},
      {AnswerContent("I|0|now=5&max=200"), '#', false, kBalanceError, 0, 100},
      {AnswerContent("I|3|now=5&max=200"), '|', false, kBalanceError, 0, 100},
      {AnswerContent("E|0|now=5&max=200"), '|', false, kBalanceError, 0, 100},
      {AnswerContent("I|0|now=5"), '|', false, kBalanceError, 0, 100},
      {AnswerContent("I|"), '|', false, zedivtest::kGatewayFormat, 0, 100},
      {AnswerContent("I|0|now=5&max=200", 0, 1), '|', false, kCiphered, 0, 100},
      {AnswerContent("I|0|now=5&max=200", 2), '|', false, kProtocol, 0, 100},
      {"", '|', false, zedivtest::kGatewayFormat, 0, 100},
  };
  for (const Case& c : cases) {
    // substr(20) skips the binary head so that the trace is readable. The size test comes first
    // because substr throws when the start lies beyond the end, as it would for the empty content.
    SCOPED_TRACE(c.content.size() > 20 ? c.content.substr(20) : "short");
    const auto balance = Http5xhCodec::ReadBalance(Span(c.content), c.bSeparator);
    EXPECT_EQ(balance.bSuccess, c.bSuccess);
    EXPECT_EQ(balance.strText, c.text);
    EXPECT_EQ(balance.nLoadNow, c.nNow);
    EXPECT_EQ(balance.nLoadMax, c.nMax);
    EXPECT_EQ(balance.nExtraDelay, 100);
    EXPECT_EQ(balance.nErrType, c.bSuccess ? 0 : 7);
    EXPECT_EQ(balance.nErrCode, c.bSuccess ? 0 : 10013);
  }
}

TEST(Http5xhCodecTest, HeartbeatAnswers) {
  struct Case {
    std::string content;
    bool bAlive;
    int nCode;
    std::string word;
  };
  // A refusal passes on its own number and word, for example -5 and "later"; a bare "E" has no
  // number and gives code 1. A nonzero kind or content shorter than the head gives 10014 with the
  // word "Alive". The last row shows the word cut to 1023 of its 2000 characters.
  const Case cases[] = {
      {AnswerContent("I|0|ok"), true, 0, "ok"},
      {AnswerContent("E|-5|later"), false, -5, "later"},
      {AnswerContent("E"), false, 1, ""},
      {AnswerContent("I|0|ok", 3), false, 10014, "Alive"},
      {std::string(10, '\0'), false, 10014, "Alive"},
      {AnswerContent("E|9|" + std::string(2000, 'w')), false, 9, std::string(1023, 'w')},
  };
  for (const Case& c : cases) {
    const auto beat = Http5xhCodec::ReadHeartbeat(Span(c.content));
    EXPECT_EQ(beat.bAlive, c.bAlive);
    EXPECT_EQ(beat.nCode, c.nCode);
    EXPECT_EQ(beat.strWord, c.word);
  }
}

TEST(Http5xhCodecTest, TouchAnswers) {
  struct Case {
    std::string content;
    int nType;
    int nCode;
    std::string text;
    int nKeySize;
    int nPKI;
    std::string key;
  };
  // Fields are found by their whole name in any order, so "types=9" does not set the key size, and
  // spki accepts 0x3 as well as decimal. The empty field in "type=512&&spki=2" ends the scan,
  // which leaves the PKI type at 0. The key stays URL-encoded. The letter E fails even with number
  // 0. The long row comes to 20 + 4 + 4073 = 4097 bytes and is refused as a format error.
  const Case cases[] = {
      {AnswerContent("I|0|type=1024&spki=1&pkey=ab%2Bc"), 0, 0, "", 1024, 1, "ab%2Bc"},
      {AnswerContent("I|0|spki=0x3&other=1&pkey=k"), 0, 0, "", 0, 3, "k"},
      {AnswerContent("I|0|type=512&&spki=2"), 0, 0, "", 512, 0, ""},
      {AnswerContent("I|0|types=9&pkey="), 0, 0, "", 0, 0, ""},
      {AnswerContent("I|7|type=1024&spki=1&pkey=k"), 4, 7, zedivtest::kGatewayTouchError, 0, 0, ""},
      {AnswerContent("E|0|type=1024"), 4, 0, zedivtest::kGatewayTouchError, 0, 0, ""},
      {AnswerContent("I|"), 4, 10014, zedivtest::kGatewayFormat, 0, 0, ""},
      {AnswerContent("I|0|" + std::string(4073, 'x')), 4, 10014, zedivtest::kGatewayFormat, 0, 0, ""},
      {AnswerContent("I|0|pkey=k", 0, 1), 4, 10014, kCiphered, 0, 0, ""},
      {AnswerContent("gateway down %s", '\x05'), 4, 10014, "\x05", 0, 0, ""},
      {std::string(19, '\0'), 4, 10014, zedivtest::kGatewayFormat, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.size() > 20 ? c.content.substr(20, 40) : "short");
    const auto touch = Http5xhCodec::ReadTouch(Span(c.content));
    EXPECT_EQ(touch.nErrType, c.nType);
    EXPECT_EQ(touch.nErrCode, c.nCode);
    EXPECT_EQ(touch.strText, c.text);
    EXPECT_EQ(touch.nKeySize, c.nKeySize);
    EXPECT_EQ(touch.nPKIType, c.nPKI);
    EXPECT_EQ(touch.strKey, c.key);
  }
}

TEST(Http5xhCodecTest, ShakeAnswers) {
  // The key is returned still encoded, with "%3D" and not "=", so decoding is left to whoever uses
  // it.
  const auto ok = Http5xhCodec::ReadShake(Span(AnswerContent("I#0#Key=abc%3D")), '#');
  EXPECT_TRUE(ok.Ok());
  EXPECT_EQ(ok.key, "abc%3D");
  // A 22-byte answer is scanned: "I|" reads as success without a key, which the key
  // helper then refuses.
  const auto shortAnswer = Http5xhCodec::ReadShake(Span(AnswerContent("I|")), '|');
  EXPECT_TRUE(shortAnswer.Ok());
  EXPECT_TRUE(shortAnswer.key.empty());
  const auto denied = Http5xhCodec::ReadShake(Span(AnswerContent("E|5|denied 100%")), '|');
  EXPECT_EQ(denied.nErrType, 4);
  EXPECT_EQ(denied.nErrCode, 5);
  EXPECT_EQ(denied.strText, "denied");
  const auto ciphered = Http5xhCodec::ReadShake(Span(AnswerContent("I|0|Key=a", 0, 1)), '|');
  EXPECT_EQ(ciphered.strText, kCiphered);
}

TEST(Http5xhCodecTest, FunctionAnswers) {
  const Http5xhCodec::Decipher none;
  // The explicit length 11 keeps the zero inside the literal. A plain answer is returned whole,
  // with its leading "0|" and the bytes after the zero, and the session id is taken from the head.
  const auto ok = Http5xhCodec::ReadFunction(Span(AnswerContent(std::string("0|rows\0tail", 11), 0, 0, 77)), '|', none);
  ASSERT_TRUE(ok.Ok());
  EXPECT_EQ(ok.u64SessionId, 77u);
  EXPECT_EQ(std::string(ok.body.begin(), ok.body.end()), std::string("0|rows\0tail", 11));

  struct Case {
    std::string content;
    int nType;
    int nCode;
    std::string text;
  };
  // The error text starts after the second '|' and is plain data, so "%s" and "%n" come through
  // unchanged. "E|3" has no second '|' and is reported whole, while "E|x" has no number and is a
  // format error. The last row is marked as enciphered but the decipher function is empty, so it
  // fails as 7 and 10013.
  const Case cases[] = {
      {AnswerContent("E|12|bad input"), 4, 12, "bad input"},
      {AnswerContent("E|12|100% %s %n"), 4, 12, "100% %s %n"},
      {AnswerContent("E|3"), 4, 3, "E|3"},
      {AnswerContent("E|x"), 4, 10014, zedivtest::kGatewayFormat},
      {AnswerContent("E"), 4, 10014, zedivtest::kGatewayFormat},
      {AnswerContent(""), 4, 10014, zedivtest::kGatewayFormat},
      {std::string(19, '\0'), 4, 10014, zedivtest::kGatewayFormat},
      {AnswerContent("refused %s", 2), 4, 10014, "\x02"},
      {AnswerContent("0|secret", 0, 1), 7, 10013, zedivtest::kGatewayUnpack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.size() > 20 ? c.content.substr(20) : "short");
    const auto answer = Http5xhCodec::ReadFunction(Span(c.content), '|', none);
    EXPECT_EQ(answer.nErrType, c.nType);
    EXPECT_EQ(answer.nErrCode, c.nCode);
    EXPECT_EQ(answer.strText, c.text);
    EXPECT_TRUE(answer.body.empty());
  }
}

TEST(Http5xhCodecTest, EncipheredFunctionAnswerIsCutAtItsFirstZero) {
  std::string text = "0#orders";
  // The padding brings the text to 24 bytes, three whole DES blocks of 8. Those zeros come back
  // after deciphering, and the answer has to end before them, unlike the plain answer above, which
  // keeps its zero.
  text.resize(24, '\0');
  CDesContext des("session", 3);
  ASSERT_TRUE(des.Encrypt(reinterpret_cast<unsigned char*>(text.data()), 24));
  // Each call makes a new context from the same key text and number as the enciphering one; they
  // have to agree for the answer to be readable.
  const auto decipher = [](BYTE* p, int n) { return CDesContext("session", 3).Decrypt(p, n); };
  const auto answer = Http5xhCodec::ReadFunction(Span(AnswerContent(text, 0, 1, 5)), '#', decipher);
  ASSERT_TRUE(answer.Ok());
  EXPECT_EQ(std::string(answer.body.begin(), answer.body.end()), "0#orders");

  std::string failure = "E#4#no funds";
  failure.resize(24, '\0');
  ASSERT_TRUE(des.Encrypt(reinterpret_cast<unsigned char*>(failure.data()), 24));
  const auto refused = Http5xhCodec::ReadFunction(Span(AnswerContent(failure, 0, 1)), '#', decipher);
  EXPECT_EQ(refused.nErrCode, 4);
  // The text is found after the second '|' whatever the separator: without one it is all of it.
  EXPECT_EQ(refused.strText, "E#4#no funds");
}

}  // namespace
