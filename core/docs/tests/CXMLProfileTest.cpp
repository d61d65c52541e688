/*
 * Checks how CXMLProfile maps program values to attributes and child elements of a CXML document.
 * A CXMLProfileSection stands on one element; its Exchange calls store or load depending on the
 * direction set by SetLoading on the shared profile, while Read, Get and Write name their
 * direction themselves. Most tests store through a section, look at the raw attribute text in the
 * document, then flip the profile and load again. The options and an optional defaults document,
 * also held by the profile, decide what happens to values equal to their default. Enumerators walk
 * repeated child elements and hand their positions to sections.
 */
#include "docs/CXMLProfile.h"
#include "docs/CXMLProfileEnumerator.h"
#include "docs/CXMLProfileSection.h"

#include "clib/ClibDateTime.h"

#include "testsupport/FileText.h"
#include "testsupport/TempDir.h"
#include "XmlTestDoc.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// A profile over a document of its own, switched between the two directions.
struct ProfileFixture {
  // Has to stay ahead of px: members are built in the order of declaration, and px receives the
  // address of doc. Destruction runs the other way, so the profile goes first.
  CXML doc{"Cfg"};
  CXMLProfile px{&doc, FALSE, 0};
  CXMLProfileSection Root() { return CXMLProfileSection(&px); }
  // Reads past the profile, straight from the root element, and gives null when the attribute is
  // absent.
  LPCSTR Attr(LPCSTR name) { return doc.GetAttribValueByName(doc.GetRootNode(), name); }
  // Renders the document in two passes. The first call reports the size with the terminating zero,
  // the second the count without it, so the final resize drops that zero from the string.
  std::string Xml() {
    int n = 0;
    doc.SaveToBuffer(nullptr, 0, &n, XMLCP_GBK, XMLCP_GBK);
    std::string out(static_cast<size_t>(n), '\0');
    doc.SaveToBuffer(out.data(), n, &n, XMLCP_GBK, XMLCP_GBK);
    out.resize(static_cast<size_t>(n));
    return out;
  }
};

using docstest::ChildNames;

// Stores a value through Exchange, checks its text, loads it back into a different value.
template <class T>
void ExpectExchangeRoundTrip(const char* name, T value, T other, const char* text) {
  SCOPED_TRACE(name);
  ProfileFixture f;
  f.px.SetLoading(FALSE);
  CXMLProfileSection s = f.Root();
  // The default passed to Exchange is other, which differs from value, so the rules for storing a
  // default do not come into play.
  T stored = value;
  s.Exchange(name, stored, other);
  // A fatal failure returns from this helper, not from the calling test, which goes on with the
  // next kind.
  ASSERT_NE(f.Attr(name), nullptr);
  // A null text is for values whose form cannot be known beforehand, such as the address of a
  // local variable.
  if (text) {
    EXPECT_STREQ(f.Attr(name), text);
  }
  f.px.SetLoading(TRUE);
  // Both the variable and the default start as other, so a load that did nothing or fell back
  // would not produce value.
  T loaded = other;
  EXPECT_TRUE(s.Exchange(name, loaded, other));
  if constexpr (std::is_floating_point_v<T>) {
    EXPECT_EQ(loaded, value);  // as values: equal numbers need not have equal bytes (0.0 and -0.0)
  } else {
    // A byte comparison serves the structure types too, without needing an operator== for them.
    EXPECT_EQ(std::memcmp(&loaded, &value, sizeof(T)), 0);
  }
}

