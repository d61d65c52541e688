/*
 * Checks CIXCommon by writing requests and answers into fixed or growable buffers, then comparing
 * the exact text or binding it to a second instance and reading the values back. A writer is first
 * bound with its options, then gets its columns or InitBuffer, then cells with AddEOL after each
 * row, and last SetEOR for a request or a SetReturn call for an answer. Other tests feed
 * hand-written texts to the readers to fix how headers, line ends, row counts and cursors behave.
 * The remaining ones cover overflow, attachments, cookies and cache, page merging, and header-less
 * texts whose columns come from a dictionary.
 */
#include "ix/CIXCommon.h"
#include "ix/CIXDict.h"
#include "ix/CWtCache.h"
#include "ix/ixfunc.h"

#include <gtest/gtest.h>

#include "IXDataSetText.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using ixtest::Text;

// The pointer goes into the string and lasts no longer than it does. A literal or char array
// passed here becomes a temporary string that ends with the calling expression, so a text that
// stays bound must be held in a named string.
const BYTE* BytesOf(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }

// The watch-list version request, built by key without a dictionary.
std::string QueryVer(DWORD extraOptions) {
  CIXCommon ix(nullptr, nullptr);
  std::vector<BYTE> buffer(4096);
  EXPECT_TRUE(ix.CreateStructToNodeWrite("ZOZ:QueryVer", buffer.data(), static_cast<DWORD>(buffer.size())));
  // The options are printed in the header line and choose the line end, so they are set before
  // InitBuffer.
  ix.ModifyPkgOpt(IXPKGOPT_KEYS | extraOptions, 0);
  EXPECT_TRUE(ix.InitBuffer());
  EXPECT_TRUE(ix.SetItemValue("GroupName", "zoz"));
  EXPECT_TRUE(ix.SetItemValue("Version", "3"));
  EXPECT_TRUE(ix.AddEOL());
  EXPECT_TRUE(ix.SetEOR());
  EXPECT_EQ(ix.GetIXSize(), ix.GetIXLength() + 1);
  return Text(ix);
}

TEST(CIXCommon, WritesTheKeyedRequestExactly) {
  EXPECT_EQ(QueryVer(0), "IX," IX_OPTIONS_KEY "=2834,STRUCT=ZOZ:QueryVer\r\n1,GroupName|2,Version|\r\nzoz|3|\r\n");
  // The LF option shows twice: in the line ends and in the header number, 2834 + 4096 = 6930.
  EXPECT_EQ(QueryVer(IXPKGOPT_LF), "IX," IX_OPTIONS_KEY "=6930,STRUCT=ZOZ:QueryVer\n1,GroupName|2,Version|\nzoz|3|\n");
}

TEST(CIXCommon, RequestCellsByKeyMakeColumnsOnTheFirstRowOnly) {
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.CreateStructToNodeWrite("7", nullptr, 0) == false);  // fixed buffer of nothing
  ASSERT_TRUE(ix.CreateStructAs("7", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0x912 | IXPKGOPT_KEYS));
  ASSERT_TRUE(ix.InitBuffer());
  EXPECT_TRUE(ix.SetItemValue("a", "1"));
  EXPECT_TRUE(ix.SetItemValue("B", "2"));
  // Keys match without regard to case, but the header keeps the spelling that came first, so the
  // column is written as "2,B".
  EXPECT_TRUE(ix.SetItemValue("b", "two"));  // same column, second value kept
  EXPECT_TRUE(ix.AddEOL());
  // Column "a" is left unset in this row and comes out as an empty cell, giving "|x|".
  EXPECT_TRUE(ix.SetItemValue("B", "x"));
  // The set of columns closes with the first row, since the tag line stands before all rows; an
  // unknown key then fails with 600.
  EXPECT_FALSE(ix.SetItemValue("c", "3"));
  EXPECT_EQ(ix.GetLastError(), 600u);
  EXPECT_TRUE(ix.AddEOL());
  // Cells of a keyed request are set by key; the appending call is refused with 604 and must leave
  // the text as it was.
  EXPECT_FALSE(ix.AddItemValue("no"));
  EXPECT_EQ(ix.GetLastError(), 604u);
  ASSERT_TRUE(ix.SetEOR());
  EXPECT_EQ(Text(ix), "IX," IX_OPTIONS_KEY "=2834,STRUCT=7\r\n1,a|2,B|\r\n1|two|\r\n|x|\r\n");
  EXPECT_EQ(ix.GetRowNum(), 2u);
}

struct Field {
  WORD id;
  const char* key;
  BYTE type;
};

// The order here is the column order. EveryValueAnswer appends its values in the same order and
// ExpectEveryValue counts to 8, so a new entry needs changes in both.
const Field kFields[] = {{1, "text", QOR_DT_STRING}, {2, "secret", QOR_DT_PASSWORD}, {3, "bytes", QOR_DT_BINARY},
                         {4, "long", QOR_DT_LONG},   {5, "flag", QOR_DT_LONG},       {6, "fourx", QOR_DT_STRING},
                         {7, "gbk", QOR_DT_STRING},  {8, "empty", QOR_DT_STRING}};
// The length is given because the value starts with a NUL, which would otherwise end it at once.
// It also holds the cell separator, the escape character and a line end.
const std::string kBinary("\0\x01|\\\r\n\xff", 7);

