/*
 * Builds the cache and home folder paths, each ending in "/" so callers can append names directly,
 * and creates missing folders.
 */
#include "bridge/util/QorUtil.h"

#include "foundation/StandardPaths.h"

#include <filesystem>
#include <system_error>

namespace bridge {

std::string QorUtil::GetUnZipPath() { return platform::StandardPaths::caches().string() + "/"; }

std::string QorUtil::GetHomePath() { return GetUnZipPath() + "home/"; }

bool QorUtil::CreatePath(const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    if (std::filesystem::exists(path, error)) return false;
    // Needs both a folder newly made and no error reported.
    return std::filesystem::create_directories(path, error) && !error;
}

}  // namespace bridge
