/*
 * Checks the header code of CTAFamily for the binary families 11 and 14, for HTTP answers under
 * family 14000, and for family numbers it refuses. The small builders lay out answer frames byte
 * by byte without calling the class, so its readers are tested against bytes its own writers did
 * not make. Requests go the other way: a header is written, packing values are put over it, and
 * both are read back from the same buffer. The later tests cover how many bytes a packet needs,
 * how an answer is accepted or turned into an error, and the short headers of probes.
 */
#include "zediv/CTAFamily.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qor::zediv::CTAAnswerIds;
using qor::zediv::CTAFamily;
using qor::zediv::CTALayout;
using qor::zediv::CTAMessage;
using qor::zediv::CTAPacking;

namespace {

using Frame = std::vector<uint8_t>;

// Stores the low byte first and keeps just 16 bits, so 0x12345 ends up as 0x45, 0x23. The frame is
// not grown: at + 1 must already lie inside it.
void Put16(Frame& f, size_t at, int v) {
  f[at] = static_cast<uint8_t>(v);
  f[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Low byte first like Put16, and the four bytes must already exist in the frame.
void Put32(Frame& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A family-11 answer frame: header, option part, body.
Frame Inet(uint32_t id, int command, const std::string& option, const std::string& body, uint8_t b0 = 11) {
  Frame f(14, 0);
  f[0] = b0;
  Put32(f, 1, id);
  // The option length has a single byte, so an option above 255 characters would wrap and the
  // frame would no longer describe itself.
  f[5] = static_cast<uint8_t>(option.size());
  // Bytes 6-7 hold the packed length and bytes 8-9 the body length. They are equal here because
  // the body is put in uncompressed.
  Put16(f, 6, static_cast<int>(body.size()));
  Put16(f, 8, static_cast<int>(body.size()));
  Put16(f, 10, command);
  // Byte 13 is the fragment flag; the ID test reads this 100 back as nFragmentFlag.
  f[13] = 100;
  f.insert(f.end(), option.begin(), option.end());
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

// A family-14 answer frame.
Frame Binary(uint32_t id, int command, const std::string& body, uint8_t b4 = 0) {
  Frame f(16, 0);
  // Byte 4 carries the packing: bit 4 says compressed and bits 5-7 hold the encryption type, so
  // 0xB0 means compressed with type 5.
  f[4] = b4;
  Put32(f, 5, id);
  Put16(f, 10, command);
  Put16(f, 12, static_cast<int>(body.size()));
  Put16(f, 14, static_cast<int>(body.size()));
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

Frame FrameOf(const std::string& s) { return Frame(s.begin(), s.end()); }

// The code sits at body offset 6 and the text starts at offset 12. The zero followed by "junk"
// makes sure that a reader stops at the end of the text and does not take the rest of the body.
std::string ErrorBody(uint32_t code, const std::string& text) {
  std::string body(12, '\0');
  for (int i = 0; i < 4; ++i) body[6 + static_cast<size_t>(i)] = static_cast<char>(code >> (8 * i));
  return body + text + std::string(1, '\0') + "junk";
}

TEST(CTAFamily, RequestHeadersAndPacking) {
  struct Case {
    int nFamily;
    Frame expected;
  };
  // The tag passed in is 0xF0 | family, and only its low four bits may survive. Encryption type 1
  // lands in bit 6 for family 11 (0x4B) and in bit 5 for family 14 (0x2E). Command 9802 is 0x264A,
  // stored as 0x4A, 0x26.
  const Case cases[] = {
      {11, {0x4B, 0x05, 0, 0, 0, 3, 0, 0, 0, 0, 0x4A, 0x26, 0, 100}},
      {14, {0x2E, 0x05, 0, 0, 0, 3, 0, 0, 0, 0, 0x4A, 0x26}},
  };
  for (const Case& c : cases) {
    // The buffer is exactly one header long, and the 0xEE fill exposes any byte the writer leaves
    // unset, including those that must be zero.
    Frame buf(c.expected.size(), 0xEE);
    CTAMessage msg{buf.data(), static_cast<int>(buf.size())};
    ASSERT_TRUE(CTAFamily::WriteRequestHeader(c.nFamily, msg, 0xF0 | c.nFamily, 1, 5, 3, 9802));
    EXPECT_EQ(buf, c.expected) << c.nFamily;
    // The fragment values travel in the message, not in the arguments of WritePacking, so they
    // have to be set before that call.
    msg.bFragmentNo = 2;
    msg.bFragmentFlag = 7;
    ASSERT_TRUE(CTAFamily::WritePacking(c.nFamily, msg, 3, 2, 300, 1000));
    CTAPacking p;
    ASSERT_TRUE(CTAFamily::ReadRequestPacking(c.nFamily, msg, p));
    EXPECT_EQ(p.nCompressMode, 3);
    EXPECT_EQ(p.nEncryptType, 2);
    EXPECT_EQ(p.nHeaderLength, static_cast<int>(c.expected.size()));
    EXPECT_EQ(p.nOptionLength, 3);
    // The packing bits share byte 0 with the family number, so writing them must leave the low
    // four bits alone.
    EXPECT_EQ(buf[0] & 0x0F, c.nFamily);
    EXPECT_EQ(buf[6] | buf[7] << 8, 300);
    EXPECT_EQ(buf[8] | buf[9] << 8, 1000);
    // Bytes 12 and 13 exist only in the 14-byte header of family 11; the header of family 14 ends
    // after 12 bytes.
    if (c.nFamily == 11) {
      EXPECT_EQ(buf[12], 2);
      EXPECT_EQ(buf[13], 7);
    }
    CTALayout layout;
    msg.nBodyLength = 1000;
    ASSERT_TRUE(CTAFamily::GetRequestLayout(c.nFamily, msg, layout));
    // The body follows the 3-byte option, so it starts at 17 for family 11 and at 15 for family
    // 14.
    EXPECT_EQ(layout.nBodyStart, layout.nHeaderLength + 3);
    EXPECT_EQ(layout.nOptionStart, layout.nHeaderLength);
  }
  // Unknown families and short buffers are refused; 14000 writes nothing.
  Frame small(13, 0);
  CTAMessage msg{small.data(), 13};
  // 13 bytes is one short of the family 11 header.
  EXPECT_FALSE(CTAFamily::WriteRequestHeader(11, msg, 11, 0, 1, 0, 1));
  EXPECT_FALSE(CTAFamily::WriteRequestHeader(12, msg, 11, 0, 1, 0, 1));
  EXPECT_TRUE(CTAFamily::WriteRequestHeader(14000, msg, 11, 0, 1, 0, 1));
  // The one comparison covers all three calls above: neither a refusal nor the accepted family
  // 14000 may touch the buffer.
  EXPECT_EQ(small, Frame(13, 0));
  CTAPacking p;
  EXPECT_TRUE(CTAFamily::ReadRequestPacking(14000, msg, p));
  EXPECT_EQ(p.nHeaderLength + p.nOptionLength + p.nCompressMode, 0);
}

TEST(CTAFamily, RequestHeaderIsReadBackWhole) {
  for (int nFamily : {11, 14}) {
    Frame buf(14, 0);
    CTAMessage msg{buf.data(), static_cast<int>(buf.size())};
    // The ID and the packed length below have their top bits set, so a reader that sign-extends a
    // byte or a 16-bit field would fail: 0xFEDC must come back as 65244, not as a negative number.
    ASSERT_TRUE(CTAFamily::WriteRequestHeader(nFamily, msg, nFamily, 1, 0xA1B2C3D4, 3, 3010));
    msg.bFragmentNo = 2;
    msg.bFragmentFlag = 7;
    ASSERT_TRUE(CTAFamily::WritePacking(nFamily, msg, 3, 1, 0xFEDC, 0x1234));
    CTAPacking p;
    CTAAnswerIds ids;
    ASSERT_TRUE(CTAFamily::ReadRequestHeader(nFamily, buf, p, ids)) << nFamily;
    EXPECT_EQ(p.nCompressMode, 3) << nFamily;
    EXPECT_EQ(p.nEncryptType, 1) << nFamily;
    EXPECT_EQ(p.nOptionLength, 3) << nFamily;
    EXPECT_EQ(p.nPackedLength, 0xFEDC) << nFamily;
    EXPECT_EQ(p.nBodyLength, 0x1234) << nFamily;
    EXPECT_EQ(ids.dwTransId, 0xA1B2C3D4u) << nFamily;
    EXPECT_EQ(ids.nCommand, 3010) << nFamily;
    if (nFamily == 11) {
      // Folds two fields into one comparison: number 2 and flag 7 give 2 * 1000 + 7.
      EXPECT_EQ(ids.nFragmentNo * 1000 + ids.nFragmentFlag, 2007);
    }
  }
  CTAPacking p;
  CTAAnswerIds ids;
  // A short frame: what lies within is read, every field past its end reads as zero.
  EXPECT_TRUE(CTAFamily::ReadRequestHeader(14, Frame(5, 0xFF), p, ids));
  // Five bytes of 0xFF cover byte 0 and the whole ID in bytes 1-4. The option length at byte 5 is
  // the first field past the end.
  EXPECT_EQ(ids.dwTransId, 0xFFFFFFFFu);
  EXPECT_EQ(p.nOptionLength, 0);
  EXPECT_EQ(p.nPackedLength, 0);
  EXPECT_EQ(ids.nCommand, 0);
  // The length is ample, so it is the family that is refused here, although ReadRequestPacking
  // accepts 14000.
  EXPECT_FALSE(CTAFamily::ReadRequestHeader(14000, Frame(20, 0), p, ids));
}

TEST(CTAFamily, AnswerHeaderIsWhatTheReaderTakes) {
  struct Case {
    int nCompress;
    int nEncrypt;
    uint8_t b4;
  };
  // The last value is the expected byte 4. Mode 1 with type 5 gives 0x10 | 5 << 5 = 0xB0, and type
  // 9 is cut to three bits, 9 & 7 = 1, giving 0x20.
  const Case cases[] = {{0, 0, 0x00}, {3, 0, 0x10}, {1, 5, 0xB0}, {0, 9, 0x20}};
  for (const Case& c : cases) {
    Frame f(16, 0xEE);
    ASSERT_TRUE(CTAFamily::WriteAnswerHeader(14, f.data(), 16, c.nCompress, c.nEncrypt, 77, 4302, 0x12345, 9));
    Frame expected = Binary(77, 4302, "", c.b4);
    Put16(expected, 12, 0x2345);  // cut to 16 bits
    Put16(expected, 14, 9);
    EXPECT_EQ(f, expected) << c.nCompress << "/" << c.nEncrypt;
    CTAPacking p;
    ASSERT_TRUE(CTAFamily::ReadAnswerHeader(14, f, p));
    // The header has one bit for compression, so the mode itself is lost and every nonzero mode in
    // the table reads back as 3.
    EXPECT_EQ(p.nCompressMode, c.nCompress != 0 ? 3 : 0);
    EXPECT_EQ(p.nEncryptType, c.nEncrypt & 7);
    EXPECT_EQ(p.nBodyLength, 9);
    CTAAnswerIds ids;
    ASSERT_TRUE(CTAFamily::ReadAnswerIds(14, f, ids));
    EXPECT_EQ(ids.dwTransId, 77u);
    EXPECT_EQ(ids.nCommand, 4302);
  }
  Frame f(15, 0);
  EXPECT_FALSE(CTAFamily::WriteAnswerHeader(14, f.data(), 15, 0, 0, 1, 1, 0, 0));
  // 15 bytes would hold a 14-byte header, so this refusal is about the family and not about room.
  EXPECT_FALSE(CTAFamily::WriteAnswerHeader(11, f.data(), 15, 0, 0, 1, 1, 0, 0));
}

TEST(CTAFamily, PacketLengths) {
  Frame full = Inet(5, 9802, "ab", std::string(100, 'x'));
  struct Case {
    int nFamily;
    Frame received;
    UINT nExpected;
  };
  // With less than a header received, the answer is the header size itself, 14 or 16. With a full
  // one it is the whole packet: 14 + 2 + 100 = 116 and 16 + 40 = 56. An HTTP head without its
  // blank line gives back the caller's 777, and a negative content length adds nothing to the 38
  // bytes of head. The header name matches in any case.
  const Case cases[] = {
      {11, Frame(10, 0), 14},
      {11, Frame(full.begin(), full.begin() + 14), 116},
      {14, Frame(15, 0), 16},
      {14, Binary(1, 2, std::string(40, 'y')), 56},
      {14000, FrameOf("HTTP/1.1 200 OK\r\ncontent-length: 12\r\n\r\n"), 39 + 12},
      {14000, FrameOf("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n"), 777},
      {14000, FrameOf("HTTP/1.1 200 OK\r\nCONTENT-LENGTH:-5\r\n\r\n"), 38},
      {15, Frame(20, 0), CTAFamily::kUnknownLength},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CTAFamily::GetPacketLength(c.nFamily, 777, c.received), c.nExpected) << c.nFamily;
  }
  // The frame holds everything, but the count of 13 passed in is what decides, and it is one short
  // of a header.
  EXPECT_EQ(CTAFamily::GetProbeLength(11, 13, full), CTAFamily::kUnknownLength);
  EXPECT_EQ(CTAFamily::GetProbeLength(11, 14, full), 116u);
}

TEST(CTAFamily, HttpHeads) {
  struct Case {
    const char* pszHead;
    bool bComplete;
    int nHead;
    int nContent;
  };
  // The head length includes the blank line, so the shortest head is 4 bytes. A missing content
  // length reads as 0, and figures too large for an int are held to plus or minus 2^30 instead of
  // overflowing.
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\ncontent-length: 12\r\n\r\n", true, 39, 12},
      {"HTTP/1.1 200 OK\r\nX: 1\r\n\r\n", true, 25, 0},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1: 2\r\n\r\n", true, 41, 0},  // three parts: not the length
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", false, 0, 0},
      {"\r\n\r\n", true, 4, 0},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", true, 48, 1 << 30},
      {"HTTP/1.1 200 OK\r\nContent-Length: -99999999999\r\n\r\n", true, 49, -(1 << 30)},
  };
  for (const Case& c : cases) {
    // Reset for each row, so that a value left from the row before cannot satisfy the checks.
    int nHead = 0;
    int nContent = 0;
    const std::string s = c.pszHead;
    EXPECT_EQ(CTAFamily::ParseHttpHead(FrameOf(s), &nHead, &nContent), c.bComplete) << s;
    EXPECT_EQ(nHead, c.nHead) << s;
    EXPECT_EQ(nContent, c.nContent) << s;
  }
}

TEST(CTAFamily, AnswerHeadersIdsAndLayouts) {
  const Frame inet = Inet(7, 9802, "opt", "body!", 0xCB);  // zlib (3), encryption 3
  CTAPacking p;
  ASSERT_TRUE(CTAFamily::ReadAnswerHeader(11, inet, p));
  EXPECT_EQ(p.nCompressMode, 0);  // bits 4-5 of 0xCB are 0
  EXPECT_EQ(p.nEncryptType, 3);
  EXPECT_EQ(p.nOptionLength, 3);
  EXPECT_EQ(p.nPackedLength, 5);
  CTAAnswerIds ids;
  ASSERT_TRUE(CTAFamily::ReadAnswerIds(11, inet, ids));
  EXPECT_EQ(ids.dwTransId, 7u);
  EXPECT_EQ(ids.nCommand, 9802);
  EXPECT_EQ(ids.nFragmentFlag, 100);
  CTALayout l;
  ASSERT_TRUE(CTAFamily::GetAnswerLayout(11, inet, l));
  EXPECT_EQ(l.nOptionStart, 14);
  // 14 bytes of header plus the 3 bytes of "opt".
  EXPECT_EQ(l.nBodyStart, 17);
  EXPECT_EQ(l.nBodyLength, 5);

  const Frame bin = Binary(9, 4000, "abc", 0x10 | (5 << 5));
  ASSERT_TRUE(CTAFamily::ReadAnswerHeader(14, bin, p));
  EXPECT_EQ(p.nCompressMode, 3);
  EXPECT_EQ(p.nEncryptType, 5);
  EXPECT_EQ(p.nHeaderLength, 16);
  EXPECT_EQ(p.nOptionLength, 0);
  ASSERT_TRUE(CTAFamily::ReadAnswerIds(14, bin, ids));
  EXPECT_EQ(ids.dwTransId, 9u);
  EXPECT_EQ(ids.nCommand, 4000);
  ASSERT_TRUE(CTAFamily::GetAnswerLayout(14, bin, l));
  // Family 14 answers have no option part, which the layout marks with -1 because 0 is a real
  // offset, used by HTTP answers below.
  EXPECT_EQ(l.nOptionStart, -1);
  EXPECT_EQ(l.nBodyStart, 16);

  // An HTTP answer with a binary head: compression from body byte 2, id at body offset 5.
  std::string binaryBody(20, '\0');
  // A first body byte of 1 marks a 20-byte binary head in front of the payload; the text answer
  // further down starts with "o" and is taken as plain body.
  binaryBody[0] = 1;
  binaryBody[2] = 3;
  binaryBody[5] = 0x44;
  binaryBody += "payload";
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 27\r\n\r\n";
  const Frame http = FrameOf(head + binaryBody);
  ASSERT_TRUE(CTAFamily::ReadAnswerHeader(14000, http, p));
  EXPECT_EQ(p.nCompressMode, 3);
  EXPECT_EQ(p.nBodyLength, 7);
  // For HTTP the packed length covers the whole frame, 39 + 27 = 66, while the body length leaves
  // out the binary head: 27 - 20 = 7.
  EXPECT_EQ(p.nPackedLength, static_cast<int>(head.size()) + 27);
  ASSERT_TRUE(CTAFamily::ReadAnswerIds(14000, http, ids));
  EXPECT_EQ(ids.dwTransId, 0x44u);
  ASSERT_TRUE(CTAFamily::GetAnswerLayout(14000, http, l));
  // The HTTP head takes the place of the option part, so it starts at 0 and the body starts after
  // head and binary head, at 39 + 20 = 59.
  EXPECT_EQ(l.nOptionStart, 0);
  EXPECT_EQ(l.nOptionLength, static_cast<int>(head.size()));
  EXPECT_EQ(l.nBodyStart, static_cast<int>(head.size()) + 20);
  const Frame textAnswer = FrameOf("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  ASSERT_TRUE(CTAFamily::ReadAnswerIds(14000, textAnswer, ids));
  EXPECT_EQ(ids.dwTransId, 0u);
  ASSERT_TRUE(CTAFamily::ReadAnswerHeader(14000, textAnswer, p));
  EXPECT_EQ(p.nBodyLength, 2);
  EXPECT_FALSE(CTAFamily::ReadAnswerHeader(14000, FrameOf("HTTP/1.1 200 OK\r\n"), p));

  // Unpacking rewrites the packed length and takes the body length.
  Frame unpacked = inet;
  CTAMessage msg{unpacked.data(), static_cast<int>(unpacked.size())};
  ASSERT_TRUE(CTAFamily::SetUnpackedLength(11, msg, 300));
  EXPECT_EQ(unpacked[6] | unpacked[7] << 8, 300);
  // The 5 comes from bytes 8-9 of the header, which the call leaves out of the rewrite; the 300
  // went to bytes 6-7 only.
  EXPECT_EQ(msg.nBodyLength, 5);
}

TEST(CTAFamily, AnswerChecks) {
  struct Case {
    const char* pszName;
    int nFamily;
    int nRequest;
    Frame frame;
    bool bUsable;
    int nType;
    int nCode;
    std::string text;
  };
  // The messages are written as byte escapes, so the comparison does not depend on the encoding of
  // this source.
  const std::string tooNew =
      "\xb4\xa6\xc0\xed\xb4\xed\xce\xf3,\xd0\xad\xd2\xe9\xb0\xe6\xb1\xbe\xcc\xab\xb8\xdf\xa1\xa3";
  const std::string unknown =
      "\xb4\xa6\xc0\xed\xb4\xed\xce\xf3,\xbc\xdc\xb9\xb9\xb0\xe6\xb1\xbe\xcc\xab\xb8\xdf\xa1\xa3";
  Frame notice = Binary(3, 4200, std::string(30, '\0'));
  // Offset 32 is body offset 16 after the 16-byte header, and the text at 38 is body offset 22.
  // The frame is 46 bytes long, so four zero bytes remain to end "busy".
  Put32(notice, 32, 1234);
  const std::string noticeText = "busy";
  std::copy(noticeText.begin(), noticeText.end(), notice.begin() + 38);
  Frame lying = Inet(5, 9802, "", "abc");
  Put16(lying, 6, 400);  // packed length past the frame
  Frame lyingOption = Inet(5, 9802, "", "abc");
  // An option of 200 bytes would end at 214 in a frame of 17.
  lyingOption[5] = 200;
  // Type 4 passes on the code and text the answer itself carries; type 7 is a refusal made here:
  // 10007 for a command other than the requested one, 10014 for a frame whose lengths do not fit,
  // 10006 for an unknown family. The frame with ID 0 passes although its command differs from the
  // request.
  const Case cases[] = {
      {"same command", 11, 9802, Inet(5, 9802, "", "x"), true, 0, 0, ""},
      {"other command", 11, 9802, Inet(5, 9803, "", "x"), false, 7, 10007, tooNew},
      {"no request", 11, 9802, Inet(0, 1, "", "x"), true, 0, 0, ""},
      {"error answer", 11, 9802, Inet(5, 100, "abc", ErrorBody(77, "denied")), false, 4, 77, "denied"},
      {"error empty text", 11, 9802, Inet(5, 100, "", ErrorBody(78, "")), false, 4, 78, ""},
      {"error body short", 11, 9802, Inet(5, 100, "", "12345"), false, 7, 10014, ""},
      {"packed past frame", 11, 9802, lying, false, 7, 10014, ""},
      {"option past frame", 11, 9802, lyingOption, false, 7, 10014, ""},
      {"short header", 11, 9802, Frame(5, 0), false, 7, 10014, ""},
      {"family 14 same", 14, 10, Binary(3, 10, "x"), true, 0, 0, ""},
      {"family 14 notice", 14, 10, notice, false, 4, 1234, noticeText},
      {"family 14 other", 14, 10, Binary(3, 11, "x"), false, 7, 10007, tooNew},
      {"http", 14000, 10, FrameOf("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), true, 0, 0, ""},
      {"http binary short", 14000, 10, FrameOf(std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n\x01x")), false,
       7, 10014, ""},
      {"unknown family", 15, 10, Inet(5, 10, "", "x"), false, 7, 10006, unknown},
  };
  for (const Case& c : cases) {
    int nType = 0;
    int nCode = 0;
    // The marker text shows that a usable answer leaves the caller's buffer alone.
    char text[256] = "untouched";
    EXPECT_EQ(CTAFamily::CheckAnswerHead(c.nFamily, c.nRequest, c.frame, &nType, &nCode, text, sizeof(text)), c.bUsable)
        << c.pszName;
    if (c.bUsable) {
      EXPECT_STREQ(text, "untouched") << c.pszName;
      continue;
    }
    EXPECT_EQ(nType, c.nType) << c.pszName;
    EXPECT_EQ(nCode, c.nCode) << c.pszName;
    // For 10014 the empty text in the table is only a filler: the message is not compared.
    if (c.nCode != 10014) {
      EXPECT_EQ(std::string(text), c.text) << c.pszName;
    }
  }
}

TEST(CTAFamily, ErrorTextIsCutToTheCallersSize) {
  // The 3-byte option moves the body to 17, which puts the code at 17 + 6 = 23 and the text at 17
  // + 12 = 29.
  const Frame f = Inet(5, 100, "abc", ErrorBody(1, std::string(50, 'e')));
  int nType = 0;
  int nCode = 0;
  char text[8];
  EXPECT_FALSE(CTAFamily::CheckAnswerHead(11, 9, f, &nType, &nCode, text, sizeof(text)));
  // Eight bytes of room give seven characters and the closing zero.
  EXPECT_STREQ(text, "eeeeeee");
  // The code of an error answer with option length 3 sits at frame offset 23, its text at 29.
  EXPECT_EQ(f[23], 1);
  EXPECT_EQ(f[29], 'e');
}

TEST(CTAFamily, ProbeHeaders) {
  for (const int nFamily : {11, 14}) {
    Frame buf(16, 0xEE);
    CTALayout l;
    ASSERT_TRUE(CTAFamily::WriteProbeHeader(nFamily, buf.data(), 16, 0x3B, l)) << nFamily;
    // The tag 0x3B keeps its low four bits only. It is not replaced by the family number, so the
    // result is 0x0B for family 14 as well.
    EXPECT_EQ(buf[0], 0x0B);
    EXPECT_EQ(l.nHeaderLength, nFamily == 11 ? 14 : 12);
    // The command and the body length are filled in by this second call, after the layout has told
    // the caller where the body goes.
    ASSERT_TRUE(CTAFamily::FinishProbeHeader(nFamily, buf.data(), 16, 0x1234, 9));
    EXPECT_EQ(buf[10] | buf[11] << 8, 0x1234);
    EXPECT_EQ(buf[6], 9);
    EXPECT_EQ(buf[8], 9);
    if (nFamily == 11) {
      EXPECT_EQ(buf[13], 100);
    }
    // One byte less than the header just reported must be refused.
    EXPECT_FALSE(CTAFamily::WriteProbeHeader(nFamily, buf.data(), l.nHeaderLength - 1, 1, l));
  }
  CTALayout l;
  Frame buf(16, 0);
  EXPECT_FALSE(CTAFamily::WriteProbeHeader(14000, buf.data(), 16, 1, l));
}

}  // namespace
