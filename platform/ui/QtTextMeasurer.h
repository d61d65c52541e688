#pragma once

#include <string>

namespace platform::ui {

// Measures UTF-8 texts in a font face and pixel size for code that must stay free of Qt
// types (records, data hub): the same layout as StringDrawing::measure.
class QtTextMeasurer {
public:
    struct Size {
        double width = 0;
        double height = 0;
    };

    // Laid out at most maxWidth wide, wrapping at words; empty text is (0, 0).
    // An empty family means the system UI font.
    static Size measure(const std::string& utf8, const std::string& family, double pixelSize, double maxWidth = 310.0,
                        bool bold = false);
};

}  // namespace platform::ui