// An answer with field infos and keys carrying every kind of value, two rows.
std::string EveryValueAnswer(DWORD lineEnd, DWORD extra = 0) {
  // Any failure is recorded with EXPECT rather than ASSERT, because a function that returns a
  // string cannot use the ASSERT macros.
  CIXCommon ix(nullptr, nullptr);
  EXPECT_TRUE(ix.CreateStructAs("1001", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xF22 | lineEnd | extra));
  for (const Field& f : kFields) {
    IXFieldInfo info = {};
    info.m_wFieldID = f.id;
    info.m_cType = f.type;
    info.m_cAlign = QOR_DISP_RIGHT;
    info.m_wWidth = 9;
    info.m_cCache = f.id == 4;
    IXSetFieldDesc(info, "\xc3\xfb\xb3\xc6");
    EXPECT_TRUE(ix.AddField(&info, f.key, 0));
  }
  // The second row is the harder one: its text holds a separator and a line end, and its binary
  // value has both flags switched on. ExpectEveryValue passes the same flags row by row.
  for (int row = 0; row < 2; ++row) {
    EXPECT_TRUE(ix.AddItemValue(row ? "b|c\r\n" : "a"));
    EXPECT_TRUE(ix.AddItemValue("pass\\word", true));
    EXPECT_TRUE(ix.AddItemBinaryValue(kBinary.data(), static_cast<WORD>(kBinary.size()), row == 1, row == 1));
    EXPECT_TRUE(ix.AddItemLongValue(-42 - row));
    // All bits set must come back as the unsigned 4294967295, not as -1.
    EXPECT_TRUE(ix.AddItemFlagValue(0xFFFFFFFFu));
    EXPECT_TRUE(ix.AddItemValue4X("AB", true));
    EXPECT_TRUE(ix.AddItemValue("\xd6\xd0\xce\xc4"));
    // A null value still takes up its column, as an empty cell; the reader expects "" there.
    EXPECT_TRUE(ix.AddItemValue(nullptr));
    EXPECT_TRUE(ix.AddEOL());
  }
  // The return values are set after the rows although their line precedes them in the text. The
  // message and the page id both hold a "|" and so depend on escaping.
  EXPECT_TRUE(ix.SetReturn3(0, "\xb3\xc9\xb9\xa6|ok", 2, BytesOf("4=x&9=y"), 7, "page|2"));
  return Text(ix);
}

// The return line and the field tag line stay as they were sent; only values are converted
// back from UTF-8.
void ExpectEveryValue(const std::string& text, bool utf8 = false) {
  // The caller says which encoding to expect for the message and captions; the cell checks below
  // use GBK bytes in both cases.
  const char* const success = utf8 ? "\xe6\x88\x90\xe5\x8a\x9f|ok" : "\xb3\xc9\xb9\xa6|ok";
  const char* const caption = utf8 ? "\xe5\x90\x8d\xe7\xa7\xb0" : "\xc3\xfb\xb3\xc6";
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.CreateStructToNodeRead("0", BytesOf(text), static_cast<DWORD>(text.size())));
  EXPECT_STREQ(ix.GetStructName(), "1001");
  ASSERT_EQ(ix.GetFieldNum(), 8);
  EXPECT_EQ(ix.GetRowNum(), 2u);
  EXPECT_EQ(ix.GetReturnNo(), 0);
  char buf[256];
  EXPECT_STREQ(ix.GetErrmsg(buf, sizeof buf), success);
  EXPECT_EQ(ix.GetTotalReturn(), 2);
  EXPECT_STREQ(ix.GetCookies(buf, sizeof buf), "4=x&9=y");
  // The page id was given as "page|2"; the text carries it with a "P" in front, and the getter
  // returns it with that letter.
  EXPECT_STREQ(ix.GetNextPageID(buf, sizeof buf), "Ppage|2");
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(ix.GetFieldIDAt(c), kFields[c].id);
    EXPECT_STREQ(ix.GetFieldKeyAt(c), kFields[c].key);
    ASSERT_NE(ix.GetFieldInfoAt(c), nullptr);
    EXPECT_EQ(ix.GetFieldInfoAt(c)->m_cType, kFields[c].type);
    EXPECT_EQ(IXFieldDesc(*ix.GetFieldInfoAt(c)), caption);
    EXPECT_EQ(int{ix.GetFieldInfoAt(c)->m_wWidth}, 9);
  }
  ASSERT_TRUE(ix.MoveToLine(1));
  for (int row = 0; row < 2; ++row) {
    EXPECT_STREQ(ix.GetItemValueFromKey("TEXT", buf, sizeof buf), row ? "b|c\r\n" : "a");
    EXPECT_STREQ(ix.GetItemValueFromKey("secret", buf, sizeof buf, true), "pass\\word");
    // Read as raw bytes with a separate length, because a string compare would stop at the leading
    // NUL of kBinary.
    BYTE raw[64];
    DWORD length = 0;
    ASSERT_TRUE(ix.GetItemRawBinaryValueFromID(3, raw, sizeof raw, &length, row == 1, row == 1));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), length), kBinary);
    EXPECT_EQ(ix.GetItemLongValueFromKey("long"), -42 - row);
    EXPECT_STREQ(ix.GetItemValueFromID(5, buf, sizeof buf), "4294967295");
    EXPECT_STREQ(ix.GetItemValue4XFromKey("fourx", buf, sizeof buf, true), "AB");
    EXPECT_STREQ(ix.GetItemValueFromKey("gbk", buf, sizeof buf), "\xd6\xd0\xce\xc4");
    EXPECT_STREQ(ix.GetItemValueFromKey("empty", buf, sizeof buf), "");
    // An unknown key gives 255, which a caller cannot tell from a stored 255.
    EXPECT_EQ(ix.GetItemByteValueFromKey("missing"), 255);
    ix.MoveNext();
  }
  // The second MoveNext in the loop has already left the last row, so a further call must go on
  // failing.
  EXPECT_FALSE(ix.HasMoreRows());
  EXPECT_FALSE(ix.MoveNext());
}

TEST(CIXCommon, AnswersRoundTripEveryValueKindAndLineEnd) {
  // Option 0 stands for the default line end, CR LF.
  for (DWORD lineEnd : {DWORD{0}, IXPKGOPT_LF, IXPKGOPT_CR}) {
    SCOPED_TRACE(lineEnd);
    ExpectEveryValue(EveryValueAnswer(lineEnd));
  }
  SCOPED_TRACE("utf-8");
  const std::string utf8 = EveryValueAnswer(0, IXPKGOPT_UTF8);
  EXPECT_NE(utf8.find("\xe4\xb8\xad\xe6\x96\x87"), std::string::npos);  // the GBK text went out as UTF-8
  ExpectEveryValue(utf8, true);
}

