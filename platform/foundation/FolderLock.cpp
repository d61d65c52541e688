/*
 * Holds a folder by keeping open a descriptor that flock() has locked. take() opens and locks it,
 * then hands it to the object, and moves leave -1 behind, so one object closes it and thereby ends
 * the hold.
 */
#include "foundation/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace platform {

std::optional<FolderLock> FolderLock::take(const std::filesystem::path& folder, std::string_view name,
                                           std::error_code& error) {
    error.clear();
    std::filesystem::create_directories(folder, error);
    if (error) return std::nullopt;
    const std::filesystem::path file = folder / std::string(name);
    // A symbolic link under this name makes the open fail instead of being followed.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
    int locked = 0;
    do {
        // Returns at once when the lock is held elsewhere; only an interrupted call is repeated.
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // Read before close(), which may change errno.
        error = std::error_code(errno, std::generic_category());
        ::close(fd);
        return std::nullopt;
    }
    return FolderLock(fd);
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
