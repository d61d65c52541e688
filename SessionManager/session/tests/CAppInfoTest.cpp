/*
 * Checks the folders CAppInfo answers with, the notices it passes to a target, and the session
 * type that CMsgNotify posts. The fixture directs the cache and documents folders into a temporary
 * home, so the expected paths can be built from it. Notices travel through a DrainedQueue in the
 * main thread's place: nothing reaches the receiver until a test calls Drain, which is how posting
 * is told from a direct call.
 */
#include "session/CAppInfo.h"

#include "session/CMsgNotify.h"
#include "session/LinuxAppInfoHost.h"

#include "DrainedQueue.h"
#include "testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

class CAppInfoTest : public ::testing::Test {
 protected:
  // The body runs after the members are built, info_ included; the folders set here are in force
  // before a test asks for a path.
  CAppInfoTest() {
    home_.useXdgFolders();
    // The fixture runs before any thread of the test starts.
    ::setenv("XDG_DOCUMENTS_DIR", (home_ / "docs").c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
  }
  // The environment belongs to the whole process, so the variable is taken back before another
  // test could see it.
  ~CAppInfoTest() override { ::unsetenv("XDG_DOCUMENTS_DIR"); }  // NOLINT(concurrency-mt-unsafe)

  std::string Cache() const { return (home_ / "cache").string(); }

  // The order matters: info_ is given the address of host_ and a poster of mainThread_, so it is
  // declared after both and destroyed before them.
  platform::test::TempHome home_;
  LinuxAppInfoHost host_{"etrade"};
  sessiontest::DrainedQueue mainThread_;
  CAppInfo info_{nullptr, &host_, mainThread_.Poster()};
};

TEST_F(CAppInfoTest, FoldersLieBelowTheCacheHome) {
  const std::string strHome = Cache() + "/etrade/home/";
  struct Case {
    const char* name;
    std::string answer;
    std::string expected;
    bool bCreated;
  };
  // Every answer is fetched while the table is built, so folders made by those calls are there
  // when the loop looks. Where bCreated is false only the text is compared; whether the folder
  // exists is left open.
  const Case cases[] = {
      {"app home", info_.GetAppHomePath(), strHome, false},
      {"app path", info_.GetAppPath(), strHome, false},
      {"doc home", info_.GetDocHomePath(), Cache() + "/etrade/home/", false},
      {"system configuration", info_.GetSysCfgPath(), strHome + "syscfg/", false},
      {"log", info_.GetLogPath(), strHome + "log/", true},
      {"tmp", info_.GetTmpPath(), strHome + "tmp/", true},
      {"cache", info_.GetCachePath(), strHome + "tmp/", true},
      {"user root", info_.GetUserRootPath(), strHome + "user/user_guest/", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.answer, c.expected);
    if (c.bCreated) {
      EXPECT_TRUE(fs::is_directory(c.expected));
    }
  }
  EXPECT_STREQ(info_.GetZedivCfgText(), "");
  EXPECT_EQ(info_.GetReserved1(), nullptr);
  EXPECT_EQ(info_.GetReserved2(), nullptr);
  // On Linux this link leads to the running program, so no fixed name is needed.
  EXPECT_EQ(fs::path(info_.GetExeName()), fs::read_symlink("/proc/self/exe"));
}

// The flag chooses the parent folder and the name chooses the last part, which is user_guest until
// a name is set.
TEST_F(CAppInfoTest, UserRootFollowsTheDocumentsFlagAndTheUserName) {
  info_.SetUseDocumentDir(true);
  EXPECT_EQ(std::string(info_.GetUserRootPath()), (home_ / "docs").string() + "/user_guest/");
  EXPECT_TRUE(fs::is_directory(home_ / "docs" / "user_guest"));
  info_.SetUserName("13800000000");
  EXPECT_EQ(std::string(info_.GetUserRootPath()), (home_ / "docs").string() + "/user_13800000000/");
  info_.SetUseDocumentDir(false);
  info_.SetUserName("zhang");
  const LPCSTR lpszRoot = info_.GetUserRootPath();
  EXPECT_EQ(std::string(lpszRoot), (fs::path(Cache()) / "etrade" / "home" / "user" / "user_zhang").string() + "/");
  EXPECT_TRUE(fs::is_directory(lpszRoot));
  // A name of 513 characters is dropped whole, not cut short, so the root stays that of "zhang".
  info_.SetUserName(std::string(513, 'x').c_str());  // ignored
  EXPECT_STREQ(info_.GetUserRootPath(), lpszRoot);  // earlier answers stay valid
}

// Codes 100 and 101 are posted, 102 and 0 are dropped, and the return value is 0 either way. Text
// arrives as UTF-8: GBK bytes are converted, while null and a lone lead byte such as 0x81 arrive
// as an empty string.
TEST_F(CAppInfoTest, NotifyMessagePassesOnlyUserMessagesAndChangedData) {
  std::vector<std::pair<int, std::string>> received;
  info_.SetNotifyTarget([&received](int nCode, const std::string& strText) { received.emplace_back(nCode, strText); });
  struct Case {
    const char* name;
    int nCode;
    const char* lpszText;
    bool bPosted;
    std::string expected;
  };
  const Case cases[] = {
      {"user message, empty", 101, "", true, ""},
      {"user message, null", 101, nullptr, true, ""},
      {"user message, GBK", 101, "\xC9\xCF\xB4\xAB\xCA\xA7\xB0\xDC", true, "上传失败"},
      {"changed data", 100, "{\"DataType\":1}", true, "{\"DataType\":1}"},
      {"undecodable text", 101, "\x81", true, ""},
      {"push code", 102, "x", false, ""},
      {"zero", 0, "x", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    received.clear();
    EXPECT_EQ(info_.NotifyMessage(c.nCode, c.lpszText), 0);
    EXPECT_TRUE(received.empty());  // posted, not called
    mainThread_.Drain();
    if (c.bPosted) {
      ASSERT_EQ(received.size(), 1u);
      EXPECT_EQ(received[0].first, c.nCode);
      EXPECT_EQ(received[0].second, c.expected);
    } else {
      EXPECT_TRUE(received.empty());
    }
  }
}

// With no target the queue itself stays empty; the notice is not left for Drain to discard.
TEST_F(CAppInfoTest, WithoutATargetNothingIsPosted) {
  EXPECT_EQ(info_.NotifyMessage(101, "x"), 0);
  EXPECT_EQ(mainThread_.Pending(), 0u);
}

// Calls are not merged: three Notify calls before the queue is drained give three messages, each
// carrying 5003.
TEST(CMsgNotifyTest, EachNotifyPostsTheSessionTypeOnce) {
  sessiontest::DrainedQueue mainThread;
  std::vector<int> types;
  auto notify = std::make_unique<CMsgNotify>(
      mainThread.Poster(), [&types](int nType) { types.push_back(nType); }, 5003);
  qor::mobile::IMsgNotify* pINotify = notify.get();
  pINotify->Notify();
  pINotify->Notify();
  pINotify->Notify();
  EXPECT_TRUE(types.empty());
  // The messages outlive the notify object, as when a session is closed meanwhile.
  notify.reset();
  EXPECT_EQ(mainThread.Drain(), 3);
  EXPECT_EQ(types, (std::vector<int>{5003, 5003, 5003}));
}

}  // namespace
