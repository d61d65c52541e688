#pragma once

#include "records/Color.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace etrade {

// How a text is laid out for measuring and drawing. An empty font family means the
// system font.
struct TextAttributes {
    enum Alignment : std::int32_t { kLeft = 0, kRight = 1, kCenter = 2, kJustified = 3, kNatural = 4 };
    // Line-break modes: 0 word wrap, 1 character wrap, 2 clip, 3 truncate head,
    // 4 truncate tail, 5 truncate middle.
    enum LineBreak : std::int32_t {
        kWordWrap = 0,
        kCharWrap = 1,
        kClip = 2,
        kTruncateHead = 3,
        kTruncateTail = 4,
        kTruncateMiddle = 5
    };

    std::string fontFamily;
    double fontSize = 12.0;
    Color foreground = Color::black();
    std::int32_t alignment = kLeft;
    std::int32_t lineBreakMode = kWordWrap;

    bool operator==(const TextAttributes&) const = default;
};

struct TextSize {
    double width = 0.0;
    double height = 0.0;

    bool operator==(const TextSize&) const = default;
};

// Measures laid-out text. The interface kit implements it with the toolkit's font metrics;
// code below the interface kit takes one injected, so it never depends on a toolkit.
class TextMeasurer {
public:
    static constexpr double kUnlimited = std::numeric_limits<double>::max();

    virtual ~TextMeasurer() = default;
    // The bounding size of `text` (UTF-8) laid out from the line-fragment origin, lines
    // separated by the font's leading, within `maxWidth` by `maxHeight`.
    virtual TextSize boundingSize(std::string_view text, const TextAttributes& attributes, double maxWidth = kUnlimited,
                                  double maxHeight = kUnlimited) const = 0;
};

// A deterministic measurer: every ASCII character advances by `asciiAdvance` times the font
// size and every other character by `wideAdvance` times it; one line, no wrapping, height
// 1.2 times the font size. For tests and for builds without a toolkit.
class FixedAdvanceTextMeasurer final : public TextMeasurer {
public:
    explicit FixedAdvanceTextMeasurer(double asciiAdvance = 0.55, double wideAdvance = 1.0)
        : m_asciiAdvance(asciiAdvance), m_wideAdvance(wideAdvance) {}

    TextSize boundingSize(std::string_view text, const TextAttributes& attributes, double maxWidth = kUnlimited,
                          double maxHeight = kUnlimited) const override;

private:
    double m_asciiAdvance;
    double m_wideAdvance;
};

}  // namespace etrade
