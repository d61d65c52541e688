/*
 * Exercises the Windows-style calls that clib provides on POSIX: locks, threads, interlocked
 * arithmetic, time, memory, module loading, signals and text functions that know two-byte
 * characters. The lock tests share TryFromOtherThread, which probes a critical section from a
 * second thread and brings the answer back through TryEnterArgs and a join. The other tests stand
 * alone, but several change state of the whole process, such as PATH, errno or a signal handler,
 * and so depend on running one after another.
 */
#include "clib/CAutoLock.h"
#include "clib/ClibCompat.h"
#include "DebugSinkCapture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Takes the lock to the probing thread and the answer back. It lives on the caller's stack, so the
// caller has to join the thread before returning. The initial -1 is a value pthread_mutex_trylock
// does not return.
struct TryEnterArgs {
  CRITICAL_SECTION* cs;
  std::atomic<int> result{-1};
};

void* TryEnter(void* p) {
  auto* args = static_cast<TryEnterArgs*>(p);
  int rc = pthread_mutex_trylock(args->cs);
  // The thread that took the mutex must release it; otherwise the probe itself would leave the
  // section held after the thread ends.
  if (rc == 0) pthread_mutex_unlock(args->cs);
  args->result = rc;
  // A recognisable exit value, which the caller expects back from the join.
  return reinterpret_cast<void*>(static_cast<intptr_t>(7));
}

// Returns 0 when the section is free and an error code while another thread holds it. The second
// thread is needed because the section is recursive: its owner could enter again and would learn
// nothing.
int TryFromOtherThread(CRITICAL_SECTION* cs) {
  TryEnterArgs args;
  args.cs = cs;
  CLIBTHREAD thread = 0;
  EXPECT_NE(clibCreateThread(&TryEnter, &args, &thread), static_cast<CLIBTHREAD>(0));
  void* result = nullptr;
  EXPECT_TRUE(clibJoinThread(thread, &result));
  EXPECT_EQ(reinterpret_cast<intptr_t>(result), 7);
  return args.result;
}

}  // namespace

// Two enters need two leaves: after the first leave the count is still one and the probe must
// fail.
TEST(ClibCompat, RecursiveCriticalSectionIsFreeAfterAsManyLeaves) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  EXPECT_NE(TryFromOtherThread(&cs), 0);  // still held once
  LeaveCriticalSection(&cs);
  EXPECT_EQ(TryFromOtherThread(&cs), 0);
  EXPECT_EQ(DeleteCriticalSection(&cs), 0);
}

TEST(ClibCompat, AutoLockHoldsUntilUnlockOrScopeEnd) {
  CRITICAL_SECTION cs;
  clibInitCriticalSection(FALSE, &cs);
  {
    CAutoLock lock(&cs);
    EXPECT_NE(TryFromOtherThread(&cs), 0);
    lock.Unlock();
    EXPECT_EQ(TryFromOtherThread(&cs), 0);
    // Locking again through the same object hands the release back to its destructor, which the
    // probe after the block confirms.
    lock.Lock(&cs);
    EXPECT_NE(TryFromOtherThread(&cs), 0);
  }
  EXPECT_EQ(TryFromOtherThread(&cs), 0);
  // Its destructor runs after the section below has been deleted, so it must have no section to
  // leave.
  CAutoLock none(nullptr);  // holds nothing
  DeleteCriticalSection(&cs);
}

// Increment and Decrement return the new value, the exchange calls the old one. A compare-exchange
// has therefore succeeded when it returns its third argument: with 5 stored, a comparand of 4
// changes nothing and 5 stores the 9. Overflow wraps around in both directions.
TEST(ClibCompat, InterlockedOperations) {
  volatile LONG v = 0x7FFFFFFF;
  EXPECT_EQ(InterlockedIncrement(&v), INT32_MIN);
  v = 1;
  EXPECT_EQ(InterlockedDecrement(&v), 0);
  v = 5;
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 4), 5);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 5), 5);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedExchange(&v, 3), 9);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 4), 3);
  EXPECT_EQ(v, 7);
  v = INT32_MIN;
  EXPECT_EQ(InterlockedDecrement(&v), INT32_MAX);
}