TEST(CIXCommon, ReadsReceivedHeadersAsTheyCome) {
  // For accepted texts, structName is the name after binding. "orig" is the name handed to
  // CreateStructAs; it stays when the header's name is empty or, as in the 25-letter case, too
  // long to take.
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    const char* structName;
    int columns;
  } cases[] = {
      {"LF only", "IX," IX_OPTIONS_KEY "=2834,STRUCT=Q\n1,a|2|\nx|y|\n", true, "Q", 2},
      {"id only entry", "IX," IX_OPTIONS_KEY "=2834,STRUCT=Q\r\n7|\r\nv|\r\n", true, "Q", 1},
      {"id zero", "IX," IX_OPTIONS_KEY "=2834,STRUCT=Q\r\n0,a|\r\nv|\r\n", false, "", 0},
      {"id not a number", "IX," IX_OPTIONS_KEY "=2834,STRUCT=Q\r\nx,a|\r\n", false, "", 0},
      {"no first line", "IX," IX_OPTIONS_KEY "=2834", false, "", 0},
      {"options key without value", "IX," IX_OPTIONS_KEY ",STRUCT=Q\r\n1|\r\n", false, "", 0},
      {"long struct name kept", "IX," IX_OPTIONS_KEY "=2834,STRUCT=ABCDEFGHIJKLMNOPQRSTUVWXY\r\n1|\r\n", true, "orig",
       1},
      {"empty struct keeps", "IX," IX_OPTIONS_KEY "=2834,STRUCT=\r\n1|\r\n", true, "orig", 1},
      {"no tag line", "IX," IX_OPTIONS_KEY "=2834,STRUCT=Q\r\n", false, "", 0},
      {"counted NUL", std::string("IX," IX_OPTIONS_KEY "=2834,STRUCT=Q\r\n1|\r\nv|\r\n\0", 30), true, "Q", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CIXCommon ix(nullptr, nullptr);
    EXPECT_EQ(ix.CreateStructAs("orig", const_cast<BYTE*>(BytesOf(c.text)), static_cast<DWORD>(c.text.size()),
                                static_cast<DWORD>(c.text.size()), IXCREATE_READ, 0x10),
              c.ok);
    if (!c.ok) continue;
    EXPECT_STREQ(ix.GetStructName(), c.structName);
    EXPECT_EQ(ix.GetFieldNum(), c.columns);
  }
  const std::string lf = "IX," IX_OPTIONS_KEY "=2834,STRUCT=Q\n1,a|2|\nx|y|\n";
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.CreateStructToNodeRead("0", BytesOf(lf), static_cast<DWORD>(lf.size())));
  // The header number 2834 does not hold the LF option; the reader sets it from the line end it
  // finds in the text.
  EXPECT_TRUE(ix.GetPkgOpt() & IXPKGOPT_LF);
  // An entry with an id alone has no key, which is reported as null rather than as an empty
  // string.
  EXPECT_EQ(ix.GetFieldKeyAt(1), nullptr);
  char value[8];
  EXPECT_STREQ(ix.GetItemValueFromKey("A", value, sizeof value), "x");
  EXPECT_EQ(ix.GetRowNum(), 1u);
}

TEST(CIXCommon, FieldInfoEntriesTakeDefaults) {
  const std::string text = "IX," IX_OPTIONS_KEY "=3890,STRUCT=Q\r\n0|\r\n5,k,desc|\r\n";  // 0x400|0x200|0x100|0x32
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.CreateStructToNodeRead("0", BytesOf(text), static_cast<DWORD>(text.size())));
  // The entry stops after its description, so type, alignment and width must come from the
  // defaults instead of being left unset.
  const IXFieldInfo* info = ix.GetFieldInfoAt(0);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->m_cType, QOR_DT_STRING);
  EXPECT_EQ(info->m_cAlign, 2);
  EXPECT_EQ(int{info->m_wWidth}, 0);
  EXPECT_EQ(IXFieldDesc(*info), "desc");
  EXPECT_TRUE(ix.IsRowsEmpty());
  EXPECT_EQ(ix.GetRowNum(), 0u);
}

// One value of 600 characters fits into 1024 bytes, two do not. The refused value latches fatal
// error 1, and later writes fail until the answer is finished.
TEST(CIXCommon, OverflowTurnsIntoAFatalErrorAnswer) {
  std::vector<BYTE> buffer(1024);
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.CreateStructAs("9", buffer.data(), 0, 1024, IXCREATE_WRITE, 0xB22));
  ASSERT_TRUE(ix.AddField(WORD{1}, "v", 0));
  const std::string big(600, 'x');
  EXPECT_TRUE(ix.AddItemValue(big.c_str()));
  EXPECT_TRUE(ix.AddEOL());
  EXPECT_FALSE(ix.AddItemValue(big.c_str()));
  EXPECT_EQ(ix.GetFatalError(), 1u);
  EXPECT_FALSE(ix.AddEOL());
  // Finishing still succeeds, but the caller's 0 and "ok" are replaced by -2 and a message ending
  // in the error number, "(1)". The total becomes 0 and the row that had fitted is dropped, so a
  // peer never takes a cut answer for a whole one.
  ASSERT_TRUE(ix.SetReturn3(0, "ok", 1, nullptr, 0, nullptr));
  EXPECT_EQ(Text(ix),
            "IX," IX_OPTIONS_KEY "=2850,STRUCT=9\r\n-2|\xca\xfd\xbe\xdd\xd7\xd6\xb5\xe4\xbb\xba\xb3\xe5\xc7\xf8\xd2\xe7"
            "\xb3\xf6!(1)|0|||\r\n1,v|\r\n");
  const std::string text = Text(ix);
  CIXCommon reader(nullptr, nullptr);
  ASSERT_TRUE(reader.CreateStructToNodeRead("0", BytesOf(text), static_cast<DWORD>(text.size())));
  EXPECT_EQ(reader.GetReturnNo(), -2);
}

TEST(CIXCommon, AttachmentThatDoesNotFitBecomesTheFatalAnswer) {
  std::vector<BYTE> buffer(200);
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.CreateStructAs("9", buffer.data(), 0, 200, IXCREATE_WRITE, 0xB22));
  const std::string attach(300, 'a');
  // The call returns true although 300 bytes cannot fit into 200: the result only says that an
  // answer was written. The failure reaches the peer as return number -2, with "(8)" in the
  // message.
  ASSERT_TRUE(ix.SetAttachAndReturn(0, "ok", 0, nullptr, 0, nullptr, attach.data(), 300));
  char message[64];
  const std::string text = Text(ix);
  CIXCommon reader(nullptr, nullptr);
  ASSERT_TRUE(reader.CreateStructToNodeRead("0", BytesOf(text), static_cast<DWORD>(text.size())));
  EXPECT_EQ(reader.GetReturnNo(), -2);
  EXPECT_STREQ(reader.GetErrmsg(message, sizeof message),
               "\xca\xfd\xbe\xdd\xd7\xd6\xb5\xe4\xb7\xb5\xbb\xd8"
               "\xb8\xbd\xbc\xfe\xd2\xe7\xb3\xf6!(8)");
}

