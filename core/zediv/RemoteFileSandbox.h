#pragma once
// The local side of remote-file transfers. Local paths come from embedded web pages, so every
// file a transfer touches is confined to one sandbox folder (the "home/tmp" folder): a path
// is taken as GBK text and converted to UTF-8 first; it may be relative to the folder or an
// absolute path inside it; ".." is refused, and every folder and file on the way is opened
// without following symbolic links, so a link can never lead outside.
//
// Downloads are written to a partial file beside the target (its name with ".part") and
// renamed over the target only once complete and checked, so a failed or interrupted
// transfer never leaves a cut file under the target's name.
//
// Paths returned by Confine are relative to the folder, with "/" between components. The
// object is immutable after construction and may be used from any thread.

#include "clib/ClibTypes.h"
#include "foundation/Bytes.h"

#include <optional>
#include <string>

namespace qor::zediv {

// A file descriptor closed with its owner.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int nFd) : m_nFd(nFd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : m_nFd(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return m_nFd; }
  bool IsOpen() const { return m_nFd >= 0; }
  int Release();
  void Reset();

 private:
  int m_nFd = -1;
};

class RemoteFileSandbox {
 public:
  static constexpr size_t kUtf8PathRoom = 3072;
  static constexpr LPCSTR kPartialSuffix = ".part";

  // The folder itself is trusted (the program made it); it is not created here.
  explicit RemoteFileSandbox(std::string root);

  const std::string& GetRoot() const { return m_strRoot; }
  // The path inside the folder for a local path in GBK, or nothing when it is empty, does
  // not convert, names the folder itself, leaves it or contains "..".
  std::optional<std::string> Confine(LPCSTR lpszGbkPath) const;
  static std::string PartialPath(const std::string& relative) { return relative + kPartialSuffix; }

  // An existing regular file for reading; -1 when missing, not regular or reached through a link.
  UniqueFd OpenForReading(const std::string& relative) const;
  // A file for reading and writing, created (mode 0600) when missing, emptied when asked.
  UniqueFd OpenForWriting(const std::string& relative, bool bTruncate) const;
  // Renames within the folder (the partial file over its target).
  bool Rename(const std::string& from, const std::string& to) const;
  bool Remove(const std::string& relative) const;
  // Small whole files (the resume record): nothing when missing or larger than nMax.
  std::optional<platform::Bytes> ReadSmallFile(const std::string& relative, size_t nMax) const;
  bool WriteWholeFile(const std::string& relative, std::span<const uint8_t> data) const;
  // The MD5 of an open file's whole content as 32 upper-case hexadecimal digits, read from its
  // start in pieces of 4,096 bytes; nothing when it cannot be read.
  static std::optional<std::string> MD5Text(int nFd);

 private:
  // The folder holding the path's last component, opened link by link, and that component.
  UniqueFd OpenParent(const std::string& relative, std::string* pName) const;

  std::string m_strRoot;
};

}  // namespace qor::zediv