// A start of 0 gives 0 and not the full 1000, and a later time before the start gives 0 too.
// Without that rule 995 - 1000 would wrap to 4294967291 in the unsigned result.
TEST(ClibCompat, ElapsedMs) {
  struct Case {
    INT64 later, start;
    DWORD expected;
  } cases[] = {
      {0, 1000, 0}, {1000, 0, 0}, {995, 1000, 0}, {2500, 1000, 1500}, {1000, 1000, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(clibElapsedMs(c.later, c.start), c.expected) << c.later;
  INT64 now = clibGetCurrentTimeMs();
  EXPECT_GT(now, INT64{1600000000000});
  // std::time drops the fraction of a second, so the two clocks may differ by almost 1000 even
  // when both are right.
  EXPECT_NEAR(static_cast<double>(now), static_cast<double>(std::time(nullptr)) * 1000.0, 2000.0);
}

TEST(ClibCompat, RandomStringUsesTheAlphabetAndNeverRepeats) {
  char a[33], b[33];
  clibRandomString(a, 32);
  clibRandomString(b, 32);
  EXPECT_EQ(std::strlen(a), 32u);
  EXPECT_EQ(std::strlen(b), 32u);
  // Two calls within the same second once gave the same text; 62^32 makes a repeat absurd.
  EXPECT_STRNE(a, b);
  for (char c : std::string(a)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
  // Every letter of the alphabet turns up in a long draw, the last ones included.
  std::vector<char> many(4001);
  // In an even draw from 62 characters each one is expected about 64 times in 4000, so a missing
  // letter points to a wrong range.
  clibRandomString(many.data(), 4000);
  const std::string text(many.data());
  EXPECT_EQ(text.size(), 4000u);
  for (char c : {'0', '9', 'A', 'Z', 'a', 'z'}) EXPECT_NE(text.find(c), std::string::npos) << c;
  // The buffer holds just a terminator, so a count of zero or less must write nothing more.
  char empty[1] = {'x'};
  clibRandomString(empty, 0);
  EXPECT_EQ(empty[0], '\0');
  clibRandomString(empty, -3);
  EXPECT_EQ(empty[0], '\0');
}

TEST(ClibCompat, LocalTimeAndBack) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  EXPECT_GE(st.wYear, 2020);
  EXPECT_GE(st.wMonth, 1);
  EXPECT_LE(st.wMonth, 12);
  EXPECT_LE(st.wDayOfWeek, 6);
  EXPECT_LE(st.wMilliseconds, 999);
  // The fields run year, month, weekday, day, so 3 is Wednesday and 31 the day. Day 31 also
  // exposes a month shifted by one: 31 February would normalise to 2 March and fail the check on
  // tm_mday.
  SYSTEMTIME last{2024, 1, 3, 31, 12, 0, 0, 0};
  INT64 t = 0;
  ASSERT_TRUE(SystemTimeToTime(&last, &t));
  time_t seconds = static_cast<time_t>(t);
  struct tm back;
  localtime_r(&seconds, &back);
  EXPECT_EQ(back.tm_mday, 31);
  EXPECT_EQ(back.tm_hour, 12);
  INT64 copy = 0;
  EXPECT_TRUE(clibCopyFileTime(&t, &copy));
  EXPECT_EQ(copy, t);
}

TEST(ClibCompat, AllocationWrappers) {
  EXPECT_EQ(clibMemDup("abc", 0), nullptr);
  EXPECT_EQ(clibMemAlloc(-1), nullptr);
  EXPECT_EQ(clibMemAlloc(0), nullptr);
  // A null text is duplicated as an empty one, which is a real allocation and has to be freed.
  char* empty = clibStrDup(nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  clibFree(empty, __FILE__, __LINE__);
  char* copy = clibStrDup("ab");
  EXPECT_STREQ(copy, "ab");
  EXPECT_EQ(clibMemFree(copy), 0);
  EXPECT_EQ(clibMemFree(nullptr), 0);
  // The zero byte in the middle shows that the length decides and not a terminator.
  auto* dup = static_cast<char*>(clibMemDup("x\0y", 3));
  EXPECT_EQ(std::memcmp(dup, "x\0y", 3), 0);
  dup = static_cast<char*>(clibRealloc(dup, 100, __FILE__, __LINE__));
  EXPECT_EQ(dup[2], 'y');
  clibFree(dup, __FILE__, __LINE__);
  char* s = clibStrdupFileLine("hello", __FILE__, __LINE__);
  EXPECT_STREQ(s, "hello");
  clibFree(s, __FILE__, __LINE__);
}

TEST(ClibCompat, UserNameCopyAndFallback) {
  char buffer[16] = "zzzzzzzzzzzzzzz";
  // The size goes in as the capacity with terminator and comes back as the length without it: 3
  // leaves room for two characters.
  DWORD size = 3;
  EXPECT_TRUE(clib::detail::CopyUserName(nullptr, buffer, &size));
  EXPECT_STREQ(buffer, "ro");
  EXPECT_EQ(size, 2u);
  size = 16;
  EXPECT_FALSE(GetUserName(nullptr, &size));
  EXPECT_FALSE(GetUserName(buffer, nullptr));
  ASSERT_TRUE(GetUserName(buffer, &size));
  EXPECT_EQ(size, std::strlen(buffer));
  EXPECT_GT(size, 0u);
}

TEST(ClibCompat, ComputerNameSizeZeroLeavesBufferAlone) {
  char buffer[4] = "abc";
  DWORD size = 0;
  // With no room nothing is written, yet the size comes back as the full length of the name.
  EXPECT_TRUE(GetComputerName(buffer, &size));
  EXPECT_STREQ(buffer, "abc");
  // The zeroed buffer and the size less one keep the text terminated even if the host name is cut.
  char host[300] = {0};
  gethostname(host, sizeof(host) - 1);
  EXPECT_EQ(size, std::strlen(host));
  size = 2;
  EXPECT_TRUE(GetComputerName(buffer, &size));
  EXPECT_EQ(std::strlen(buffer), std::strlen(host) >= 1 ? 1u : 0u);
}

TEST(ClibCompat, DynamicLoadingOfATestModule) {
  HMODULE h = LoadLibrary(CLIB_TEST_MODULE_PATH);
  ASSERT_NE(h, nullptr);
  using Add = int (*)(int, int);
  auto add = reinterpret_cast<Add>(GetProcAddress(h, "clib_test_add"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_EQ(GetProcAddress(h, "no_such_symbol"), nullptr);
  char name[8];
  DWORD n = GetModuleFileName(h, name, sizeof(name));
  // Seven characters and a terminator fill the buffer. The text begins with the file name, so the
  // directory was removed before the cut.
  EXPECT_EQ(n, 7u);
  EXPECT_STREQ(name, "libclib");
  EXPECT_TRUE(FreeLibrary(h));
}

TEST(ClibCompat, LoadFailurePrintsAndReturnsNull) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadLibrary("/nonexistent/libnothing.so"), nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  // Searching backwards from position 0 tests for a prefix; what follows the path is not compared.
  EXPECT_EQ(out.rfind("\r\ndlopen failed: /nonexistent/libnothing.so ", 0), 0u);
}

TEST(ClibCompat, ExecutablePathFromProc) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileName(nullptr, path, sizeof(path));
  ASSERT_GT(n, 0u);
  EXPECT_EQ(n, std::strlen(path));
  EXPECT_NE(std::string(path).find("clib_tests"), std::string::npos);
  EXPECT_EQ(access(path, X_OK), 0);
}

// NOLINTBEGIN(concurrency-mt-unsafe): the test's one thread changes PATH and puts it back
TEST(ClibCompat, LoadLibraryWithPathAddsTheDirectoryOnce) {
  const char* old = std::getenv("PATH");
  // Copied because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  setenv("PATH", "/usr/bin:/bin", 1);
  std::string module = CLIB_TEST_MODULE_PATH;
  std::string dir = module.substr(0, module.rfind('/'));
  HMODULE h = clibLoadLibraryWithPath(module.c_str());
  ASSERT_NE(h, nullptr);
  FreeLibrary(h);
  EXPECT_EQ(std::string(std::getenv("PATH")), "/usr/bin:/bin:" + dir);
  h = clibLoadLibraryWithPath(module.c_str());
  FreeLibrary(h);
  EXPECT_EQ(std::string(std::getenv("PATH")), "/usr/bin:/bin:" + dir);
  setenv("PATH", saved.c_str(), 1);
}
// NOLINTEND(concurrency-mt-unsafe)

TEST(ClibCompat, StubsAnswerFixedResults) {
  char buffer[4] = "abc";
  EXPECT_EQ(GetEnvironmentVariable("HOME", buffer, sizeof(buffer)), 0u);
  EXPECT_STREQ(buffer, "");
  EXPECT_TRUE(SetEnvironmentVariable("X", "y"));
  EXPECT_EQ(CloseHandle(nullptr), 0);
  EXPECT_FALSE(clibThreadHasEnded(0));
  EXPECT_TRUE(IsBadReadPtr(nullptr));
  EXPECT_FALSE(IsBadWritePtr(buffer));
  EXPECT_EQ(clibSetSignal(0, SIG_IGN), nullptr);
  // Set right before the call, since other library calls may overwrite errno.
  errno = ENOENT;
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));
}

TEST(ClibCompat, SetSignalReturnsThePreviousHandler) {
  auto previous = clibSetSignal(SIGUSR2, SIG_IGN);
  EXPECT_NE(previous, SIG_ERR);
  EXPECT_EQ(clibSetSignal(SIGUSR2, previous), SIG_IGN);
  // The system lets no process catch or ignore SIGKILL, so the request has to fail.
  EXPECT_EQ(clibSetSignal(SIGKILL, SIG_IGN), SIG_ERR);
}

TEST(ClibCompat, FileLengthKeepsThePosition) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fputs("0123456789", f);
  // Without the flush the digits would still be in the stream's buffer and the descriptor would
  // see an empty file.
  std::fflush(f);
  int fd = fileno(f);
  // Position 3 is neither start nor end, so a length taken by seeking without going back would
  // show.
  lseek(fd, 3, SEEK_SET);
  EXPECT_EQ(clibFileLength(fd), 10);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 3);
  std::fclose(f);
  EXPECT_EQ(clibFileLength(-1), -1);
}

