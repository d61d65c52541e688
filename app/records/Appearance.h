#pragma once

#include "records/Color.h"

namespace etrade {

// Whether the user runs the dark appearance. The interface kit implements it from the
// toolkit's palette (and a setting that can override it); records only ask.
class Appearance {
public:
    virtual ~Appearance() = default;
    virtual bool isDark() const = 0;
};

// An appearance that says what it was told: for tests, and for builds without a toolkit.
class FixedAppearance final : public Appearance {
public:
    explicit FixedAppearance(bool dark = false) : m_dark(dark) {}
    bool isDark() const override { return m_dark; }
    void setDark(bool dark) { m_dark = dark; }

private:
    bool m_dark;
};

// The system version from which the dark appearance shows light text on dark ground. The
// version the program reports for itself is kSystemProductVersion.
inline constexpr double kDarkTextMinimumVersion = 10.14;
inline constexpr double kSystemProductVersion = 11.0;

// The plain text colour of an appearance: white in the dark appearance on a system version
// that has one, black otherwise. No appearance counts as light.
inline Color appearanceTextColor(const Appearance* appearance, double productVersion) {
    const bool dark = appearance != nullptr && appearance->isDark() && productVersion >= kDarkTextMinimumVersion;
    return dark ? Color::white() : Color::black();
}

}  // namespace etrade
