/*
 * Tests the cache storages and the map that opens them, mostly by comparing files on disk with the
 * image in memory. An image is a count byte, a directory of five-byte entries (key, then a
 * four-byte length) in groups of four, and the values in directory order. The cases cover damaged
 * files, growth, file names, how long a storage stays in the map, and use without files. The last
 * test runs several threads against one map and depends on an open storage being held by one
 * thread until it is closed.
 */
#include "tcapi/CTcCacheStorage.h"

#include "tcapi/TcCacheStorageMap.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Gives each test its own temporary folder and a map that writes into it. The member order
// matters: folder is built from temp, and map is destroyed before both.
class CacheStorageTest : public ::testing::Test {
 protected:
  CacheStorageTest() {
    std::filesystem::create_directories(folder);
    map.SetFolder(folder.string() + "/", true);
  }

  // A file that cannot be opened reads as no bytes, so a missing file fails a comparison with
  // kEmptyImage.
  Bytes ReadFile(const std::string& name) const {
    std::ifstream in(folder / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  void WriteFile(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Answers 0 when the file is missing, which cannot pass for the expected 0600.
  unsigned Mode(const std::string& name) const {
    struct stat st {};
    return ::stat((folder / name).c_str(), &st) == 0 ? (st.st_mode & 0777u) : 0u;
  }

  // Walks the whole temporary directory rather than the cache folder, so that a file written
  // outside the folder is seen too. Paths are relative to the temporary directory.
  std::vector<std::string> FilesBelowTemp() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path())) {
      if (entry.is_regular_file()) names.push_back(std::filesystem::relative(entry.path(), temp.path()).string());
    }
    return names;
  }

  platform::test::TempDir temp{"tcs"};
  std::filesystem::path folder = temp / "work" / "TcLib_Cache";
  TcCacheStorageMap map;
};

// Count 0 and four empty directory entries.
const Bytes kEmptyImage(21, 0);

TEST_F(CacheStorageTest, AMissingFileOpensEmptyAndClosesAsA21ByteFileOnlyTheUserReads) {
  CTcCacheStorage* pStorage = map.OpenHostStorage("10.0.0.1", 7708);
  ASSERT_NE(pStorage, nullptr);
  EXPECT_TRUE(pStorage->IsLoaded());
  // A storage without a file starts out modified, which is why closing it writes the file even
  // though no item was set.
  EXPECT_TRUE(pStorage->IsModified());
  EXPECT_FALSE(pStorage->HasItem(0));
  EXPECT_EQ(pStorage->GetItemLen(0), -1);
  map.CloseCacheStorage(pStorage);
  const std::string name = "HOST-10.0.0.1(7708)-2.TCS";
  EXPECT_EQ(ReadFile(name), kEmptyImage);
  EXPECT_EQ(Mode(name), 0600u);
  EXPECT_TRUE(map.Contains(name));  // host storages stay loaded
}

