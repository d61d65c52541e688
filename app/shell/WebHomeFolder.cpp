/*
 * Turns names given by a page into paths below the home folder, checking the spelling of the path
 * first and then where links on disk really lead.
 */
#include "shell/WebHomeFolder.h"

namespace etrade {

namespace fs = std::filesystem;

namespace {

// Compares whole components, so "/d/home2" is not within "/d/home" as a plain text prefix would
// suggest. A folder is within itself.
bool isWithin(const fs::path& inner, const fs::path& outer) {
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

}  // namespace

bool WebHomeFolder::contains(const fs::path& path) const {
    std::error_code ec;
    // The weak form accepts a path whose last parts do not exist yet, so a file still to be
    // written can be checked.
    const fs::path home = fs::weakly_canonical(home_, ec);
    if (ec) return false;
    const fs::path full = fs::weakly_canonical(path, ec);
    if (ec) return false;
    return isWithin(full, home);
}

std::optional<fs::path> WebHomeFolder::resolve(const std::string& localFile) const {
    if (localFile.empty() || localFile.find('\0') != std::string::npos) return std::nullopt;
    const fs::path relative(localFile);
    if (relative.is_absolute() || relative.has_root_name()) return std::nullopt;
    const fs::path full = (home_ / relative).lexically_normal();
    // With home "/d/home", "tmp/../../x" normalizes to "/d/x" and fails the first test before the
    // disk is consulted.
    if (!isWithin(full, home_.lexically_normal()) || !contains(full)) return std::nullopt;
    return full;
}

std::optional<std::string> WebHomeFolder::transferPath(const fs::path& full) const {
    // "home/img/a.png" becomes "../img/a.png" here, and its leading ".." rules it out.
    const fs::path relative = full.lexically_normal().lexically_relative((home_ / "tmp").lexically_normal());
    if (relative.empty() || relative == "." || *relative.begin() == "..") return std::nullopt;
    return relative.string();
}

}  // namespace etrade
