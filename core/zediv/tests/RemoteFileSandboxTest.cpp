/*
 * Checks that RemoteFileSandbox keeps file access inside one folder. Confine works on the text of
 * a path and gives it back relative to the folder, or nothing. The open, write, rename and remove
 * calls take such relative paths and are tested against a real temporary folder, with links, a
 * FIFO and a sibling folder that must stay untouched.
 */
#include "zediv/RemoteFileSandbox.h"

#include "testsupport/TempDir.h"
#include "zediv/tests/TestBytes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

using qor::zediv::RemoteFileSandbox;
using qor::zediv::UniqueFd;

namespace fs = std::filesystem;

namespace {

void Spit(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The members depend on their order: temp makes the folder, root and outside are built from it,
// and the sandbox is built from root. Its path is given with a closing slash, which must not
// disturb the matching of absolute paths.
struct Sandbox {
  platform::test::TempDir temp{"sandbox"};
  fs::path root = temp / "home" / "tmp";
  fs::path outside = temp / "outside";
  RemoteFileSandbox sandbox{root.string() + "/"};

  Sandbox() {
    fs::create_directories(root / "sub");
    fs::create_directories(outside);
    Spit(outside / "secret.txt", "secret");
  }
};

TEST(RemoteFileSandbox, PathsStayInsideTheFolder) {
  Sandbox s;
  const std::string root = s.root.string();
  struct Case {
    std::string given;
    std::optional<std::string> expected;
  };
  // Absolute paths are accepted when they continue the folder's name after a separator, so root +
  // "2/a.txt" fails although it begins with the same text. Dots and doubled slashes are tidied
  // away, but ".." is refused even in "sub/..", and so is the folder itself.
  const Case cases[] = {
      {"a.txt", "a.txt"},
      {"sub/a.txt", "sub/a.txt"},
      {"./sub//a.txt", "sub/a.txt"},
      {root + "/sub/a.txt", "sub/a.txt"},
      {root + "//a.txt", "a.txt"},
      {root, std::nullopt},
      {root + "/", std::nullopt},
      {root + "2/a.txt", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"../outside/secret.txt", std::nullopt},
      {"sub/../../outside/secret.txt", std::nullopt},
      {"sub/..", std::nullopt},
      {root + "/../outside/secret.txt", std::nullopt},
      {"", std::nullopt},
      // GBK "中文.txt" becomes UTF-8.
      {"\xD6\xD0\xCE\xC4.txt", "\xE4\xB8\xAD\xE6\x96\x87.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.sandbox.Confine(c.given.c_str()), c.expected) << c.given;
  }
  // Null is tried on its own because the table holds std::string, which can't represent it.
  EXPECT_EQ(s.sandbox.Confine(nullptr), std::nullopt);
}

TEST(RemoteFileSandbox, SymbolicLinksAreNeverFollowed) {
  Sandbox s;
  fs::create_symlink(s.outside / "secret.txt", s.root / "link.txt");
  fs::create_directory_symlink(s.outside, s.root / "linkdir");
  // A link to a file that doesn't exist yet is a case of its own: an open that creates files and
  // follows links would make new.txt outside the folder.
  fs::create_symlink(s.outside / "new.txt", s.root / "dangling.txt");

  for (const std::string path : {"link.txt", "linkdir/secret.txt"}) {
    EXPECT_FALSE(s.sandbox.OpenForReading(path).IsOpen()) << path;
    EXPECT_FALSE(s.sandbox.OpenForWriting(path, true).IsOpen()) << path;
    EXPECT_FALSE(s.sandbox.WriteWholeFile(path, platform::toBytes("x"))) << path;
  }
  EXPECT_FALSE(s.sandbox.OpenForWriting("dangling.txt", false).IsOpen());
  EXPECT_FALSE(fs::exists(s.outside / "new.txt"));
  EXPECT_FALSE(s.sandbox.Remove("linkdir/secret.txt"));
  EXPECT_EQ(zedivtest::FileText(s.outside / "secret.txt"), "secret");
}

TEST(RemoteFileSandbox, FilesInsideWorkAndOnlyRegularFilesOpen) {
  Sandbox s;
  {
    // The file is written under its partial name. The inner scope closes the descriptor before the
    // file is examined and renamed.
    UniqueFd file = s.sandbox.OpenForWriting(RemoteFileSandbox::PartialPath("sub/f.bin"), true);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_EQ(::write(file.Get(), "abc", 3), 3);
  }
  struct stat info {};
  ASSERT_EQ(::stat((s.root / "sub/f.bin.part").c_str(), &info), 0);
  // The mask drops the file type bits; what remains must be reading and writing for the owner
  // alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(s.root / "sub/f.bin"));
  ASSERT_TRUE(s.sandbox.Rename("sub/f.bin.part", "sub/f.bin"));
  EXPECT_EQ(zedivtest::FileText(s.root / "sub/f.bin"), "abc");
  EXPECT_TRUE(s.sandbox.OpenForReading("sub/f.bin").IsOpen());

  // Reopened without emptying keeps the content; emptied, it is gone.
  EXPECT_TRUE(s.sandbox.OpenForWriting("sub/f.bin", false).IsOpen());
  EXPECT_EQ(zedivtest::FileText(s.root / "sub/f.bin"), "abc");
  // The limit is inclusive: three bytes fit a limit of 3, and with a limit of 2 nothing is
  // returned rather than a shortened text.
  EXPECT_EQ(s.sandbox.ReadSmallFile("sub/f.bin", 3), platform::toBytes("abc"));
  EXPECT_EQ(s.sandbox.ReadSmallFile("sub/f.bin", 2), std::nullopt);
  EXPECT_TRUE(s.sandbox.WriteWholeFile("sub/f.bin", platform::toBytes("z")));
  EXPECT_EQ(zedivtest::FileText(s.root / "sub/f.bin"), "z");
  EXPECT_TRUE(s.sandbox.Remove("sub/f.bin"));
  EXPECT_FALSE(s.sandbox.OpenForReading("sub/f.bin").IsOpen());

  // A folder, a missing folder and a FIFO are not files (and the FIFO does not block).
  ASSERT_EQ(::mkfifo((s.root / "pipe").c_str(), 0600), 0);
  // Opening a FIFO normally waits for the other end, so a blocking open would hang this test
  // instead of failing it. The missing folder is not created by a write either.
  for (const std::string path : {"sub", "pipe", "missing/f.bin"}) {
    EXPECT_FALSE(s.sandbox.OpenForReading(path).IsOpen()) << path;
    EXPECT_FALSE(s.sandbox.OpenForWriting(path, false).IsOpen()) << path;
  }
}

}  // namespace
