/*
 * Replaces, reads, sets aside and clears up whole files through POSIX calls, reporting failures as
 * error codes. The public write functions differ only in the mode they pass to replaceFile(),
 * which fills a temporary file, syncs it and renames it over the target, in that order. The
 * temporary's name follows a fixed pattern, and removeStaleTemporaries() relies on
 * isTemporaryName() to recognize it later. Descriptors sit in a small owning class, so early
 * returns close them.
 */
#include "foundation/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <utility>

namespace platform {

namespace {

// Sole owner of a descriptor, with -1 for none. Copying is forbidden because two owners would
// close the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Gives the descriptor up without closing it, for a caller that closes it itself and wants the
    // result.
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Call it straight after the failing call, since a later system call may overwrite errno.
std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

// The mark and the suffix length are shared by the code that makes temporary names and the code
// that recognizes them. Change one side alone and leftovers are no longer found.
constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kSuffixLength = 8;

std::string randomSuffix() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s(kSuffixLength, 'x');
    // The size less one leaves out the terminating zero, so the index runs over 36 characters.
    // They must stay within the set isTemporaryName() accepts.
    for (auto& c : s) c = alphabet[rng() % (sizeof alphabet - 1)];
    return s;
}

// write() may take fewer bytes than asked, so the rest is offered again until none is left. An
// interrupted call is repeated; on other errors errno is left for the caller to read.
bool writeAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

bool FileIO::writeAtomically(const std::filesystem::path& path, std::string_view data, std::error_code& error,
                             const AtomicWriteHooks& hooks) {
    return writeAtomically(path, std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()), error, hooks);
}

bool FileIO::writeAtomically(const std::filesystem::path& path, std::span<const uint8_t> data, std::error_code& error,
                             const AtomicWriteHooks& hooks) {
    return replaceFile(path, data, std::nullopt, error, hooks);
}

bool FileIO::writeAtomicallyWithMode(const std::filesystem::path& path, std::span<const uint8_t> data, unsigned mode,
                                     std::error_code& error, const AtomicWriteHooks& hooks) {
    // Keeps the permission, set-id and sticky bits and drops file type bits: 0100644 becomes 0644.
    return replaceFile(path, data, mode & 07777, error, hooks);
}

bool FileIO::replaceFile(const std::filesystem::path& path, std::span<const uint8_t> data, std::optional<unsigned> mode,
                         std::error_code& error, const AtomicWriteHooks& hooks) {
    error.clear();
    auto dir = path.parent_path();
    if (dir.empty()) dir = ".";
    auto name = path.filename().string();
    // A path ending in a slash has an empty file name, and the dot names mean folders. They are
    // refused before anything is created.
    if (name.empty() || name == "." || name == "..") {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }

    std::filesystem::path tmp;
    Fd fd;
    // O_EXCL makes the open fail on a taken name, so a file that exists is never written into.
    // Only that failure draws a new suffix, up to 16 times.
    for (int attempt = 0; attempt < 16 && fd.get() < 0; ++attempt) {
        // For notes.txt this gives a name like .notes.txt.tmp-k3x9a0bq. Staying in the target's
        // folder lets the rename replace the target in one step.
        tmp = dir / ("." + name + std::string(kTemporaryMark) + randomSuffix());
        // A file with a mode of its own starts private, so no one opens it before fchmod.
        fd.reset(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode ? 0600 : 0666));
        if (fd.get() < 0 && errno != EEXIST) {
            error = lastError();
            return false;
        }
    }
    if (fd.get() < 0) {
        error = std::make_error_code(std::errc::file_exists);
        return false;
    }

    // The error arrives by value, read from errno before the unlink here can change it.
    auto fail = [&](std::error_code ec) {
        error = ec;
        ::unlink(tmp.c_str());
        return false;
    };

    struct stat old {};
    if (mode) {
        // Unlike the mode given to open(), this one is not cut by the umask: asked for 0640 under
        // umask 077, the file still ends as 0640.
        if (::fchmod(fd.get(), static_cast<mode_t>(*mode)) != 0) return fail(lastError());
    } else if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(fd.get(), old.st_mode & 07777);
    }

    // The content must reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    if (!writeAll(fd.get(), data.data(), data.size()) || ::fsync(fd.get()) != 0) return fail(lastError());
    // Some file systems report a write error only at close, so the result counts. Releasing first
    // keeps the destructor from closing a number that another thread may have been given since.
    if (::close(fd.release()) != 0) return fail(lastError());
    if (hooks.beforeRename && !hooks.beforeRename()) return fail(std::make_error_code(std::errc::io_error));
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(lastError());

    // Make the rename itself durable.
    Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new file is already in place, so the result stays true whatever the folder sync returns;
    // false would mean that the target is untouched.
    if (dirFd.get() >= 0) ::fsync(dirFd.get());
    return true;
}