TEST(CXMLProfileValues, EveryKindRoundTripsThroughExchange) {
  ExpectExchangeRoundTrip<char>("c", -5, 1, "-5");
  ExpectExchangeRoundTrip<BYTE>("b", 200, 1, "200");
  ExpectExchangeRoundTrip<short>("s", -300, 1, "-300");
  ExpectExchangeRoundTrip<WORD>("w", 65535, 1, "65535");
  ExpectExchangeRoundTrip<int>("i", INT_MIN, 1, "-2147483648");
  // 32-bit unsigned values are written through their signed form, so the largest one becomes "-1".
  // The 64-bit case further down keeps its unsigned digits.
  ExpectExchangeRoundTrip<UINT>("u", 4294967295u, 1, "-1");
  ExpectExchangeRoundTrip<long>("l", -5, 1, "-5");
  ExpectExchangeRoundTrip<INT64>("i64", INT64_MIN, 1, "-9223372036854775808");
  ExpectExchangeRoundTrip<long long>("ll", LLONG_MAX, 1, "9223372036854775807");
  ExpectExchangeRoundTrip<UINT64>("u64", UINT64_MAX, 1, "18446744073709551615");
  ExpectExchangeRoundTrip<unsigned long long>("ull", 42, 1, "42");
  int target = 0;
  ExpectExchangeRoundTrip<LPVOID>("p", &target, nullptr, nullptr);
  ExpectExchangeRoundTrip<LPVOID>("p0", nullptr, &target, "0x0");
  // Floating-point text has six decimals. The values 1.5 and -2.25 are exact in binary and in that
  // text, so they return unchanged.
  ExpectExchangeRoundTrip<float>("f", 1.5f, 0, "1.500000");
  ExpectExchangeRoundTrip<double>("d", -2.25, 0, "-2.250000");
  CLIBBIN16 digest;
  // The factor 17 repeats the hex digit: 1 gives 0x11 and 15 gives 255, or 0xFF, which makes the
  // expected text easy to check.
  for (int i = 0; i < 16; ++i) digest.bytes[i] = static_cast<BYTE>(i * 17);
  ExpectExchangeRoundTrip<CLIBBIN16>("g", digest, CLIBBIN16{}, "00112233445566778899AABBCCDDEEFF");
  // The text order is left, right, top, bottom, whereas RECT declares left, top, right, bottom.
  // Thus {1, 2, 3, 4} becomes "1,3,2,4".
  ExpectExchangeRoundTrip<RECT>("r", RECT{1, 2, 3, 4}, RECT{}, "1,3,2,4");
  ExpectExchangeRoundTrip<POINT>("pt", POINT{-7, 8}, POINT{}, "-7,8");
  ExpectExchangeRoundTrip<SIZE>("sz", SIZE{640, 480}, SIZE{}, "640,480");
}

TEST(CXMLProfileValues, SuffixedKindsAndTextRoundTrip) {
  ProfileFixture f;
  f.px.SetLoading(FALSE);
  CXMLProfileSection s = f.Root();
  BOOL b = TRUE;
  time_t t = clibMakeTime(2021, 4, 13, 9, 26, 51);
  // A COLORREF holds red in its lowest byte, while the text puts red first: 0x00332211 becomes
  // "112233". A nonzero top byte is written in front, giving "44112233" for the second value.
  COLORREF rgb = 0x00332211, top = 0x44332211;
  char text[16] = "hello";
  s.ExchangeBool("b", b, FALSE);
  s.ExchangeTime("t", t, 0);
  s.ExchangeColor("c", rgb, 0);
  s.ExchangeColor("c4", top, 0);
  s.Exchange("s", text, sizeof(text), "");
  EXPECT_STREQ(f.Attr("b"), "YES");
  EXPECT_STREQ(f.Attr("t"), "2021-04-13 09:26:51");
  EXPECT_STREQ(f.Attr("c"), "112233");
  EXPECT_STREQ(f.Attr("c4"), "44112233");
  EXPECT_STREQ(f.Attr("s"), "hello");

  f.px.SetLoading(TRUE);
  BOOL b2 = FALSE;
  time_t t2 = 0;
  COLORREF c2 = 0, c42 = 0;
  char text2[16] = {};
  EXPECT_TRUE(s.ExchangeBool("b", b2, FALSE));
  EXPECT_TRUE(s.ExchangeTime("t", t2, 0));
  EXPECT_TRUE(s.ExchangeColor("c", c2, 0));
  EXPECT_TRUE(s.ExchangeColor("c4", c42, 0));
  EXPECT_TRUE(s.Exchange("s", text2, sizeof(text2), ""));
  EXPECT_EQ(b2, TRUE);
  EXPECT_EQ(t2, t);
  EXPECT_EQ(c2, rgb);
  EXPECT_EQ(c42, top);
  EXPECT_STREQ(text2, "hello");
}

