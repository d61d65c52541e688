/*
 * Saves documents into a temporary directory and loads them back, in plain and in enciphered form,
 * then covers includes and merging. Fill and ExpectFilled form a pair: whatever one puts in, the
 * other expects after the round trip. Some tests also read the raw bytes, so the file layout
 * itself is fixed by them.
 */
#include "docs/CXML.h"

#include "clib/CDesContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testsupport/FileText.h"
#include "testsupport/TempDir.h"

namespace {

const char kKey[] = "file key text";

void Fill(CXML& doc) {
  XMLNODE* root = doc.GetRootNode();
  XMLNODE* a = doc.InsertChildNode(root, "Section", XMLNODE_ELEMENT, 2);
  // These bytes lie outside ASCII, so they exercise the conversion: held in memory as GBK, written
  // as UTF-8 and read back as GBK, they must return byte for byte.
  doc.SetAttribValueByName(a, "name", "\xC4\xE3\xBA\xC3");
  doc.SetNodeText(doc.InsertChildNode(a, "Value", XMLNODE_ELEMENT, 2), "42");
}

void ExpectFilled(CXML& doc) {
  EXPECT_STREQ(doc.GetPathAttribValue("//Section", "name"), "\xC4\xE3\xBA\xC3");
  EXPECT_STREQ(doc.GetPathText("//Section/Value"), "42");
}

TEST(CXMLFile, PlainRoundTrip) {
  platform::test::TempDir tmp;
  CXML doc("Cfg");
  Fill(doc);
  std::string path = (tmp / "plain.xml").string();
  ASSERT_TRUE(doc.SaveFile(path.c_str(), nullptr, XMLCP_GBK, XMLCP_UTF8));
  std::string bytes = platform::test::readFile(path);
  EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u);
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all, std::filesystem::perms(0644));
  CXML back;
  ASSERT_TRUE(back.LoadFile(path.c_str(), nullptr, XMLCP_GBK));
  ExpectFilled(back);
  EXPECT_FALSE(back.LoadFile((tmp / "missing.xml").string().c_str(), nullptr, XMLCP_GBK));
}

TEST(CXMLFile, EncipheredRoundTripAndForm) {
  platform::test::TempDir tmp;
  CXML doc("Cfg");
  Fill(doc);
  std::string path = (tmp / "secret.xml").string();
  ASSERT_TRUE(doc.SaveFile(path.c_str(), kKey, XMLCP_GBK, XMLCP_UTF8));
  std::string bytes = platform::test::readFile(path);
  // An enciphered file is a 4-byte header followed by whole 24-byte units, so its size leaves 4
  // when divided by 24.
  ASSERT_EQ(bytes.size() % 24, 4u);
  // The header gives the length of the text, low byte first; two bytes are enough for this small
  // document. The casts stop a byte of 0x80 or more from turning negative.
  size_t plain = static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8;
  // The text is rounded up to whole units: 100 bytes would take 123 / 24 = 5 units, which is 120
  // bytes, and 124 with the header.
  EXPECT_EQ(bytes.size(), (plain + 23) / 24 * 24 + 4);
  // The padding after the text is zeros.
  std::string body = bytes.substr(4);
  CDesContext des(kKey, 3);
  ASSERT_TRUE(des.Decrypt(reinterpret_cast<unsigned char*>(body.data()), static_cast<int>(body.size())));
  EXPECT_EQ(body.substr(plain), std::string(body.size() - plain, '\0'));
  EXPECT_EQ(body.rfind("<?xml", 0), 0u);

  CXML back;
  ASSERT_TRUE(back.LoadFile(path.c_str(), kKey, XMLCP_GBK));
  ExpectFilled(back);
  // Without the key the bytes are no document.
  EXPECT_FALSE(back.LoadFile(path.c_str(), nullptr, XMLCP_GBK));
}