// A step of two needs a lead byte from 0x81 to 0xFE and a following byte that is not the
// terminator; otherwise a walk could jump past the end of the text.
TEST(ClibCompat, CharNextSteps) {
  struct Case {
    const char* text;
    int step;
  } cases[] = {
      {"\xB0", 1},  // lead byte before the terminator
      {"\xB0\xA1", 2},  // a common two-byte character
      {"\x9F\x41", 2},  // lead bytes start at 0x81: GBK extension characters are two bytes
      {"\x81\x40", 2},  //
      {"\x80\x41", 1},  // 0x80 is no lead byte
      {"\xFF\x41", 1},  // nor is 0xFF
      {"A", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(CharNext(c.text) - c.text, c.step) << c.text;
  EXPECT_EQ(CharNext(nullptr), nullptr);
}

TEST(ClibCompat, CaseMappingLeavesTrailBytesAlone) {
  // 0x8161 and 0x8241 are two-byte characters whose trail bytes look like 'a' and 'A'.
  char text[] = "ab\x81"
                "a"
                "Cd\x82"
                "A"
                "z";
  // The three calls work in place on the same array, so each one starts from the result of the one
  // before.
  EXPECT_STREQ(CharUpper(text),
               "AB\x81"
               "a"
               "CD\x82"
               "A"
               "Z");
  EXPECT_STREQ(CharLower(text),
               "ab\x81"
               "a"
               "cd\x82"
               "A"
               "z");
  EXPECT_STREQ(clibSwapCase(text),
               "AB\x81"
               "a"
               "CD\x82"
               "A"
               "Z");
  EXPECT_EQ(CharUpper(nullptr), nullptr);
  // A lead byte right before the terminator stays as it is, and the terminator is not taken for
  // its trail byte.
  char tail[] = "a\x81";
  EXPECT_STREQ(CharUpper(tail), "A\x81");
}
