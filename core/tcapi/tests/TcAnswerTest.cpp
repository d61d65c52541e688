/*
 * Checks how raw answer frames become results or errors, using frames whose bodies are written
 * byte by byte. Body puts values at the offsets the readers use, Frame or Piece wraps them through
 * TcServer::answerFrame, and a TcAnswer over the frame's bytes goes to the reader under test. The
 * tables set well-formed frames beside ones whose stated lengths do not match the bytes sent, and
 * compare the resulting errors. The last tests hand dictionary pieces on to TcDictDownload, which
 * keeps state between pieces, so there the order of calls matters.
 */
#include "tcapi/TcAnswer.h"

#include "ix/CPolymer.h"
#include "tcapi/TcDictDownload.h"
#include "tcapi/tests/TcTestBytes.h"
#include "tcserver/TcServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An answer body written at answer offsets (the body starts at 16).
struct Body {
  std::string bytes;
  Body& At(size_t offset, const std::string& value) {
    // Offsets count from the start of the frame, so 38 lands at index 22. An offset below 16 would
    // wrap around in size_t, so callers must start at 16 or later.
    const size_t at = offset - TcAnswer::kHeaderSize;
    // The body grows only to the end of the value, with NULs in the gap: U32(32, 1) on an empty
    // body makes 20 bytes. The write that reaches furthest therefore sets the body length, which
    // the cut-off cases rely on.
    if (bytes.size() < at + value.size()) bytes.resize(at + value.size(), '\0');
    bytes.replace(at, value.size(), value);
    return *this;
  }
  Body& U32(size_t offset, DWORD value) {
    std::string v(4, '\0');
    for (int i = 0; i < 4; ++i) v[i] = static_cast<char>(value >> (8 * i));
    return At(offset, v);
  }
  Body& U16(size_t offset, WORD value) {
    return At(offset, std::string{static_cast<char>(value), static_cast<char>(value >> 8)});
  }
};

// Builds a frame with transaction id 7. lyingLength replaces the body length stated in the header
// while the body is sent as given; -1 states the true length.
std::string Frame(int code, const std::string& body, long lyingLength = -1) {
  return tcserver::TcServer::answerFrame(7, code, body, false, 0, lyingLength);
}

TEST(TcAnswer, CheckTellsTheExpectedAnswerFromNoticesAndStrangers) {
  TC_ANSWER_ERROR error;
  DWORD dwFlags = 0;
  const std::string same = Frame(4000, "x");
  EXPECT_TRUE(TcAnswer(TcTestSpan(same)).Check(4000, &error, &dwFlags));
  EXPECT_EQ(TcAnswer(TcTestSpan(same)).GetTransId(), 7u);

  // A notice has its flags at 16, its code at 32 and its text at 38. The explicit length 6 keeps
  // the NUL inside the string, so "tail" really travels and the text has to stop before it.
  const std::string notice = Frame(4200, Body().U32(16, 0x20).U32(32, 1).At(38, std::string("x\0tail", 6)).bytes);
  EXPECT_FALSE(TcAnswer(TcTestSpan(notice)).Check(4000, &error, &dwFlags));
  EXPECT_EQ(error.dwType, 4u);
  EXPECT_EQ(error.dwCode, 1u);
  EXPECT_EQ(error.strText, "x");
  EXPECT_EQ(dwFlags, 0x20u);

  const std::string stranger = Frame(5555, "x");
  EXPECT_FALSE(TcAnswer(TcTestSpan(stranger)).Check(4000, &error, &dwFlags));
  EXPECT_EQ(error.dwType, 7u);
  EXPECT_EQ(error.dwCode, 10012u);
  EXPECT_LE(error.strText.size(), 58u);
  EXPECT_EQ(error.strText.rfind("请求发生错误", 0), 0u);
}

