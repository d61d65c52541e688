#pragma once
// Where the unpacked resource tree lives. The web-page package is unpacked into the user's
// caches folder; its folder "home" is the home folder of the whole portable core. Paths are
// computed afresh on every call from the environment (XDG, see platform::StandardPaths), so
// they follow a test's temporary home. Stateless; any thread.

#include <string>

namespace bridge {

class QorUtil {
public:
    // The caches folder followed by "/".
    static std::string GetUnZipPath();
    // GetUnZipPath() followed by "home/"; always ends with "/".
    static std::string GetHomePath();
    // Creates the folder with every missing folder above it; true only when it was created
    // now (false for an empty path, a path that exists as anything, or a failed creation).
    static bool CreatePath(const std::string& path);
};

}  // namespace bridge
