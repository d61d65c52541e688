#include "records/TextMeasurer.h"

#include <algorithm>

namespace etrade {

TextSize FixedAdvanceTextMeasurer::boundingSize(std::string_view text, const TextAttributes& attributes,
                                                double maxWidth, double maxHeight) const {
    double ascii = 0;
    double wide = 0;
    for (unsigned char c : text) {
        if (c < 0x80)
            ++ascii;
        else if ((c & 0xC0) != 0x80)  // the lead byte of a multi-byte character
            ++wide;
    }
    const double size = attributes.fontSize;
    TextSize measured{(ascii * m_asciiAdvance + wide * m_wideAdvance) * size, text.empty() ? 0.0 : 1.2 * size};
    measured.width = std::min(measured.width, maxWidth);
    measured.height = std::min(measured.height, maxHeight);
    return measured;
}

}  // namespace etrade
