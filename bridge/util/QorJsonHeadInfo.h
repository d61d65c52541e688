#pragma once
// The head of a JSON answer table: return code, error text, reported row count, cookies and
// position (as a number and as the text it came as). Texts are absent until set. A plain
// value; any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace bridge {

struct QorJsonHeadInfo {
    std::int32_t errorCode = 0;
    std::optional<std::string> errorInfo;
    std::int64_t Num = 0;
    std::optional<std::string> cookies;
    std::int32_t pos = 0;
    std::optional<std::string> posStr;
};

}  // namespace bridge
