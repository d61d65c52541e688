/*
 * Blocks a path for as long as the returned object lives. Each factory sets the mode bits first
 * and then tests whether they really stop this process; if not, it gives up capabilities or puts
 * the wrong kind of entry in place. The way taken is recorded in the object, and the destructor
 * chooses its undoing by it.
 */
#include "testsupport/BlockedPath.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <utility>

namespace platform::test {

namespace fs = std::filesystem;

namespace {

// Whether this process can still open the file for reading (root can, whatever the mode).
bool opensForReading(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Where a folder waits, with what it holds, while a plain file takes its place.
fs::path asideOf(const fs::path& folder) {
    fs::path aside = folder;
    // Appends to the name itself, so "data" waits as "data.blocked" in the same parent folder.
    aside += ".blocked";
    return aside;
}

}  // namespace

BlockedPath BlockedPath::unreadableFile(const fs::path& file) {
    fs::permissions(file, fs::perms::none, fs::perm_options::replace);
    if (!opensForReading(file)) return BlockedPath(file, How::Permissions, false);
    // The file's content is gone from here on; the end does not bring it back.
    fs::remove(file);
    fs::create_directory(file);
    return BlockedPath(file, How::WrongKind, false);
}

BlockedPath BlockedPath::unreadableInPlace(const fs::path& file) {
    fs::permissions(file, fs::perms::none, fs::perm_options::replace);
    if (!opensForReading(file)) return BlockedPath(file, How::Permissions, false);
    // Process id 0 means the calling thread. Version 3 spreads the capabilities over two 32-bit
    // words, hence two data entries.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2]{};
    if (::syscall(SYS_capget, &header, caps) == 0) {
        BlockedPath blocked(file, How::Capabilities, false);
        for (int i = 0; i < 2; ++i) blocked.effective_[i] = caps[i].effective;
        // The quotient picks the word and the remainder the bit: capabilities 1 and 2 are bits 1
        // and 2 of word 0.
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) caps[cap / 32].effective &= ~(1u << (cap % 32));
        if (::syscall(SYS_capset, &header, caps) == 0 && !opensForReading(file)) return blocked;
        // An empty path disarms the destructor; the old capabilities are put back right here
        // instead.
        blocked.path_.clear();
        for (int i = 0; i < 2; ++i) caps[i].effective = blocked.effective_[i];
        ::syscall(SYS_capset, &header, caps);
    }
    fs::permissions(file, fs::perms::owner_all, fs::perm_options::replace);
    return unreadableFile(file);
}

BlockedPath BlockedPath::unwritableFolder(const fs::path& folder) {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    if (::access(folder.c_str(), W_OK) != 0) return BlockedPath(folder, How::Permissions, true);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    // The name must be free before a plain file can take it.
    fs::rename(folder, asideOf(folder));
    std::ofstream(folder) << "a file where the folder was";
    return BlockedPath(folder, How::WrongKind, true);
}

// Emptying the source's path leaves one object in charge of the undoing.
BlockedPath::BlockedPath(BlockedPath&& other) noexcept
    : path_(std::exchange(other.path_, {})), how_(other.how_),
      folder_(other.folder_), effective_{other.effective_[0], other.effective_[1]} {}

BlockedPath::~BlockedPath() {
    if (path_.empty()) return;
    std::error_code ignored;
    if (how_ == How::Capabilities) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2]{};
        // Reads the current sets again so that only the effective one changes.
        if (::syscall(SYS_capget, &header, caps) == 0) {
            for (int i = 0; i < 2; ++i) caps[i].effective = effective_[i];
            ::syscall(SYS_capset, &header, caps);
        }
    }
    if (how_ == How::Permissions || how_ == How::Capabilities) {
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::replace, ignored);
    } else if (folder_) {
        // The plain file goes first, since a folder cannot be renamed over it.
        fs::remove(path_, ignored);
        fs::rename(asideOf(path_), path_, ignored);
    }
}

std::string BlockedPath::description() const {
    if (how_ == How::Permissions) return folder_ ? "a folder of mode 0500" : "a file of mode 000";
    if (how_ == How::Capabilities) return "a file of mode 000 (running as root without its file capabilities)";
    return folder_ ? "a plain file in the folder's place (running as root)"
                   : "a folder in the file's place (running as root)";
}

}  // namespace platform::test
