#pragma once
// The data hub's diagnostic log "log.txt" in the broker's trade data folder: one entry per
// call, "yyyyMMdd:HHmmss---/<text>" ended by a carriage return, appended by rewriting the
// whole file atomically. A write that fails loses the entry and reports nothing.

#include "foundation/Clock.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace etrade {

class TradeLogFile {
public:
    explicit TradeLogFile(std::shared_ptr<platform::SystemClock> clock = nullptr);

    // Application Support + "/vemo_macosx" + "/Library/Caches/duvidid" + "/PLAR" +
    // "/udata/wtdata" + "/log.txt".
    static std::filesystem::path defaultPath();

    // Until a path is set (the data hub sets it while it sets up the quote side) nothing
    // is written.
    void setPath(std::filesystem::path path) { path_ = std::move(path); }
    const std::filesystem::path& path() const { return path_; }

    void SetLog(std::string_view text) const;

private:
    std::shared_ptr<platform::SystemClock> clock_;
    std::filesystem::path path_;
};

}  // namespace etrade
