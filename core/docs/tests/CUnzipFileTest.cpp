/*
 * Checks the zip reader CUnzipFile from its end record down to extraction into a folder. A reader
 * has one current entry: GoToNextFile or LocateFile selects it, OpenCurrentFile checks its local
 * header, ReadCurrentFile delivers the data in pieces, and CloseCurrentFile compares the CRC once
 * all of it was read. Failures appear in the return value, and GetLastError tells damage from a
 * wrong parameter or a plain end. The archives come mostly from ZipBuilder, whose switches damage
 * one detail at a time, and a few are cut or patched as bytes.
 */
#include "docs/CUnzipFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testsupport/FileText.h"
#include "testsupport/TempDir.h"
#include "ZipBuilder.h"

namespace {

// Numbered lines make a lost, repeated or swapped piece visible. The last line is cut so that the
// length is exactly n.
std::string Text(size_t n) {
  std::string s;
  for (size_t i = 0; s.size() < n; ++i) s += "line " + std::to_string(i) + " of the entry\n";
  s.resize(n);
  return s;
}

std::string ReadAll(CUnzipFile& zip, int piece = 1000) {
  std::string out;
  std::string buf(static_cast<size_t>(piece), '\0');
  for (;;) {
    // Both the end (0) and an error (-1) stop the loop, so a caller that needs to tell them apart
    // must look at Eof, the close or the last error.
    int n = zip.ReadCurrentFile(buf.data(), piece);
    if (n <= 0) break;
    out.append(buf.data(), static_cast<size_t>(n));
  }
  return out;
}

// Tests declare it ahead of the reader, so the folder is removed only after the reader is gone.
struct Fixture {
  platform::test::TempDir tmp;
  std::string Write(const ZipBuilder& zb, const std::string& name = "a.zip") { return tmp.write(name, zb.Build()); }
};

ZipBuilder TwoEntries() {
  ZipBuilder zb;
  zb.entries.push_back({"stored.txt", "plain bytes", 0});
  zb.entries.back().comment = "entry note";
  zb.entries.back().localExtra = std::string("\x01\x02\x03", 3);
  // 50000 bytes force the reader through many rounds of inflating instead of one.
  zb.entries.push_back({"dir/deflated.txt", Text(50000), 8});
  zb.comment = "the archive";
  return zb;
}

TEST(CUnzipFile, ReadsStoredAndDeflatedEntries) {
  Fixture f;
  CUnzipFile zip(f.Write(TwoEntries()).c_str());
  ASSERT_FALSE(zip.IsClosed());
  ZIPGLOBALINFO g{};
  ASSERT_TRUE(zip.GetGlobalInfo(&g));
  EXPECT_EQ(g.nEntries, 2u);
  EXPECT_EQ(g.nCommentSize, 11u);
  char comment[32];
  // The result counts the 11 characters without the terminator.
  EXPECT_EQ(zip.GetGlobalComment(comment, sizeof(comment)), 11);
  EXPECT_STREQ(comment, "the archive");

  ZIPFILEINFO info{};
  char name[64], note[64];
  ASSERT_TRUE(zip.GetCurrentFileInfo(&info, name, sizeof(name), nullptr, 0, note, sizeof(note)));
  EXPECT_STREQ(name, "stored.txt");
  EXPECT_STREQ(note, "entry note");
  EXPECT_EQ(info.nCompressionMethod, 0u);
  EXPECT_EQ(info.nUncompressedSize, 11u);
  // Zip times carry no zone and are read as local time, so localtime_r gives back hour 12 wherever
  // the test runs.
  std::tm t{};
  time_t when = static_cast<time_t>(info.tModified);
  localtime_r(&when, &t);
  EXPECT_EQ(t.tm_year + 1900, 2024);
  EXPECT_EQ(t.tm_mon + 1, 5);
  EXPECT_EQ(t.tm_hour, 12);

  ASSERT_TRUE(zip.OpenCurrentFile());
  // A null buffer asks how many extra bytes are left. Reading two of the three leaves one, and the
  // entry's own data still starts at its first byte afterwards.
  EXPECT_EQ(zip.GetLocalExtraField(nullptr, 0), 3);
  char extra[8];
  EXPECT_EQ(zip.GetLocalExtraField(extra, 2), 2);
  EXPECT_EQ(zip.GetLocalExtraField(nullptr, 0), 1);
  EXPECT_EQ(ReadAll(zip), "plain bytes");
  EXPECT_TRUE(zip.CloseCurrentFile());

  ASSERT_TRUE(zip.GoToNextFile());
  ASSERT_TRUE(zip.OpenCurrentFile());
  // 777 does not divide 50000: 64 full pieces make 49728 bytes, and the last read returns the
  // remaining 272.
  EXPECT_EQ(ReadAll(zip, 777), Text(50000));
  EXPECT_TRUE(zip.Eof());
  EXPECT_TRUE(zip.CloseCurrentFile());
  // Moving past the last entry returns false but sets no error, so the end can be told from
  // damage.
  EXPECT_FALSE(zip.GoToNextFile());
  EXPECT_EQ(zip.GetLastError(), 0);
}

TEST(CUnzipFile, ArchiveWithBytesInFront) {
  Fixture f;
  ZipBuilder zb = TwoEntries();
  // The directory and the entry data must both be found behind 5000 leading bytes.
  zb.prefix = std::string(5000, 'S');
  CUnzipFile zip(f.Write(zb).c_str());
  ASSERT_TRUE(zip.LocateFile("dir/deflated.txt"));
  ASSERT_TRUE(zip.OpenCurrentFile());
  EXPECT_EQ(ReadAll(zip), Text(50000));
}

TEST(CUnzipFile, BrokenEndRecords) {
  Fixture f;
  ZipBuilder second = TwoEntries();
  second.diskNumber = 1;
  ZipBuilder totals = TwoEntries();
  totals.totalDiffers = true;
  std::string good = TwoEntries().Build();
  const std::pair<const char*, std::string> cases[] = {
      {"no end record", good.substr(0, good.size() - 40)},
      {"second disk", second.Build()},
      {"totals differ", totals.Build()},
      {"tiny", "PK\x05\x06"},
      {"empty", ""},
      {"central directory beyond the record", good.substr(good.size() - 33)},
  };
  for (const auto& [label, bytes] : cases) {
    CUnzipFile zip;
    EXPECT_FALSE(zip.Open(f.tmp.write("bad.zip", bytes).c_str())) << label;
    EXPECT_EQ(zip.GetLastError(), ZIPERR_BADZIP) << label;
  }
  CUnzipFile missing;
  EXPECT_FALSE(missing.Open((f.tmp / "none.zip").string().c_str()));
  // A file that can't be opened sets no error code, so callers have to test the return value.
  EXPECT_EQ(missing.GetLastError(), 0);
  EXPECT_TRUE(missing.IsClosed());
}

TEST(CUnzipFile, LocalHeaderChecks) {
  Fixture f;
  ZipBuilder zb;
  zb.entries.push_back({"crc", "data", 8});
  zb.entries.back().localCrcDiffers = true;
  zb.entries.push_back({"crc-described", "data", 8});
  zb.entries.back().localCrcDiffers = true;
  // Flag 8 says that the CRC follows the data, so the differing value in the local header is
  // ignored. The first entry lacks the flag and is refused for the same difference.
  zb.entries.back().flags = 8;
  zb.entries.push_back({"method12", "data", 12});
  CUnzipFile zip(f.Write(zb).c_str());
  EXPECT_FALSE(zip.OpenCurrentFile());
  EXPECT_EQ(zip.GetLastError(), ZIPERR_BADZIP);
  ASSERT_TRUE(zip.GoToNextFile());
  EXPECT_TRUE(zip.OpenCurrentFile());
  EXPECT_EQ(ReadAll(zip), "data");
  ASSERT_TRUE(zip.GoToNextFile());
  // Clears the earlier code, so the one checked below must come from this call. Method 12 is
  // refused because the reader handles 0 and 8.
  zip.SetLastError(0);
  EXPECT_FALSE(zip.OpenCurrentFile());
  EXPECT_EQ(zip.GetLastError(), ZIPERR_BADZIP);
}

TEST(CUnzipFile, ByteByByteReadsAndPositions) {
  Fixture f;
  CUnzipFile zip(f.Write(TwoEntries()).c_str());
  zip.GoToNextFile();
  // Position and data exist only while an entry is open. Until then both calls return -1.
  EXPECT_EQ(zip.Tell(), -1);
  EXPECT_EQ(zip.GetLastError(), ZIPERR_PARAM);
  char c;
  EXPECT_EQ(zip.ReadCurrentFile(&c, 1), -1);
  ASSERT_TRUE(zip.OpenCurrentFile());
  size_t total = 0;
  while (zip.ReadCurrentFile(&c, 1) == 1) ++total;
  EXPECT_EQ(total, 50000u);
  EXPECT_EQ(zip.Tell(), 50000);
  EXPECT_TRUE(zip.Eof());
  EXPECT_EQ(zip.ReadCurrentFile(&c, 1), 0);
  // At the end nothing is copied, so even a null buffer gives 0.
  EXPECT_EQ(zip.ReadCurrentFile(nullptr, 5), 0);
}

TEST(CUnzipFile, CrcChecksAtClose) {
  Fixture f;
  ZipBuilder zb;
  zb.entries.push_back({"bad", Text(3000), 8});
  zb.entries.back().badCentralCrc = true;
  CUnzipFile zip(f.Write(zb).c_str());
  ASSERT_TRUE(zip.OpenCurrentFile());
  char buf[100];
  EXPECT_EQ(zip.ReadCurrentFile(buf, sizeof(buf)), 100);
  // A CRC over 100 of 3000 bytes can't match the whole, so it is not compared and the close
  // succeeds.
  EXPECT_TRUE(zip.CloseCurrentFile());  // read only in part
  ASSERT_TRUE(zip.OpenCurrentFile());
  // Reopening starts again at the first byte. This time all the data is read, and the close
  // reports the mismatch.
  ReadAll(zip);
  EXPECT_FALSE(zip.CloseCurrentFile());
  EXPECT_EQ(zip.GetLastError(), ZIPERR_CRC);
  EXPECT_FALSE(zip.CloseCurrentFile());
}

TEST(CUnzipFile, DamagedDataEndsTheReadWithAnError) {
  Fixture f;
  struct Case {
    const char* label;
    ZipEntrySpec entry;
  };
  ZipEntrySpec truncated{"t", Text(20000), 8};
  truncated.truncateCompressed = 40;
  ZipEntrySpec garbage{"g", Text(20000), 8};
  garbage.corruptStream = true;
  ZipEntrySpec storedShort{"s", Text(100), 0};
  storedShort.truncateCompressed = 10;
  // Each damaged entry gets an archive of its own, so its error can't come from a neighbour.
  for (const ZipEntrySpec& e : {truncated, garbage, storedShort}) {
    ZipBuilder zb;
    zb.entries.push_back(e);
    CUnzipFile zip(f.Write(zb).c_str());
    ASSERT_TRUE(zip.OpenCurrentFile()) << e.name;
    char buf[512];
    int n;
    int reads = 0;
    while ((n = zip.ReadCurrentFile(buf, sizeof(buf))) > 0) ++reads;
    // Damage must end in -1, because 0 would look like a regular end. Even the full 20000 bytes
    // take just 40 reads of 512, so the bound of 100 also catches a reader that makes no headway.
    EXPECT_EQ(n, -1) << e.name;
    EXPECT_EQ(zip.GetLastError(), ZIPERR_BADZIP) << e.name;
    EXPECT_LT(reads, 100) << e.name;
  }

  // The archive file itself cut short inside an entry's data.
  ZipBuilder zb;
  zb.entries.push_back({"big", Text(200000), 0});
  std::string bytes = zb.Build();
  CUnzipFile zip(f.Write(zb).c_str());
  ASSERT_TRUE(zip.OpenCurrentFile());
  // Done after the open, so the headers were still intact. The single read asks for more than is
  // left and must fail as a whole instead of returning the part it got.
  std::filesystem::resize_file((f.tmp / "a.zip").string(), 100000);
  std::string buf(300000, '\0');
  EXPECT_EQ(zip.ReadCurrentFile(buf.data(), static_cast<int>(buf.size())), -1);
  EXPECT_EQ(zip.GetLastError(), ZIPERR_BADZIP);
}

TEST(CUnzipFile, StreamShorterThanDeclared) {
  Fixture f;
  ZipBuilder zb;
  zb.entries.push_back({"short", "abc", 8});
  std::string bytes = zb.Build();
  // Claim 10 uncompressed bytes in both headers while the stream holds 3.
  for (size_t pos = 0; (pos = bytes.find("short", pos)) != std::string::npos; pos += 5) {
    // The name follows 30 fixed bytes in a local header and 46 in a central one, so the signature
    // 30 bytes back decides which it is.
    size_t header = bytes.compare(pos - 30, 4, "PK\x03\x04") == 0 ? pos - 30 : pos - 46;
    // The third signature byte is 3 in a local header, where the uncompressed size is at offset
    // 22. In a central header it is at 24.
    size_t sizeAt = header + (bytes[header + 2] == 3 ? 22 : 24);
    // Changes the lowest byte of a little-endian field, turning 3 into 10.
    bytes[sizeAt] = 10;
  }
  CUnzipFile zip(f.tmp.write("short.zip", bytes).c_str());
  ASSERT_TRUE(zip.OpenCurrentFile());
  char buf[64];
  // The three real bytes are delivered first. The next call finds the stream over with 7 bytes
  // still owed, which is an error and not the end.
  EXPECT_EQ(zip.ReadCurrentFile(buf, sizeof(buf)), 3);
  EXPECT_EQ(zip.ReadCurrentFile(buf, sizeof(buf)), -1);
  EXPECT_FALSE(zip.Eof());
}

TEST(CUnzipFile, LocateFileComparesExactly) {
  Fixture f;
  CUnzipFile zip(f.Write(TwoEntries()).c_str());
  zip.GoToNextFile();
  // Case matters. The failed search must also return to the entry that was current before, as the
  // name check shows.
  EXPECT_FALSE(zip.LocateFile("STORED.TXT"));
  char name[64];
  zip.GetCurrentFileInfo(nullptr, name, sizeof(name), nullptr, 0, nullptr, 0);
  EXPECT_STREQ(name, "dir/deflated.txt");
  // The match lies before the current entry, so the search can't just run forward from there.
  EXPECT_TRUE(zip.LocateFile("stored.txt"));
  // 256 characters exceed the longest name a lookup takes.
  EXPECT_FALSE(zip.LocateFile(std::string(256, 'x').c_str()));
  EXPECT_EQ(zip.GetLastError(), ZIPERR_PARAM);
}

TEST(CUnzipFile, ReadsAnArchiveFromAnotherWriter) {
  // A ready-made archive guards against ZipBuilder and the reader agreeing on the same wrong
  // layout.
  CUnzipFile zip(ETRADE_TEST_DATA_DIR "/sample.zip");
  ASSERT_FALSE(zip.IsClosed());
  char comment[64] = "";
  zip.GetGlobalComment(comment, sizeof(comment));
  EXPECT_STREQ(comment, "archive comment");
  ASSERT_TRUE(zip.LocateFile("dir/sub/b.txt"));
  ASSERT_TRUE(zip.OpenCurrentFile());
  EXPECT_GT(zip.GetLocalExtraField(nullptr, 0), 0);
  std::string text = ReadAll(zip);
  EXPECT_EQ(text.size(), 2600u);
  EXPECT_EQ(text.substr(0, 13), "line of text ");
  EXPECT_TRUE(zip.CloseCurrentFile());
}

TEST(CUnzipFile, SafeEntryNames) {
  // Both slashes separate parts. A part that is exactly ".." is refused, even in "dir/..", while
  // dots inside a name as in "a..b" are allowed. A leading separator, a colon after a drive letter
  // and a null pointer are refused too.
  const std::pair<const char*, bool> cases[] = {
      {"a.txt", true}, {"dir/sub/a.txt", true}, {"dir\\a.txt", true},   {"a..b/c", true},
      {"./a", true},   {"dir/", true},          {"/etc/passwd", false}, {"\\x", false},
      {"../x", false}, {"a/../../x", false},    {"a\\..\\x", false},    {"C:x", false},
      {"c:/x", false}, {"..", false},           {"dir/..", false},      {nullptr, false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(CUnzipFile::IsSafeEntryName(name), ok) << (name ? name : "(null)");
}

TEST(CUnzipFile, ExtractAllWritesNestedEntries) {
  Fixture f;
  ZipBuilder zb;
  // The trailing slash makes this a folder, and the missing parents of the other entries are
  // created as needed. A backslash separates folders as well, and an empty entry still produces a
  // file.
  zb.entries.push_back({"only/dirs/", "", 0});
  zb.entries.push_back({"one/two/file.txt", Text(9000), 8});
  zb.entries.push_back({"win\\style.txt", "w", 0});
  zb.entries.push_back({"top.txt", "", 0});
  std::string archive = f.Write(zb);
  std::string out = (f.tmp / "out").string();
  std::filesystem::create_directory(out);
  ASSERT_TRUE(CUnzipFile::ExtractAll(archive.c_str(), out.c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(out + "/only/dirs"));
  EXPECT_EQ(platform::test::readFile(out + "/one/two/file.txt"), Text(9000));
  EXPECT_EQ(platform::test::readFile(out + "/win/style.txt"), "w");
  EXPECT_TRUE(std::filesystem::exists(out + "/top.txt"));

  // The target folder itself is not created: it must exist beforehand.
  EXPECT_FALSE(CUnzipFile::ExtractAll(archive.c_str(), (f.tmp / "absent").string().c_str()));
  EXPECT_FALSE(CUnzipFile::ExtractAll((f.tmp / "absent.zip").string().c_str(), out.c_str()));
}

TEST(CUnzipFile, ExtractAllRefusesNamesThatLeaveTheFolder) {
  for (const char* name : {"../escape.txt", "sub/../../escape.txt", "<absolute>", "..\\escape.txt"}) {
    Fixture f;
    // An absolute name points into the test's own folder, where a slip would show.
    const std::string bad = std::string_view(name) == "<absolute>" ? (f.tmp / "escape.txt").string() : name;
    ZipBuilder zb;
    zb.entries.push_back({"fine.txt", "ok", 0});
    zb.entries.push_back({bad, "evil", 0});
    // The target lies two levels down, so a name that climbs out would land inside the test's
    // folder, where the checks below can see it.
    std::string out = (f.tmp / "a/b").string();
    std::filesystem::create_directories(out);
    // One bad name fails the whole call, even with a good entry ahead of it.
    EXPECT_FALSE(CUnzipFile::ExtractAll(f.Write(zb).c_str(), out.c_str())) << bad;
    EXPECT_FALSE(std::filesystem::exists((f.tmp / "a/escape.txt").string())) << bad;
    EXPECT_FALSE(std::filesystem::exists((f.tmp / "escape.txt").string())) << bad;
  }
}

TEST(CUnzipFile, ExtractAllFailsOnBadDataAndFailedWrites) {
  Fixture f;
  std::string out = (f.tmp / "out").string();
  std::filesystem::create_directory(out);

  ZipBuilder crc;
  crc.entries.push_back({"bad.txt", Text(5000), 8});
  crc.entries.back().badCentralCrc = true;
  EXPECT_FALSE(CUnzipFile::ExtractAll(f.Write(crc, "crc.zip").c_str(), out.c_str()));
  // Data that fails its CRC must not remain under the entry's name.
  EXPECT_FALSE(std::filesystem::exists(out + "/bad.txt"));

  ZipBuilder cut;
  cut.entries.push_back({"cut.txt", Text(5000), 8});
  cut.entries.back().truncateCompressed = 20;
  EXPECT_FALSE(CUnzipFile::ExtractAll(f.Write(cut, "cut.zip").c_str(), out.c_str()));

  // A target that cannot be opened for writing, and one whose writes fail.
  ZipBuilder zb;
  zb.entries.push_back({"taken", "x", 0});
  // A folder already has the entry's name, so no file can be opened there.
  std::filesystem::create_directory(out + "/taken");
  EXPECT_FALSE(CUnzipFile::ExtractAll(f.Write(zb, "taken.zip").c_str(), out.c_str()));
  if (std::filesystem::exists("/dev/full")) {
    // Writes to this device fail as on a full disk. The link puts it under the entry's name, and
    // systems without the device pass over this part.
    std::filesystem::create_symlink("/dev/full", out + "/full");
    ZipBuilder full;
    full.entries.push_back({"full", Text(10000), 8});
    EXPECT_FALSE(CUnzipFile::ExtractAll(f.Write(full, "full.zip").c_str(), out.c_str()));
  }
}

}  // namespace
