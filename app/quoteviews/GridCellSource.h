#pragma once

#include <QColor>
#include <optional>
#include <string>

namespace etrade {

// Where a quote table's model takes its cells from (the grid). Columns are the catalogue's.
class GridCellSource {
public:
    virtual ~GridCellSource() = default;
    virtual int numberOfRows() const = 0;
    virtual std::string cellText(int row, int column) const = 0;
    virtual std::optional<QColor> cellColour(int row, int column) const = 0;
};

}  // namespace etrade