TEST(CXMLProfileValues, ReadRulesOfTheKinds) {
  ProfileFixture f;
  XMLNODE* root = f.doc.GetRootNode();
  f.doc.SetAttribValueByName(root, "hex", "0x1F");
  f.doc.SetAttribValueByName(root, "big", "300");
  f.doc.SetAttribValueByName(root, "neg", "-1");
  f.doc.SetAttribValueByName(root, "yes", "true");
  f.doc.SetAttribValueByName(root, "no", "on");
  f.doc.SetAttribValueByName(root, "rgb", "RGB(1,2,3)");
  f.doc.SetAttribValueByName(root, "short", "ABCD");
  f.doc.SetAttribValueByName(root, "when", "2021-04-13");
  f.doc.SetAttribValueByName(root, "dec", "123");
  CXMLProfileSection s = f.Root();
  // The unsigned kinds accept the "0x" prefix, so this is 31, while char reads the same text as 0.
  // That 0 is not the default 9, because the attribute does exist.
  EXPECT_EQ(s.Get<BYTE>("hex", 0), 31);
  // The number is cut to eight bits: 300 - 256 = 44.
  EXPECT_EQ(s.Get<BYTE>("big", 0), 44);
  EXPECT_EQ(s.Get<char>("hex", 9), 0);
  EXPECT_EQ(s.Get<UINT>("neg", 0), 4294967295u);
  EXPECT_EQ(s.Get<WORD>("hex", 0), 31);
  EXPECT_EQ(s.GetBool("yes", FALSE), TRUE);
  // The word "on" does not count as true. A text that is present but not understood reads as
  // FALSE, not as the default TRUE.
  EXPECT_EQ(s.GetBool("no", TRUE), FALSE);
  EXPECT_EQ(s.GetColor("rgb", 0), 0x030201u);
  CLIBBIN16 zero{};
  // Too few digits for 16 bytes give an all-zero value, not the default. In the same way the date
  // without a time below gives 0 and not 5.
  CLIBBIN16 d = s.Get<CLIBBIN16>("short", CLIBBIN16{{1}});
  EXPECT_EQ(std::memcmp(&d, &zero, sizeof(d)), 0);
  EXPECT_EQ(s.GetTime("when", 5), 0);
  // A pointer text without the "0x" of the writer is read as a decimal number.
  EXPECT_EQ(s.Get<LPVOID>("dec", nullptr), reinterpret_cast<LPVOID>(123));
  // Missing values give the default and FALSE.
  int n = 0;
  EXPECT_FALSE(s.Read("none", n, 7));
  EXPECT_EQ(n, 7);
}