TEST(TcAnswer, ShortOrLyingNoticesAreMalformedAndNeverOverread) {
  struct Case {
    const char* name;
    std::string frame;
    DWORD dwCode;
    std::string text;
  };
  // Without the code at 32 a notice is malformed. Once the code is readable, the text ends at its
  // NUL, at the stated length or at the last byte received, whichever comes first. A stated length
  // of 23 ends the body at offset 39, so the text from 38 keeps one byte, "a".
  const std::vector<Case> cases = {
      {"too short for the code", Frame(4200, Body().U32(16, 0).bytes), 10014, "数据包格式错(长度)。"},
      {"header only", Frame(4200, ""), 10014, "数据包格式错(长度)。"},
      {"no header", std::string(10, '\0'), 10014, "数据包格式错(长度)。"},
      // The text runs to the end of the body without its NUL: it ends there.
      {"text without end", Frame(4200, Body().U32(32, 9).At(38, "abc").bytes), 9, "abc"},
      // The header promises more than came: the body is what came.
      {"lying length", Frame(4200, Body().U32(32, 9).At(38, "abc").bytes, 4000), 9, "abc"},
      // The header promises less than came: the text stops at the promised end.
      {"short length", Frame(4200, Body().U32(32, 9).At(38, "abcdef").bytes, 23), 9, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TC_ANSWER_ERROR error;
    EXPECT_FALSE(TcAnswer(TcTestSpan(c.frame)).Check(4000, &error, nullptr));
    EXPECT_EQ(error.dwCode, c.dwCode);
    EXPECT_EQ(error.strText, c.text);
  }
}

TEST(TcAnswer, CallAnswersAreBoundedByTheBody) {
  const std::string ix = "0|ok|1|\r\n";
  struct Case {
    const char* name;
    int code;
    TcCallAnswerKind eKind;
    std::string body;
    long lyingLength;
    DWORD dwType;  // 0: read
    DWORD dwCode;
  };
  // A function call has its return number at 16, the text length at 20 and the text at 24; a
  // simple call has them at 20, 24 and 28. The text is 9 bytes long. A stated body of 12 leaves 12
  // - 8 = 4 bytes for it, which gives 10010, while fields that are themselves cut off give 10014.
  const std::vector<Case> cases = {
      {"function call", 4000, TcCallAnswerKind::kFunctionCall, Body().U32(16, 0).U32(20, 9).At(24, ix).bytes, -1, 0, 0},
      {"simple call -3", 3013, TcCallAnswerKind::kSimpleCall, Body().U32(20, DWORD(-3)).U32(24, 9).At(28, ix).bytes, -1,
       5, DWORD(-3)},
      {"ix length 0", 4000, TcCallAnswerKind::kFunctionCall, Body().U32(16, 0).U32(20, 0).At(24, ix).bytes, -1, 7,
       10010},
      {"ix length above 65535", 4000, TcCallAnswerKind::kFunctionCall,
       Body().U32(16, 0).U32(20, 70000).At(24, ix).bytes, -1, 7, 10010},
      {"ix past the body", 4000, TcCallAnswerKind::kFunctionCall, Body().U32(16, 0).U32(20, 500).At(24, ix).bytes, -1,
       7, 10010},
      {"header lies about the body", 4000, TcCallAnswerKind::kFunctionCall,
       Body().U32(16, 0).U32(20, 9).At(24, ix).bytes, 12, 7, 10010},
      {"fields cut off", 4000, TcCallAnswerKind::kFunctionCall, Body().U32(16, 0).bytes, -1, 7, 10014},
      {"client check cut off", 3006, TcCallAnswerKind::kClientCheck, Body().U32(16, 1).U32(20, 2).bytes, -1, 7, 10014},
      // A block length that pushes the fields past the body.
      {"block too long", 3021, TcCallAnswerKind::kFunctionCall,
       Body().At(16, std::string("\x00\xF0", 2)).U32(20, 9).bytes, -1, 7, 10014},
      {"block value cut off", 3021, TcCallAnswerKind::kFunctionCall, Body().At(16, "\x01\x04").bytes, -1, 7, 10014},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string frame = Frame(c.code, c.body, c.lyingLength);
    TC_CALL_ANSWER out;
    TC_ANSWER_ERROR error;
    const bool ok = TcReadCallAnswer(TcAnswer(TcTestSpan(frame)), c.eKind, &out, &error);
    EXPECT_EQ(ok, c.dwType == 0);
    if (ok) {
      EXPECT_EQ(std::string(out.ix.begin(), out.ix.end()), ix);
    } else {
      EXPECT_EQ(error.dwType, c.dwType);
      EXPECT_EQ(error.dwCode, c.dwCode);
    }
  }
  TC_ANSWER_ERROR error;
  TC_CALL_ANSWER out;
  // The table compares the code as a DWORD, where -3 is 0xFFFFFFFD; the text must show it as a
  // signed number again.
  const std::string negative = Frame(3013, Body().U32(20, DWORD(-3)).U32(24, 9).At(28, ix).bytes);
  TcReadCallAnswer(TcAnswer(TcTestSpan(negative)), TcCallAnswerKind::kSimpleCall, &out, &error);
  EXPECT_EQ(error.strText, "应答返回的接口处理异常:-3。");
}

// The second byte of the block is its whole length, its two head bytes included: 2 + 4 = 6. The
// fields behind it therefore start at 16 + 6 = 22, with the return number at 30, the text length
// at 34 and the text at 38. The length 0xF0 in the table above moves them to 256 in the same way.
TEST(TcAnswer, TheBlockOfNewCodesCarriesTheServerValue) {
  const std::string ix = "0|ok|1|\r\n";
  // Block of 6 bytes: flags, length, the value, then the client check's fields.
  const std::string frame = Frame(
      3020,
      Body().At(16, "\x01\x06").U32(18, 0xABCD).U32(22, 0x0E).U32(26, 1234).U32(30, 0).U32(34, 9).At(38, ix).bytes);
  TC_CALL_ANSWER out;
  TC_ANSWER_ERROR error;
  ASSERT_TRUE(TcReadCallAnswer(TcAnswer(TcTestSpan(frame)), TcCallAnswerKind::kClientCheck, &out, &error))
      << error.strText;
  EXPECT_TRUE(out.bHasServerValue);
  EXPECT_EQ(out.dwServerValue, 0xABCDu);
  EXPECT_EQ(out.dwProtocolFlags, 0x0Eu);
  EXPECT_EQ(out.dwServerStartup, 1234u);
}

TEST(TcAnswer, ExtensionsAndKeyBlocksStayInsideTheBody) {
  BYTE store[64];
  CPolymer poly;
  ASSERT_TRUE(poly.Create(store, sizeof(store), 0));
  // The length 3 includes the NUL of "d0", which the comparison as a C string below needs.
  ASSERT_TRUE(poly.SetItem(15, "d0", 3));
  const std::string ext(reinterpret_cast<const char*>(store), poly.GetDataLen());

  struct Case {
    const char* name;
    std::string body;
    DWORD dwCode;  // 0: opened
  };
  // The 16-bit write at 24 ends the body at 26, two bytes short of the length field. The 22 bytes
  // of 0x7F fit their stated length, so only a check of the container's own form can refuse them,
  // hence 10019 and not 10014.
  const std::vector<Case> cases = {
      {"good", Body().U32(24, DWORD(ext.size())).At(28, ext).bytes, 0},
      {"length past the body", Body().U32(24, 4000).At(28, ext).bytes, 10014},
      {"length cut off", Body().U16(24, 1).bytes, 10014},
      {"not a container", Body().U32(24, 22).At(28, std::string(22, '\x7F')).bytes, 10019},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string frame = Frame(3007, c.body);
    std::string keep;
    CPolymer opened;
    TC_ANSWER_ERROR error;
    const bool ok = TcOpenAnswerExtension(TcAnswer(TcTestSpan(frame)), 24, 28, &keep, &opened, &error);
    EXPECT_EQ(ok, c.dwCode == 0);
    if (ok) {
      EXPECT_STREQ(reinterpret_cast<const char*>(opened.GetItemPtr(15)), "d0");
    } else {
      EXPECT_EQ(error.dwCode, c.dwCode);
    }
  }

  // The block is a view that owns nothing, so the frames below are named strings that live until
  // the test ends.
  std::span<const BYTE> block;
  TC_ANSWER_ERROR error;
  const std::string good = Frame(3005, Body().U16(16, 4).At(18, "KEYS").bytes);
  ASSERT_TRUE(TcReadKeyBlock(TcAnswer(TcTestSpan(good)), &block, &error));
  EXPECT_EQ(std::string(block.begin(), block.end()), "KEYS");
  const std::string lying = Frame(3005, Body().U16(16, 516).At(18, "KEYS").bytes);
  EXPECT_FALSE(TcReadKeyBlock(TcAnswer(TcTestSpan(lying)), &block, &error));
  EXPECT_EQ(error.dwCode, 10014u);

  DWORD dwValue = 0;
  const std::string raw = Frame(1234, Body().U32(16, 5).U32(20, 2).At(24, "ok").bytes);
  ASSERT_TRUE(TcReadRawAnswer(TcAnswer(TcTestSpan(raw)), &dwValue, &block, &error));
  EXPECT_EQ(dwValue, 5u);
  EXPECT_EQ(std::string(block.begin(), block.end()), "ok");
  // Added to the offset 24 in 32 bits, 0xFFFFFFF0 would wrap around to 8 and seem to lie inside
  // the body; this case catches a bounds check that adds before it compares.
  const std::string rawLying = Frame(1234, Body().U32(16, 5).U32(20, 0xFFFFFFF0).At(24, "ok").bytes);
  EXPECT_FALSE(TcReadRawAnswer(TcAnswer(TcTestSpan(rawLying)), &dwValue, &block, &error));
}

TEST(TcAnswer, TheLocationAnswerGivesTheAddressTheServerSaw) {
  const std::string v4("\x7f\x00\x00\x01", 4);
  const std::string v6 = "\x20\x01\x0d\xb8" + std::string(11, '\0') + "\x07";
  struct Case {
    const char* name;
    std::string body;
    long rawLength;  // -1: the body's
    bool bOk;
    bool bFound;
    std::string address;  // 16 bytes when found
  };
  // The raw length selects the form. 4 means IPv4, returned in the last 4 of 16 bytes behind 12
  // zeros. The 22 bytes of the second row hold the address at offset 20. A length of 10 fits
  // neither form and counts as a good answer without an address, while 40 selects the 16-byte form
  // and fails because only 8 bytes came.
  const std::vector<Case> cases = {
      {"IPv4", v4, -1, true, true, std::string(12, '\0') + v4},
      {"16 bytes", Body().At(20, v6).U16(36, 0).bytes, -1, true, true, v6},
      {"a length of neither form", std::string(10, '\x55'), -1, true, false, ""},
      {"IPv4 promised, nothing sent", "", 4, false, false, ""},
      {"16 bytes promised, 8 sent", std::string(8, '\x01'), 40, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string frame = tcserver::TcServer::answerFrame(7, 3004, c.body, false, 0, -1, c.rawLength);
    BYTE abAddress[16];
    // Starts as true so that a reader which leaves it untouched is caught by the rows that expect
    // false, the failures included.
    bool bFound = true;
    TC_ANSWER_ERROR error;
    EXPECT_EQ(TcReadSeenAddress(TcAnswer(TcTestSpan(frame)), abAddress, &bFound, &error), c.bOk);
    EXPECT_EQ(bFound, c.bFound);
    if (c.bFound) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(abAddress), 16), c.address);
    }
    if (!c.bOk) {
      EXPECT_EQ(error.dwCode, TcAnswer::kMalformed);
    }
  }
}

