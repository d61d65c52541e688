#pragma once
// Finds the bundle resources ("eTrade.xml", "tradeFuncInfo.dict", "home.zip", images) by
// name and type.
//
// The resource folder is, in order: the folder given to setRoot() (tests), the environment
// variable ETRADE_RESOURCES (installed use), else the source tree's resources/ folder
// compiled in at build time. A resource is looked up directly in that folder, then in its
// sub-folders. Names are plain file names: a name with a path separator or "." / ".."
// finds nothing, so a name taken from a file cannot reach outside the resources.

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

class ResourceLocator {
public:
    // The folder searched now.
    static std::filesystem::path root();
    // Overrides the folder for this process (an empty path restores the default).
    static void setRoot(const std::filesystem::path& root);

    // The resource "name.type" (or just "name" when type is empty), if it exists.
    static std::optional<std::filesystem::path> path(std::string_view name, std::string_view type = {});
};

}  // namespace platform