TEST(CIXCommon, AttachmentsAreCarriedAfterTheText) {
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.CreateStructAs("9", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xB22));
  ASSERT_TRUE(ix.AddField(WORD{1}, "v", 0));
  ASSERT_TRUE(ix.AddItemValue("row"));
  ASSERT_TRUE(ix.AddEOL());
  // The attachment begins with 0x0C, the byte that also closes an attachment trailer, and contains
  // a line end. The reader must therefore go by the stored length and not search for either.
  ASSERT_TRUE(ix.SetAttachAndReturn(0, "", 1, nullptr, 0, nullptr, "\x0c\r\nZ", 4));
  const std::string text = Text(ix);
  CIXCommon reader(nullptr, nullptr);
  ASSERT_TRUE(reader.CreateStructToNodeRead("0", BytesOf(text), static_cast<DWORD>(text.size())));
  ASSERT_EQ(reader.GetAttachLen(), 4u);
  EXPECT_EQ(std::memcmp(reader.GetAttachPtr(), "\x0c\r\nZ", 4), 0);
  EXPECT_EQ(reader.GetRowNum(), 2u);  // the attachment's own line end is counted, as peers do
  char value[8];
  EXPECT_STREQ(reader.GetItemValueFromKey("v", value, sizeof value), "row");
  EXPECT_FALSE(reader.MoveNext());  // the cursor reached the attachment
  EXPECT_FALSE(reader.HasMoreRows());
}

// A restore point is the text length before a row. CommitOrRestore keeps the row if everything
// fitted, or else cuts the text back to that length, so an answer can end with the rows that had
// room.
TEST(CIXCommon, RestorePointDropsTheRowThatOverflowed) {
  std::vector<BYTE> buffer(1600);
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.CreateStructAs("9", buffer.data(), 0, 1600, IXCREATE_WRITE, 0xB22));
  ASSERT_TRUE(ix.AddField(WORD{1}, "v", 0));
  ASSERT_TRUE(ix.AddField(WORD{2}, "w", 0));
  const std::string value(400, 'v');
  DWORD point = ix.GetRestorePoint();
  ASSERT_TRUE(ix.AddItemValue(value.c_str()));
  ASSERT_TRUE(ix.AddItemValue("end"));
  ASSERT_TRUE(ix.AddEOL());
  EXPECT_TRUE(ix.CommitOrRestore(point));
  point = ix.GetRestorePoint();
  ASSERT_TRUE(ix.AddItemValue("next"));
  // The first row holds over 400 bytes, so another 1200 cannot fit into 1600. From here until the
  // restore, asking for a new point gives 0xFFFFFFFF.
  EXPECT_FALSE(ix.AddItemValue((value + value + value).c_str()));
  EXPECT_EQ(ix.GetRestorePoint(), 0xFFFFFFFFu);
  // False means that the row was dropped. The text again ends with a NUL at the point and the
  // fatal error is cleared, so SetReturn below writes a normal answer instead of the -2 one.
  EXPECT_FALSE(ix.CommitOrRestore(point));
  EXPECT_EQ(ix.GetIXLength(), point);
  EXPECT_EQ(ix.GetFatalError(), 0u);
  EXPECT_EQ(buffer[point], 0);
  ASSERT_TRUE(ix.SetReturn(0, "", 1));
  const std::string text = Text(ix);
  EXPECT_EQ(text.substr(text.size() - 7), "|end|\r\n");
}

TEST(CIXCommon, FixedBufferOfNothingIsRefusedAndLatchClearsOnRebinding) {
  CIXCommon ix(nullptr, nullptr);
  BYTE none[1];
  EXPECT_FALSE(ix.CreateStructAs("1", none, 0, 0, IXCREATE_WRITE, 0x912));
  std::vector<BYTE> buffer(64);
  ASSERT_TRUE(ix.CreateStructAs("1", buffer.data(), 0, 64, IXCREATE_WRITE, 0x912 | IXPKGOPT_KEYS));
  ASSERT_TRUE(ix.InitBuffer());
  // 100 characters cannot fit into 64 bytes, which sets the latch. InitBuffer alone does not clear
  // it; only binding the buffer again does.
  EXPECT_FALSE(ix.SetItemValue("k", std::string(100, 'x').c_str()));
  EXPECT_EQ(ix.GetFatalError(), 1u);
  EXPECT_FALSE(ix.InitBuffer());
  ASSERT_TRUE(ix.CreateStructAs("1", buffer.data(), 0, 64, IXCREATE_WRITE, 0x912 | IXPKGOPT_KEYS));
  EXPECT_TRUE(ix.InitBuffer());
}

TEST(CIXCommon, DecoderRefusesLyingAndHugeValues) {
  CIXCommon ix(nullptr, nullptr);
  // A block whose length prefix claims more than the block holds.
  BYTE block[8] = {100, 0, 'a', 'b', 'c', 'd', 'e', 'f'};
  // The first two bytes are the length, low byte first: 100, while only 6 bytes follow. Trusting
  // it would read far past the block, so decoding has to fail.
  ASSERT_TRUE(IXValueEncrypt(block, 8));
  char text[32];
  const int n = IXBase64Encode(block, 8, text, sizeof text);
  BYTE out[256];
  DWORD length = 0;
  EXPECT_FALSE(ix.IXDecode(BytesOf(text), static_cast<DWORD>(n), true, true, false, out, sizeof out, &length));
  // A secure empty value is one block: 12 base64 characters, and it decodes to nothing.
  char encoded[64];
  DWORD written = 0;
  // The empty value still needs its length prefix, which fills one block of 8 bytes; base64 turns
  // 8 bytes into 3 groups of 4 characters, hence 12.
  ASSERT_TRUE(ix.IXTryEncode(BytesOf(""), 0, true, true, false, encoded, sizeof encoded, &written, nullptr, nullptr));
  EXPECT_EQ(written, 12u);
  ASSERT_TRUE(ix.IXDecode(BytesOf(encoded), written, true, true, false, out, sizeof out, &length));
  EXPECT_EQ(length, 0u);
  // No text at all is not the same as an encoded empty value: without a block there is no length
  // to read, and the call fails.
  EXPECT_FALSE(ix.IXDecode(BytesOf(""), 0, true, true, false, out, sizeof out, &length));
  // A received value far beyond any stack area: cut to the caller's room, no crash.
  const std::string huge(3u << 20, 'z');
  ASSERT_TRUE(
      ix.IXDecode(BytesOf(huge), static_cast<DWORD>(huge.size()), false, false, false, out, sizeof out, &length));
  EXPECT_EQ(length, sizeof out);
  const std::string hugeSecure(1u << 20, 'A');
  // Whether this input decodes is left open, because the block's content is arbitrary. What must
  // hold is that a success never reports more than the room given.
  ASSERT_TRUE(ix.IXDecode(BytesOf(hugeSecure), static_cast<DWORD>(hugeSecure.size()), true, true, false, out,
                          sizeof out, &length) == false ||
              length <= sizeof out);
}

