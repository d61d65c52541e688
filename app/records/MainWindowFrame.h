#pragma once

#include "foundation/KeyedArchiver.h"

#include <cstdint>

namespace etrade {

// Where the main window stood when it last closed, kept between runs: the window's own area
// (without the desktop's frame) in desktop coordinates as it was when not maximised, and
// whether it was maximised. The archive may hold anything: whoever uses it checks that it
// still fits a screen.
struct MainWindowFrame {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool maximized = false;

    // Keyed archiving (see records/RecordArchive.h).
    static constexpr const char* kArchiveClass = "MainWindowFrame";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    static MainWindowFrame initWithCoder(const platform::KeyedUnarchiver& coder);

    bool operator==(const MainWindowFrame&) const = default;
};

}  // namespace etrade
