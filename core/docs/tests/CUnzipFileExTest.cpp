/*
 * Checks that CUnzipFileEx finds entries by name through an index that fills while headers are
 * read. GetHeaderReads is sampled before and after a lookup, and the difference tells whether the
 * index or a scan answered. LocateFile makes the found entry current, and ReadCurrent then opens,
 * reads and closes it. Further cases cover repeated names, archives held in memory and reopening
 * with another file.
 */
#include "docs/CUnzipFileEx.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/FileText.h"
#include "testsupport/TempDir.h"
#include "ZipBuilder.h"

namespace {

std::string Name(int i) { return "entry/" + std::to_string(i) + ".txt"; }

std::string ArchiveOf(const platform::test::TempDir& tmp, int n) {
  ZipBuilder zb;
  // Odd entries are deflated (8) and even ones stored (0), so lookups lead to both kinds. The
  // content carries the entry's name, which reveals a wrong hit.
  for (int i = 0; i < n; ++i) zb.entries.emplace_back(Name(i), "content of " + Name(i), i % 2 ? 8 : 0);
  return tmp.write("many.zip", zb.Build());
}

// One read of 4096 bytes covers these short contents. A failed open returns a text that matches
// none of them, and a failed read returns an empty string.
std::string ReadCurrent(CUnzipFile& zip) {
  if (!zip.OpenCurrentFile()) return "<open failed>";
  std::string out(4096, '\0');
  int n = zip.ReadCurrentFile(out.data(), static_cast<int>(out.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  zip.CloseCurrentFile();
  return out;
}

TEST(CUnzipFileEx, LookupsReadEachHeaderOnce) {
  platform::test::TempDir tmp;
  CUnzipFileEx zip(ArchiveOf(tmp, 1000).c_str());
  ASSERT_FALSE(zip.IsClosed());
  UINT64 start = zip.GetHeaderReads();
  ASSERT_TRUE(zip.LocateFile(Name(999).c_str()));
  // The wanted entry is the last of 1000, so one scan reads each header once and indexes it on the
  // way.
  EXPECT_EQ(zip.GetHeaderReads() - start, 1000u);
  EXPECT_EQ(ReadCurrent(zip), "content of " + Name(999));

  start = zip.GetHeaderReads();
  ASSERT_TRUE(zip.LocateFile(Name(0).c_str()));
  // The place is known by now, and one read is enough to make the entry current.
  EXPECT_EQ(zip.GetHeaderReads() - start, 1u);
  EXPECT_EQ(ReadCurrent(zip), "content of " + Name(0));
  EXPECT_EQ(zip.GetCurrentFileSize(), ("content of " + Name(0)).size());

  // A missing name scans the rest once; afterwards it is answered without reading.
  EXPECT_FALSE(zip.LocateFile("missing"));
  char name[64];
  zip.GetCurrentFileInfo(nullptr, name, sizeof(name), nullptr, 0, nullptr, 0);
  // A failed lookup leaves the former entry current.
  EXPECT_EQ(name, Name(0));
  start = zip.GetHeaderReads();
  EXPECT_FALSE(zip.LocateFile("missing too"));
  EXPECT_EQ(zip.GetHeaderReads(), start);
  // 300 characters are too long for a lookup and count as a wrong parameter, not as a missing
  // name.
  EXPECT_FALSE(zip.LocateFile(std::string(300, 'y').c_str()));
  EXPECT_EQ(zip.GetLastError(), ZIPERR_PARAM);
}

TEST(CUnzipFileEx, MissingNameScansToTheEndOnce) {
  platform::test::TempDir tmp;
  CUnzipFileEx zip(ArchiveOf(tmp, 50).c_str());
  UINT64 start = zip.GetHeaderReads();
  EXPECT_FALSE(zip.LocateFile("none"));
  EXPECT_EQ(zip.GetHeaderReads() - start, 50u);
  start = zip.GetHeaderReads();
  // The failed scan has indexed all 50 entries, so this lookup needs no second scan.
  ASSERT_TRUE(zip.LocateFile(Name(25).c_str()));
  EXPECT_EQ(zip.GetHeaderReads() - start, 1u);
}

TEST(CUnzipFileEx, BuildIndexKeepsTheCurrentEntry) {
  platform::test::TempDir tmp;
  CUnzipFileEx zip(ArchiveOf(tmp, 20).c_str());
  // Moves to entry 1, so a BuildIndex that ended on the first or last entry would be caught.
  zip.GoToNextFile();
  ASSERT_TRUE(zip.BuildIndex());
  char name[64];
  zip.GetCurrentFileInfo(nullptr, name, sizeof(name), nullptr, 0, nullptr, 0);
  EXPECT_EQ(name, Name(1));
  UINT64 start = zip.GetHeaderReads();
  ASSERT_TRUE(zip.LocateFile(Name(19).c_str()));
  EXPECT_EQ(zip.GetHeaderReads() - start, 1u);
}

TEST(CUnzipFileEx, DuplicateNamesFindTheFirst) {
  platform::test::TempDir tmp;
  ZipBuilder zb;
  zb.entries.emplace_back("dup", "first", 0);
  zb.entries.emplace_back("other", "x", 0);
  zb.entries.emplace_back("dup", "second", 0);
  CUnzipFileEx zip(tmp.write("dup.zip", zb.Build()).c_str());
  zip.BuildIndex();
  ASSERT_TRUE(zip.LocateFile("dup"));
  EXPECT_EQ(ReadCurrent(zip), "first");
  // No BuildIndex here: after "other" the reader stands past the first "dup", and scanning onward
  // would reach the second one. The index must answer with the first.
  CUnzipFileEx scanning((tmp / "dup.zip").string().c_str());
  ASSERT_TRUE(scanning.LocateFile("other"));
  ASSERT_TRUE(scanning.LocateFile("dup"));
  EXPECT_EQ(ReadCurrent(scanning), "first");
}

TEST(CUnzipFileEx, MemoryModeReadsTheSameBytes) {
  platform::test::TempDir tmp;
  std::string path = ArchiveOf(tmp, 30);
  CUnzipFileEx fromFile(path.c_str(), FALSE);
  CUnzipFileEx fromMemory(path.c_str(), TRUE);
  EXPECT_FALSE(fromFile.IsInMemory());
  EXPECT_TRUE(fromMemory.IsInMemory());
  // The file can go once it is in memory.
  std::filesystem::remove(path);
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(fromFile.LocateFile(Name(i).c_str()));
    ASSERT_TRUE(fromMemory.LocateFile(Name(i).c_str()));
    EXPECT_EQ(ReadCurrent(fromMemory), ReadCurrent(fromFile));
  }
  fromMemory.Close();
  EXPECT_FALSE(fromMemory.IsInMemory());
  EXPECT_TRUE(fromMemory.IsClosed());
}

TEST(CUnzipFileEx, ReopeningForgetsTheFormerIndex) {
  platform::test::TempDir tmp;
  ZipBuilder a, b;
  a.entries.emplace_back("x", "from a", 0);
  // The padding moves x to second place, so a position kept from the first archive would lead to
  // the empty "pad".
  b.entries.emplace_back("pad", "", 0);
  b.entries.emplace_back("x", "from b", 0);
  CUnzipFileEx zip(tmp.write("a.zip", a.Build()).c_str(), TRUE);
  ASSERT_TRUE(zip.LocateFile("x"));
  zip.Close();
  ASSERT_TRUE(zip.Open(tmp.write("b.zip", b.Build()).c_str(), TRUE));
  ASSERT_TRUE(zip.LocateFile("x"));
  EXPECT_EQ(ReadCurrent(zip), "from b");
}

}  // namespace
