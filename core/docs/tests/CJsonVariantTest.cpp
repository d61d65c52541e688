/*
 * Checks CJsonVariant nodes, which are reached through static functions on raw pointers, and the
 * owning holder CJsonRef. The cases build small trees, keep the references they receive in Node so
 * that scope exit releases them, and compare the rendered text with the expected JSON. Lookups,
 * clones and iteration hand out references of their own, so a call whose result is dropped would
 * keep a node alive. The last two tests compare the node count of the shared JsonNodePool before
 * and after, which exposes a reference that was leaked or given back too often.
 */
#include "docs/CJsonRef.h"
#include "docs/CJsonVariant.h"

#include "docs/JsonNodePool.h"

#include <gtest/gtest.h>

#include "JsonTestText.h"

#include <climits>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds one reference and gives it back.
class Node {
 public:
  // Takes over the reference that h already carries and adds none, so it fits results of the New,
  // Get and Clone functions but not a borrowed pointer.
  explicit Node(CJsonVariant* h) : m_h(h) {}
  ~Node() { CJsonVariant::Release(m_h); }
  // Two copies over one pointer would release its single reference twice.
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  CJsonVariant* get() const { return m_h; }
  // Lets a Node be passed straight to the static functions. The pointer is borrowed and must not
  // outlive the Node.
  operator CJsonVariant*() const { return m_h; }

 private:
  CJsonVariant* m_h;
};

using docstest::Compact;

// FALSE asks for the indented form. The string is built from pointer and length, so a zero byte
// inside the text would not end it early.
std::string Pretty(CJsonVariant* h) {
  TClibStr s;
  CJsonVariant::Render(h, FALSE, s);
  return std::string(s.GetString(), static_cast<size_t>(s.GetLength()));
}

// {"a": 1,"b": [true,"x"]}
CJsonVariant* Sample() {
  // Returned raw with one reference that the caller must release, hence the Node or CJsonRef
  // around the calls to Sample.
  CJsonVariant* root = CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT);
  // The parent keeps its own reference, so the local Nodes can release theirs on return while the
  // tree stays whole.
  Node one(CJsonVariant::NewInteger(1));
  CJsonVariant::SetItem(root, "a", one);
  Node b(CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY));
  Node t(CJsonVariant::NewBool(TRUE));
  Node x(CJsonVariant::NewString("x"));
  CJsonVariant::AddChild(b, t);
  CJsonVariant::AddChild(b, x);
  CJsonVariant::SetItem(root, "b", b);
  return root;
}

TEST(CJsonVariant, CompactAndPrettyForms) {
  Node root(Sample());
  EXPECT_EQ(Compact(root), "{\"a\": 1,\"b\": [true,\"x\"]}");
  EXPECT_EQ(Pretty(root), "{\r\n  \"a\": 1,\r\n  \"b\": [\r\n    true,\r\n    \"x\"\r\n  ]\r\n}");
  Node empty(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  EXPECT_EQ(Compact(empty), "{}");
  EXPECT_EQ(Pretty(empty), "{\r\n}");
  int pos = 0;
  char buf[8];
  // Write starts at pos and moves it forward. Depth 2 indents the closing brace by four spaces: 1
  // + 2 + 4 + 1 = 8 bytes, which fills buf exactly and leaves no terminator, so the text is taken
  // by length.
  ASSERT_TRUE(CJsonVariant::Write(empty, 2, FALSE, buf, sizeof(buf), pos));
  EXPECT_EQ(std::string(buf, static_cast<size_t>(pos)), "{\r\n    }");
  EXPECT_EQ(Compact(nullptr), "null");
}

TEST(CJsonVariant, StringsAreEscapedIntoValidJson) {
  // Slash, quote, backslash and control characters are escaped, while 0x7F and bytes above it pass
  // through unchanged. Inputs are std::string with an explicit length where a zero byte occurs.
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"a/b", "\"a\\/b\""},
      {"\xD6\xD0", "\"\xD6\xD0\""},
      {"q\"\\", "\"q\\\"\\\\\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001F\x7f\""},
      {std::string("a\0b", 3), "\"a\\u0000b\""},
  };
  for (const Case& c : cases) {
    Node s(CJsonVariant::NewStringLen(c.in.data(), static_cast<int>(c.in.size())));
    EXPECT_EQ(Compact(s), c.out);
    // The counting pass is always enough, even for bytes that take six.
    int need = 0;
    // Without a buffer Write only adds up the room it needs. That sum is an upper bound, hence the
    // comparison with GE.
    ASSERT_TRUE(CJsonVariant::Write(s, 0, TRUE, nullptr, 0, need));
    EXPECT_GE(need, static_cast<int>(std::string(c.out).size()));
  }
}

