#pragma once
// Points HOME at a fresh temporary folder for one test and puts the environment back
// afterwards. The XDG folder variables are unset, so the standard folders fall back to
// their places under HOME, unless the test asks for them as folders of their own.

#include "testsupport/TempDir.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::test {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

    // XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_CACHE_HOME and XDG_DATA_HOME become the
    // folders "config", "state", "cache" and "data" inside the home (not yet made).
    void useXdgFolders();

private:
    TempDir dir_{"home"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace platform::test
