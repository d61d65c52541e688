// The one-process hold on a folder: a second taker is refused while it is held, and a holder
// that is killed leaves nothing behind that blocks the next.
#include "foundation/FolderLock.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

using namespace platform;

namespace {

constexpr const char* kName = "app.lock";

TEST(FolderLock, ASecondTakerIsRefusedUntilTheFirstLetsGo) {
    test::TempDir dir;
    const auto folder = dir.path() / "made" / "here";
    std::error_code error;
    auto first = FolderLock::take(folder, kName, error);
    ASSERT_TRUE(first) << error.message();
    EXPECT_TRUE(std::filesystem::exists(folder / kName));

    auto second = FolderLock::take(folder, kName, error);
    EXPECT_FALSE(second);
    EXPECT_TRUE(FolderLock::isHeldElsewhere(error)) << error.message();

    FolderLock moved = std::move(*first);  // the hold goes with the object
    first.reset();
    EXPECT_FALSE(FolderLock::take(folder, kName, error));

    { [[maybe_unused]] FolderLock gone = std::move(moved); }
    EXPECT_TRUE(FolderLock::take(folder, kName, error)) << error.message();
    EXPECT_TRUE(std::filesystem::exists(folder / kName));  // left for the next run
}

TEST(FolderLock, AHolderThatIsKilledDoesNotBlockTheNext) {
    test::TempDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::error_code error;
        auto held = FolderLock::take(dir.path(), kName, error);
        const char told = held ? 'y' : 'n';
        (void)!::write(ready[1], &told, 1);
        for (;;) ::pause();  // until killed, as a hung or crashed terminal
    }
    ::close(ready[1]);
    char told = 0;
    ASSERT_EQ(::read(ready[0], &told, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(told, 'y');

    std::error_code error;
    EXPECT_FALSE(FolderLock::take(dir.path(), kName, error));
    EXPECT_TRUE(FolderLock::isHeldElsewhere(error)) << error.message();

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(FolderLock::take(dir.path(), kName, error)) << error.message();
}

// A program the holder starts (a browser, a helper) must not keep the hold once the holder
// has let go: it would refuse the next start for as long as it runs. The child here waits on
// its standard input until the test closes the pipe.
TEST(FolderLock, AProgramStartedMeanwhileDoesNotKeepTheHold) {
    test::TempDir dir;
    std::error_code error;
    auto held = FolderLock::take(dir.path(), kName, error);
    ASSERT_TRUE(held) << error.message();

    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    ASSERT_EQ(::posix_spawn_file_actions_init(&actions), 0);
    ASSERT_EQ(::posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO), 0);
    char program[] = "/bin/cat";
    char* argv[] = {program, nullptr};
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, program, &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ASSERT_EQ(spawned, 0);

    held.reset();
    auto next = FolderLock::take(dir.path(), kName, error);
    EXPECT_TRUE(next) << error.message();

    ::close(input[1]);  // the child reads its end of input and ends
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
}

TEST(FolderLock, AFolderThatCannotBeMadeSaysWhy) {
    test::TempDir dir;
    const auto file = dir.write("plain", "a file where the folder would go");
    std::error_code error;
    EXPECT_FALSE(FolderLock::take(file / "sub", kName, error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(FolderLock::isHeldElsewhere(error));
}

}  // namespace
