#pragma once
// One skin as the application registers it: its folder under "skin/", a display name, the
// colour web pages use and the core's scheme number. Only the folder is read by the bridge.

#include <cstdint>
#include <string>

namespace bridge {

struct QorColorCfg {
    std::string folderName;
    std::string name;
    std::string webColor;
    std::int64_t qorCoreScheme = 0;
};

}  // namespace bridge
