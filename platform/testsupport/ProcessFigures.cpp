#include "testsupport/ProcessFigures.h"

#include <dirent.h>
#include <malloc.h>

#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define ETRADE_ASAN_FIGURES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ETRADE_ASAN_FIGURES 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define ETRADE_TSAN_FIGURES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ETRADE_TSAN_FIGURES 1
#endif
#endif

#ifdef ETRADE_ASAN_FIGURES
// The sanitizer runtime's own count (its header does not ship with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace platform::test {

namespace {

int entriesOf(const char* path) {
    int n = 0;
    if (DIR* d = opendir(path)) {
        while (const dirent* e = readdir(d)) {  // NOLINT(concurrency-mt-unsafe): a stream of its own
            if (e->d_name[0] != '.') ++n;
        }
        closedir(d);
    }
    return n;
}

}  // namespace

int openDescriptors() { return entriesOf("/proc/self/fd"); }

int runningThreads() {
#ifdef ETRADE_TSAN_FIGURES
    // ThreadSanitizer starts a thread of its own with the first thread the program makes and
    // keeps it to the end: it is started here, before the first count, so that a count taken
    // before the test's first thread matches one taken after its last.
    static const bool started = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)started;
#endif
    return entriesOf("/proc/self/task");
}

std::size_t allocatedBytes() {
#ifdef ETRADE_ASAN_FIGURES
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

}  // namespace platform::test

#undef ETRADE_ASAN_FIGURES
#undef ETRADE_TSAN_FIGURES
