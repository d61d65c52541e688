/*
 * Checks how a string class with shared, reference-counted buffers manages its memory, and then
 * its formatting, code page conversion, file access, comparison, hashing and use from several
 * threads. Copies share one buffer until one of them is changed, which first gives that one a
 * buffer of its own. A count of -1 marks the buffers that aren't counted: the common empty one and
 * a locked one. Most checks therefore look at addresses, counts and capacities as well as at the
 * text.
 */
#include "clib/ClibCodePage.h"
#include "clib/TClibStr.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Compares the address and not just the length, since an empty string can also sit in a buffer of
// its own, as a locked one does after Empty.
bool IsSharedEmpty(const TClibStr& s) {
  return s.GetString() == clibGetEmptyString().GetString() && s.GetLength() == 0 && s.GetAllocLength() == 0 &&
      s.GetRefCount() == -1;
}

}  // namespace

TEST(TClibStr, EmptyFormsShareTheEmptyBuffer) {
  TClibStr a;
  TClibStr b(static_cast<LPCSTR>(nullptr));
  TClibStr c("");
  TClibStr d("abc");
  d.Empty();
  TClibStr e('x', 0);
  EXPECT_TRUE(IsSharedEmpty(a));
  EXPECT_TRUE(IsSharedEmpty(b));
  EXPECT_TRUE(IsSharedEmpty(c));
  EXPECT_TRUE(IsSharedEmpty(d));
  EXPECT_TRUE(IsSharedEmpty(e));
  EXPECT_STREQ(a, "");
}

TEST(TClibStr, CopyOnWriteCounts) {
  TClibStr a("0123456789");
  TClibStr b(a);
  EXPECT_EQ(a.GetString(), b.GetString());
  EXPECT_EQ(a.GetRefCount(), 2);
  // The write must first detach b from the shared buffer: a falls back to a count of 1 and keeps
  // its text.
  b.SetAt(0, 'X');
  EXPECT_NE(a.GetString(), b.GetString());
  EXPECT_EQ(a.GetRefCount(), 1);
  EXPECT_EQ(b.GetRefCount(), 1);
  EXPECT_EQ(b.GetAllocLength(), 64);
  EXPECT_STREQ(a, "0123456789");
  EXPECT_STREQ(b, "X123456789");
  TClibStr c;
  c = a;
  EXPECT_EQ(a.GetRefCount(), 2);
  c += "";
  c += TClibStr();
  EXPECT_EQ(a.GetRefCount(), 2);  // appending nothing keeps it shared
}

TEST(TClibStr, SizeClassesAtTheirEdges) {
  // Capacities go up in the steps 64, 128, 256 and 512; a longer text gets exactly its length. So
  // 65 characters take 128, but 513 take 513.
  struct Case {
    int length;
    int capacity;
  } cases[] = {{1, 64},    {64, 64},   {65, 128},  {128, 128}, {129, 256},
               {256, 256}, {257, 512}, {512, 512}, {513, 513}, {600, 600}};
  for (const auto& c : cases) {
    TClibStr s('a', c.length);
    EXPECT_EQ(s.GetLength(), c.length);
    EXPECT_EQ(s.GetAllocLength(), c.capacity) << c.length;
    // Reading at the index equal to the length is allowed and gives the terminator.
    EXPECT_EQ(s[c.length], '\0');
  }
}

TEST(TClibStr, AppendingGrowsBySizeClass) {
  TClibStr s('a', 64);
  s += 'b';
  EXPECT_EQ(s.GetAllocLength(), 128);
  EXPECT_EQ(s.GetLength(), 65);
  TClibStr big('a', 600);
  // Above 512 there is no slack, so the capacity follows the length from 600 to 601.
  big += 'b';
  EXPECT_EQ(big.GetAllocLength(), 601);
  TClibStr self("ab");
  // Source and target are the same buffer, so the append must use the length from before it
  // started.
  self += self;
  EXPECT_STREQ(self, "abab");
  TClibStr own("hello world");
  own = own.GetString() + 6;  // the source lies in the buffer itself
  EXPECT_STREQ(own, "world");
  TClibStr shared("xyz");
  TClibStr other(shared);
  // Here the source lies in a buffer that another string shares; other must leave it without
  // changing or freeing that text.
  other = other.GetString() + 1;
  EXPECT_STREQ(other, "yz");
  EXPECT_STREQ(shared, "xyz");
}

