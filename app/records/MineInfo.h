#pragma once

#include <cstdint>
#include <string>

namespace etrade {

// One information title of a security.
struct MineInfo {
    std::int32_t rec_ID = 0;
    std::int32_t time_ymd = 0;
    std::int32_t theTime = 0;
    std::string theTitle;
    std::int32_t type_id = 0;
    std::int8_t show_id = 0;
    std::int8_t proc_id = 0;
    std::string infoSrc;
    std::int8_t info_format = 0;
    std::string infoURL;  // trimmed
    std::string theContent;  // never filled

    bool operator==(const MineInfo&) const = default;
};

}  // namespace etrade