TEST(CJsonVariant, ANestedPieceThatDoesNotFitFailsTheWholeWrite) {
  Node root(Sample());
  std::string full = Compact(root);
  std::vector<char> buf(full.size());
  int pos = 0;
  // The text is 24 bytes long and a buffer of 24 is enough, since no terminator is written.
  EXPECT_TRUE(CJsonVariant::Write(root, 0, TRUE, buf.data(), static_cast<int>(buf.size()), pos));
  pos = 0;
  // With 23 bytes only the final brace lacks room, yet pos must stay 0, so a caller can't take the
  // part already written for a result.
  EXPECT_FALSE(CJsonVariant::Write(root, 0, TRUE, buf.data(), static_cast<int>(buf.size()) - 1, pos));
  EXPECT_EQ(pos, 0);
}

TEST(CJsonVariant, NumbersAtTheirLimits) {
  // The nodes are held raw and released in the loop after their check. NewDouble takes the number
  // of decimals first: two turn 3.14159 into 3.14, and none turn -0.5 into -0 with the sign kept.
  struct Case {
    CJsonVariant* node;
    const char* text;
  } cases[] = {
      {CJsonVariant::NewInteger(INT_MIN), "-2147483648"},
      {CJsonVariant::NewUInt(UINT_MAX), "4294967295"},
      {CJsonVariant::NewInt64(-1), "-1"},
      {CJsonVariant::NewInt64(INT64_MIN), "-9223372036854775808"},
      {CJsonVariant::NewUInt64(UINT64_MAX), "18446744073709551615"},
      {CJsonVariant::NewDouble(2, 3.14159), "3.14"},
      {CJsonVariant::NewDouble(0, -0.5), "-0"},
      {CJsonVariant::NewBool(FALSE), "false"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(CJsonVariant::AsStr(c.node).GetString(), c.text);
    CJsonVariant::Release(c.node);
  }
}

TEST(CJsonVariant, ReadingValues) {
  // Text set on an integer node is read by each accessor in its own way: AsBool holds for numbers
  // above zero and for TRUE, so -1 is false, while AsInteger cuts 1.5 to 1 and reads TRUE as 0.
  struct Case {
    const char* text;
    BOOL b;
    int n;
    const char* literal;
  } cases[] = {{"1.5", TRUE, 1, "1"},
               {"-1", FALSE, -1, "-1"},
               {"2", TRUE, 2, "2"},
               {"0", FALSE, 0, "0"},
               {"TRUE", TRUE, 0, "0"}};
  for (const Case& c : cases) {
    Node n(CJsonVariant::NewInteger(0));
    CJsonVariant::SetValue(n, c.text);
    EXPECT_EQ(CJsonVariant::AsBool(n), c.b) << c.text;
    EXPECT_EQ(CJsonVariant::AsInteger(n), c.n) << c.text;
    EXPECT_STREQ(CJsonVariant::ToText(n).GetString(), c.literal);
  }
  Node d(CJsonVariant::NewDouble(3, 2.5));
  EXPECT_DOUBLE_EQ(CJsonVariant::AsDouble(d), 2.5);
  Node nul(CJsonVariant::NewChild(nullptr, nullptr, JT_NULL));
  // A null node has three readings: a visible marker by default, empty text when the second
  // argument is TRUE, and the JSON literal from ToText. A null pointer reads as empty text and as
  // type JT_NULL.
  EXPECT_STREQ(CJsonVariant::AsStr(nul).GetString(), "<null>");
  EXPECT_STREQ(CJsonVariant::AsStr(nul, TRUE).GetString(), "");
  EXPECT_STREQ(CJsonVariant::ToText(nul).GetString(), "null");
  EXPECT_STREQ(CJsonVariant::AsStr(nullptr).GetString(), "");
  EXPECT_EQ(CJsonVariant::GetType(nullptr), JT_NULL);
  Node root(Sample());
  EXPECT_STREQ(CJsonVariant::AsStr(root).GetString(), "{\"a\": 1,\"b\": [true,\"x\"]}");
}

TEST(CJsonVariant, PendingMembersJoinOnlyWhenAssigned) {
  Node root(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  {
    // With TRUE a missing key yields a detached node marked JF_PENDING. Releasing it unassigned
    // leaves the root empty, as the count below shows.
    Node a(CJsonVariant::GetItem(root, "a", TRUE));
    EXPECT_EQ(CJsonVariant::GetFlags(a), JF_PENDING);
  }
  EXPECT_EQ(CJsonVariant::GetCount(root), 0);

  // a/b := 5 joins b to a and a to the root.
  {
    Node a(CJsonVariant::GetItem(root, "a", TRUE));
    Node b(CJsonVariant::GetItem(a, "b", TRUE));
    // By the time b has been looked up under it, a is an object, although it has not been assigned
    // itself.
    EXPECT_EQ(CJsonVariant::GetType(a), JT_OBJECT);
    Node five(CJsonVariant::NewInteger(5));
    EXPECT_TRUE(CJsonVariant::Assign(b, five));
    // Assigning b also clears the mark on its parent, so the whole chain is joined in one call.
    EXPECT_EQ(CJsonVariant::GetFlags(a), 0);
  }
  EXPECT_EQ(Compact(root), "{\"a\": {\"b\": 5}}");

  // Assigning to an existing key replaces the member at its place.
  Node z(CJsonVariant::NewString("z"));
  CJsonVariant::SetItem(root, "c", z);
  Node six(CJsonVariant::NewInteger(6));
  CJsonVariant::SetItem(root, "a", six);
  EXPECT_EQ(Compact(root), "{\"a\": 6,\"c\": \"z\"}");

  // Elements past the end are padded with nulls.
  Node arr(CJsonVariant::NewChild(nullptr, nullptr, JT_ARRAY));
  Node v(CJsonVariant::NewString("v"));
  EXPECT_TRUE(CJsonVariant::SetItem(arr, 3, v));
  EXPECT_EQ(Compact(arr), "[null,null,null,\"v\"]");
  // Index -1 appends, taking the count from 4 to 5.
  EXPECT_TRUE(CJsonVariant::SetItem(arr, -1, v));
  EXPECT_EQ(CJsonVariant::GetCount(arr), 5);

  // A member of a null node: the node becomes an empty object even without create.
  Node nul(CJsonVariant::NewChild(nullptr, nullptr, JT_NULL));
  EXPECT_EQ(CJsonVariant::GetItem(nul, "k", FALSE), nullptr);
  EXPECT_EQ(CJsonVariant::GetType(nul), JT_OBJECT);
  EXPECT_EQ(CJsonVariant::GetCount(nul), 0);
}

TEST(CJsonVariant, IterationCopiesAndTypeChanges) {
  Node root(Sample());
  std::vector<std::string> keys;
  // The position is both input and output, and 0 ends the loop. GetNext returns a reference, which
  // the Node gives back on each round.
  for (int pos = CJsonVariant::GetStartPosition(root); pos;) {
    Node child(CJsonVariant::GetNext(root, pos));
    keys.emplace_back(CJsonVariant::GetName(child).GetString());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));
  // A position outside the two members yields null and is reset to 0, so a loop driven by it
  // stops.
  int bad = 7;
  EXPECT_EQ(CJsonVariant::GetNext(root, bad), nullptr);
  EXPECT_EQ(bad, 0);

  Node copy(CJsonVariant::Clone(root));
  Node seven(CJsonVariant::NewInteger(7));
  // Replacing a member of the clone must leave the source as it was.
  CJsonVariant::SetItem(copy, "a", seven);
  EXPECT_EQ(Compact(root), "{\"a\": 1,\"b\": [true,\"x\"]}");
  EXPECT_EQ(Compact(copy), "{\"a\": 7,\"b\": [true,\"x\"]}");

  // Turning an object into an array drops the keys and keeps the values in order.
  Node asArray(CJsonVariant::ChangeType(root, JT_ARRAY));
  EXPECT_EQ(Compact(asArray), "[1,[true,\"x\"]]");
  EXPECT_EQ(CJsonVariant::ChangeType(seven, JT_OBJECT), nullptr);
  // Type 0 returns the same node with a further reference, which is why both Nodes may release it.
  Node same(CJsonVariant::ChangeType(seven, 0));
  EXPECT_EQ(same.get(), seven.get());
  // Becoming a string drops the children, and from then on AddChild refuses new ones.
  CJsonVariant::SetType(copy, JT_STRING);
  EXPECT_EQ(CJsonVariant::GetCount(copy), 0);
  EXPECT_FALSE(CJsonVariant::AddChild(copy, seven));
  // A node under itself would form a cycle that reference counting could never free.
  EXPECT_FALSE(CJsonVariant::AddChild(root, root));
}

TEST(CJsonVariant, LargeObjectsFindKeysThroughTheirIndex) {
  Node root(CJsonVariant::NewChild(nullptr, nullptr, JT_OBJECT));
  // Keys repeat after 50, so the second half replaces the first: k7 is set to 7 and then to 57.
  // Replaced members keep their place, so k0 stays at index 0.
  for (int i = 0; i < 100; ++i) {
    Node n(CJsonVariant::NewInteger(i));
    CJsonVariant::SetItem(root, ("k" + std::to_string(i % 50)).c_str(), n);
  }
  EXPECT_EQ(CJsonVariant::GetCount(root), 50);
  Node k7(CJsonVariant::GetItem(root, "k7"));
  EXPECT_EQ(CJsonVariant::AsInteger(k7), 57);
  Node first(CJsonVariant::GetItem(root, 0));
  EXPECT_STREQ(CJsonVariant::GetName(first).GetString(), "k0");
  // A member renamed in place is no longer found under its old key.
  CJsonVariant::SetName(k7, "renamed");
  EXPECT_EQ(CJsonVariant::GetItem(root, "k7"), nullptr);
  Node again(CJsonVariant::GetItem(root, "renamed"));
  EXPECT_EQ(again.get(), k7.get());
}

TEST(CJsonVariant, NodesAreSharedAndReleasedAcrossThreads) {
  int before = JsonNodePool::Instance().GetNodeCount();
  Node shared(Sample());
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&shared] {
      for (int i = 0; i < 2000; ++i) {
        // Each round gives back what it takes, so the four threads together must leave the count
        // unchanged.
        CJsonVariant* a = CJsonVariant::AddRef(shared);
        CJsonVariant* n = CJsonVariant::NewInteger(i);
        CJsonVariant::Release(n);
        CJsonVariant::Release(a);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(Compact(shared), "{\"a\": 1,\"b\": [true,\"x\"]}");
  // Sample makes five nodes: the root, 1, the array, true and "x".
  EXPECT_EQ(JsonNodePool::Instance().GetNodeCount(), before + 5);
}

TEST(CJsonRef, HoldsOneReferenceAndGivesItBack) {
  const int before = JsonNodePool::Instance().GetNodeCount();
  {
    CJsonRef root(Sample());
    const int withTree = JsonNodePool::Instance().GetNodeCount();
    EXPECT_EQ(CJsonVariant::AsInteger(JsonItem(root.get(), "a").get()), 1);
    // JsonItem takes a key or an index. The temporaries of the nested call live until the end of
    // the full expression, so the inner pointers stay valid.
    EXPECT_EQ(CJsonVariant::AsStr(JsonItem(JsonItem(root.get(), "b").get(), 1).get()), TClibStr("x"));
    EXPECT_FALSE(JsonItem(root.get(), "missing"));
    CJsonRef moved(std::move(root));
    EXPECT_EQ(root.get(), nullptr);  // NOLINT(bugprone-use-after-move): a moved-from ref holds nothing
    CJsonRef other;
    other = std::move(moved);
    EXPECT_EQ(JsonNodePool::Instance().GetNodeCount(), withTree) << "lookups and moves take no nodes";
    // release hands the reference to the caller without dropping it. Without the Release below,
    // the final count would stay above before.
    CJsonVariant* taken = other.release();
    EXPECT_EQ(other.get(), nullptr);
    CJsonVariant::Release(taken);
  }
  EXPECT_EQ(JsonNodePool::Instance().GetNodeCount(), before);
}

}  // namespace
