/*
 * Performs file operations beneath one root by walking directory descriptors, not by handing whole
 * paths to the system. Confine turns outside text into a relative path and belongs before the
 * other calls. Those go through OpenParent, which yields the directory of the last component, and
 * then act on the bare name inside it, so a folder renamed meanwhile does not change where they
 * work. Failure shows as an unopened UniqueFd, false or an empty optional.
 */
#include "zediv/RemoteFileSandbox.h"

#include "clib/ClibCodePage.h"
#include "clib/ClibFileWrite.h"
#include "clib/ClibMD5.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

namespace qor::zediv {

namespace {

// Empty parts are kept: "a//b" gives "a", "" and "b", and an empty path gives one empty part. The
// result therefore has at least one element, which OpenParent relies on when it takes the last.
std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  size_t nStart = 0;
  while (nStart <= path.size()) {
    const size_t nEnd = std::min(path.find('/', nStart), path.size());
    parts.push_back(path.substr(nStart, nEnd - nStart));
    nStart = nEnd + 1;
  }
  return parts;
}

// The root without trailing slashes ("/" stays "/").
std::string Trimmed(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// O_NONBLOCK only keeps a FIFO from blocking the open; the file found is regular.
void ClearNonBlocking(int nFd) {
  const int nFlags = ::fcntl(nFd, F_GETFL);
  if (nFlags >= 0) ::fcntl(nFd, F_SETFL, nFlags & ~O_NONBLOCK);
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test, moving an object onto itself would close the descriptor it is meant to
  // keep.
  if (this != &other) {
    Reset();
    m_nFd = other.Release();
  }
  return *this;
}

// The caller takes over the duty to close; -1 stays behind, so the destructor closes nothing.
int UniqueFd::Release() { return std::exchange(m_nFd, -1); }

void UniqueFd::Reset() {
  if (m_nFd >= 0) ::close(m_nFd);
  // Marks the descriptor as gone, since a second close could hit another file that has been given
  // the same number.
  m_nFd = -1;
}

RemoteFileSandbox::RemoteFileSandbox(std::string root) : m_strRoot(Trimmed(std::move(root))) {}

std::optional<std::string> RemoteFileSandbox::Confine(LPCSTR lpszGbkPath) const {
  if (lpszGbkPath == nullptr || *lpszGbkPath == '\0') return std::nullopt;
  std::vector<char> utf8(kUtf8PathRoom);
  if (clibCodePageToUtf8Str(lpszGbkPath, CP_GB18030, utf8.data(), static_cast<int>(utf8.size())) <= 0) {
    return std::nullopt;
  }
  std::string path(utf8.data());
  if (!path.empty() && path.front() == '/') {
    // The slash belongs to the comparison: with root "/home/tmp", "/home/tmp/a" becomes "a", while
    // "/home/tmpx/a" is refused. A root of "/" already ends in one.
    const std::string prefix = m_strRoot == "/" ? "/" : m_strRoot + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    path.erase(0, prefix.size());
  }
  std::string relative;
  // Rebuilds the path from its meaningful parts, so "a//./b" becomes "a/b". A ".." is refused, not
  // resolved, so even "a/../b" gives nothing.
  for (const std::string& part : Split(path)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    if (!relative.empty()) relative += '/';
    relative += part;
  }
  if (relative.empty()) return std::nullopt;
  return relative;
}

UniqueFd RemoteFileSandbox::OpenParent(const std::string& relative, std::string* pName) const {
  const std::vector<std::string> parts = Split(relative);
  // Only the root is opened without O_NOFOLLOW, so it may itself be a link; the folders below it
  // may not.
  UniqueFd dir(::open(m_strRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.IsOpen()) return {};
  // Stops before the last part: "a/b/c" opens a, then b within it, and returns b with the name
  // "c". A single component returns the root itself.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    // Checked again because callers may pass strings that did not come from Confine, and ".."
    // would climb out of the folder.
    if (parts[i].empty() || parts[i] == "." || parts[i] == "..") return {};
    UniqueFd next(::openat(dir.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.IsOpen()) return {};
    dir = std::move(next);
  }
  const std::string& name = parts.back();
  if (name.empty() || name == "." || name == "..") return {};
  *pName = name;
  return dir;
}

UniqueFd RemoteFileSandbox::OpenForReading(const std::string& relative) const {
  std::string name;
  UniqueFd dir = OpenParent(relative, &name);
  if (!dir.IsOpen()) return {};
  UniqueFd file(::openat(dir.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  // The type is read from the open descriptor and not by name, so it describes the very file that
  // is returned.
  if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  ClearNonBlocking(file.Get());
  return file;
}

UniqueFd RemoteFileSandbox::OpenForWriting(const std::string& relative, bool bTruncate) const {
  std::string name;
  UniqueFd dir = OpenParent(relative, &name);
  if (!dir.IsOpen()) return {};
  // O_TRUNC is left out so that nothing is emptied until the file has proved to be regular. Read
  // access is included because a download computes its MD5 through this same descriptor.
  const int nFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  UniqueFd file(::openat(dir.Get(), name.c_str(), nFlags, 0600));
  struct stat info {};
  if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  ClearNonBlocking(file.Get());
  if (bTruncate && ::ftruncate(file.Get(), 0) != 0) return {};
  return file;
}

bool RemoteFileSandbox::Rename(const std::string& from, const std::string& to) const {
  std::string fromName;
  std::string toName;
  UniqueFd fromDir = OpenParent(from, &fromName);
  UniqueFd toDir = OpenParent(to, &toName);
  if (!fromDir.IsOpen() || !toDir.IsOpen()) return false;
  // An existing target is replaced in one step, so another reader finds either the old file or the
  // new one.
  return ::renameat(fromDir.Get(), fromName.c_str(), toDir.Get(), toName.c_str()) == 0;
}

bool RemoteFileSandbox::Remove(const std::string& relative) const {
  std::string name;
  UniqueFd dir = OpenParent(relative, &name);
  return dir.IsOpen() && ::unlinkat(dir.Get(), name.c_str(), 0) == 0;
}

std::optional<platform::Bytes> RemoteFileSandbox::ReadSmallFile(const std::string& relative, size_t nMax) const {
  UniqueFd file = OpenForReading(relative);
  if (!file.IsOpen()) return std::nullopt;
  platform::Bytes data;
  uint8_t buffer[4096];
  for (;;) {
    const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    // Tested before appending, so a file of exactly nMax bytes is accepted and one byte more gives
    // nothing, not a cut copy.
    if (data.size() + static_cast<size_t>(n) > nMax) return std::nullopt;
    data.insert(data.end(), buffer, buffer + n);
  }
  return data;
}

bool RemoteFileSandbox::WriteWholeFile(const std::string& relative, std::span<const uint8_t> data) const {
  UniqueFd file = OpenForWriting(relative, true);
  return file.IsOpen() && clibWriteAll(file.Get(), data.data(), data.size());
}

std::optional<std::string> RemoteFileSandbox::MD5Text(int nFd) {
  CLIB_MD5_CTX context;
  clibMD5Init(&context);
  BYTE buffer[4096];
  for (off_t nOffset = 0;;) {
    // Reading by explicit offset starts at 0 wherever the file position stands, and leaves that
    // position unchanged.
    const ssize_t n = ::pread(nFd, buffer, sizeof buffer, nOffset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    clibMD5Update(&context, buffer, static_cast<DWORD>(n));
    nOffset += n;
  }
  BYTE digest[16];
  clibMD5Final(digest, &context);
  char text[33];
  // Each byte writes two digits and a terminator, which the next byte overwrites: 0x0A gives "0A".
  // The last terminator lands in text[32], hence 33 characters.
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02X", digest[i]);
  return std::string(text, 32);
}

}  // namespace qor::zediv
