#include "records/RecvField.h"

#include <cmath>
#include <limits>

namespace etrade {

void RecvField::widenTo(double measuredWidth) {
    if (!std::isfinite(measuredWidth) || measuredWidth >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return;
    const double whole = std::trunc(measuredWidth);
    if (whole > static_cast<double>(maxwidth)) maxwidth = static_cast<std::int32_t>(whole);
}

}  // namespace etrade