// A dictionary piece answer: digest, total, offset, the piece.
std::string Piece(char digest, DWORD total, DWORD offset, const std::string& piece, long lyingPiece = -1) {
  // The digest is one letter repeated 16 times and not computed from the piece; it only marks
  // which dictionary a piece belongs to.
  return Frame(3014,
               Body()
                   .At(16, std::string(16, digest))
                   .U32(32, total)
                   .U32(36, offset)
                   .U32(40, lyingPiece >= 0 ? DWORD(lyingPiece) : DWORD(piece.size()))
                   .At(44, piece)
                   .bytes);
}

TEST(TcDictDownload, PiecesAssembleEachDictionaryInTurn) {
  const std::string dict(10000, 'd');
  TcDictDownload download;
  TC_ANSWER_ERROR error;
  // The pieces start at 0, 4000 and 8000, and the last has 2000 bytes because substr stops at the
  // end. Only after it does offset + 4000 = 12000 pass the total, so only then is the dictionary
  // ready to install.
  for (DWORD offset = 0; offset < dict.size(); offset += 4000) {
    const std::string frame = Piece('A', 10000, offset, dict.substr(offset, 4000));
    TC_DICT_PIECE piece;
    ASSERT_TRUE(TcReadDictPiece(TcAnswer(TcTestSpan(frame)), &piece, &error));
    const TcDictDownload::Step step = download.Accept(piece, &error);
    EXPECT_EQ(step, offset + 4000 < dict.size() ? TcDictDownload::Step::kMore : TcDictDownload::Step::kInstall);
  }
  EXPECT_EQ(download.GetDictionary().size(), dict.size());
  EXPECT_EQ(download.GetFuncType(), 0);
  // Advance moves on to the next function type and sets the received count back to zero. It
  // succeeds twice, which makes three dictionaries, and the third call reports the end.
  EXPECT_TRUE(download.Advance());
  EXPECT_EQ(download.GetFuncType(), 1);
  EXPECT_EQ(download.GetReceived(), 0u);
  EXPECT_TRUE(download.Advance());
  EXPECT_FALSE(download.Advance());
  EXPECT_EQ(download.GetFuncType(), TcDictDownload::kDone);
}

