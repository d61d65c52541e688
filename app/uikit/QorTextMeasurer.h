#pragma once

#include "records/TextMeasurer.h"

namespace etrade {

// The toolkit's font metrics behind the plain measuring interface, so client state and the
// data hub measure with the fonts the views draw in. Main thread only (it uses Qt fonts).
//
// Wrapping modes wrap at words within maxWidth; clipping and truncating modes keep every
// line whole and report at most maxWidth. The height is cut at maxHeight.
class QorTextMeasurer final : public TextMeasurer {
public:
    TextSize boundingSize(std::string_view text, const TextAttributes& attributes, double maxWidth = kUnlimited,
                          double maxHeight = kUnlimited) const override;
};

}  // namespace etrade