TEST(TClibStr, PlusAlwaysMakesItsOwnBuffer) {
  TClibStr a("abc");
  // Adding an empty operand doesn't hand out the buffer of a, unlike += with nothing to append.
  // Two empty operands still give the common empty buffer.
  TClibStr r = a + TClibStr();
  EXPECT_NE(r.GetString(), a.GetString());
  EXPECT_EQ(r.GetRefCount(), 1);
  EXPECT_STREQ(r, "abc");
  EXPECT_TRUE(IsSharedEmpty(TClibStr() + ""));
  EXPECT_STREQ("x" + a + 'y', "xabcy");
  EXPECT_STREQ('z' + a + static_cast<LPCSTR>(nullptr), "zabc");
}

TEST(TClibStr, LockedBuffers) {
  TClibStr s("ab");
  LPSTR p = s.LockBuffer();
  EXPECT_EQ(s.GetRefCount(), -1);
  p[2] = '\0';
  // Four characters fit the capacity of 64, so the buffer stays where it is and p can still be
  // written through below.
  s.GetBufferSetLength(4);
  std::memcpy(p, "ab\0d", 4);
  TClibStr copy(s);  // copy constructor: text up to the first NUL
  EXPECT_EQ(copy.GetLength(), 2);
  EXPECT_NE(copy.GetString(), s.GetString());
  TClibStr assigned;
  assigned = s;  // assignment: the whole length
  EXPECT_EQ(assigned.GetLength(), 4);
  TClibStr into("zz");
  s = into;  // assignment into a locked buffer copies into it
  EXPECT_EQ(s.GetString(), p);
  EXPECT_EQ(s.GetRefCount(), -1);
  EXPECT_STREQ(s, "zz");
  s.Empty();
  EXPECT_EQ(s.GetString(), p);  // stays locked, length 0
  s.UnlockBuffer();
  EXPECT_EQ(s.GetRefCount(), 1);
}

TEST(TClibStr, CharacterAssignmentKeepsANulByte) {
  TClibStr s;
  // The character overload stores the NUL as content, so the length is 1 rather than 0.
  s = '\0';
  EXPECT_EQ(s.GetLength(), 1);
  EXPECT_EQ(s[0], '\0');
}

TEST(TClibStr, GetBufferAndRelease) {
  TClibStr s("abc");
  TClibStr shared(s);
  // Asking for 100 characters detaches s from the shared buffer, carries the old text over and
  // rounds the capacity up to 128.
  LPSTR p = s.GetBuffer(100);
  EXPECT_EQ(s.GetAllocLength(), 128);
  EXPECT_STREQ(p, "abc");
  std::strcpy(p, "longer text");
  // Writing through the raw pointer doesn't update the length. Without an argument the call
  // measures the text up to its NUL; with one, as below, it cuts the text there.
  s.ReleaseBuffer();
  EXPECT_EQ(s.GetLength(), 11);
  EXPECT_STREQ(shared, "abc");
  // Eleven characters fit the smallest size, so the capacity drops from 128 to 64.
  s.FreeExtra();
  EXPECT_EQ(s.GetAllocLength(), 64);
  s.ReleaseBuffer(4);
  EXPECT_STREQ(s, "long");
}

TEST(TClibStr, FormatReusesAndRespectsOwnArguments) {
  TClibStr s('x', 100);
  LPCSTR before = s.GetString();
  // The buffer for 100 characters is large enough, so the result is written into it and the
  // capacity stays at 128.
  s.Format("%d", 42);
  EXPECT_EQ(s.GetString(), before);
  EXPECT_EQ(s.GetAllocLength(), 128);
  EXPECT_STREQ(s, "42");
  s.Format("%s", "");
  EXPECT_TRUE(IsSharedEmpty(s));
  TClibStr t("ab");
  // Both arguments point into the buffer that receives the result, so the text must be complete
  // before the old content is overwritten.
  t.Format("%s%s", t.GetString(), t.GetString());
  EXPECT_STREQ(t, "abab");
  EXPECT_STREQ(TClibStr(STRPLH_FORMAT, 2, 3.14159), "3.14");
  // A precision of 0 doesn't mean no decimals: it gives the six that printf writes by default.
  EXPECT_STREQ(TClibStr(STRPLH_FORMAT, 0, 3.14159), "3.141590");
  EXPECT_STREQ(TClibStr(STRPLH_FORMAT, -7), "-7");
  EXPECT_STREQ(TClibStr(STRPLH_FORMAT, "%s-%03d", "a", 5), "a-005");
}

