#pragma once
// Whole-file reads with a size cap and atomic whole-file writes.

#include "foundation/Bytes.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

namespace platform {

class FileIO {
public:
    // Test hooks for writeAtomically: return false from a hook to make the write fail at
    // that point (as a full disk or a crash would).
    struct AtomicWriteHooks {
        std::function<bool()> beforeRename;
    };

    // Writes `data` to `path` so that a reader (or a crash) sees either the old file or the
    // complete new one: a temporary file in the same folder is written and fsync'd, renamed
    // over `path`, and the folder is fsync'd. The folder must exist. An existing file's
    // permission bits are kept; a new file gets the usual 0666 less the umask.
    // On failure the temporary file is removed, `path` is untouched and `error` is set.
    static bool writeAtomically(const std::filesystem::path& path, std::span<const uint8_t> data,
                                std::error_code& error, const AtomicWriteHooks& hooks = {});
    static bool writeAtomically(const std::filesystem::path& path, std::string_view data, std::error_code& error,
                                const AtomicWriteHooks& hooks = {});
    // As writeAtomically, but the file gets exactly the permission bits `mode`, whether it
    // is new or replaces one. The one way the program writes whole files.
    static bool writeAtomicallyWithMode(const std::filesystem::path& path, std::span<const uint8_t> data, unsigned mode,
                                        std::error_code& error, const AtomicWriteHooks& hooks = {});

    // Removes the temporary files that writes of this class left in `folder` and the folders
    // below it when they were cut short (the process killed between the write and the
    // rename); only files named as those writes name them. With no `olderThan`, only for a
    // folder no other process is writing in: a write under way there would lose its file.
    // Otherwise only temporaries last written at least that long ago go, which no write
    // under way leaves. Returns how many went.
    static std::size_t removeStaleTemporaries(const std::filesystem::path& folder,
                                              std::chrono::seconds olderThan = std::chrono::seconds(0));
    // Test hooks for setAside.
    struct SetAsideHooks {
        // Runs before each attempt to move the file to `aside`; false fails that attempt as an
        // I/O error would. A hook may make a file of that name, as another process could.
        std::function<bool(const std::filesystem::path& aside)> beforeMove;
        // Moves by a link and an unlink, as on a file system without a no-replace rename.
        bool linkAndUnlink = false;
    };

    // Moves a damaged file aside as "<name>.corrupt" (then ".corrupt1", ...) in its folder,
    // so that what it held is not lost when a new one is written in its place. A name is
    // taken only when it is free at the move itself: a file of that name, made meanwhile by
    // another process sharing the folder, is never replaced. The new path; nothing, with
    // `error` set, when the file stays where it was.
    static std::optional<std::filesystem::path> setAside(const std::filesystem::path& path, std::error_code& error,
                                                         const SetAsideHooks& hooks);
    static std::optional<std::filesystem::path> setAside(const std::filesystem::path& path, std::error_code& error) {
        return setAside(path, error, SetAsideHooks{});
    }

    // Whether `name` is the name writeAtomically gives its temporary file.
    static bool isTemporaryName(std::string_view name);

    // The whole content of a regular file, or nothing when it is missing, unreadable, not a
    // regular file or larger than `maxBytes` (then `error` is EFBIG).
    static std::optional<Bytes> readFile(const std::filesystem::path& path, size_t maxBytes, std::error_code& error);
    static std::optional<Bytes> readFile(const std::filesystem::path& path, size_t maxBytes) {
        std::error_code ignored;
        return readFile(path, maxBytes, ignored);
    }

    // A generous cap for configuration and archive files.
    static constexpr size_t kDefaultMaxBytes = 64u << 20;

private:
    static bool replaceFile(const std::filesystem::path& path, std::span<const uint8_t> data,
                            std::optional<unsigned> mode, std::error_code& error, const AtomicWriteHooks& hooks);
};

}  // namespace platform
