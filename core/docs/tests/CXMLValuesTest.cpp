/*
 * Covers the parts of CXML that work on a finished tree: values at paths, special child nodes,
 * lookup by index or attribute, import of INI and JSON text, and the keyed digest of a node. The
 * tests build a small document in memory, change it through one group of calls and confirm the
 * result through another. Paths starting with "//" are taken from the root, whatever its name, and
 * setters create missing levels while getters fall back to a default or null. The digest key is
 * shared by the documents and is not part of any of them, so a test that changes it has to put it
 * back.
 */
#include "docs/CXML.h"
#include "docs/XmlDigestKey.h"

#include "clib/ClibDateTime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/FileText.h"
#include "testsupport/TempDir.h"
#include "XmlTestDoc.h"

namespace {

using docstest::ChildNames;

using Names = std::vector<std::string>;

TEST(CXMLValues, TextAtPaths) {
  CXML doc("Cfg");
  EXPECT_TRUE(doc.SetPathInt("//Net/Port", 8080));
  EXPECT_EQ(doc.GetPathInt("//Net/Port", 1), 8080u);
  EXPECT_EQ(doc.GetPathInt("//Net/None", 7), 7u);
  EXPECT_TRUE(doc.SetPathText("//Net/Mixed", "12ab"));
  // Reading stops at the first character that is not a digit, so "12ab" counts as 12 and the
  // default is not used.
  EXPECT_EQ(doc.GetPathInt("//Net/Mixed", 0), 12u);
  EXPECT_TRUE(doc.SetPathInt("//Net/Neg", -1));
  // The getter returns an unsigned value, so the stored -1 comes back as 0xFFFFFFFF.
  EXPECT_EQ(doc.GetPathInt("//Net/Neg", 0), 0xFFFFFFFFu);
  EXPECT_STREQ(doc.GetPathTextDef("//Net/None", "dflt"), "dflt");
  // The element exists but holds child elements and no text, which gives null just as a missing
  // path would.
  EXPECT_EQ(doc.GetPathText("//Net"), nullptr);

  char buf[8] = "xxxxxxx";
  EXPECT_EQ(doc.GetPathString("//Net/Mixed", "d", buf, sizeof(buf)), 4);
  EXPECT_STREQ(buf, "12ab");
  // The result is the number of characters copied: a buffer of 5 takes "defa" and the terminator,
  // so 4. The default is cut by the same rule as a stored text.
  EXPECT_EQ(doc.GetPathString("//Net/None", "default-long", buf, 5), 4);
  EXPECT_STREQ(buf, "defa");
  EXPECT_EQ(doc.GetPathString("//Net/None", nullptr, buf, sizeof(buf)), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(doc.GetPathString("//Net/Mixed", nullptr, nullptr, 8), 0);

  time_t when = clibTextToTime("2024-03-05 06:07:08");
  EXPECT_TRUE(doc.SetPathTime("//When", when));
  EXPECT_STREQ(doc.GetPathText("//When"), "2024-03-05 06:07:08");
  EXPECT_EQ(doc.GetPathTime("//When"), when);
  EXPECT_EQ(doc.GetPathTime("//Never"), 0);
  // A path under an element of type 1 cannot be created.
  doc.InsertChildNode(doc.GetRootNode(), "Leaf", XMLNODE_EMPTY, 2);
  EXPECT_FALSE(doc.SetPathText("//Leaf/x", "v"));
}

TEST(CXMLValues, AttributesAtPaths) {
  CXML doc("Cfg");
  EXPECT_TRUE(doc.SetPathAttribText("//A/B", nullptr, "data"));
  EXPECT_STREQ(doc.GetPathAttribValue("//A/B", "DATA"), "data");
  EXPECT_STREQ(doc.GetPathAttribText("//A/B", nullptr, "d"), "data");
  EXPECT_STREQ(doc.GetPathAttribText("//A/B", "none", "d"), "d");
  EXPECT_EQ(doc.GetPathAttribValue("//A/B", nullptr), nullptr);
  EXPECT_FALSE(doc.SetPathAttribValue("//A/B", nullptr, "x"));
  EXPECT_TRUE(doc.SetPathAttribInt("//A/B", "n", -5));
  EXPECT_EQ(static_cast<int>(doc.GetPathAttribInt("//A/B", "n", 0)), -5);
  EXPECT_EQ(doc.GetPathAttribInt("//A/C", "n", 9), 9u);
  time_t when = clibTextToTime("2023-12-31 23:59:58");
  EXPECT_TRUE(doc.SetPathAttribTime("//A", "t", when));
  EXPECT_EQ(doc.GetPathAttribTime("//A", "t"), when);
  EXPECT_EQ(doc.GetPathAttribTime("//A", "u"), 0);

  char buf[16] = "untouched";
  // Unlike GetPathString, this call does not copy the default when the attribute is missing. It
  // returns 0 and leaves the buffer as it was.
  EXPECT_EQ(doc.GetPathAttribString("//A/B", "missing", "d", buf, sizeof(buf)), 0);
  EXPECT_STREQ(buf, "untouched");
  EXPECT_EQ(doc.GetPathAttribString("//A/B", nullptr, "d", buf, 3), 2);
  EXPECT_STREQ(buf, "da");
}

TEST(CXMLValues, SpecialChildren) {
  CXML doc("r");
  // The length -1 lets the parser measure the zero-terminated text itself.
  ASSERT_TRUE(doc.ParseBuffer("<r><e/>text<!--note--><![CDATA[raw]]></r>", -1, XMLCP_GBK));
  XMLNODE* r = doc.GetRootNode();
  EXPECT_STREQ(doc.GetChildText(r), "text");
  EXPECT_STREQ(doc.GetChildComment(r), "note");
  EXPECT_STREQ(doc.GetChildCData(r), "raw");
  EXPECT_TRUE(doc.SetChildText(r, "new"));
  EXPECT_STREQ(doc.GetChildText(r), "new");
  XMLNODE* e = doc.FindChildNode(r, "e");
  // The element was parsed as <e/>, a type without content, so it must also change how it is
  // written. The output check at the end expects a start and an end tag around the comment.
  EXPECT_TRUE(doc.SetChildComment(e, "c"));
  EXPECT_STREQ(doc.GetChildComment(e), "c");
  EXPECT_EQ(doc.GetChildText(nullptr), nullptr);
  EXPECT_FALSE(doc.SetChildCData(e, nullptr));
  // The comment given to an empty element is written, not dropped.
  int need = 0;
  ASSERT_TRUE(doc.SaveToBuffer(nullptr, 0, &need, XMLCP_GBK, XMLCP_GBK));
  std::string out(static_cast<size_t>(need), '\0');
  ASSERT_TRUE(doc.SaveToBuffer(out.data(), need, &need, XMLCP_GBK, XMLCP_GBK));
  EXPECT_NE(out.find("<e>\r\n\t\t<!--c-->\r\n\t</e>"), std::string::npos) << out;
}

TEST(CXMLValues, RelativePathsAndIndexes) {
  CXML doc("r");
  XMLNODE* r = doc.GetRootNode();
  // Blanks around a path step are dropped, so " b " creates an element that the path "A/B/C"
  // finds, matching without regard to case.
  XMLNODE* c = doc.CreatePath(r, "a/ b /c", XMLNODE_ELEMENT, 2);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(doc.FindPath(r, "A/B/C", FALSE), c);
  EXPECT_EQ(doc.FindPath(r, "a/x", FALSE), nullptr);
  // With TRUE the missing steps x and y are created below the existing a. The leading "//" is
  // accepted here too and leads to the same node as a path from the root.
  XMLNODE* made = doc.FindPath(r, "//a/x/y", TRUE);
  EXPECT_EQ(made, doc.FindNodeByPath("//a/x/y"));
  // An empty path means the starting node itself, while a null path finds nothing even when
  // creation is allowed.
  EXPECT_EQ(doc.FindPath(r, "", FALSE), r);
  EXPECT_EQ(doc.FindPath(r, nullptr, TRUE), nullptr);

  XMLNODE* list = doc.CreatePath(r, "list", XMLNODE_ELEMENT, 2);
  doc.InsertChildNode(list, "other", XMLNODE_ELEMENT, 10);
  XMLNODE* first = doc.InsertChildNode(list, "item", XMLNODE_ELEMENT, 10);
  doc.InsertChildNode(list, "tail", XMLNODE_ELEMENT, 10);
  EXPECT_EQ(doc.FindChildByIndex(list, "ITEM", 0, FALSE), first);
  EXPECT_EQ(doc.FindChildByIndex(list, "item", 2, FALSE), nullptr);
  // Indexes count from 0 among children of that name. One item exists, so reaching index 2 adds
  // two more, placed behind the last item and ahead of "tail".
  XMLNODE* third = doc.FindChildByIndex(list, "item", 2, TRUE);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(ChildNames(doc, list), (Names{"other", "item", "item", "item", "tail"}));
  EXPECT_EQ(doc.FindChildByIndex(list, "item", 2, FALSE), third);
  // Without a name the index runs over all children, so 4 is the fifth, "tail". Nothing can be
  // created without a name, which is why index 9 gives null below.
  EXPECT_EQ(doc.FindChildByIndex(list, nullptr, 4, FALSE), doc.FindChildNode(list, "tail"));
  EXPECT_EQ(doc.FindChildByIndex(list, "", 9, TRUE), nullptr);
  XMLNODE* fresh = doc.CreatePath(r, "fresh", XMLNODE_ELEMENT, 2);
  doc.FindChildByIndex(fresh, "n", 1, TRUE);
  EXPECT_EQ(ChildNames(doc, fresh), (Names{"n", "n"}));

  doc.SetAttribValueByName(third, "id", "Key");
  EXPECT_EQ(doc.FindChildByAttrib(list, "item", "id", "key"), third);
  EXPECT_EQ(doc.FindChildByAttrib(list, "item", "id", "other"), nullptr);

  doc.SetAttribValueByName(list, "k", "v");
  // RemoveChildren keeps the attributes of the node; ClearNode drops them as well.
  EXPECT_TRUE(doc.RemoveChildren(list));
  EXPECT_STREQ(doc.GetAttribValueByName(list, "k"), "v");
  EXPECT_TRUE(doc.ClearNode(list));
  EXPECT_EQ(doc.GetFirstAttrib(list), nullptr);
}

TEST(CXMLValues, RenamedRootStillAnswersRootPaths) {
  CXML doc("Old");
  doc.SetPathText("//a", "1");
  doc.SetNodeName(doc.GetRootNode(), "New");
  EXPECT_STREQ(doc.GetPathText("//a"), "1");
  // Clear empties the tree but keeps the current root name, not the one given at construction.
  doc.Clear();
  EXPECT_STREQ(doc.GetNodeName(doc.GetRootNode()), "New");
}

TEST(CXMLValues, IniImport) {
  // Lines that do not fit are passed over: a key ahead of the first section, a line without an
  // equals sign and the comments. "[Bad Name]" does not open a section, so the key Still after it
  // lands in Net.
  const char ini[] = "; comment\r\n"
                     "Orphan=1\r\n"
                     "[Net]\r\n"
                     "  Port = 80  \r\n"
                     "Host=\"a b\"\n"
                     "NoEquals\n"
                     "# other comment\n"
                     "[Bad Name]\n"
                     "Still=net\n"
                     "[ Proxy ]\n"
                     "Type=0\n";
  CXML doc("r");
  XMLNODE* r = doc.GetRootNode();
  // The second round imports the same text over its own result; the names must stay the same, with
  // no section or key doubled.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(doc.ImportIni(r, ini, sizeof(ini) - 1, XMLCP_GBK));
    EXPECT_EQ(ChildNames(doc, r), (Names{"Net", "Proxy"}));
    EXPECT_EQ(ChildNames(doc, doc.FindNodeByPath("//Net")), (Names{"Port", "Host", "Still"}));
    // Blanks before a value are removed, but the two behind it stay. Double quotes inside a value
    // turn into single ones, as the next check shows.
    EXPECT_STREQ(doc.GetPathAttribValue("//Net/Port", "Val"), "80  ");
    EXPECT_STREQ(doc.GetPathAttribValue("//Net/Host", "Val"), "'a b'");
    EXPECT_STREQ(doc.GetPathAttribValue("//Proxy/Type", "Val"), "0");
    EXPECT_EQ(doc.GetNodeType(doc.FindNodeByPath("//Net/Port")), XMLNODE_EMPTY);
  }
  EXPECT_FALSE(doc.ImportIni(nullptr, ini, 3, XMLCP_GBK));
  EXPECT_FALSE(doc.ImportIni(r, ini, 0, XMLCP_GBK));

  platform::test::TempDir tmp;
  std::string path = tmp.write("a.ini", "[S]\nk=v\n");
  ASSERT_TRUE(doc.ImportIniFile(r, path.c_str(), XMLCP_GBK));
  EXPECT_STREQ(doc.GetPathAttribValue("//S/k", "Val"), "v");
  EXPECT_FALSE(doc.ImportIniFile(r, (tmp / "none.ini").string().c_str(), XMLCP_GBK));
}

TEST(CXMLValues, JsonImport) {
  CXML doc("r");
  XMLNODE* r = doc.GetRootNode();
  // This child has to disappear, as a JSON import replaces the content of the target node.
  doc.InsertChildNode(r, "gone", XMLNODE_ELEMENT, 2);
  const char array[] = " [ {\"name\": \"a\", \"n\": 1}, {\"name\":\"b\\\"q\", \"n\" : 2 } ] ";
  ASSERT_TRUE(doc.ImportJson(r, array, sizeof(array) - 1));
  // An array at the top level is wrapped in an element named Array, and its objects become ITEM
  // elements. An array under a key puts its ITEM elements directly below that key.
  EXPECT_EQ(ChildNames(doc, r), Names{"Array"});
  XMLNODE* arr = doc.FindChildNode(r, "Array");
  EXPECT_EQ(ChildNames(doc, arr), (Names{"ITEM", "ITEM"}));
  XMLNODE* second = doc.FindChildByIndex(arr, "ITEM", 1, FALSE);
  EXPECT_EQ(ChildNames(doc, second), (Names{"name", "n"}));
  EXPECT_STREQ(doc.GetAttribValueByName(doc.FindChildNode(second, "name"), "Val"), "b\"q");
  EXPECT_STREQ(doc.GetAttribValueByName(doc.FindChildNode(second, "n"), "Val"), "2");

  // The bracket inside "x]y" must not end anything. The rest shows the tolerated forms: an empty
  // value and a key without a value both give an empty Val, and a key may lack quotes.
  const char object[] = "{\"s\":\"x]y\",\"o\":{\"in\":true},\"l\":[{\"k\":null}],\"e\":,bare-key:5,\"last\"}";
  ASSERT_TRUE(doc.ImportJson(r, object, sizeof(object) - 1));
  EXPECT_EQ(ChildNames(doc, r), (Names{"s", "o", "l", "e", "bare-key", "last"}));
  EXPECT_STREQ(doc.GetPathAttribValue("//s", "Val"), "x]y");
  EXPECT_STREQ(doc.GetPathAttribValue("//o/in", "Val"), "true");
  EXPECT_STREQ(doc.GetPathAttribValue("//l/ITEM/k", "Val"), "null");
  EXPECT_STREQ(doc.GetPathAttribValue("//e", "Val"), "");
  EXPECT_STREQ(doc.GetPathAttribValue("//bare-key", "Val"), "5");
  EXPECT_STREQ(doc.GetPathAttribValue("//last", "Val"), "");

  // Long strings are taken whole.
  std::string big = "{\"v\":\"" + std::string(5000, 'z') + "\"}";
  ASSERT_TRUE(doc.ImportJson(r, big.c_str(), static_cast<int>(big.size())));
  EXPECT_EQ(std::string(doc.GetPathAttribValue("//v", "Val")), std::string(5000, 'z'));

  for (const char* bad : {"{\"a\":1", "[{\"a\":1}", "{\"a\" 1}", "{@:1}", "{\"a\":{\"b\":1}", "{\"open"}) {
    EXPECT_FALSE(doc.ImportJson(r, bad, static_cast<int>(std::strlen(bad)))) << bad;
  }
  // Text that starts neither an object nor an array is not an error, but a length of 0 is.
  EXPECT_TRUE(doc.ImportJson(r, "plain", 5));
  EXPECT_FALSE(doc.ImportJson(r, "{}", 0));
  // Extreme nesting must end in an orderly FALSE. With one nested call per bracket, 100000 levels
  // could exhaust the stack before any result came back.
  std::string deep(100000, '[');
  EXPECT_FALSE(doc.ImportJson(r, deep.c_str(), static_cast<int>(deep.size())));
  std::string nested;
  for (int i = 0; i < 5000; ++i) nested += "{\"a\":";
  EXPECT_FALSE(doc.ImportJson(r, nested.c_str(), static_cast<int>(nested.size())));
}

TEST(CXMLValues, DigestIsStableAndKeyed) {
  CXML doc("r");
  ASSERT_TRUE(doc.ParseBuffer("<r><s a=\"1\">text<t/></s></r>", -1, XMLCP_GBK));
  // The digest is 32 lower-case hex digits, so 33 bytes hold it with its terminator.
  char d1[33], d2[33], d3[33], d4[33];
  ASSERT_TRUE(doc.GetNodeDigest("//s", d1, sizeof(d1), TRUE));
  ASSERT_TRUE(doc.GetNodeDigest("//s", d2, sizeof(d2), TRUE));
  EXPECT_STREQ(d1, d2);
  EXPECT_EQ(std::strlen(d1), 32u);
  EXPECT_EQ(std::string(d1).find_first_not_of("0123456789abcdef"), std::string::npos);
  // With FALSE the digest leaves out the attributes, so adding b changes nothing between d3 and
  // d4. With TRUE the same change shows, which is why d2 then differs from d1.
  ASSERT_TRUE(doc.GetNodeDigest("//s", d3, sizeof(d3), FALSE));
  doc.SetAttribValueByName(doc.FindNodeByPath("//s"), "b", "2");
  ASSERT_TRUE(doc.GetNodeDigest("//s", d4, sizeof(d4), FALSE));
  EXPECT_STREQ(d3, d4);
  ASSERT_TRUE(doc.GetNodeDigest("//s", d2, sizeof(d2), TRUE));
  EXPECT_STRNE(d1, d2);
  char cut[5] = "zzzz";
  // A failed call still empties the buffer, so old content cannot be taken for a digest.
  EXPECT_FALSE(doc.GetNodeDigest("//none", cut, sizeof(cut), TRUE));
  EXPECT_STREQ(cut, "");
  ASSERT_TRUE(doc.GetNodeDigest("//s", cut, sizeof(cut), TRUE));
  // Four digits fit beside the terminator. They must match the start of d2, which by now holds the
  // digest taken after b was added.
  EXPECT_EQ(std::string(cut), std::string(d2).substr(0, 4));
}

TEST(CXMLValues, DigestKeyIsASettingWithTheBuiltInDefault) {
  EXPECT_EQ(XmlDigestKey::Get(), "71958k44qhxcz37@^6e2");
  CXML doc("r");
  ASSERT_TRUE(doc.ParseBuffer("<r><s a=\"1\">some text long enough for blocks</s></r>", -1, XMLCP_GBK));
  char a[33], b[33], c[33];
  ASSERT_TRUE(doc.GetNodeDigest("//s", a, sizeof(a), TRUE));
  // The key is static, so it takes effect on an existing document at its next digest, with nothing
  // passed to doc.
  EXPECT_TRUE(XmlDigestKey::Set("another key"));
  ASSERT_TRUE(doc.GetNodeDigest("//s", b, sizeof(b), TRUE));
  EXPECT_FALSE(XmlDigestKey::Set(""));
  // Puts the built-in key back, which c confirms by matching a. Without it the other key would
  // stay in force for whatever runs later in the same process.
  XmlDigestKey::Reset();
  ASSERT_TRUE(doc.GetNodeDigest("//s", c, sizeof(c), TRUE));
  EXPECT_STRNE(a, b);
  EXPECT_STREQ(a, c);
}

}  // namespace