TEST(CIXCommon, SecureValueInPaddedChunksDecodesWhole) {
  // A peer encodes the enciphered block in two chunks, each padded on its own.
  BYTE block[8] = {3, 0, 'a', 'b', 'c', 0, 0, 0};
  ASSERT_TRUE(IXValueEncrypt(block, 8));
  char first[16];
  char second[16];
  // Four bytes need two base64 groups, the second with one byte and two padding signs. The first
  // "=" thus stands at index 6, in the middle of the joined text.
  ASSERT_EQ(IXBase64Encode(block, 4, first, sizeof first), 8);
  ASSERT_EQ(IXBase64Encode(block + 4, 4, second, sizeof second), 8);
  const std::string text = std::string(first) + second;
  ASSERT_EQ(text.find('='), 6u);
  CIXCommon ix(nullptr, nullptr);
  BYTE out[64];
  DWORD length = 0;
  // A decoder that stopped at the first padding would get 4 of the 8 bytes and could not decipher
  // the block.
  ASSERT_TRUE(ix.IXDecode(BytesOf(text), static_cast<DWORD>(text.size()), true, true, false, out, sizeof out, &length));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), "abc");
}

TEST(CIXCommon, HexEscapedApiKeepsGbkTrailBytes) {
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.CreateStructAs("1", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE | IXCREATE_HEXESCAPE, 0x932));
  char out[32];
  DWORD written = 0;
  // The six input bytes are 0xB0 0x5C, "a" and the hex escape "\0A". The backslash inside the GBK
  // character is doubled as data, while "\0A" is understood as a line feed and leaves as "\n".
  ASSERT_TRUE(
      ix.IXTryEncode(BytesOf("\xb0\\a\\0A"), 6, false, false, false, out, sizeof out, &written, nullptr, nullptr));
  EXPECT_EQ(std::string(out, written), "\xb0\\\\a\\n");
  BYTE back[32];
  DWORD length = 0;
  // Decoding through the same instance gives the hex-escaped form back, not a bare line feed,
  // because the escape mode belongs to the binding.
  ASSERT_TRUE(ix.IXDecode(BytesOf(out), written, false, false, false, back, sizeof back, &length));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), length), "\xb0\\a\\0A");
}

TEST(CIXCommon, NestedRecordSetRoundTripsInCompoundForm) {
  CIXCommon outer(nullptr, nullptr);
  ASSERT_TRUE(outer.CreateStructAs("1", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xB22));
  // These three columns receive the nested record set; the single AddItemIXCommonValue call below
  // fills the whole row.
  for (WORD id : {WORD{1240}, WORD{1241}, WORD{1242}}) ASSERT_TRUE(outer.AddField(id, nullptr, 0));
  CIXCommon nested(nullptr, nullptr);
  // Neither a buffer nor an outer instance is given, so there is nothing to write into and the
  // call is refused.
  EXPECT_FALSE(nested.CreateStructToRSWrite("77", nullptr, 0, true, nullptr));
  std::vector<BYTE> inner(512);
  ASSERT_TRUE(nested.CreateStructToRSWrite("77", inner.data(), static_cast<DWORD>(inner.size()), true, &outer));
  EXPECT_EQ(nested.GetPkgOpt(), 0xB32u & ~IXPKGOPT_FIELDINFOS);
  ASSERT_TRUE(nested.AddField(WORD{5}, "five", 0));
  ASSERT_TRUE(nested.AddField(WORD{6}, "six", 0));
  ASSERT_TRUE(nested.AddItemValue("a|b"));
  ASSERT_TRUE(nested.AddItemValue("c"));
  ASSERT_TRUE(nested.AddEOL());
  ASSERT_TRUE(nested.SetReturn(3, "inner", 1));
  // The nested answer must be finished with SetReturn before it is added. Its "a|b" is escaped
  // once in the inner text and has to survive being carried as a value of the outer one.
  ASSERT_TRUE(outer.AddItemIXCommonValue(&nested, false));
  ASSERT_TRUE(outer.AddEOL());
  ASSERT_TRUE(outer.SetReturn(0, "", 1));

  const std::string text = Text(outer);
  CIXCommon reader(nullptr, nullptr);
  ASSERT_TRUE(reader.CreateStructToNodeRead("0", BytesOf(text), static_cast<DWORD>(text.size())));
  CIXCommon target(nullptr, nullptr);
  // The ids are 0 here, so the reader has to find the compound columns itself.
  ASSERT_TRUE(reader.GetItemIXCommonValueFromID(0, 0, true, &target));
  EXPECT_STREQ(target.GetStructName(), "77");
  EXPECT_EQ(target.GetReturnNo(), 3);
  char value[16];
  EXPECT_STREQ(target.GetItemValueFromKey("five", value, sizeof value), "a|b");
  EXPECT_STREQ(target.GetItemValueFromID(6, value, sizeof value), "c");
  // Unpacking leaves the target with a buffer of its own, which is released explicitly; the null
  // pointer afterwards shows that nothing stale remains.
  CIXCommon::FreeBuffer(&target);
  EXPECT_EQ(target.GetIXBuffer(), nullptr);
}

