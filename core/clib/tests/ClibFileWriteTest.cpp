#include "clib/ClibFileWrite.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class ClibFileWriteTest : public ::testing::Test {
 protected:
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  size_t EntryCount() const { return static_cast<size_t>(std::distance(fs::directory_iterator(m_dir), {})); }

  platform::test::TempDir m_temp{"clibwrite"};
  const fs::path& m_dir = m_temp.path();
};

TEST_F(ClibFileWriteTest, ReplacesTheContentsWithTheGivenMode) {
  fs::path target = m_dir / "a.ini";
  std::ofstream(target) << "old contents that are longer";
  const std::string text = "new";
  ASSERT_TRUE(clibReplaceFile(target.c_str(), text.data(), text.size(), 0640));
  EXPECT_EQ(Read(target), "new");
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(EntryCount(), 1u);  // no temporary file is left beside it
}

TEST_F(ClibFileWriteTest, FailedReplacementLeavesTargetAndNoTemporaryFile) {
  fs::path target = m_dir / "taken";
  fs::create_directory(target);
  std::ofstream(target / "inside") << "x";
  const std::string text = "data";
  EXPECT_FALSE(clibReplaceFile(target.c_str(), text.data(), text.size(), 0600));
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(Read(target / "inside"), "x");
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(ClibFileWriteTest, MissingFolderIsAFailure) {
  fs::path target = m_dir / "no" / "such.ini";
  EXPECT_FALSE(clibReplaceFile(target.c_str(), "x", 1, 0600));
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(ClibFileWriteTest, WriteAllWritesEveryByte) {
  fs::path target = m_dir / "big";
  std::string data(1 << 20, 'q');
  data.back() = 'z';
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(clibWriteAll(fd, data.data(), data.size()));
  close(fd);
  EXPECT_EQ(Read(target), data);
  EXPECT_FALSE(clibWriteAll(-1, "x", 1));
}

}  // namespace
