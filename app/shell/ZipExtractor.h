#pragma once
// Unpacks a zip archive into a folder, refusing every entry whose name would land outside
// that folder (an absolute name, or a ".." component).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace etrade {

class ZipExtractor {
public:
    struct Limits {
        std::uint64_t maxEntryBytes = 256ull << 20;
        std::uint64_t maxTotalBytes = 1ull << 30;
        std::size_t maxEntries = 100000;
    };

    struct Result {
        bool ok = false;  // every entry was unpacked
        std::size_t filesWritten = 0;
        std::vector<std::string> refused;  // names that would have left the target folder
        std::string error;  // the first failure, empty when ok
    };

    // Unpacks every entry below `target` (which must exist), replacing files that exist.
    // A refused entry is skipped and the others are still unpacked, but the result is not ok.
    // A damaged archive stops the unpacking at the damaged entry.
    static Result extractAll(const std::filesystem::path& archive, const std::filesystem::path& target,
                             const Limits& limits);
    static Result extractAll(const std::filesystem::path& archive, const std::filesystem::path& target) {
        return extractAll(archive, target, Limits{});
    }

    // Where the entry `name` lands below `target`; none when the name is empty, absolute or
    // holds a ".." component.
    static std::optional<std::filesystem::path> entryPath(const std::filesystem::path& target, std::string_view name);
};

}  // namespace etrade