TEST(CIXCommon, CookiesAndCacheFieldsAreSavedOnceEach) {
  BYTE cookies[64] = {};
  // The cookie buffer starts with 64 bytes of room and none used.
  CIXCommon ix(nullptr, cookies, sizeof cookies, 0);
  const std::string text = "0|msg|1|5=a&x&7=bc&5=z||\r\nrow|\r\n";
  ASSERT_TRUE(ix.CreateStructAs("1", const_cast<BYTE*>(BytesOf(text)), static_cast<DWORD>(text.size()),
                                static_cast<DWORD>(text.size()), IXCREATE_NAKED, 0x21));
  // The result is false because of the repeat, yet the good fields are stored: "x" has no "=" and
  // is passed over, and field 5 keeps its first value, "a".
  EXPECT_FALSE(ix.SaveCookiesFields(false));  // the second 5 is a repeat
  EXPECT_EQ(ix.GetCookieUsed(), 4u + 1 + 4 + 2);
  // A record is the id and the length, two bytes each with the low byte first, then the value.
  // That makes 5 bytes for "a" and 6 for "bc", 11 in all.
  const BYTE expected[] = {5, 0, 1, 0, 'a', 7, 0, 2, 0, 'b', 'c'};
  EXPECT_EQ(std::memcmp(cookies, expected, sizeof expected), 0);
  CWtCache cache;
  ix.SetCache(&cache);
  ix.SetCookies(cookies, sizeof cookies, sizeof expected);
  // In the cache a repeat replaces the earlier value, so field 5 ends as "z", unlike in the cookie
  // buffer. The used length of that buffer must not change.
  EXPECT_TRUE(ix.SaveCookiesFields(true));
  char value[8];
  WORD length = 0;
  ASSERT_TRUE(cache.GetValue(5, sizeof value, value, &length));
  EXPECT_EQ(std::string(value, length), "z");
  EXPECT_EQ(ix.GetCookieUsed(), sizeof expected);
  // A record head takes 4 bytes, so a used length of 3 cannot be walked and the call fails.
  ix.SetCookies(cookies, sizeof cookies, 3);  // stops inside a record head
  EXPECT_FALSE(ix.SaveCookiesFields(true));
}

TEST(CIXCommon, RequestTakesCacheAndFirstCookie) {
  CWtCache cache;
  cache.SetValue(20, "c|v", 3);
  // Two records, fields 30 and 31; only the first is expected in the request.
  BYTE cookies[] = {30, 0, 1, 0, 'x', 31, 0, 1, 0, 'y'};
  CIXCommon ix(nullptr, &cache);
  ix.SetCookies(cookies, sizeof cookies, sizeof cookies);
  ASSERT_TRUE(ix.CreateStructAs("1", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0x912));
  ASSERT_TRUE(ix.InitBuffer());
  ASSERT_TRUE(ix.SetCacheAndCookiesItems());
  ASSERT_TRUE(ix.AddEOL());
  ASSERT_TRUE(ix.SetEOR());
  // The cache field comes before the cookie field, and the "|" inside its value is written as
  // "\s". Without the keys option the tag line holds bare ids.
  EXPECT_EQ(Text(ix), "IX," IX_OPTIONS_KEY "=2322,STRUCT=1\r\n20|30|\r\nc\\sv|x|\r\n");
}

// Merges the pages in order into one buffer. The size is carried from call to call, starting at 0
// for an empty buffer, and it counts the closing NUL, so the returned string ends with one.
std::string Merge(const std::vector<std::string>& pages, DWORD lineEnd) {
  std::vector<BYTE> merged(4096);
  DWORD size = 0;
  for (const std::string& page : pages) {
    CIXCommon ix(nullptr, nullptr);
    EXPECT_TRUE(ix.CreateStructAs("1", const_cast<BYTE*>(BytesOf(page)), static_cast<DWORD>(page.size()),
                                  static_cast<DWORD>(page.size()), IXCREATE_NAKED, 0x21 | lineEnd));
    // Asked before the merge, with the current size, because the answer is the room that the
    // coming merge may need.
    EXPECT_LE(ix.GetMergeSize(size), merged.size());
    EXPECT_TRUE(ix.MergeTo(merged.data(), static_cast<DWORD>(merged.size()), &size));
  }
  return std::string(reinterpret_cast<char*>(merged.data()), size);
}

TEST(CIXCommon, MergesPagesForAnyLineEnd) {
  using namespace std::string_literals;
  // The first line comes from the newest page while rows keep their order of arrival. The second
  // page lacks its last line end, which the merge adds so that a following page could start a new
  // row.
  EXPECT_EQ(Merge({"0|a|2|||\r\nr1|\r\n", "0|b|2|||\r\nr2|"}, 0), "0|b|2|||\r\nr1|\r\nr2|\r\n\0"s);
  EXPECT_EQ(Merge({"0|a|2|||\nr1|\n", "0|b|2|||\nr2|\n"}, IXPKGOPT_LF), "0|b|2|||\nr1|\nr2|\n\0"s);
  EXPECT_EQ(Merge({"0|a|1|||\rr1|"}, IXPKGOPT_CR), "0|a|1|||\rr1|\r\0"s);
  // After the rows come a NUL, the attachment bytes, their length in four bytes with the low byte
  // first, and 0x0C.
  const std::string withAttach = "0|b|1|||\r\nr2|\r\n\0AT\x02\0\0\0\x0c"s;
  EXPECT_EQ(Merge({"0|a|1|||\r\nr1|\r\n", withAttach}, 0), "0|b|1|||\r\nr1|\r\nr2|\r\n\0AT\x02\0\0\0\x0c\0"s);
  // Two attachments become one: the first trailer is removed, the bytes are joined, and a single
  // trailer gives the length 4.
  EXPECT_EQ(Merge({withAttach, withAttach}, 0), "0|b|1|||\r\nr2|\r\nr2|\r\n\0ATAT\x04\0\0\0\x0c\0"s);
  std::vector<BYTE> small(10);
  DWORD size = 0;
  CIXCommon ix(nullptr, nullptr);
  const std::string page = "0|a|1|||\r\nr1|\r\n";
  ASSERT_TRUE(ix.CreateStructAs("1", const_cast<BYTE*>(BytesOf(page)), static_cast<DWORD>(page.size()),
                                static_cast<DWORD>(page.size()), IXCREATE_NAKED, 0x21));
  // The page has 15 bytes and needs a NUL as well, so 10 are too few. The size stays 0, which lets
  // a caller go on with what was merged before.
  EXPECT_FALSE(ix.MergeTo(small.data(), 10, &size));
  EXPECT_EQ(size, 0u);
}

