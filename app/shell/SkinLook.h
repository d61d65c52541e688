#pragma once
// The Qt side of the bridge's skin tables: colours, fonts and skin images as Qt builds them,
// and the installed font families the size table asks about. The bridge stays free of Qt;
// the program hands a SkinFontFamilies to QorSizeSet::SetFontFamilyCatalog at start.
// Main (GUI) thread only, with a QGuiApplication running.

#include "bridge/util/QorColorSet.h"
#include "bridge/util/QorFont.h"

#include <QColor>
#include <QFont>
#include <QImage>

#include <string>

namespace etrade {

class SkinFontFamilies final : public bridge::FontFamilyCatalog {
public:
    bool HasFamily(const std::string& family) const override;
};

class SkinLook {
public:
    static QColor color(const bridge::QorColor& color);
    // The system font for an empty family; the size in points.
    static QFont font(const bridge::QorFont& font);
    // The current skin's image "<sub folder>/<name>.png"; a null image when there is none.
    static QImage GetQorSkinImg2(const std::string& subFolder, const std::string& name);
};

}  // namespace etrade
