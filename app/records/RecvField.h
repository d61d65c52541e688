#pragma once

#include <cstdint>
#include <string>

namespace etrade {

// One column of a parsed trade answer table.
struct RecvField {
    std::int32_t index = 0;  // position of the column in the answer, from 0
    std::int32_t m_dwFieldId = 0;  // trade field number (0 for locally built columns)
    std::int32_t m_cFieldType = 0;  // column type handed to the grid
    bool m_bvisible = true;
    std::int32_t nvisibleindex = 0;  // position among the shown columns, from 0
    std::int32_t maxwidth = 0;  // whole points the widest text measured so far needs
    std::string m_sFieldName;  // column title; empty when absent

    // Widens the column to a measured text width: the width is truncated to whole points
    // and replaces maxwidth only when larger. Non-finite or out-of-range widths are ignored.
    void widenTo(double measuredWidth);
};

}  // namespace etrade