// A line end of two bytes is found whole: a lone first byte inside a value, or one at the very
// end of the text, ends no line.
TEST(CIXCommon, LinesEndOnlyAtTheWholeLineEnd) {
  struct Case {
    const char* name;
    std::string text;
    DWORD lineEnd;
    DWORD lines;
  };
  // In the first case the row "r\r1|\r\r\n" holds three CRs that end nothing; only the CR directly
  // before the LF counts, which leaves 3 lines in all.
  const Case cases[] = {
      {"lone CR in values", std::string("0|a\rb|1|||\r\nr\r1|\r\r\nr2|\r\n"), 0, 3},
      {"CR as the last byte", std::string("0|a|1|||\r\nr1|\r"), 0, 1},
      {"LF inside a CRLF text", std::string("0|a|1|||\n\r\nr1|\r\n"), 0, 2},
      {"no line end", std::string("0|a|1|||"), 0, 0},
      {"LF text", std::string("0|a|1|||\nr1|\nr2|\n"), IXPKGOPT_LF, 3},
      {"CR text", std::string("0|a|1|||\rr1|\r"), IXPKGOPT_CR, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CIXCommon ix(nullptr, nullptr);
    ASSERT_TRUE(ix.CreateStructAs("1", const_cast<BYTE*>(BytesOf(c.text)), static_cast<DWORD>(c.text.size()),
                                  static_cast<DWORD>(c.text.size()), IXCREATE_NAKED, 0x21 | c.lineEnd));
    EXPECT_EQ(ix.GetLineCount(), c.lines);
    // The first line is the return line and not a row. The case without lines is kept apart
    // because 0 - 1 would wrap in an unsigned number.
    EXPECT_EQ(ix.GetRowNum(), c.lines > 0 ? c.lines - 1 : 0);
  }
}

TEST(CIXCommon, MatrixSplitsRowsInPlace) {
  const std::string text = "IX," IX_OPTIONS_KEY "=2834,STRUCT=Q\r\n1,a|2,b|\r\nx|y|\r\nz|w|\r\n";
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.CreateStructToNodeRead("0", BytesOf(text), static_cast<DWORD>(text.size())));
  // Cells are addressed by row and then column, both from 0 and without the header lines, so (1,
  // 0) is "z".
  ASSERT_TRUE(ix.ConvertMatrix());
  EXPECT_EQ(ix.GetMatrixRows(), 2u);
  EXPECT_STREQ(ix.GetMatrixValue(1, 0), "z");
  EXPECT_STREQ(ix.GetMatrixValue(0, 1), "y");
  EXPECT_EQ(text.substr(0, 2), "IX");  // the caller's text is left alone
}

}  // namespace

namespace {

TEST(CIXCommon, ColumnLimitsAndUpdatesInPlace) {
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.CreateStructAs("1", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xB22));
  for (WORD id = 1; id <= 128; ++id) ASSERT_TRUE(ix.AddField(id, nullptr, 0));
  // 128 columns are the limit for new ids. An id already present is still accepted on a full
  // table, as the next call shows.
  EXPECT_FALSE(ix.AddField(WORD{129}, nullptr, 0));
  EXPECT_TRUE(ix.AddField(WORD{5}, "five", 77));  // present: key and alias change in place
  EXPECT_EQ(ix.GetFieldNum(), 128);
  EXPECT_STREQ(ix.GetFieldKeyAt(4), "five");
  EXPECT_EQ(ix.GetFieldAliasAt(4), 77);
  // A column added with alias 0 reports its own id as alias: index 5 holds field 6.
  EXPECT_EQ(ix.GetFieldAliasAt(5), 6);

  CIXCommon keys(nullptr, nullptr);
  ASSERT_TRUE(keys.CreateStructAs("1", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xB22));
  const std::string key(1000, 'k');
  EXPECT_TRUE(keys.AddField(WORD{1}, key.c_str(), 0));
  // Each key takes 1001 bytes with its NUL, so two use 2002 and still fit.
  EXPECT_TRUE(keys.AddField(WORD{2}, key.c_str(), 0));
  // The false result concerns the key alone, so a caller must not conclude that the column was not
  // added.
  EXPECT_FALSE(keys.AddField(WORD{3}, key.c_str(), 0));  // 3,003 bytes of keys
  EXPECT_EQ(keys.GetFieldNum(), 3);  // the column stays, without its key
  EXPECT_EQ(keys.GetFieldKeyAt(2), nullptr);
}

TEST(CIXCommon, RowsCountOnlyEndedLinesAndTheCursorStopsAtTheEnd) {
  struct Case {
    std::string text;
    DWORD rows;
  } cases[] = {
      {"IX," IX_OPTIONS_KEY "=2834,STRUCT=Q\r\n1|\r\nv|", 0},
      {"IX," IX_OPTIONS_KEY "=2834,STRUCT=Q\r\n1|\r\nv|\r\n", 1},
      {"IX," IX_OPTIONS_KEY "=2850,STRUCT=Q\r\n0||0|||\r\n1|\r\n", 0},
      {"IX," IX_OPTIONS_KEY "=2850,STRUCT=Q\r\n0||0|||\r\n1|\r\na|\r\nb|\r\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CIXCommon ix(nullptr, nullptr);
    ASSERT_TRUE(ix.CreateStructToNodeRead("0", BytesOf(c.text), static_cast<DWORD>(c.text.size())));
    EXPECT_EQ(ix.GetRowNum(), c.rows);
    // A last line without a line end is not counted as a row, yet the row area is not empty
    // either. The first case therefore has 0 rows while IsRowsEmpty is false.
    EXPECT_EQ(ix.IsRowsEmpty(), c.rows == 0 && c.text.back() == '\n');
  }
  const std::string text = cases[3].text;
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.CreateStructToNodeRead("0", BytesOf(text), static_cast<DWORD>(text.size())));
  char value[8];
  // A freshly bound reader already stands on the first row, so no MoveToLine is needed before
  // reading.
  EXPECT_STREQ(ix.GetItemValue(0, value, sizeof value), "a");
  EXPECT_TRUE(ix.MoveNext());
  EXPECT_STREQ(ix.GetItemValue(0, value, sizeof value), "b");
  EXPECT_FALSE(ix.MoveNext());  // a bound text ends its rows at the used length
  EXPECT_FALSE(ix.HasMoreRows());
  EXPECT_FALSE(ix.MoveNext());
  EXPECT_EQ(ix.GetItemValue(0, value, sizeof value), nullptr);
  ASSERT_TRUE(ix.MoveToLine(0));
  EXPECT_EQ(ix.GetItemValue(0, value, sizeof value), nullptr);  // the version line holds no "|"
  ASSERT_TRUE(ix.MoveToLine(2));
  EXPECT_STREQ(ix.GetItemValue(0, value, sizeof value), "b");
}

