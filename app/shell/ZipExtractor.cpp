/*
 * Walks an archive's entries in order with minizip, checks each name, reads a file's content whole
 * into memory under a size cap and writes it below the target. The archive handle holds the
 * current position, so readEntry() reads whichever entry the loop in extractAll() last moved to. A
 * refused name is recorded and the walk goes on, while damage, an exceeded limit or a failed write
 * ends it at once. Files written before such an end stay on disk.
 */
#include "shell/ZipExtractor.h"

#include "foundation/FileIO.h"
#include "foundation/Log.h"

#include <unzip.h>

#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

namespace etrade {

namespace fs = std::filesystem;

namespace {

// Lets each early return in extractAll() close the archive.
struct ArchiveCloser {
    void operator()(void* file) const { unzClose(file); }
};
using Archive = std::unique_ptr<void, ArchiveCloser>;

// Reads the current entry whole, up to `cap` bytes; false on a damaged entry, a bad checksum
// or an entry larger than the cap.
bool readEntry(unzFile zip, std::uint64_t cap, std::string& out, std::string& error) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        error = "cannot open the entry";
        return false;
    }
    out.clear();
    char buffer[65536];
    bool fine = true;
    for (;;) {
        const int n = unzReadCurrentFile(zip, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            error = "damaged entry";
            fine = false;
            break;
        }
        // Counts the bytes really unpacked, not the size the entry declares, and tests before
        // appending so `out` never exceeds the cap. With a cap of 100000, a first read of 65536
        // fits and a further 40000 is refused.
        if (out.size() + static_cast<std::size_t>(n) > cap) {
            error = "entry larger than the limit";
            fine = false;
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    // The checksum verdict comes from closing the entry, once it has been read to its end. After
    // an earlier failure the entry is still closed, but the first error is kept.
    const int closed = unzCloseCurrentFile(zip);
    if (fine && closed != UNZ_OK) {
        error = closed == UNZ_CRCERROR ? "checksum mismatch" : "damaged entry";
        fine = false;
    }
    return fine;
}

}  // namespace

// Works on the text alone, without looking at the disk. Empty and "." parts are dropped, so
// "a//./b" gives target/a/b, while "./" leaves no part and gives none.
std::optional<fs::path> ZipExtractor::entryPath(const fs::path& target, std::string_view name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    fs::path out = target;
    bool any = false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string_view::npos) slash = name.size();
        const std::string_view part = name.substr(start, slash - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") {
            out /= std::string(part);
            any = true;
        }
        start = slash + 1;
    }
    if (!any) return std::nullopt;
    return out;
}

ZipExtractor::Result ZipExtractor::extractAll(const fs::path& archive, const fs::path& target, const Limits& limits) {
    Result result;
    Archive zip(unzOpen64(archive.c_str()));
    if (!zip) {
        result.error = "cannot open " + archive.string();
        return result;
    }
    std::uint64_t total = 0;
    std::size_t entries = 0;
    std::string content;
    // A zip name's length is a 16-bit number, so the longest name fits with room for the closing
    // NUL.
    std::vector<char> name(65536 + 1);
    int step = unzGoToFirstFile(zip.get());
    for (; step == UNZ_OK; step = unzGoToNextFile(zip.get())) {
        // Folders and refused entries count towards the limit too.
        if (++entries > limits.maxEntries) {
            result.error = "too many entries";
            return result;
        }
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip.get(), &info, name.data(), static_cast<uLong>(name.size() - 1), nullptr, 0,
                                    nullptr, 0) != UNZ_OK) {
            result.error = "damaged directory entry";
            return result;
        }
        name.back() = '\0';
        const std::string_view entryName(name.data(), std::strlen(name.data()));
        // A name with a NUL inside measures shorter than its recorded length and is refused, since
        // the text checked would not be the whole name.
        const auto where = entryName.size() == info.size_filename ? entryPath(target, entryName) : std::nullopt;
        if (!where) {
            platform::Log::warning("zip: refused the entry \"", entryName, "\" of ", archive.string());
            result.refused.emplace_back(entryName);
            continue;
        }
        std::error_code ec;
        if (entryName.back() == '/') {
            fs::create_directories(*where, ec);
            if (ec) {
                result.error = "cannot make " + where->string() + ": " + ec.message();
                return result;
            }
            continue;
        }
        // Each entry is held to what is left of the total, so the subtraction cannot go below
        // zero. With the default limits and 900 MiB unpacked, the cap is 124 MiB rather than 256.
        const std::uint64_t cap = std::min(limits.maxEntryBytes, limits.maxTotalBytes - total);
        std::string why;
        if (!readEntry(zip.get(), cap, content, why)) {
            result.error = why + ": " + std::string(entryName);
            return result;
        }
        total += content.size();
        // An archive need not list a folder before the files in it.
        fs::create_directories(where->parent_path(), ec);
        if (ec || !platform::FileIO::writeAtomically(*where, content, ec)) {
            result.error = "cannot write " + where->string() + ": " + ec.message();
            return result;
        }
        ++result.filesWritten;
    }
    // The loop also stops when moving to an entry fails; only the end-of-list code means that the
    // whole directory was walked.
    if (step != UNZ_END_OF_LIST_OF_FILE) {
        result.error = "damaged archive directory";
        return result;
    }
    result.ok = result.refused.empty();
    if (!result.ok) result.error = "refused entries that would leave " + target.string();
    return result;
}

}  // namespace etrade