// NOLINTBEGIN(concurrency-mt-unsafe): the test's one thread sets the locale and puts it back
TEST(TClibStr, FormattingIgnoresACommaDecimalLocale) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "ru_RU.UTF-8"};
  // Copied into a string, because later setlocale calls may overwrite the text behind the returned
  // pointer.
  std::string old = std::setlocale(LC_NUMERIC, nullptr);
  const char* found = nullptr;
  for (const char* name : names)
    if (std::setlocale(LC_NUMERIC, name)) {
      found = name;
      break;
    }
  // When every attempt failed, the locale is unchanged and nothing has to be put back before
  // skipping.
  if (!found) GTEST_SKIP() << "no comma-decimal locale is installed (locale -a)";
  // Plain snprintf serves as the control: if it doesn't write a comma here, the checks on s and t
  // prove nothing.
  char probe[16];
  std::snprintf(probe, sizeof(probe), "%.2f", 3.14159);
  TClibStr s(STRPLH_FORMAT, 2, 3.14159);
  TClibStr t;
  t.Format("%.1f", 0.5);
  // Put back before the checks; their values have been collected by now.
  std::setlocale(LC_NUMERIC, old.c_str());
  EXPECT_STREQ(probe, "3,14") << "the locale " << found << " should write a comma";
  EXPECT_STREQ(s, "3.14");
  EXPECT_STREQ(t, "0.5");
}
// NOLINTEND(concurrency-mt-unsafe)

TEST(TClibStr, WideAndUtf8Conversions) {
  TClibStr w(u"\u554A"
             "a");
  EXPECT_STREQ(w,
               "\xB0\xA1"
               "a");
  // The count is in UTF-16 units: one unit of the two is converted, and it becomes two bytes.
  TClibStr counted(u"\u554A\u554A", 1);
  EXPECT_STREQ(counted, "\xB0\xA1");
  TClibStr assigned;
  assigned = u"\u4E2D";
  EXPECT_STREQ(assigned, "\xD6\xD0");
  TClibStr gbk("\xD6\xD0\xCE\xC4");
  TClibStr utf8 = gbk.ToUtf8(936);
  EXPECT_STREQ(utf8, "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_STREQ(utf8.FromUtf8(936), "\xD6\xD0\xCE\xC4");
  TClibStr back;
  back.AssignFromUtf8(utf8, utf8.GetLength(), 936);
  EXPECT_STREQ(back, "\xD6\xD0\xCE\xC4");
  // The result is longer than its source, so the input length can't serve as the size of the
  // output.
  back.AssignFromUtf8("\xC2\xA9", 2, 54936);  // two UTF-8 bytes, four GB18030 bytes
  EXPECT_STREQ(back, "\x81\x30\x84\x38");
  // A null source gives an empty string whatever the length says, and the earlier content is
  // dropped.
  back.AssignFromUtf8(nullptr, 3, 936);
  EXPECT_TRUE(back.IsEmpty());
}

TEST(TClibStr, FilesLoadAndSave) {
  platform::test::TempDir temp("clibstr");
  const std::string dir = temp.path().string();
  std::string path = dir + "/f.bin";
  TClibStr s;
  s.AssignBytes(3, "a\0b");
  ASSERT_TRUE(s.SaveToFile(path.c_str()));
  TClibStr loaded("old");
  ASSERT_TRUE(loaded.LoadFromFile(path.c_str()));
  EXPECT_EQ(loaded.GetLength(), 3);
  EXPECT_EQ(std::memcmp(loaded.GetString(), "a\0b", 3), 0);
  // Saving an empty string replaces the old content with an empty file. Loading that succeeds with
  // length 0, which differs from a failed load, where the old text stays.
  TClibStr().SaveToFile(path.c_str());
  ASSERT_TRUE(loaded.LoadFromFile(path.c_str()));
  EXPECT_EQ(loaded.GetLength(), 0);
  loaded = "kept";
  EXPECT_FALSE(loaded.LoadFromFile((dir + "/missing").c_str()));
  EXPECT_STREQ(loaded, "kept");
  EXPECT_FALSE(loaded.LoadFromFile(nullptr));
}

TEST(TClibStr, FailedSaveReportsFalseAndKeepsTheOldFile) {
  platform::test::TempDir temp("clibstr");
  const std::string dir = temp.path().string();
  std::string path = dir + "/keep.txt";
  ASSERT_TRUE(TClibStr("original").SaveToFile(path.c_str()));
  EXPECT_FALSE(TClibStr("x").SaveToFile((dir + "/no/such/dir/f").c_str()));
  struct stat st;
  if (stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode)) {
    // A device that is always full: the write fails, the result must say so.
    EXPECT_FALSE(TClibStr("data").SaveToFile("/dev/full"));
  }
  // Overwriting keep.txt in place would still work in such a folder, so the failure expected below
  // shows that saving has to create a new file there.
  chmod(dir.c_str(), 0500);  // no new files in the folder
  // Root may write in spite of the mode, and then the failure can't be provoked.
  bool rootIgnoresModes = access(dir.c_str(), W_OK) == 0;
  if (!rootIgnoresModes) {
    EXPECT_FALSE(TClibStr("new").SaveToFile(path.c_str()));
  }
  // Entries can't be removed from the folder without write permission, so it is restored before
  // the test ends.
  chmod(dir.c_str(), 0700);
  TClibStr back;
  ASSERT_TRUE(back.LoadFromFile(path.c_str()));
  EXPECT_STREQ(back, "original");
}