TEST(CIXCommon, GrowableBufferStartsWithRoomAndStopsNearOneMegabyte) {
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.CreateStructAs("1", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xB22));
  ASSERT_TRUE(ix.AddField(WORD{1}, nullptr, 0));
  ASSERT_TRUE(ix.AddItemValue("x"));
  EXPECT_EQ(ix.GetIXCapacity(), 2u + 66560u);
  const std::string big(60000, 'b');
  bool ok = true;
  // Forty values would make 2,400,000 bytes, more than the buffer may grow to, so the loop ends
  // through a refusal and not through its count.
  for (int i = 0; i < 40 && ok; ++i) ok = ix.AddItemValue(big.c_str());
  EXPECT_FALSE(ok);
  EXPECT_EQ(ix.GetFatalError(), 1u);
  EXPECT_LT(ix.GetIXCapacity(), 2u * 1048576u);
  // The fatal error is still latched at this point, so further values are refused as well.
  EXPECT_FALSE(ix.AddItemValue(std::string(70000, 'c').c_str()));
}

TEST(CIXCommon, NumberReadersAndCutValues) {
  const std::string text = "IX," IX_OPTIONS_KEY "=2850,STRUCT=Q\r\n0||0|||\r\n1|2|3|\r\n300|abcdef|x7|\r\n";
  CIXCommon ix(nullptr, nullptr);
  ASSERT_TRUE(ix.CreateStructToNodeRead("0", BytesOf(text), static_cast<DWORD>(text.size())));
  // The byte reader keeps the low eight bits: 300 - 256 = 44. It reports no overflow.
  EXPECT_EQ(ix.GetItemByteValue(0), 44);
  EXPECT_EQ(ix.GetItemByteValueFromID(9), 255);
  EXPECT_EQ(ix.GetItemLongValue(2), 0);  // no leading digits
  // A missing field gives -1 from the long reader, while a cell without leading digits gives 0.
  EXPECT_EQ(ix.GetItemLongValueFromID(9), -1);
  char small[4];
  // Four bytes of room hold three characters and the NUL; the value is cut without an error.
  EXPECT_STREQ(ix.GetItemValue(1, small, sizeof small), "abc");
  CIXCommon writer(nullptr, nullptr);
  ASSERT_TRUE(writer.CreateStructAs("1", nullptr, 0, 0, IXCREATE_WRITE | IXCREATE_GROWABLE, 0xB22));
  char value[8];
  // A writer cannot be read from. The null result comes with 604, the same code as for the
  // appending call on a keyed request.
  EXPECT_EQ(writer.GetItemValue(0, value, sizeof value), nullptr);
  EXPECT_EQ(writer.GetLastError(), 604u);
}

// A dictionary with a request struct 1000 (fields 10 and 11, 11 a cache field) and an
// answer struct 1001 (field 12).
class BareFixture : public ::testing::Test {
 protected:
  // Runs before each test with a new dictionary, so nothing registered or changed in one test
  // reaches the next.
  void SetUp() override {
    IXFieldInfo fields[3] = {};
    for (int i = 0; i < 3; ++i) {
      fields[i].m_wFieldID = static_cast<WORD>(10 + i);
      fields[i].m_cType = QOR_DT_STRING;
    }
    fields[1].m_cCache = 1;
    ASSERT_TRUE(dict.RegisterFieldInfos(fields, 3, false));
    const WORD request[] = {10, 11};
    ASSERT_TRUE(dict.RegisterStruct(1000, request, 2, false));
    const WORD answer[] = {12};
    ASSERT_TRUE(dict.RegisterStruct(1001, answer, 1, false));
  }
  CIXDict dict;
};

TEST_F(BareFixture, BareRequestsTakeTheirColumnsAndCacheFieldsFromTheDictionary) {
  CWtCache cache;
  cache.SetValue(11, "session", 7);
  CIXCommon ix(&dict, &cache);
  std::vector<BYTE> buffer(256);
  ASSERT_TRUE(ix.CreateStructToNodeWrite(WORD{1000}, buffer.data(), static_cast<DWORD>(buffer.size())));
  // Binding by struct number gives a text without version and tag lines, so both sides need the
  // same dictionary to know the columns.
  EXPECT_EQ(ix.GetPkgOpt(), 0x11u);
  ASSERT_TRUE(ix.InitBuffer());
  ASSERT_TRUE(ix.SetItemValue(WORD{10}, "acct"));
  // Field 11 is never set by hand: it is marked as a cache field in the dictionary and takes
  // "session" from the cache.
  ASSERT_TRUE(ix.SetCacheAndCookiesItems());
  // Field 12 is known to the dictionary but belongs to struct 1001, so it is no column of this
  // request.
  EXPECT_FALSE(ix.SetItemValue(WORD{12}, "x"));
  EXPECT_EQ(ix.GetLastError(), 600u);
  ASSERT_TRUE(ix.AddEOL());
  ASSERT_TRUE(ix.SetEOR());
  EXPECT_EQ(Text(ix), "acct|session|\r\n");
}

TEST_F(BareFixture, BareAnswersCountARowWhenTheTotalIsZero) {
  CWtCache cache;
  const std::string text = "0|ok|0|11=c&x||\r\nv|\r\n";
  CIXCommon ix(&dict, &cache);
  ASSERT_TRUE(ix.CreateStructToNodeRead(WORD{1001}, BytesOf(text), static_cast<DWORD>(text.size())));
  // The return line says 0, but a row follows, so the total is reported as 1. The text without
  // rows further down keeps its 0.
  EXPECT_EQ(ix.GetTotalReturn(), 1);
  char value[8];
  EXPECT_STREQ(ix.GetItemValueFromID(12, value, sizeof value), "v");
  WORD length = 0;
  ASSERT_TRUE(cache.GetValue(11, sizeof value, value, &length));  // the binding saved the cookie
  EXPECT_EQ(std::string(value, length), "c");
  EXPECT_TRUE(ix.ConvertMatrix());
  const std::string empty = "0|ok|0|||\r\n";
  CIXCommon none(&dict, nullptr);
  ASSERT_TRUE(none.CreateStructToNodeRead(WORD{1001}, BytesOf(empty), static_cast<DWORD>(empty.size())));
  EXPECT_EQ(none.GetTotalReturn(), 0);
  // With no rows there is nothing to split, and the result is false.
  EXPECT_FALSE(none.ConvertMatrix());
  EXPECT_FALSE(none.SaveCacheFields(false));  // neither cache nor cookie buffer
  CIXCommon request(&dict, &cache);
  ASSERT_TRUE(request.CreateStructToHostRead(WORD{1000}, BytesOf(text), static_cast<DWORD>(text.size())));
  // For a request binding the call gives false even though a cache is present.
  EXPECT_FALSE(request.SaveCacheFields(false));
}

}  // namespace