TEST(TcDictDownload, PiecesThatDoNotContinueTheDictionaryFail) {
  struct Case {
    const char* name;
    std::string second;
  };
  // After the first piece the next must start at 4000 with the same digest and total. The last row
  // does, but 4000 + 6001 = 10001 is one byte too many. Each second piece is readable in itself,
  // so it is Accept that has to refuse it.
  const std::vector<Case> cases = {
      {"other digest", Piece('B', 10000, 4000, std::string(4000, 'd'))},
      {"other total", Piece('A', 12000, 4000, std::string(4000, 'd'))},
      {"gap", Piece('A', 10000, 5000, std::string(4000, 'd'))},
      {"past the total", Piece('A', 10000, 4000, std::string(6001, 'd'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TcDictDownload download;
    TC_ANSWER_ERROR error;
    TC_DICT_PIECE piece;
    const std::string first = Piece('A', 10000, 0, std::string(4000, 'd'));
    ASSERT_TRUE(TcReadDictPiece(TcAnswer(TcTestSpan(first)), &piece, &error));
    ASSERT_EQ(download.Accept(piece, &error), TcDictDownload::Step::kMore);
    ASSERT_TRUE(TcReadDictPiece(TcAnswer(TcTestSpan(c.second)), &piece, &error));
    EXPECT_EQ(download.Accept(piece, &error), TcDictDownload::Step::kFailed);
    EXPECT_EQ(error.dwCode, 10017u);
    EXPECT_EQ(error.strText, "字典校验错误");
  }
  // A piece length past the body is a malformed answer.
  const std::string lying = Piece('A', 10000, 0, "abc", 4000);
  TC_DICT_PIECE piece;
  TC_ANSWER_ERROR error;
  EXPECT_FALSE(TcReadDictPiece(TcAnswer(TcTestSpan(lying)), &piece, &error));
  EXPECT_EQ(error.dwCode, 10014u);
}

}  // namespace
