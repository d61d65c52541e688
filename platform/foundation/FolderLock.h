#pragma once
// An exclusive hold on a folder, for one process at a time: an flock on a lock file in it.
// The kernel drops the hold when the process ends however it ends, so a crashed run leaves
// nothing that blocks the next one; the file itself stays and is never removed. The file is
// opened close-on-exec, so programs started meanwhile do not keep the hold alive. Two holds
// taken in one process exclude each other as well.

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace platform {

class FolderLock {
public:
    // Takes the hold on `folder` through the file `name` in it, making the folder (and the
    // folders above it) when missing. Nothing when someone holds it already (`error` is then
    // operation_would_block) or the file cannot be opened or locked (`error` says why).
    static std::optional<FolderLock> take(const std::filesystem::path& folder, std::string_view name,
                                          std::error_code& error);

    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    // Someone else holds it: the reason take() gives then.
    static bool isHeldElsewhere(const std::error_code& error) {
        return error == std::errc::operation_would_block || error == std::errc::resource_unavailable_try_again;
    }

private:
    explicit FolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace platform
