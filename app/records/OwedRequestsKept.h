#pragma once
// The owed requests (OwedRequest) kept in the user's data folder while the program is not
// running, so that quitting with outcomes still unknown does not drop them: the next login
// of their account looks them up. One file holds every account's; it is written whole and
// atomically, readable by the user alone, and a file that does not read back is set aside
// ("<name>.corrupt"), never trusted in part. Also the words the quit confirmation adds for
// them. Any thread; the callers keep one writer per file.

#include "records/OwedRequest.h"

#include "foundation/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace etrade {

class OwedRequestsKept {
public:
    // Requests kept at most; a file that says more is damaged.
    static constexpr std::size_t kMaxKept = 1000;

    // Where the broker `shortName`'s owed requests are kept; empty for no short name.
    static std::filesystem::path pathFor(const std::string& shortName);
    // Writes `owed` to `path` (removes the file when there is none); false when it could
    // not, the file left as it was.
    static bool save(const std::filesystem::path& path, const std::vector<OwedRequest>& owed);
    // What `path` holds: none when it is missing, or damaged (then set aside).
    static std::vector<OwedRequest> load(const std::filesystem::path& path);
    // The same from the file's bytes; nothing when they do not read as a whole.
    static std::optional<std::vector<OwedRequest>> decode(std::span<const std::uint8_t> bytes);
    static platform::Bytes encode(const std::vector<OwedRequest>& owed);

    // How a box names `owed`, as the lookup's box does.
    static std::string named(const OwedRequest& owed);
    // The confirmation of leaving trading, naming the requests of `account` still owed.
    static std::string quitQuestion(const std::vector<OwedRequest>& owed, const std::string& account);
};

}  // namespace etrade
