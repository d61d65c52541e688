// The runtime library's containers saved into a profile's document, written out as XML
// text, read back into a new document and loaded into new containers.
#include "docs/CXMLProfile.h"
#include "docs/CXMLProfileSection.h"

#include "clib/TClibArray.h"
#include "clib/TClibList.h"
#include "clib/TClibMap.h"
#include "clib/TClibSet.h"
#include "clib/TTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The first call only asks for a size, which may exceed the text, so the result is cut afterwards.
// Passing n as both size and output works because the size is passed by value.
std::string SavedText(CXML& doc) {
  int n = 0;
  doc.SaveToBuffer(nullptr, 0, &n, XMLCP_GBK, XMLCP_UTF8);
  std::string out(static_cast<size_t>(n), '\0');
  doc.SaveToBuffer(out.data(), n, &n, XMLCP_GBK, XMLCP_UTF8);
  out.resize(static_cast<size_t>(n));
  return out;
}

// Stores through one section per container, then reloads the rendered text.
class ContainerRoundTrip {
 public:
  // The profile is created with FALSE as its third argument, so Exchange writes into its document.
  // The rendered text is kept in m_text, which Load needs, so Store has to run first.
  template <class Fn>
  std::string Store(Fn store) {
    CXMLProfile px("Containers", XMLCP_GBK, FALSE, 0);
    store(px);
    return m_text = SavedText(*px.GetXML());
  }
  // A fresh profile with TRUE makes the same Exchange calls read instead of write. Nothing but the
  // text passes between the two profiles. If the text does not parse, the assertion leaves only
  // this function: the callback is skipped and the calling test goes on with empty containers.
  template <class Fn>
  void Load(Fn load) {
    CXMLProfile px("Other", XMLCP_GBK, TRUE, 0);
    ASSERT_TRUE(px.LoadBuffer(m_text.data(), static_cast<int>(m_text.size()), XMLCP_GBK));
    load(px);
  }

 private:
  std::string m_text;
};

TEST(ProfileContainers, ArraysListsMapsAndSetsRoundTrip) {
  TClibArray<DWORD> dwords;
  // An index equal to the current size appends, so the values land at 0, 1 and 2.
  for (DWORD v : {0u, 7u, 4294967295u}) dwords.SetAtGrow(dwords.GetSize(), v);
  TClibList<TClibStr> texts;
  texts.AddTail(TClibStr("浦发银行"));
  texts.AddTail(TClibStr("a \"quoted\" <tag> & more"));
  // The empty text must come back as a third item and not vanish from the list.
  texts.AddTail(TClibStr(""));
  TClibMap<TClibStr, DWORD> map;
  map.SetAt("one", 1);
  map.SetAt("two", 2);
  TClibSet<WORD> set;
  set.Add(80);
  set.Add(443);

  ContainerRoundTrip trip;
  std::string xml = trip.Store([&](CXMLProfile& px) {
    CXMLProfileSection a(&px, "Array", 0x13), l(&px, "List", 0x13), m(&px, "Map", 0x13), s(&px, "Set", 0x13);
    dwords.Exchange(a);
    texts.Exchange(l);
    map.Exchange(m);
    set.Exchange(s);
  });
  // 4294967295 has all 32 bits set and is written as a signed number, hence -1. The check on
  // dwords2[2] below shows that loading restores the unsigned value.
  EXPECT_NE(xml.find("<ITEM VALUE=\"-1\"/>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("KEY=\"one\" VALUE=\"1\""), std::string::npos) << xml;

  TClibArray<DWORD> dwords2;
  TClibList<TClibStr> texts2;
  TClibMap<TClibStr, DWORD> map2;
  TClibSet<WORD> set2;
  trip.Load([&](CXMLProfile& px) {
    CXMLProfileSection a(&px, "Array", 2), l(&px, "List", 2), m(&px, "Map", 2), s(&px, "Set", 2);
    dwords2.Exchange(a);
    texts2.Exchange(l);
    map2.Exchange(m);
    set2.Exchange(s);
  });
  // This one is fatal because the next line indexes element 2.
  ASSERT_EQ(dwords2.GetSize(), 3);
  EXPECT_EQ(dwords2[2], 4294967295u);
  std::vector<std::string> loaded;
  for (POSITION pos = texts2.GetHeadPosition(); pos;) loaded.emplace_back(texts2.GetNext(pos).GetString());
  EXPECT_EQ(loaded, (std::vector<std::string>{"浦发银行", "a \"quoted\" <tag> & more", ""}));
  DWORD v = 0;
  EXPECT_TRUE(map2.Lookup("two", v));
  EXPECT_EQ(v, 2u);
  EXPECT_EQ(map2.GetCount(), 2);
  EXPECT_TRUE(set2.Lookup(443));
  EXPECT_EQ(set2.GetCount(), 2);
}

// Five records are stored, then two under the same section. Records left from the first store
// would make the loaded array longer than 2.
TEST(ProfileContainers, StoringAgainReplacesTheEarlierRecords) {
  CXMLProfile px("Containers", XMLCP_GBK, FALSE, 0);
  CXMLProfileSection section(&px, "Array", 2);
  TClibArray<DWORD> a;
  a.SetSize(5);
  a.Exchange(section);
  a.SetSize(2);
  a.Exchange(section);
  // Switching the profile also turns the existing section to reading, so b loads from the document
  // in memory, with no text in between.
  px.SetLoading(TRUE);
  TClibArray<DWORD> b;
  b.Exchange(section);
  EXPECT_EQ(b.GetSize(), 2);
}

// P has the children Q and R, and S follows P at the top level.
TEST(ProfileContainers, TreeShapeAndTextsRoundTrip) {
  TTree tree;
  HTREEITEM p = tree.InsertItem("P");
  tree.InsertItem("Q", 0, p);
  tree.InsertItem("R", 0, p);
  tree.InsertItem("S");
  ContainerRoundTrip trip;
  trip.Store([&](CXMLProfile& px) {
    CXMLProfileSection s(&px, "Tree", 0x13);
    tree.Exchange(TVI_ROOT, s);
  });
  TTree back;
  trip.Load([&](CXMLProfile& px) {
    CXMLProfileSection s(&px, "Tree", 2);
    back.Exchange(TVI_ROOT, s);
  });
  std::vector<std::string> order;
  // The walk gives a parent before its children, so it checks the order and the texts but not the
  // nesting.
  for (HTREEITEM h = back.GetNextItem(TVI_ROOT, TVGN_NEXTVISIBLE); h; h = back.GetNextItem(h, TVGN_NEXTVISIBLE))
    order.emplace_back(back.GetItemText(h));
  EXPECT_EQ(order, (std::vector<std::string>{"P", "Q", "R", "S"}));
  // A flat list would pass the check above. Going from the first item to its child and back to the
  // parent shows that the nesting survived too.
  EXPECT_EQ(back.GetParentItem(back.GetChildItem(back.GetNextItem(TVI_ROOT, TVGN_NEXTVISIBLE))),
            back.GetNextItem(TVI_ROOT, TVGN_NEXTVISIBLE));
}

}  // namespace
