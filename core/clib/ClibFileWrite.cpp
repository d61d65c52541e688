#include "clib/ClibFileWrite.h"

#include "foundation/FileIO.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <system_error>

bool clibWriteAll(int fd, const void* lpData, std::size_t nBytes) {
  const auto* p = static_cast<const char*>(lpData);
  while (nBytes > 0) {
    ssize_t n = write(fd, p, nBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    nBytes -= static_cast<std::size_t>(n);
  }
  return true;
}

bool clibReplaceFile(const char* lpszPath, const void* lpData, std::size_t nBytes, mode_t nMode) {
  if (!lpszPath || (!lpData && nBytes > 0)) return false;
  std::error_code error;
  const auto* bytes = static_cast<const std::uint8_t*>(lpData);
  return platform::FileIO::writeAtomicallyWithMode(lpszPath, std::span(bytes, nBytes), nMode, error);
}