TEST(CXMLProfileValues, UnsignedValuesAreWrittenSignedAndReadBackInEitherForm) {
  struct Case {
    UINT value;
    const char* written;
  };
  // The values lie on both sides of the sign bit. 2147483647 keeps its digits, while 2147483648 is
  // written as 2147483648 - 4294967296 = -2147483648.
  const Case cases[] = {
      {0, "0"}, {7, "7"}, {2147483647u, "2147483647"}, {2147483648u, "-2147483648"}, {4294967295u, "-1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    ProfileFixture f;
    f.px.SetLoading(FALSE);
    CXMLProfileSection s = f.Root();
    s.Write<UINT>("u", c.value);
    // Without an attribute name the value goes to the attribute Val of the child element. Storing
    // mode is needed here because the child does not exist yet.
    s.WriteVal<UINT>("Child", nullptr, c.value);
    // The index forms the attribute name, F3 here.
    s.WriteIndexed(3, static_cast<DWORD>(c.value));
    EXPECT_STREQ(f.Attr("u"), c.written);
    EXPECT_STREQ(f.Attr("F3"), c.written);
    f.px.SetLoading(TRUE);
    // Neither this start value nor the default of 1 occurs among the cases, so a match can come
    // only from the document.
    UINT child = 1;
    EXPECT_TRUE(s.ReadVal("Child", nullptr, child, 1u));
    EXPECT_EQ(child, c.value);
    EXPECT_EQ(s.Get<UINT>("u", 1), c.value);
    // A file that holds the unsigned form reads the same.
    f.doc.SetAttribValueByName(f.doc.GetRootNode(), "plain", std::to_string(c.value).c_str());
    EXPECT_EQ(s.Get<UINT>("plain", 1), c.value);
  }
}

TEST(CXMLProfileValues, WritersRenderEachKind) {
  ProfileFixture f;
  CXMLProfileSection s = f.Root();
  s.Write<DWORD>("dw", 4294967295u);
  s.Write<float>("f", 1.5f);
  s.Write<RECT>("r", RECT{1, 2, 3, 4});
  s.WriteBool("b", FALSE);
  s.Write("t", "x<y");
  s.Write("ts", TClibStr("abc"));
  EXPECT_STREQ(f.Attr("dw"), "-1");  // 32-bit unsigned values are written signed
  EXPECT_STREQ(f.Attr("f"), "1.500000");
  EXPECT_STREQ(f.Attr("r"), "1,3,2,4");
  EXPECT_STREQ(f.Attr("b"), "NO");
  EXPECT_STREQ(f.Attr("t"), "x<y");
  EXPECT_STREQ(f.Attr("ts"), "abc");
  // A section without an element writes nothing.
  CXMLProfileSection none(&f.px, nullptr, nullptr);
  EXPECT_FALSE(none.Write<int>("x", 1));
}

TEST(CXMLProfileValues, TextLongerThanTheBufferIsCutAndStillFound) {
  ProfileFixture f;
  f.doc.SetAttribValueByName(f.doc.GetRootNode(), "name", "abcdefgh");
  CXMLProfileSection s = f.Root();
  char buf[4];
  // Four bytes hold "abc" and the terminator. The return value says that the attribute was found,
  // not that its text fitted.
  EXPECT_TRUE(s.ReadString("name", buf, sizeof(buf), "d"));
  EXPECT_STREQ(buf, "abc");
  EXPECT_STREQ(s.GetString("none", buf, sizeof(buf), "dft"), "dft");
  EXPECT_STREQ(buf, "dft");
}

// ---- Defaults -------------------------------------------------------------------------------

TEST(CXMLProfileDefaults, StoringAValueEqualToItsDefaultUnderEachOption) {
  struct Case {
    DWORD options;
    const char* text;  // null: no attribute
  } cases[] = {{0, "7"}, {1, "[default]"}, {2, nullptr}, {3, "[default]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    ProfileFixture f;
    // The old value makes the null in the third case meaningful: the attribute has to be removed,
    // not just left unwritten.
    f.doc.SetAttribValueByName(f.doc.GetRootNode(), "n", "old");
    f.px.SetLoading(FALSE);
    f.px.SetOptions(c.options);
    CXMLProfileSection s = f.Root();
    int v = 7;
    s.Exchange("n", v, 7);
    if (c.text) {
      EXPECT_STREQ(f.Attr("n"), c.text);
    } else {
      EXPECT_EQ(f.Attr("n"), nullptr);
    }
  }
}

TEST(CXMLProfileDefaults, MarkerFallsBackToTheDefaultsDocumentThenTheCallersDefault) {
  CXML defaults("Defaults");
  XMLNODE* node = defaults.InsertChildNode(defaults.GetRootNode(), "Cfg", XMLNODE_ELEMENT, XMLINSERT_FIND);
  defaults.SetAttribValueByName(node, "n", "5");
  for (DWORD options : {0u, 1u, 2u}) {
    SCOPED_TRACE(options);
    ProfileFixture f;
    f.doc.SetAttribValueByName(f.doc.GetRootNode(), "n", "[DEFAULT]");
    f.doc.SetAttribValueByName(f.doc.GetRootNode(), "m", "[default]");
    f.px.SetOptions(options);
    // The name selects the element under the root of the defaults document that supplies the
    // values. It holds n but not m, so the two reads below take different fallbacks.
    f.px.SetDefaults(&defaults, "Cfg");
    CXMLProfileSection s = f.Root();
    int n = -1, m = -1;
    char text[32];
    s.Read("n", n, 9);
    s.Read("m", m, 9);
    s.ReadString("m", text, sizeof(text), "dft");
    // With no option set the marker is ordinary text. Read as a number it gives 0, not the default
    // 9, because the attribute is present.
    if (options == 0) {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(m, 0);
      EXPECT_STREQ(text, "[default]");
    } else {
      EXPECT_EQ(n, 5);  // from the defaults document
      EXPECT_EQ(m, 9);  // the caller's default
      EXPECT_STREQ(text, "dft");
    }
  }
}

TEST(CXMLProfileDefaults, TheDefaultsDocumentDecidesWhatEqualsTheDefault) {
  CXML defaults("Defaults");
  XMLNODE* node = defaults.InsertChildNode(defaults.GetRootNode(), "Cfg", XMLNODE_ELEMENT, XMLINSERT_FIND);
  defaults.SetAttribValueByName(node, "n", "5");
  ProfileFixture f;
  f.px.SetLoading(FALSE);
  f.px.SetOptions(PROFILE_OPT_WRITE_DEFAULT);
  f.px.SetDefaults(&defaults, "Cfg");
  CXMLProfileSection s = f.Root();
  int five = 5, seven = 7;
  // The value 5 equals the entry in the defaults document and becomes the marker, although the
  // caller's default is 7. The 7 stored next matches only the caller's default and is written out.
  s.Exchange("n", five, 7);
  EXPECT_STREQ(f.Attr("n"), "[default]");
  s.Exchange("n", seven, 7);
  EXPECT_STREQ(f.Attr("n"), "7");
  RECT r{1, 2, 3, 4};
  // The defaults document has no entry r, so the caller's rectangle decides.
  s.Exchange("r", r, RECT{1, 2, 3, 4});
  EXPECT_STREQ(f.Attr("r"), "[default]");
  EXPECT_EQ(s.GetDefault<int>("n", 0), 5);
  EXPECT_STREQ(s.GetDefault("n", "x"), "5");
  EXPECT_STREQ(s.GetDefault("none", "x"), "x");
}

// ---- Sections -------------------------------------------------------------------------------

TEST(CXMLProfileSections, LoadingFindsStoringCreates) {
  ProfileFixture f;
  f.px.SetLoading(TRUE);
  // The mode 2 creates a missing element when storing but just looks for it when loading. The mode
  // 0x13 used further down creates it in loading as well.
  CXMLProfileSection missing(&f.px, "Proxy", 2);
  EXPECT_FALSE(missing.IsValid());
  int n = 0;
  EXPECT_FALSE(missing.Read("Type", n, 3));
  EXPECT_EQ(n, 3);
  CXMLProfileSection forced(&f.px, "Forced", 0x13);
  EXPECT_TRUE(forced.IsValid());

  f.px.SetLoading(FALSE);
  CXMLProfileSection created(&f.px, "Proxy", 2);
  ASSERT_TRUE(created.IsValid());
  EXPECT_STREQ(created.GetName(), "Proxy");
  // A path creates its missing levels, so the section again below finds the outer element and
  // child reaches the same inner node.
  CXMLProfileSection path(&f.px, "//DUZodava/Inner", 2);
  ASSERT_TRUE(path.IsValid());
  f.px.SetLoading(TRUE);
  CXMLProfileSection again(&f.px, "//DUZodava", 2);
  EXPECT_TRUE(again.IsValid());
  CXMLProfileSection child(again, "Inner", 2);
  EXPECT_EQ(child.GetNode(), path.GetNode());
  // A parent without an element yields an invalid section even under the creating mode, as there
  // is nowhere to insert.
  CXMLProfileSection orphan(missing, "Inner", 0x13);
  EXPECT_FALSE(orphan.IsValid());
}

TEST(CXMLProfileSections, WritingAnEmptiedSectionTwiceKeepsOnlyTheSecondWrite) {
  ProfileFixture f;
  f.px.SetLoading(FALSE);
  {
    CXMLProfileSection s(&f.px, "Configs", 0x13);
    s.Write("a", "1");
    CXMLProfileSection(s, "Child", 2).Write("x", "1");
  }
  {
    // Opening an existing section with 0x13 empties it, so the attribute a and the element Child
    // from the first round are gone. The closed form of the tag expected below proves both.
    CXMLProfileSection s(&f.px, "Configs", 0x13);
    s.Write("b", "2");
  }
  EXPECT_NE(f.Xml().find("<Configs b=\"2\"/>"), std::string::npos) << f.Xml();
}

TEST(CXMLProfileSections, ChildValuesSubValuesAndIndexedAttributes) {
  ProfileFixture f;
  f.px.SetLoading(FALSE);
  CXMLProfileSection s = f.Root();
  // The forms differ in where the value lands: WriteVal uses an attribute of a child element,
  // WriteSubVal the attribute Val of a grandchild, and WriteIndexed an attribute of the section
  // itself named F plus the index.
  s.WriteVal<int>("Proxy", "Type", 4);
  s.WriteVal<WORD>("Port", nullptr, 8080);
  s.WriteValBool("Auth", nullptr, TRUE);
  s.WriteSubVal<int>("Sites", "Main", 12);
  s.WriteSubVal("Sites", "Name", "primary");
  s.WriteIndexed(12, 5);
  s.WriteIndexed(0, static_cast<DWORD>(4294967295u));
  s.WriteIndexed(1, "one");

  f.px.SetLoading(TRUE);
  int type = 0, main = 0, f12 = 0;
  WORD port = 0;
  DWORD f0 = 0;
  BOOL auth = FALSE;
  char name[16], one[8];
  EXPECT_TRUE(s.ReadVal("Proxy", "Type", type, 0));
  EXPECT_TRUE(s.ReadVal("Port", nullptr, port, 0));
  EXPECT_TRUE(s.ReadValBool("Auth", nullptr, auth, FALSE));
  EXPECT_TRUE(s.ReadSubVal("Sites", "Main", main, 0));
  EXPECT_TRUE(s.ReadSubVal("Sites", "Name", name, sizeof(name), ""));
  EXPECT_TRUE(s.ReadIndexed(12, f12, 0));
  EXPECT_TRUE(s.ReadIndexed(0, f0, 0));
  EXPECT_TRUE(s.ReadIndexed(1, one, sizeof(one), ""));
  EXPECT_EQ(type, 4);
  EXPECT_EQ(port, 8080);
  EXPECT_EQ(auth, TRUE);
  EXPECT_EQ(main, 12);
  EXPECT_STREQ(name, "primary");
  EXPECT_EQ(f12, 5);
  EXPECT_EQ(f0, 4294967295u);
  EXPECT_STREQ(one, "one");
  EXPECT_STREQ(f.Attr("F12"), "5");
  // This snapshot is compared again at the end to show that failed reads and writes in loading
  // mode leave the document unchanged.
  std::string xml = f.Xml();
  EXPECT_NE(xml.find("<Port Val=\"8080\"/>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<Main Val=\"12\"/>"), std::string::npos) << xml;

  // Loading never creates: a missing child reads as the default and takes no write.
  EXPECT_FALSE(s.ReadVal("Absent", nullptr, type, 9));
  EXPECT_EQ(type, 9);
  EXPECT_FALSE(s.WriteVal<int>("Absent", nullptr, 1));
  EXPECT_EQ(f.Xml(), xml);
}

// ---- Enumerators ----------------------------------------------------------------------------

TEST(CXMLProfileEnumerator, StoringReplacesTheRecordsOfThatName) {
  ProfileFixture f;
  XMLNODE* root = f.doc.GetRootNode();
  for (int i = 0; i < 5; ++i) {
    XMLNODE* item = f.doc.InsertChildNode(root, "ITEM", XMLNODE_ELEMENT, XMLINSERT_ALWAYS);
    f.doc.SetAttribValueByName(item, "VALUE", "old");
    if (i == 2) f.doc.InsertChildNode(root, "KEY", XMLNODE_ELEMENT, XMLINSERT_ALWAYS);
  }
  f.px.SetLoading(FALSE);
  // In storing mode the five old records are dropped and three new ones are appended, which is why
  // KEY, once between them, now comes first.
  CXMLProfileEnumerator e(&f.px, "ITEM", 3);
  EXPECT_EQ(e.GetCount(), 3);
  EXPECT_EQ(ChildNames(f.doc, root), (std::vector<std::string>{"KEY", "ITEM", "ITEM", "ITEM"}));
  int visited = 0;
  // The loop has no step of its own: constructing a section from the enumerator moves pos to the
  // next match, or to null after the last. Leaving that construction out would make the loop
  // endless.
  for (XMLNODE* pos = e.GetStartPosition(); pos;) {
    CXMLProfileSection item(e, pos);
    EXPECT_EQ(item.GetNode()->pFirstAttrib, nullptr);
    item.Write<int>("VALUE", visited++);
  }
  EXPECT_EQ(visited, 3);
}

TEST(CXMLProfileEnumerator, MatchingRules) {
  ProfileFixture f;
  XMLNODE* root = f.doc.GetRootNode();
  std::string longName(300, 'n');
  for (const char* name : {"F1", "ITEM", "f1", "Fx", "F12"})
    f.doc.InsertChildNode(root, name, XMLNODE_ELEMENT, XMLINSERT_ALWAYS);
  f.doc.InsertNode(root, nullptr, "F9", 2, XMLNODE_COMMENT);
  // A pattern of 300 characters still finds this name of 259, since the pattern is cut to that
  // length before matching.
  f.doc.InsertChildNode(root, longName.substr(0, 259).c_str(), XMLNODE_ELEMENT, XMLINSERT_ALWAYS);
  // A comment and a CDATA section between two matches are passed over.
  XMLNODE* first = f.doc.FindChildNode(root, "F1");
  f.doc.InsertNode(root, first, "F2", 2, XMLNODE_CDATA);

  auto visit = [&](LPCSTR pattern) {
    std::vector<std::string> names;
    // A count of -1 leaves the existing elements in place, so the same tree can be visited with
    // one pattern after another.
    CXMLProfileEnumerator e(&f.px, pattern, -1);
    for (XMLNODE* pos = e.GetStartPosition(); pos;) names.emplace_back(CXMLProfileSection(e, pos).GetName());
    EXPECT_EQ(static_cast<size_t>(e.GetCount()), names.size());
    return names;
  };
  // A wildcard pattern minds case, so "f1" is left out, whereas the plain name "item" below finds
  // "ITEM". The question mark takes exactly one character, which excludes "F12".
  EXPECT_EQ(visit("F?"), (std::vector<std::string>{"F1", "Fx"}));
  EXPECT_EQ(visit("item"), (std::vector<std::string>{"ITEM"}));
  EXPECT_EQ(visit("F*"), (std::vector<std::string>{"F1", "Fx", "F12"}));
  EXPECT_EQ(visit(longName.c_str()).size(), 1u);
  CXMLProfileSection none(&f.px, nullptr, nullptr);
  EXPECT_EQ(CXMLProfileEnumerator(none, "ITEM", 3).GetCount(), 0);
}

// ---- Loading and saving -----------------------------------------------------------------

TEST(CXMLProfile, LoadFailureLeavesAnEmptyRootAndFileRoundTrip) {
  platform::test::TempDir dir;
  CXMLProfile px("ClientConfig", XMLCP_GBK, FALSE, 0);
  CXMLProfileSection(&px).Write<int>("Qsid", 42);
  std::string path = (dir / "cfg.xml").string();
  ASSERT_TRUE(px.SaveFile(path.c_str(), XMLCP_GBK, XMLCP_UTF8));

  CXMLProfile loaded("Other", XMLCP_GBK, TRUE, 0);
  ASSERT_TRUE(loaded.LoadFile(path.c_str(), XMLCP_GBK));
  EXPECT_EQ(CXMLProfileSection(&loaded).Get<int>("Qsid", 0), 42);
  // Loading replaces the whole tree, including the root named "Other", and m_hRoot has to follow
  // to the new root element.
  EXPECT_STREQ(loaded.GetXML()->GetNodeName(loaded.m_hRoot), "ClientConfig");

  const char bad[] = "<a><b></a>";
  EXPECT_FALSE(loaded.LoadBuffer(bad, sizeof(bad) - 1, XMLCP_GBK));
  ASSERT_NE(loaded.m_hRoot, nullptr);
  EXPECT_EQ(loaded.GetXML()->GetFirstChildNode(loaded.m_hRoot), nullptr);
  // The 42 loaded earlier is gone after the failed load, so the default comes back.
  EXPECT_EQ(CXMLProfileSection(&loaded).Get<int>("Qsid", -1), -1);
}

}  // namespace
