#pragma once
// A file the program cannot read or a folder it cannot write into, for tests of those
// failures, also when the tests run as root: permission bits do not stop root, so there the
// path is taken by something of the wrong kind instead (a folder where the file was, a plain
// file where the folder was), which fails the same calls. Ends by giving the owner full
// access back or putting the folder back. unreadableInPlace keeps the file a file as root
// too, for tests of what becomes of it: there root's calling thread gives up the
// capabilities that pass over permission bits until the end.

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform::test {

class BlockedPath {
public:
    enum class How { Permissions, WrongKind, Capabilities };

    // `file` exists and is a regular file: mode 000, or a folder in its place.
    static BlockedPath unreadableFile(const std::filesystem::path& file);
    // `file` exists and is a regular file: mode 000, which stops the calling thread also when
    // it runs as root (until the end; end it on the same thread). A folder in its place only
    // where the thread cannot give those capabilities up.
    static BlockedPath unreadableInPlace(const std::filesystem::path& file);
    // `folder` exists: mode 0500, or a plain file in its place (the folder waits beside it
    // as "<folder>.blocked" and comes back at the end).
    static BlockedPath unwritableFolder(const std::filesystem::path& folder);

    ~BlockedPath();
    BlockedPath(BlockedPath&& other) noexcept;
    BlockedPath(const BlockedPath&) = delete;
    BlockedPath& operator=(const BlockedPath&) = delete;
    BlockedPath& operator=(BlockedPath&&) = delete;

    How how() const { return how_; }
    // For a test's trace: what was done.
    std::string description() const;

private:
    BlockedPath(std::filesystem::path path, How how, bool folder)
        : path_(std::move(path)), how_(how), folder_(folder) {}
    std::filesystem::path path_;
    How how_;
    bool folder_;
    // The thread's capabilities before they were given up (How::Capabilities).
    std::uint32_t effective_[2] = {0, 0};
};

}  // namespace platform::test
