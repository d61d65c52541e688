#include "uikit/QorTextMeasurer.h"

#include "ui/QtTextMeasurer.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace etrade {
namespace {

// Far wider than any screen, yet small enough for the layout's fixed-point widths.
constexpr double kWidestLine = 1.0e7;

double layoutWidth(double maxWidth) {
    if (std::isnan(maxWidth) || maxWidth <= 0) {
        return 0;
    }
    return std::min(maxWidth, kWidestLine);
}

bool wraps(std::int32_t lineBreakMode) {
    return lineBreakMode == TextAttributes::kWordWrap || lineBreakMode == TextAttributes::kCharWrap ||
        lineBreakMode < 0 || lineBreakMode > TextAttributes::kTruncateMiddle;
}

}  // namespace

TextSize QorTextMeasurer::boundingSize(std::string_view text, const TextAttributes& attributes, double maxWidth,
                                       double maxHeight) const {
    if (text.empty()) {
        return {};
    }
    const double width = layoutWidth(maxWidth);
    const double fontSize = attributes.fontSize > 0 ? attributes.fontSize : TextAttributes{}.fontSize;
    const auto size = platform::ui::QtTextMeasurer::measure(std::string(text), attributes.fontFamily, fontSize,
                                                            wraps(attributes.lineBreakMode) ? width : kWidestLine);
    TextSize measured{size.width, size.height};
    measured.width = std::min(measured.width, width);
    if (!std::isnan(maxHeight)) {
        measured.height = std::min(measured.height, std::max(0.0, maxHeight));
    }
    return measured;
}

}  // namespace etrade