TEST(TClibStr, ComparisonAndHash) {
  TClibStr a;
  a.AssignBytes(3, "a\0b");
  TClibStr b;
  b.AssignBytes(3, "a\0c");
  EXPECT_TRUE(a == b);  // compared up to the first NUL
  EXPECT_FALSE(TClibStr("a") == TClibStr("b"));
  // Each step multiplies by 33 and adds the byte: 97 * 33 + 98 = 3299. The second argument shifts
  // the sum right, 3299 >> 4 = 206, and counts modulo 32, so 36 acts like 4.
  EXPECT_EQ(HashKey(TClibStr("ab"), 0), 3299u);
  EXPECT_EQ(HashKey(TClibStr("ab"), 4), 206u);
  EXPECT_EQ(HashKey(TClibStr("ab"), 36), 206u);
  EXPECT_EQ(HashKey(TClibStr(), 0), 0u);
  // A byte of 0x80 or above counts as negative, whatever the signedness of char.
  EXPECT_EQ(HashKey(TClibStr("\xB0"), 0), static_cast<DWORD>(0xB0 - 256));
  EXPECT_EQ(HashKey(TClibStr("\xB0\xA1"), 0), static_cast<DWORD>((0xB0 - 256) * 33 + (0xA1 - 256)));
}

TEST(TClibStr, ElementOperations) {
  // Raw storage runs no constructors or destructors, so ConstructElements must come before the
  // first assignment and DestructElements must end the slots by hand.
  alignas(TClibStr) unsigned char raw[3 * sizeof(TClibStr)];
  auto* slots = reinterpret_cast<TClibStr*>(raw);
  ConstructElements(slots, 3);
  const char* texts[] = {"a", nullptr, "c"};
  AssignElements(slots, texts, 3);
  EXPECT_STREQ(slots[1], "");
  TClibStr copies[3];
  CopyElements(copies, slots, 3);
  // Copying elements shares their buffers, and the copies keep them alive after the slots are
  // destroyed.
  EXPECT_EQ(copies[2].GetString(), slots[2].GetString());
  EXPECT_TRUE(CompareElements(&copies[0], &slots[0]));
  DestructElements(slots, 3);
}

TEST(TClibStr, ConcurrentCopiesAndChangesOfSharedBuffers) {
  TClibStr seed("shared text of a moderate length");
  // 700 characters lie above the largest size step, so buffers of exact length are covered too.
  TClibStr longSeed('q', 700);
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&seed, &longSeed, t] {
      for (int i = 0; i < 500; ++i) {
        TClibStr a(seed);  // NOLINT(performance-unnecessary-copy-initialization): the shared copy is tested
        TClibStr b = a;
        b.SetAt(0, static_cast<char>('A' + t));
        b += "x";
        TClibStr c(longSeed);
        c.Replace("qq", "r");
        TClibStr d = a.Mid(7, 4);
        // Offset 7 of the seed starts the word text, and 700 q replaced in pairs leave 350 r. A
        // wrong value means that another thread's change leaked into this copy.
        if (b[0] != 'A' + t || d != TClibStr("text") || c.GetLength() != 350) std::abort();
      }
    });
  }
  for (auto& th : threads) th.join();
  // A lost or doubled count update in any thread would leave something other than 1 here.
  EXPECT_EQ(seed.GetRefCount(), 1);
  EXPECT_EQ(longSeed.GetRefCount(), 1);
}
