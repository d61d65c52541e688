#pragma once
// A font as the size table chooses it, for the application's font adapter to build: a
// family name (empty: the platform's system font), a point size and a bold flag. And the
// question the table asks the platform: whether a family is installed.

#include <string>

namespace bridge {

struct QorFont {
    std::string family;  // empty: the system font
    double size = 0;
    bool bold = false;
    bool operator==(const QorFont&) const = default;
};

class FontFamilyCatalog {
public:
    virtual ~FontFamilyCatalog() = default;
    virtual bool HasFamily(const std::string& family) const = 0;
};

}  // namespace bridge