// The shortest accepted name has 15 characters, such as .a.tmp-0123abcd: the dot, one for the
// file's name, five for the mark and eight for the suffix.
bool FileIO::isTemporaryName(std::string_view name) {
    // "." + the file's name + ".tmp-" + eight of [a-z0-9].
    if (name.size() < 1 + 1 + kTemporaryMark.size() + kSuffixLength || name.front() != '.') return false;
    // Matched from the end, because the file's own name may contain the mark too. The length check
    // above keeps both offsets in range.
    const std::string_view suffix = name.substr(name.size() - kSuffixLength);
    const bool random = std::all_of(suffix.begin(), suffix.end(),
                                    [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
    return random &&
        name.substr(name.size() - kSuffixLength - kTemporaryMark.size(), kTemporaryMark.size()) == kTemporaryMark;
}

std::size_t FileIO::removeStaleTemporaries(const std::filesystem::path& folder, std::chrono::seconds olderThan) {
    namespace fs = std::filesystem;
    std::size_t removed = 0;
    std::error_code error;
    const auto latest = fs::file_time_type::clock::now() - olderThan;
    // Links are not followed: what they lead to is not ours to clear.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    // An error while walking ends the loop, and the files removed until then still count.
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        // is_regular_file() looks through a link at its target, so links need the second test.
        if (!it->is_regular_file(ignored) || it->is_symlink(ignored)) continue;
        if (!isTemporaryName(it->path().filename().string())) continue;
        if (olderThan.count() > 0) {
            const auto written = it->last_write_time(ignored);
            // A file whose time cannot be read stays. With a limit of one hour, one written 30
            // minutes ago stays too.
            if (ignored || written > latest) continue;
        }
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

std::optional<std::filesystem::path> FileIO::setAside(const std::filesystem::path& path, std::error_code& error,
                                                      const SetAsideHooks& hooks) {
    namespace fs = std::filesystem;
    error.clear();
    // Turns true once the file system refuses the no-replace rename, so later names go straight to
    // the link.
    bool linkAndUnlink = hooks.linkAndUnlink;
    for (int n = 0; n < 1000; ++n) {
        fs::path aside = path;
        aside += n == 0 ? std::string(".corrupt") : ".corrupt" + std::to_string(n);
        if (hooks.beforeMove && !hooks.beforeMove(aside)) {
            error = std::make_error_code(std::errc::io_error);
            return std::nullopt;
        }
        if (!linkAndUnlink) {
            // The kernel checks the name and moves the file in one step, leaving no gap in which
            // another process could take the name.
            if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
            if (errno == EEXIST) continue;
            // A file system without the no-replace rename: a link fails as well on a taken name.
            if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
                error = lastError();
                return std::nullopt;
            }
            // Goes on with the same name in this round, so the hook does not run twice for it.
            linkAndUnlink = true;
        }
        // Until the unlink below, the file has both names, so its content is reachable throughout.
        if (::link(path.c_str(), aside.c_str()) != 0) {
            if (errno == EEXIST) continue;
            error = lastError();
            return std::nullopt;
        }
        if (::unlink(path.c_str()) != 0) {
            error = lastError();
            ::unlink(aside.c_str());  // the file stays where it was, under its one name
            return std::nullopt;
        }
        return aside;
    }
    // All the names from .corrupt to .corrupt999 were taken.
    error = std::make_error_code(std::errc::file_exists);
    return std::nullopt;
}

std::optional<Bytes> FileIO::readFile(const std::filesystem::path& path, size_t maxBytes, std::error_code& error) {
    error.clear();
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        error = lastError();
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error = lastError();
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        // Said as the system says it, for the user who is told why the file was not read.
        error = std::make_error_code(S_ISDIR(st.st_mode) ? std::errc::is_a_directory : std::errc::invalid_argument);
        return std::nullopt;
    }
    // The cap is inclusive: a file of exactly maxBytes is read. Checking first avoids reserving
    // memory for one that is too large.
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        error = std::make_error_code(std::errc::file_too_large);
        return std::nullopt;
    }
    Bytes out;
    out.reserve(static_cast<size_t>(st.st_size));
    uint8_t buf[65536];
    // Reads until the end rather than for st_size bytes, which only sizes the reserve.
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = lastError();
            return std::nullopt;
        }
        if (n == 0) break;
        // The file may grow while we read it; the cap still holds.
        if (out.size() + static_cast<size_t>(n) > maxBytes) {
            error = std::make_error_code(std::errc::file_too_large);
            return std::nullopt;
        }
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

}  // namespace platform
