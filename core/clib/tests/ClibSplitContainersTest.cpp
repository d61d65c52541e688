#include "clib/ClibSplitContainers.h"

#include "ContainerContents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using clibtest::Texts;
using V = std::vector<std::string>;

TEST(ClibSplit, PiecesAreTrimmedAndEmptyPiecesKept) {
  struct Case {
    const char* text;
    const char* sep;
    V pieces;
  } cases[] = {
      {"a, b ,c", ",", {"a", "b", "c"}},       {"a,b,", ",", {"a", "b", ""}},      {"a,,b", ",", {"a", "", "b"}},
      {" \twhole text ", ",", {"whole text"}}, {"x<>y<>z", "<>", {"x", "y", "z"}}, {"no sep", "", {"no sep"}},
  };
  for (const auto& c : cases) {
    TClibArray<TClibStr> a;
    TClibList<TClibStr> l;
    clibSplitStrToArray(c.text, c.sep, a);
    clibSplitStrToList(c.text, c.sep, l);
    EXPECT_EQ(Texts(a), c.pieces) << c.text;
    EXPECT_EQ(Texts(l), c.pieces) << c.text;
  }
}

TEST(ClibSplit, EmptyTextDiffersBetweenArrayAndList) {
  TClibArray<TClibStr> a;
  a.SetAtGrow(0, "old");
  TClibList<TClibStr> l;
  l.AddTail("old");
  clibSplitStrToArray("", ",", a);
  clibSplitStrToList("", ",", l);
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.GetData(), nullptr);
  EXPECT_EQ(Texts(l), V{""});
}

TEST(ClibSplit, PairsIntoKeysAndValues) {
  TClibArray<TClibStr> ka, va;
  clibSplitStrToArrays("x=1;y=2; z ;w = 3", ";", "=", ka, va);
  EXPECT_EQ(Texts(ka), (V{"x", "y", "z", "w "}));
  EXPECT_EQ(Texts(va), (V{"1", "2", "", " 3"}));
  TClibList<TClibStr> kl, vl;
  clibSplitStrToLists("a:=1&b", "&", ":=", kl, vl);
  EXPECT_EQ(Texts(kl), (V{"a", "b"}));
  EXPECT_EQ(Texts(vl), (V{"1", ""}));
  clibSplitStrToLists("", "&", "=", kl, vl);
  EXPECT_EQ(kl.GetCount(), 0);
  EXPECT_EQ(vl.GetCount(), 0);
}

TEST(ClibSplit, LongPiecesAreCut) {
  std::string text(5000, 'a');
  TClibArray<TClibStr> a;
  clibSplitStrToArray((text + ",b").c_str(), ",", a);
  ASSERT_EQ(a.GetSize(), 2);
  EXPECT_EQ(a[0].GetLength(), 4095);
}

}  // namespace
