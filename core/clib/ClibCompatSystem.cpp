#include "clib/ClibCompat.h"
#include "clib/ClibCopyCut.h"
#include "clib/ClibVerify.h"

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using clib::detail::CopyCut;

namespace {

struct DebugSink {
  LPCLIB_DEBUG_SINK fn;
  void* context;
};
std::atomic<DebugSink*> g_debugSink{nullptr};

}  // namespace

namespace clib::detail {
BOOL CopyUserName(LPCSTR lpszName, LPSTR lpBuffer, LPDWORD lpnSize) {
  if (!lpBuffer || !lpnSize) return FALSE;
  if (!lpszName || !*lpszName) lpszName = "root";
  *lpnSize = static_cast<DWORD>(CopyCut(lpszName, lpBuffer, *lpnSize));
  return TRUE;
}
}  // namespace clib::detail

BOOL GetComputerName(LPSTR lpBuffer, LPDWORD lpnSize) {
  char host[MAX_PATH] = {0};
  gethostname(host, sizeof(host) - 1);
  host[sizeof(host) - 1] = '\0';
  if (!lpnSize) return TRUE;
  if (lpBuffer && *lpnSize > 0) CopyCut(host, lpBuffer, *lpnSize);
  *lpnSize = static_cast<DWORD>(std::strlen(host));
  return TRUE;
}

BOOL GetUserName(LPSTR lpBuffer, LPDWORD lpnSize) {
  if (!lpBuffer || !lpnSize) return FALSE;
  // The account of the effective user: unlike the login name it is known without a
  // controlling terminal (services, containers).
  struct passwd pw;
  struct passwd* found = nullptr;
  std::vector<char> scratch(16384);
  const char* name = nullptr;
  if (getpwuid_r(geteuid(), &pw, scratch.data(), scratch.size(), &found) == 0 && found) name = found->pw_name;
  return clib::detail::CopyUserName(name, lpBuffer, lpnSize);
}

HMODULE LoadLibrary(LPCSTR lpszPath) {
  HMODULE h = dlopen(lpszPath, RTLD_NOW);
  if (!h) {
    const char* error = dlerror();
    std::printf("\r\ndlopen failed: %s %s\r\n", lpszPath ? lpszPath : "", error ? error : "");
    std::fflush(stdout);
  }
  return h;
}

void* GetProcAddress(HMODULE hModule, LPCSTR lpszSymbol) {
  if (!hModule || !lpszSymbol) return nullptr;
  return dlsym(hModule, lpszSymbol);
}

BOOL FreeLibrary(HMODULE hModule) { return hModule && dlclose(hModule) == 0 ? TRUE : FALSE; }

DWORD GetModuleFileName(HMODULE hModule, LPSTR lpBuffer, DWORD nSize) {
  if (hModule) {
    using GetSoName = const char* (*)();
    auto fn = reinterpret_cast<GetSoName>(GetProcAddress(hModule, "_getsoname"));
    if (!fn) return 0;
    const char* name = fn();
    return static_cast<DWORD>(CopyCut(name ? name : "", lpBuffer, nSize));
  }
  if (!lpBuffer || nSize == 0) return 0;
  ssize_t n = readlink("/proc/self/exe", lpBuffer, nSize - 1);
  CLIBVERIFY(n > 0);
  if (n <= 0) {
    lpBuffer[0] = '\0';
    return 0;
  }
  lpBuffer[n] = '\0';
  return static_cast<DWORD>(n);
}

HMODULE clibLoadLibraryWithPath(LPCSTR lpszPath) {
  if (!lpszPath) return LoadLibrary(lpszPath);
  std::string path(lpszPath);
  size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos && slash > 0) {
    std::string dir = path.substr(0, slash);
    const char* old = std::getenv("PATH");
    std::string value = old ? old : "";
    // POSIX search lists are ':'-separated; another separator would fuse the directory
    // with the last entry and break that entry for every child process.
    bool present = false;
    size_t start = 0;
    while (start <= value.size()) {
      size_t end = value.find(':', start);
      if (end == std::string::npos) end = value.size();
      if (value.compare(start, end - start, dir) == 0 && end - start == dir.size()) present = true;
      start = end + 1;
    }
    if (!present) {
      if (!value.empty()) value += ':';
      value += dir;
      // NOLINTNEXTLINE(concurrency-mt-unsafe): putting the folder on the search list is the call's purpose
      setenv("PATH", value.c_str(), 1);
    }
  }
  return LoadLibrary(lpszPath);
}

DWORD GetEnvironmentVariable(LPCSTR, LPSTR lpBuffer, DWORD nSize) {
  if (lpBuffer && nSize > 0) lpBuffer[0] = '\0';
  return 0;
}

BOOL SetEnvironmentVariable(LPCSTR, LPCSTR) { return TRUE; }

DWORD GetLastError() { return static_cast<DWORD>(errno); }

void OutputDebugString(LPCSTR lpszText) {
  DebugSink* sink = g_debugSink.load(std::memory_order_acquire);
  if (sink && sink->fn && lpszText) sink->fn(lpszText, sink->context);
}

void clibSetDebugOutputSink(LPCLIB_DEBUG_SINK lpSink, void* lpContext) {
  // Sinks are installed a handful of times per process; the replaced record is kept alive
  // because another thread may still be calling through it.
  DebugSink* sink = lpSink ? new DebugSink{lpSink, lpContext} : nullptr;
  static std::vector<DebugSink*>* retired = new std::vector<DebugSink*>;
  static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  DebugSink* old = g_debugSink.exchange(sink, std::memory_order_acq_rel);
  if (old) {
    pthread_mutex_lock(&lock);
    retired->push_back(old);
    pthread_mutex_unlock(&lock);
  }
}

BOOL IsBadReadPtr(const void* lp, UINT_PTR) { return lp == nullptr ? TRUE : FALSE; }

BOOL IsBadWritePtr(void* lp, UINT_PTR) { return lp == nullptr ? TRUE : FALSE; }

INT64 clibFileLength(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return static_cast<INT64>(st.st_size);
}