TEST_F(CacheStorageTest, DamagedFilesOpenEmptyAndAreRewrittenAtClose) {
  // The directory lengths must add up to exactly the bytes behind the directory: with three value
  // bytes, 4 and 2 are both refused. In the wrapping case 0xFFFFFFFF + 2 is 1 in 32 bits, which
  // would match the single value byte, so the sum must not be taken that way. Five items need
  // eight entries, 41 bytes before any value, and the image has 21.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"20 bytes", Bytes(20, 0)},
      {"22 bytes", Bytes(22, 0)},
      {"lengths short of the size", {1, 7, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c'}},
      {"lengths past the size", {1, 7, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c'}},
      {"a length that wraps", {2, 7, 0xFF, 0xFF, 0xFF, 0xFF, 8, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'a'}},
      {"five items in four entries", {5, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0}},
      {"one byte", {0}},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const std::string file = "1-ENTRY-0002-2.TCS";
    WriteFile(file, bytes);
    // A new map has nothing in memory, so each case must read the file just written.
    TcCacheStorageMap fresh;
    fresh.SetFolder(folder.string() + "/", true);
    CTcCacheStorage* pStorage = fresh.OpenEntryStorage(1, 2);
    ASSERT_NE(pStorage, nullptr);
    // Being modified from the start makes the close replace the damaged file with an empty image.
    EXPECT_TRUE(pStorage->IsModified());
    EXPECT_FALSE(pStorage->HasItem(7));
    EXPECT_EQ(pStorage->GetImage().size(), 21u);
    fresh.CloseCacheStorage(pStorage);
    EXPECT_EQ(ReadFile(file), kEmptyImage);
  }
}

TEST_F(CacheStorageTest, AValidFileIsReadAndLeftAloneWhileUnchanged) {
  // Two items (224: four bytes, 6: three bytes), two unused directory entries, the values.
  Bytes image = {2, 224, 4, 0, 0, 0, 6, 3, 0, 0, 0};
  // Pads the two entries in use to the full directory: 1 + 4 * 5 = 21 bytes.
  image.resize(21, 0);
  // The values follow in directory order, four bytes for item 224 (0x3A8, or 936, low byte first)
  // and three for item 6.
  image.insert(image.end(), {0xA8, 0x03, 0x00, 0x00, 'd', 'i', 'c'});
  WriteFile("5-BRANCH-00000009-2.TCS", image);
  std::filesystem::permissions(folder / "5-BRANCH-00000009-2.TCS",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  CTcCacheStorage* pStorage = map.OpenBranchStorage(5, 9);
  ASSERT_NE(pStorage, nullptr);
  EXPECT_FALSE(pStorage->IsModified());
  EXPECT_EQ(pStorage->GetInt(224, 936), 936);  // 0x3A8
  EXPECT_EQ(pStorage->GetInt(225, 936), 936);  // absent
  ASSERT_EQ(pStorage->GetItemLen(6), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pStorage->GetItemPtr(6)), 3), "dic");
  EXPECT_EQ(pStorage->GetInt(6, -1), -1);  // three bytes are no number
  ASSERT_TRUE(pStorage->SetItem(9, "abc", 3));
  // GetInt answers the default for an item that is present but not four bytes long, just as for an
  // absent one.
  EXPECT_EQ(pStorage->GetInt(9, 77), 77);
  ASSERT_TRUE(pStorage->SetInt(225, -2));
  EXPECT_EQ(pStorage->GetInt(225, 0), -2);
  map.CloseCacheStorage(pStorage);
  const Bytes saved = ReadFile("5-BRANCH-00000009-2.TCS");
  // Items 9 and 225 take the two spare entries, so the file grows only by their values, from 28 to
  // 35 bytes.
  EXPECT_EQ(saved.size(), image.size() + 3 + 4);
  EXPECT_TRUE(CTcCacheStorage::IsValidImage(saved));
}

TEST_F(CacheStorageTest, TheFifthItemGrowsTheDirectoryByFourEntries) {
  CTcCacheStorage* pStorage = map.OpenHostStorage("h", 1);
  ASSERT_NE(pStorage, nullptr);
  // Four one-byte items fill the first directory group, so the next new key has to enlarge the
  // directory.
  for (BYTE key = 1; key <= 4; ++key) ASSERT_TRUE(pStorage->SetItem(key, &key, 1));
  EXPECT_EQ(pStorage->GetImage().size(), 21u + 4);
  const BYTE five = 5;
  ASSERT_TRUE(pStorage->SetItem(5, &five, 1));
  const std::span<const uint8_t> image = pStorage->GetImage();
  // The new group adds 20 bytes and the value one, so the image goes from 25 to 46 bytes.
  ASSERT_EQ(image.size(), 21u + 4 + 20 + 1);
  EXPECT_EQ(image[0], 5);
  EXPECT_EQ(image[1 + 5 * 4], 5);  // the fifth entry's key
  // Entries six to eight take bytes 26 to 40 and must be zero; old value bytes left there would
  // show up here.
  for (size_t i = 1 + 5 * 5; i < 1 + 5 * 8; ++i) EXPECT_EQ(image[i], 0) << i;
  // The values must have moved behind the larger directory, to bytes 41 to 45, with their order
  // kept.
  EXPECT_EQ(Bytes(image.end() - 5, image.end()), (Bytes{1, 2, 3, 4, 5}));
  map.CloseCacheStorage(pStorage);
  EXPECT_EQ(ReadFile("HOST-h(1)-2.TCS").size(), 46u);
}

TEST_F(CacheStorageTest, The256thKeyIsRefusedAndValuesGrowTheBuffer) {
  CTcCacheStorage* pStorage = map.OpenEntryStorage(0, 0);
  ASSERT_NE(pStorage, nullptr);
  // Keys 0 to 254 make 255 items, the most that the count byte can hold. Key 255 is refused for
  // that reason, not for its value.
  for (int key = 0; key < 255; ++key) {
    const BYTE b = static_cast<BYTE>(key);
    ASSERT_TRUE(pStorage->SetItem(b, &b, 1)) << key;
  }
  const BYTE last = 255;
  EXPECT_FALSE(pStorage->SetItem(last, &last, 1));
  EXPECT_FALSE(pStorage->HasItem(255));
  // Replacing an existing key is no new key; a large value grows the buffer and keeps the rest.
  const std::string big(10000, 'v');
  // The size is taken before the replacement, since the capacity check below compares against the
  // old image plus the new value.
  const DWORD dwUsed = static_cast<DWORD>(pStorage->GetImage().size());
  ASSERT_TRUE(pStorage->SetItem(200, big.data(), static_cast<DWORD>(big.size())));
  EXPECT_GE(pStorage->GetCapacity(), dwUsed + big.size() + CTcCacheStorage::kMinFree);
  EXPECT_EQ(pStorage->GetItemLen(200), 10000);
  // Each item holds its own key as its value, so the neighbours on both sides show whether the
  // growing value overwrote or misplaced them.
  EXPECT_EQ(*pStorage->GetItemPtr(199), 199);
  EXPECT_EQ(*pStorage->GetItemPtr(201), 201);
  EXPECT_TRUE(CTcCacheStorage::IsValidImage(pStorage->GetImage()));
  pStorage->Clear();
  EXPECT_EQ(pStorage->GetImage().size(), 21u);
  map.CloseCacheStorage(pStorage);
}

TEST_F(CacheStorageTest, NamesStayInTheFolderAndNeverMixUsersOrHosts) {
  const std::string ab = TcCacheStorageMap::UserStorageName(1, 2, "ab");
  const std::string ac = TcCacheStorageMap::UserStorageName(1, 2, "ac");
  EXPECT_NE(ab, ac);  // a scramble that zeroes the last byte made these one file
  EXPECT_EQ(ab, TcCacheStorageMap::UserStorageName(1, 2, "ab"));
  // A user name becomes 64 characters between the prefix and the ending, whatever its length. The
  // prefix "1-USER-2-" is nine characters long, so the search for anything but upper-case
  // hexadecimal digits starts at 9 and must stop at the ending. An empty or null user leaves that
  // part out.
  ASSERT_EQ(ab.size(), std::string("1-USER-2--2.TCS").size() + 64);
  EXPECT_EQ(ab.substr(ab.size() - 6), "-2.TCS");
  EXPECT_EQ(ab.find_first_not_of("0123456789ABCDEF", 9), ab.size() - 6);
  EXPECT_EQ(TcCacheStorageMap::UserStorageName(1, 2, ""), "1-USER-2--2.TCS");
  EXPECT_EQ(TcCacheStorageMap::UserStorageName(1, 2, nullptr), "1-USER-2--2.TCS");
  EXPECT_EQ(TcCacheStorageMap::EntryStorageName(3, 7), "3-ENTRY-0007-2.TCS");
  EXPECT_EQ(TcCacheStorageMap::BranchStorageName(3, 7), "3-BRANCH-00000007-2.TCS");

  struct HostCase {
    const char* pszHost;
    bool bPlain;
  };
  const HostCase hosts[] = {
      {"trade.example.com", true}, {"::1", true}, {"a_b", true}, {"a/b", false}, {"../../x", false}, {"a b", false},
      {"\xB2\xE2\xCA\xD4", false}, {"", true}};
  // Each host must give an acceptable file name; bPlain says whether the host appears in it
  // unchanged. Slashes, spaces and bytes outside ASCII force another form, while an empty host is
  // used as it is.
  for (const HostCase& c : hosts) {
    SCOPED_TRACE(c.pszHost);
    const std::string name = TcCacheStorageMap::HostStorageName(c.pszHost, 80);
    EXPECT_TRUE(TcCacheStorageMap::IsSafeFileName(name));
    EXPECT_EQ(name == "HOST-" + std::string(c.pszHost) + "(80)-2.TCS", c.bPlain) << name;
  }
  // Simply replacing the slash with an underscore would give these two hosts the same file.
  EXPECT_NE(TcCacheStorageMap::HostStorageName("a/b", 80), TcCacheStorageMap::HostStorageName("a_b", 80));
  EXPECT_NE(TcCacheStorageMap::HostStorageName(std::string(64, 'h').c_str(), 80),
            "HOST-" + std::string(64, 'h') + "(80)-2.TCS");

  // Opening and closing writes real files, so this checks where they land and not just how the
  // names look.
  for (const char* pszUser : {"../../../evil", "a/b", "/etc/passwd"}) {
    CTcCacheStorage* pStorage = map.OpenUserStorage(1, 2, pszUser);
    ASSERT_NE(pStorage, nullptr);
    map.CloseCacheStorage(pStorage);
  }
  CTcCacheStorage* pHost = map.OpenHostStorage("../../../evil", 1);
  ASSERT_NE(pHost, nullptr);
  map.CloseCacheStorage(pHost);
  // A result of 0 from rfind at position 0 means that the path starts with the cache folder.
  for (const std::string& file : FilesBelowTemp()) EXPECT_EQ(file.rfind("work/TcLib_Cache/", 0), 0u) << file;
  // Three users and one host must leave four files; fewer would mean that two of them shared a
  // name.
  EXPECT_EQ(FilesBelowTemp().size(), 4u);

  // Names passed directly are refused, not rewritten, when they are empty, a dot name, or contain
  // a separator or a control character.
  for (const char* pszName : {"", ".", "..", "a/b", "../x.TCS", "x\n.TCS"}) {
    EXPECT_EQ(map.OpenCacheStorage(pszName, true), nullptr) << pszName;
  }
  EXPECT_EQ(map.OpenCacheStorage(nullptr, true), nullptr);
}

TEST_F(CacheStorageTest, AReleasedStorageLeavesTheMapAndIsReadAgain) {
  CTcCacheStorage* pStorage = map.OpenUserStorage(1, 2, "user");
  ASSERT_NE(pStorage, nullptr);
  ASSERT_TRUE(pStorage->SetItem(3, "abc", 3));
  // The name is copied before the close, because a user storage is gone after its last close and
  // pStorage must not be used then.
  const std::string name = pStorage->GetFileName();
  map.CloseCacheStorage(pStorage);
  EXPECT_FALSE(map.Contains(name));
  EXPECT_EQ(map.GetCount(), 0u);
  EXPECT_EQ(Mode(name), 0600u);

  pStorage = map.OpenUserStorage(1, 2, "user");
  // An unmodified storage shows that the saved file was accepted on reading; a rejected one would
  // open empty and modified.
  EXPECT_FALSE(pStorage->IsModified());
  EXPECT_EQ(pStorage->GetItemLen(3), 3);
  // A second open on the same thread nests; the storage goes with the last close.
  CTcCacheStorage* pAgain = map.OpenUserStorage(1, 2, "user");
  EXPECT_EQ(pAgain, pStorage);
  map.CloseCacheStorage(pAgain);
  EXPECT_TRUE(map.Contains(name));
  map.CloseCacheStorage(pStorage);
  EXPECT_FALSE(map.Contains(name));

  // Kept kinds are not read again: the copy in memory wins over a file changed behind it.
  CTcCacheStorage* pHost = map.OpenHostStorage("h", 2);
  ASSERT_TRUE(pHost->SetItem(1, "x", 1));
  map.CloseCacheStorage(pHost);
  // Puts a valid empty image behind the map's back. Had the host storage been read again, item 1
  // would be missing.
  WriteFile("HOST-h(2)-2.TCS", kEmptyImage);
  pHost = map.OpenHostStorage("h", 2);
  EXPECT_TRUE(pHost->HasItem(1));
  map.CloseCacheStorage(pHost);
  map.CloseCacheStorage(nullptr);  // reported, nothing else
}

TEST_F(CacheStorageTest, WithoutFilesStoragesStartEmptyAndWriteNothing) {
  TcCacheStorageMap memoryOnly;
  memoryOnly.SetFolder("", false);
  CTcCacheStorage* pStorage = memoryOnly.OpenHostStorage("h", 1);
  ASSERT_NE(pStorage, nullptr);
  ASSERT_TRUE(pStorage->SetInt(224, 936));
  memoryOnly.CloseCacheStorage(pStorage);
  // The fixture's own map has opened nothing in this test, so a file found here could only come
  // from memoryOnly.
  EXPECT_TRUE(FilesBelowTemp().empty());

  // Built directly instead of being opened through a map. In this state an absent item has length
  // 0, where an opened storage answers -1, and SetItem is refused without marking the storage as
  // modified.
  CTcCacheStorage never("", "x", false, false);
  EXPECT_FALSE(never.HasItem(1));
  EXPECT_EQ(never.GetItemPtr(1), nullptr);
  EXPECT_EQ(never.GetItemLen(1), 0);
  EXPECT_EQ(never.GetInt(1, 5), 5);
  EXPECT_FALSE(never.SetItem(1, "a", 1));
  EXPECT_FALSE(never.IsModified());
}

// Each user reads, changes and writes back a counter while it holds the storage; users
// that overlapped would lose increments. The released kind is opened and freed alongside,
// so a storage freed under a waiting user would show as a use after free.
TEST(CTcCacheStorageThreads, UsersOfOneStorageRunOneAfterTheOther) {
  TcCacheStorageMap map;
  // Without files the threads compete only for the storages in memory, and the counter starts at 0
  // on every run.
  map.SetFolder("", false);
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::atomic<int> nInside{0};
  std::atomic<int> nMaxInside{0};
  auto countRound = [&](CTcCacheStorage* pStorage) {
    const int nNow = ++nInside;
    int nSeen = nMaxInside.load();
    // Raises the recorded maximum without a lock. A failed exchange reloads nSeen, so the loop
    // ends once the value is stored or another thread has recorded one at least as high.
    while (nNow > nSeen && !nMaxInside.compare_exchange_weak(nSeen, nNow)) {}
    const int nCount = pStorage->GetInt(1, 0);
    // Yielding between the read and the write gives another thread the chance to step in, so that
    // missing exclusion would lose counts.
    std::this_thread::yield();
    pStorage->SetInt(1, nCount + 1);
    --nInside;
  };
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        CTcCacheStorage* pKept = map.OpenHostStorage("shared", 1);
        countRound(pKept);
        // The kept storage is closed before the released one is opened. No thread ever holds both,
        // so the threads cannot block each other in a cycle.
        map.CloseCacheStorage(pKept);
        CTcCacheStorage* pReleased = map.OpenUserStorage(1, 1, "shared");
        pReleased->SetInt(2, i);
        map.CloseCacheStorage(pReleased);
      }
    });
  }
  // The results are read only after every thread has finished.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(nMaxInside.load(), 1);
  CTcCacheStorage* pKept = map.OpenHostStorage("shared", 1);
  // Four threads of 200 rounds must give 800; a lower number means that increments were lost.
  EXPECT_EQ(pKept->GetInt(1, 0), kThreads * kRounds);
  map.CloseCacheStorage(pKept);
  EXPECT_EQ(map.GetCount(), 1u);  // the released one went with its last close
}

}  // namespace
