#pragma once
// The quote list's fixed catalogue: its 24 columns (the first three in the fixed table, the
// rest in the scrolling one), its market domains and the domain pop-up's items. Plain data,
// shared by the grid, its cells and its tests.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace etrade {

struct GridColumn {
    std::string_view title;
    std::string_view key;
    int width = 0;
    // The sort column type a header click asks for; kKeepSort leaves the current one.
    std::int32_t sortType = 0;
};

struct GridDomain {
    std::int32_t id = 0;
    std::string_view title;
    int popUpIndex = -1;  // -1: no pop-up item
    std::string_view buttonTitle;  // empty: no button
    int buttonX = 0;
    int buttonWidth = 0;
};

class GridColumns {
public:
    static constexpr int kColumnCount = 24;
    static constexpr int kFixedColumns = 3;
    static constexpr std::int32_t kKeepSort = -1;
    static constexpr std::int32_t kWatchListDomain = 100;
    static constexpr std::int32_t kChiNextCdrDomain = 11039;

    static const std::array<GridColumn, kColumnCount>& columns();
    static const GridColumn& column(int index) { return columns()[static_cast<std::size_t>(index)]; }

    // Every known domain, in the order of its id.
    static const std::array<GridDomain, 18>& domains();
    static const GridDomain* domain(std::int32_t id);
    // The domain pop-up's items (title and domain id), in menu order.
    static const std::array<std::int32_t, 17>& popUpDomains();
};

}  // namespace etrade