TEST(CXMLFile, EncipheredFormChecks) {
  platform::test::TempDir tmp;
  CXML doc("Cfg");
  Fill(doc);
  std::string path = (tmp / "secret.xml").string();
  ASSERT_TRUE(doc.SaveFile(path.c_str(), kKey, XMLCP_GBK, XMLCP_UTF8));
  std::string good = platform::test::readFile(path);
  // Each copy breaks one condition. One extra byte makes the size leave 5 instead of 4. Taking off
  // 24 bytes keeps the remainder but no longer fits the length in the header. Setting the top bit
  // of byte 3, the highest of the length, makes it negative as a signed number.
  std::string longer = good + std::string(1, 'x');
  std::string shorter = good.substr(0, good.size() - 24);
  std::string negative = good;
  negative[3] = '\x80';
  for (const std::string* bad : {&longer, &shorter, &negative}) {
    tmp.write("bad.xml", *bad);
    CXML back;
    EXPECT_FALSE(back.LoadFile((tmp / "bad.xml").string().c_str(), kKey, XMLCP_GBK));
  }
  tmp.write("tiny.xml", "abc");
  CXML back;
  EXPECT_FALSE(back.LoadFile((tmp / "tiny.xml").string().c_str(), kKey, XMLCP_GBK));
}

TEST(CXMLFile, FailedWritesAreReported) {
  platform::test::TempDir tmp;
  CXML doc("Cfg");
  Fill(doc);
  EXPECT_FALSE(doc.SaveFile((tmp / "no/such/dir/x.xml").string().c_str(), nullptr, XMLCP_GBK, XMLCP_UTF8));
  // A directory cannot be replaced by the file; it stays as it was.
  std::filesystem::create_directory((tmp / "taken").string());
  tmp.write("taken/inside", "keep");
  EXPECT_FALSE(doc.SaveFile((tmp / "taken").string().c_str(), nullptr, XMLCP_GBK, XMLCP_UTF8));
  EXPECT_EQ(platform::test::readFile((tmp / "taken/inside").string()), "keep");
  // A failed rendering writes nothing and keeps the old file.
  std::string path = tmp.write("old.xml", "old");
  EXPECT_FALSE(doc.SaveFile(path.c_str(), nullptr, XMLCP_GBK, XMLCP_UTF7));
  EXPECT_EQ(platform::test::readFile(path), "old");
  // Two entries, taken and old.xml, mean that neither the refused replacement nor the failed
  // rendering left another file behind. The iterator does not descend, so taken/inside is not
  // counted.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 2);
}

TEST(CXMLFile, IncludesExpandRelativeToTheFile) {
  platform::test::TempDir tmp;
  tmp.write("main.xml", "<Main><Include File=\"parts/a.xml\"/><Tail/></Main>");
  tmp.write("parts/a.xml", "<A x=\"1\"><One/><Include File=\"parts/b.xml\" Root=\"B/Inner\"/></A>");
  tmp.write("parts/b.xml", "<B><Inner><Two/><Three/></Inner></B>");
  CXML doc;
  char err[256] = "";
  // An Include gives way to the children of the loaded root, or of the node named by Root: A
  // yields One and its own Include, which yields Two and Three, and Tail keeps its position. The
  // nested path parts/b.xml is resolved from the directory of main.xml, not from that of a.xml.
  ASSERT_TRUE(doc.LoadFileWithIncludes((tmp / "main.xml").string().c_str(), err, sizeof(err), nullptr, XMLCP_GBK))
      << err;
  std::vector<std::string> names;
  for (XMLNODE* p = doc.GetFirstChildNode(doc.GetRootNode()); p; p = doc.GetNextSiblingNode(p))
    names.push_back(doc.GetNodeName(p));
  EXPECT_EQ(names, (std::vector<std::string>{"One", "Two", "Three", "Tail"}));
}

TEST(CXMLFile, IncludeFailures) {
  platform::test::TempDir tmp;
  struct Case {
    const char* main;
    bool ok;
    const char* error;  // expected start of the message
  };
  tmp.write("loop.xml", "<L><Include File=\"loop.xml\"/></L>");
  tmp.write("broken.xml", "<B>");
  // The last row uses the self-including loop.xml yet expects the missing-node message, so Root is
  // looked up before the includes inside the loaded file are expanded.
  const Case cases[] = {
      {"<M><Include/></M>", false, ""},
      {"<M><Include File=\"none.xml\"/></M>", true, ""},
      {"<M><Include File=\"none.xml\" MustExist=\"YES\"/></M>", true, ""},
      {"<M><Include File=\"none.xml\" MustExist=\"NO\"/></M>", false, "none.xml load failed"},
      {"<M><Include File=\"loop.xml\"/></M>", false, "loop.xml load failed"},
      {"<M><Include File=\"broken.xml\"/></M>", false, "broken.xml load failed"},
      {"<M><Include File=\"loop.xml\" Root=\"//nowhere\"/></M>", false, "xmlnode <//nowhere> not exist"},
  };
  for (const Case& c : cases) {
    std::string path = tmp.write("main.xml", c.main);
    CXML doc;
    char err[512] = "";
    EXPECT_EQ(doc.LoadFileWithIncludes(path.c_str(), err, sizeof(err), nullptr, XMLCP_GBK) != FALSE, c.ok) << c.main;
    std::string message = err;
    if (*c.error) {
      // Load failures carry the full path, so the temporary directory is put in front of the
      // expected text; the missing-node message has no such path and is compared as it stands.
      std::string expect = std::string(c.error).find("xmlnode") == 0 ? c.error : (tmp / c.error).string().substr(0);
      EXPECT_EQ(message, expect) << c.main;
    }
  }
  CXML doc;
  char err[256] = "";
  EXPECT_FALSE(doc.LoadFileWithIncludes((tmp / "absent.xml").string().c_str(), err, sizeof(err), nullptr, XMLCP_GBK));
  EXPECT_EQ(std::string(err), (tmp / "absent.xml").string() + " load failed");
}

TEST(CXMLFile, MergeAsChildOrReplacing) {
  CXML source("S");
  ASSERT_TRUE(source.ParseBuffer("<S k=\"v\"><a>1</a><!--c--><b/></S>", -1, XMLCP_GBK));
  CXML target("T");
  XMLNODE* root = target.GetRootNode();
  target.InsertChildNode(root, "old", XMLNODE_ELEMENT, 2);
  // TRUE, FALSE puts S with its attributes, text and comment under the target root, beside old.
  ASSERT_TRUE(target.Merge(nullptr, &source, nullptr, 0, nullptr, TRUE, FALSE));
  EXPECT_STREQ(target.GetPathText("//S/a"), "1");
  EXPECT_STREQ(target.GetPathAttribValue("//S", "k"), "v");
  EXPECT_NE(target.FindNodeByPath("//old"), nullptr);
  EXPECT_STREQ(target.GetChildComment(target.FindNodeByPath("//S")), "c");

  // FALSE, TRUE turns the root itself into S and drops what it held before.
  ASSERT_TRUE(target.Merge(nullptr, &source, nullptr, 0, nullptr, FALSE, TRUE));
  EXPECT_STREQ(target.GetNodeName(target.GetRootNode()), "S");
  EXPECT_EQ(target.FindChildNode(target.GetRootNode(), "old"), nullptr);
  EXPECT_STREQ(target.GetAttribValueByName(target.GetRootNode(), "k"), "v");

  char err[64];
  EXPECT_FALSE(target.Merge(nullptr, &source, err, sizeof(err), "//zz", FALSE, FALSE));
  EXPECT_STREQ(err, "xmlnode <//zz> not exist");
  EXPECT_FALSE(target.Merge(nullptr, &target, nullptr, 0, nullptr, TRUE, FALSE));

  ASSERT_TRUE(target.MergeText(target.FindNodeByPath("//a"), "<x><y/></x>", -1, XMLCP_GBK, nullptr, TRUE, FALSE));
  EXPECT_NE(target.FindNodeByPath("//a/x/y"), nullptr);
  EXPECT_FALSE(target.MergeText(nullptr, "<x>", -1, XMLCP_GBK, nullptr, TRUE, FALSE));
}

}  // namespace
